// The timeout sound of the page command "jsnotifycppplaytimeoutsound". A small interface
// so the client's tests can see what would be played: there is no mp3 playback under Wine.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file once and returns at once; false when it cannot be opened.
    virtual bool PlayOnce(const std::wstring& path) = 0;
};

// The media control interface: each play opens a device by element name ("file://" and the
// path, no device type) and plays it without waiting. The device of the previous play is
// closed first, so plays never pile up open devices; the last one is closed on destruction.
class MciSoundPlayer final : public ISoundPlayer {
public:
    // The media control command call (device, message, flags, parameters), replaceable in
    // tests: under Wine no device opens at all.
    using CommandCall = std::function<DWORD(UINT, UINT, DWORD_PTR, DWORD_PTR)>;
    explicit MciSoundPlayer(CommandCall command = {});
    ~MciSoundPlayer() override;
    MciSoundPlayer(const MciSoundPlayer&) = delete;
    MciSoundPlayer& operator=(const MciSoundPlayer&) = delete;
    bool PlayOnce(const std::wstring& path) override;
    unsigned OpenDevice() const { return device_; }  // 0: none open

private:
    void CloseDevice();
    CommandCall command_;
    unsigned device_ = 0;
};
