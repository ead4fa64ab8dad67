#include "client/bridge/SoundPlayer.h"

#include <windows.h>
#include <mmsystem.h>

#include "common/DebugLog.h"

MciSoundPlayer::~MciSoundPlayer() { CloseDevice(); }

void MciSoundPlayer::CloseDevice() {
    if (!device_) return;
    mciSendCommandW(device_, MCI_CLOSE, 0, 0);
    device_ = 0;
}

bool MciSoundPlayer::PlayOnce(const std::wstring& path) {
    CloseDevice();
    std::wstring element = L"file://" + path;
    MCI_OPEN_PARMSW open{};
    open.lpstrElementName = element.c_str();
    MCIERROR error = mciSendCommandW(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (error) {
        DebugLog(L"[CLoginWnd] PlaySound open %s failed: %lu \n", element.c_str(), static_cast<unsigned long>(error));
        return false;
    }
    device_ = open.wDeviceID;
    MCI_PLAY_PARMS play{};
    error = mciSendCommandW(device_, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
    if (error) {
        DebugLog(L"[CLoginWnd] PlaySound play failed: %lu \n", static_cast<unsigned long>(error));
        CloseDevice();
        return false;
    }
    return true;
}
