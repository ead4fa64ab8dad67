/*
 * Tests the log decoder inside the process and the viewer jslogview.exe as a child process whose
 * output is captured. Entry builds log text with a fixed time, which is scrambled with the build's
 * key either by ScrambledLogFile or by hand, and the results are compared with UTF-8 spelled out
 * as byte escapes. In the follow tests a callback changes the log while the viewer runs, so the
 * pauses in it set the order of events. The viewer must lie in the folder TestExeFolder names.
 */
#include <gtest/gtest.h>

#include <string>
#include <functional>
#include <memory>
#include <thread>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"
#include "tests/support/TestPaths.h"
#include "tools/jslogview/JslogDecoder.h"

namespace {

const std::string Year = "2026\xE5\xB9\xB4";  // "2026年" in UTF-8

// The time is fixed at 21 December 2026, 09:00:00, so a test can spell out the whole time stamp;
// minutes and seconds stay zero.
std::wstring Entry(const wchar_t* text) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 21;
    t.wHour = 9;
    return FormatDebugEntry(t, std::wstring(text) + L"\r\n");
}

// Returns standard output and standard error mixed in one string. The runMs limit starts only
// after meanwhile has returned, and a viewer that follows a file is expected to be ended by it.
std::string RunAndCapture(const std::wstring& commandLine, DWORD runMs, const std::function<void()>& meanwhile = {}) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    CreatePipe(&readRaw, &writeRaw, &sa, 0);
    UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    // Both pipe ends were created inheritable; the child should get only the write end.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd.Get();
    si.hStdError = writeEnd.Get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        return "start failed";
    }
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    // The child now has its own write handle. If this one stayed open, ReadFile would never see
    // the end of the pipe and the join below would hang.
    writeEnd.Reset();
    std::string output;
    // Reads while the child runs, because a full pipe would block the child during the callback or
    // the wait.
    std::thread reader([&] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
    });
    if (meanwhile) meanwhile();
    if (WaitForSingleObject(process.Get(), runMs) == WAIT_TIMEOUT) TerminateProcess(process.Get(), 0);
    // TerminateProcess only starts the ending, so this waits until the process is gone.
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
        // The expansion works on scrambled bytes, so a scrambled byte that happens to equal LF
        // gets a CR as well, just as in a text-mode stream.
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
    // Neither the entry's own CR LF nor the LF added on storing may come out as an extra line.
    ASSERT_EQ(lines.size(), 2u);
    // The literals are broken after each escape because a hex escape takes in every hex digit that
    // follows: \x88 and 21 written together would be one number.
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
    // The space stands between time stamp and text. The pipe is read as raw bytes, so a CR before
    // the LF would make the search fail.
    EXPECT_NE(once.find(" first\n"), std::string::npos) << once;

    // The pause lets the viewer print the first entry before the second is added. The viewer then
    // has 3 seconds more, about 3.8 in all.
    const std::string followed = RunAndCapture(viewer + L" --follow \"" + path + L"\"", 3000, [&] {
        Sleep(800);
        log.Write(Entry(L"second 加速"));
    });
    EXPECT_NE(followed.find(" first\n"), std::string::npos) << followed;
    EXPECT_NE(followed.find(" second \xE5\x8A\xA0\xE9\x80\x9F\n"), std::string::npos) << followed;
}

