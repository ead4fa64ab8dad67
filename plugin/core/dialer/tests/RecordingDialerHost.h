// A dialer host that records what the supervision asks of the main window, on the owner's thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/core/dialer/IDialerHost.h"

class RecordingDialerHost : public IDialerHost {
public:
    void ResetHeartbeatTimer() override { ++heartbeatResets; }
    bool AccountHasTime() override { return hasTime.load(); }
    void ShowConnectingLook() override { ++connectingLooks; }
    void HideStopButton() override { ++stopButtonHides; }
    void SetVpnInfoText(const std::wstring& text) override {
        std::lock_guard lock(mutex);
        vpnInfoTexts.push_back(text);
    }
    void ResetDisplay() override { ++displayResets; }
    int CurrentLine() override { return line.load(); }
    std::wstring ProgramFolder() override {
        std::lock_guard lock(mutex);
        return folder;
    }
    void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override {
        {
            std::lock_guard lock(mutex);
            boxes.push_back({text, caption});
        }
        ++boxesOpen;
        // What the box's loop may run meanwhile on this thread.
        if (whileBoxOpen) whileBoxOpen();
        --boxesOpen;
    }

    // Waits (bounded) until `count` display resets have been made.
    bool WaitForResets(int count, DWORD timeoutMs = 10000) {
        for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < timeoutMs; Sleep(10)) {
            if (pump) pump();
            if (displayResets.load() >= count) return true;
        }
        return displayResets.load() >= count;
    }

    std::atomic<bool> hasTime{true};
    std::atomic<int> line{10001};
    std::atomic<int> heartbeatResets{0}, connectingLooks{0}, stopButtonHides{0}, displayResets{0}, boxesOpen{0};
    std::function<void()> whileBoxOpen;  // run while a box is open
    std::function<void()> pump;          // runs what is queued for this thread
    std::mutex mutex;
    std::wstring folder;
    std::vector<std::wstring> vpnInfoTexts;
    std::vector<std::pair<std::wstring, std::wstring>> boxes;
};
