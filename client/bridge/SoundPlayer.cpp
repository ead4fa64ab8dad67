/*
 * Plays a sound file through MCI commands, holding at most one open device per player. PlayOnce
 * closes the old device, opens the new file, keeps the returned id in device_ and starts playback.
 * A zero device_ makes CloseDevice do nothing, so repeated closing is harmless.
 */
#include "client/bridge/SoundPlayer.h"

#include <windows.h>
#include <mmsystem.h>

#include "common/DebugLog.h"

// An empty command is replaced by mciSendCommandW, so the later calls use command_ without testing
// it.
MciSoundPlayer::MciSoundPlayer(CommandCall command)
    : command_(command ? std::move(command) : CommandCall([](UINT device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
          return static_cast<DWORD>(mciSendCommandW(device, message, flags, params));
      })) {}

MciSoundPlayer::~MciSoundPlayer() { CloseDevice(); }

void MciSoundPlayer::CloseDevice() {
    if (!device_) return;
    command_(device_, MCI_CLOSE, 0, 0);
    device_ = 0;
}

bool MciSoundPlayer::PlayOnce(const std::wstring& path) {
    CloseDevice();
    std::wstring element = L"file://" + path;
    MCI_OPEN_PARMSW open{};
    open.lpstrElementName = element.c_str();
    DWORD error = command_(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (error) {
        DebugLog(L"[CLoginWnd] PlaySound open %s failed: %lu \n", element.c_str(), static_cast<unsigned long>(error));
        return false;
    }
    // Kept before the play command, so a failed play can still close it.
    device_ = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    error = command_(device_, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
    if (error) {
        DebugLog(L"[CLoginWnd] PlaySound play failed: %lu \n", static_cast<unsigned long>(error));
        CloseDevice();
        return false;
    }
    return true;
}
