// A dialer host that records what the supervision asks of the main window.
#pragma once

#include <windows.h>

#include <atomic>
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
        if (holdBox) WaitForSingleObject(holdBox, 10000);
        --boxesOpen;
    }

    // Waits (bounded) until `count` display resets have been made.
    bool WaitForResets(int count, DWORD timeoutMs = 10000) {
        for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < timeoutMs; Sleep(10))
            if (displayResets.load() >= count) return true;
        return displayResets.load() >= count;
    }

    std::atomic<bool> hasTime{true};
    std::atomic<int> line{10001};
    std::atomic<int> heartbeatResets{0}, connectingLooks{0}, stopButtonHides{0}, displayResets{0}, boxesOpen{0};
    HANDLE holdBox = nullptr;  // when set, a box stays open until it is signalled
    std::mutex mutex;
    std::wstring folder;
    std::vector<std::wstring> vpnInfoTexts;
    std::vector<std::pair<std::wstring, std::wstring>> boxes;
};