// Stores an entry as the plug-in's log would, but in the given code page.
std::string StoredEntry(const std::wstring& entry, unsigned codePage) {
    // The first call only measures. As the length is passed in, no terminating null is counted,
    // and none gets scrambled.
    const int length = WideCharToMultiByte(codePage, 0, entry.data(), static_cast<int>(entry.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, entry.data(), static_cast<int>(entry.size()), bytes.data(), length, nullptr,
                        nullptr);
    ScrambleLogBytes(bytes, BuildSettings::LogKey);
    std::string stored;
    for (char c : bytes + "\n") stored += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    return stored;
}

TEST(JslogView, ReadsTheCodePageItIsGiven) {
    ScratchFolder folder(L"jslogview-cp");
    const std::wstring path = folder.File(L"jslog");
    ASSERT_TRUE(WriteFileBytes(path, StoredEntry(Entry(L"連線 成功"), 950)));  // Big5
    const std::wstring viewer = L"\"" + TestExeFolder() + L"jslogview.exe\"";
    const std::string utf8 = " \xE9\x80\xA3\xE7\xB7\x9A \xE6\x88\x90\xE5\x8A\x9F\n";
    const std::string big5 = RunAndCapture(viewer + L" --codepage 950 \"" + path + L"\"", 10000);
    EXPECT_NE(big5.find(utf8), std::string::npos) << big5;
    // The time stamp holds Chinese characters too, so it must survive the Big5 conversion as well.
    EXPECT_NE(big5.find(Year), std::string::npos) << big5;
    // Read as the default 936 the same bytes are other characters.
    const std::string asDefault = RunAndCapture(viewer + L" \"" + path + L"\"", 10000);
    EXPECT_EQ(asDefault.find(utf8), std::string::npos) << asDefault;

    // A number that is no code page, a word, and no value at all; in the last case the path stands
    // where the number belongs.
    for (const wchar_t* bad : {L"--codepage 77777", L"--codepage x", L"--codepage"}) {
        const std::string output = RunAndCapture(viewer + L" " + bad + L" \"" + path + L"\"", 10000);
        EXPECT_NE(output.find("usage"), std::string::npos) << testing::PrintToString(std::wstring(bad)) << output;
    }
}

TEST(JslogView, FollowingNoticesAFileTruncatedOrReplaced) {
    ScratchFolder folder(L"jslogview-swap");
    const std::wstring path = folder.File(L"jslog");
    // Held by pointer so that the callback can destroy the writer before the file is renamed.
    auto log = std::make_unique<ScrambledLogFile>(path, BuildSettings::LogKey);
    log->Write(Entry(L"first entry of the old file"));
    const std::wstring viewer = L"\"" + TestExeFolder() + L"jslogview.exe\"";
    const std::string output = RunAndCapture(viewer + L" --follow \"" + path + L"\"", 6000, [&] {
        Sleep(800);
        {
            // A newly opened handle stands at offset 0, so SetEndOfFile cuts the file to nothing.
            UniqueFile cut(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
            SetEndOfFile(cut.Get());
        }
        Sleep(800);
        // Once this longer entry is in, the size alone no longer shows that the file was cut; the
        // pause before it lets the viewer see the short file.
        log->Write(Entry(L"after the truncation, a longer entry than the first"));
        Sleep(800);
        // Replaced as a log rotation does it: the old file moves aside, a new one takes its name.
        log.reset();
        ASSERT_TRUE(MoveFileW(path.c_str(), folder.File(L"jslog.old").c_str())) << GetLastError();
        // For this long no file has the name, and the viewer has to keep running through the gap.
        Sleep(400);
        ASSERT_TRUE(WriteFileBytes(path, StoredEntry(Entry(L"in the new file"), 936)));
        Sleep(800);
    });
    const size_t first = output.find(" first entry of the old file\n");
    const size_t truncated = output.find("was truncated");
    const size_t after = output.find(" after the truncation, a longer entry than the first\n");
    const size_t replaced = output.find("was replaced");
    const size_t fresh = output.find(" in the new file\n");
    // Presence is asserted before order: npos is the largest size_t, so a missing later message
    // would pass the less-than checks.
    ASSERT_NE(first, std::string::npos) << output;
    ASSERT_NE(truncated, std::string::npos) << output;
    ASSERT_NE(after, std::string::npos) << output;
    ASSERT_NE(replaced, std::string::npos) << output;
    ASSERT_NE(fresh, std::string::npos) << output;
    EXPECT_LT(first, truncated);
    EXPECT_LT(truncated, after);
    EXPECT_LT(after, replaced);
    EXPECT_LT(replaced, fresh);
}

TEST(JslogView, MissingFileIsReported) {
    const std::string output =
        RunAndCapture(L"\"" + TestExeFolder() + L"jslogview.exe\" C:\\no\\such\\jslog", 10000);
    EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
}
