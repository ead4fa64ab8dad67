#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "BuildSettings.h"
#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"
#include "tests/support/TestPaths.h"

namespace {

DWORD RunToEnd(const std::wstring& program, DWORD limitMs) {
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        return 0xDEAD;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (WaitForSingleObject(process.Get(), limitMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 0xBEEF);
        WaitForSingleObject(process.Get(), 5000);
        return 0xBEEF;
    }
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.Get(), &code);
    return code;
}

}  // namespace

// Workers still logging while the process ends must not crash it or leave a broken entry
// behind, and a line logged by exit work (destructors of objects made before the first log
// line) still reaches the file: the log is never closed under its writers.
TEST(DebugLogAtExit, WorkersLoggingWhileTheProcessEndsLeaveWholeEntries) {
    const std::regex whole(R"(\d{4}\S+ \[Probe\] (main|exit work|worker \d entry \d+))");
    for (int run = 0; run < 3; ++run) {
        ScratchFolder folder(L"jslog-exit");
        const std::wstring program = folder.File(L"debuglog_exit_probe.exe");
        ASSERT_TRUE(CopyFileW((TestExeFolder() + L"debuglog_exit_probe.exe").c_str(), program.c_str(), FALSE));
        EXPECT_EQ(RunToEnd(program, 30000), 0u) << "run " << run;

        std::string text = ReadFileBytes(folder.File(L"jslog"));
        ScrambleLogBytes(text, BuildSettings::LogKey);
        const std::string end = "\r\r\n\r\n\r\n";
        size_t pos = 0;
        int entries = 0;
        while (pos < text.size()) {
            const size_t stop = text.find(end, pos);
            ASSERT_NE(stop, std::string::npos) << "run " << run << ": cut entry " << text.substr(pos, 80);
            const std::string body = text.substr(pos, stop - pos);
            ASSERT_TRUE(std::regex_match(body, whole)) << "run " << run << ": " << body;
            pos = stop + end.size();
            ++entries;
        }
        EXPECT_GT(entries, 0) << "run " << run;
        EXPECT_NE(text.find("[Probe] exit work\r\r\n"), std::string::npos) << "run " << run << ": exit work's line lost";
    }
}
