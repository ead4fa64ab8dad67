// The network repair: resets the network stack with netsh, ends the dialer, deletes the
// program's database file and tells the user.
#pragma once

#include <string>

// What the repair needs from the program around it (the plug-in's controller).
class IRepairHost {
public:
    virtual ~IRepairHost() = default;
    // `programFolder` without a trailing separator.
    virtual std::wstring ProgramFolder() = 0;
    // StopDialer on a new detached worker thread.
    virtual void StopDialerOnWorker() = 0;
    // Shows (or refreshes) the result box MsgBoxXiufu with this text in "showtext".
    virtual void ShowRepairResult(const std::wstring& text) = 0;
};

inline constexpr wchar_t DatabaseFileName[] = L"croe.db";
inline constexpr wchar_t RepairResultText[] = L"网络修复成功!";

// Runs on the UI thread; the two netsh runs are waited for (each bounded).
void RepairNetwork(IRepairHost& host);
