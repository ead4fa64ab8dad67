#include <gtest/gtest.h>

#include <string>
#include <functional>
#include <thread>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/ui/DebugLog.h"
#include "tests/support/TestPaths.h"
#include "tools/jslogview/JslogDecoder.h"

namespace {

const std::string Year = "2026\xE5\xB9\xB4";  // "2026年" in UTF-8

std::wstring Entry(const wchar_t* text) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 21;
    t.wHour = 9;
    return FormatDebugEntry(t, std::wstring(text) + L"\r\n");
}

std::string RunAndCapture(const std::wstring& commandLine, DWORD runMs, const std::function<void()>& meanwhile = {}) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    CreatePipe(&readRaw, &writeRaw, &sa, 0);
    UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.Get();
    si.hStdError = writeEnd.Get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        return "start failed";
    }
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    writeEnd.Reset();
    std::string output;
    std::thread reader([&] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
    });
    if (meanwhile) meanwhile();
    if (WaitForSingleObject(process.Get(), runMs) == WAIT_TIMEOUT) TerminateProcess(process.Get(), 0);
    WaitForSingleObject(process.Get(), 5000);
    reader.join();
    return output;
}

}  // namespace

TEST(JslogDecoder, GivesOneUtf8LinePerEntry) {
    std::string bytes;
    for (const wchar_t* text : {L"[Login] 连接成功", L"QV marks"}) {
        std::string entry = WideToAnsi(Entry(text));
        ScrambleLogBytes(entry, BuildSettings::LogKey);
        // As stored by the text-mode stream: LF becomes CR LF, plus the closing LF.
        std::string stored;
        for (char c : entry + "\n") stored += (c == '\n') ? std::string("\r\n") : std::string(1, c);
        bytes += stored;
    }
    JslogDecoder decoder(BuildSettings::LogKey);
    // Fed in two pieces that split a double-byte character and a line end.
    const size_t cut = bytes.find('\r') - 3;
    std::vector<std::string> lines = decoder.Feed(bytes.substr(0, cut));
    EXPECT_TRUE(lines.empty());
    for (auto& l : decoder.Feed(bytes.substr(cut))) lines.push_back(l);
    for (auto& l : decoder.Finish()) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Year + "12\xE6\x9C\x88" "21\xE6\x97\xA5" "09\xE6\x97\xB6" "00\xE5\x88\x86" "00\xE7\xA7\x92"
                        " [Login] \xE8\xBF\x9E\xE6\x8E\xA5\xE6\x88\x90\xE5\x8A\x9F");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 8), "QV marks");
}

TEST(JslogView, PrintsAFileAndFollowsItWhileItIsWritten) {
    ScratchFolder folder(L"jslogview");
    const std::wstring path = folder.File(L"jslog");
    ScrambledLogFile log(path, BuildSettings::LogKey);
    log.Write(Entry(L"first"));
    const std::wstring viewer = L"\"" + TestExeFolder() + L"jslogview.exe\"";

    const std::string once = RunAndCapture(viewer + L" \"" + path + L"\"", 10000);
    EXPECT_NE(once.find(" first\n"), std::string::npos) << once;

    const std::string followed = RunAndCapture(viewer + L" --follow \"" + path + L"\"", 3000, [&] {
        Sleep(800);
        log.Write(Entry(L"second 加速"));
    });
    EXPECT_NE(followed.find(" first\n"), std::string::npos) << followed;
    EXPECT_NE(followed.find(" second \xE5\x8A\xA0\xE9\x80\x9F\n"), std::string::npos) << followed;
}

TEST(JslogView, MissingFileIsReported) {
    const std::string output =
        RunAndCapture(L"\"" + TestExeFolder() + L"jslogview.exe\" C:\\no\\such\\jslog", 10000);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
}
