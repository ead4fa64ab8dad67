/*
 * Checks the log in layers: first the pure formatting and scrambling functions, then
 * ScrambledLogFile in scratch folders, then WriteDebugLog on the "jslog" beside the test program.
 * The file tests read the raw bytes back and pass them through Unscramble, which applies the same
 * XOR a second time. Scratch-folder logs live in an inner scope, so the final read comes after
 * their destructor. The tests of WriteDebugLog share one file path and start by deleting it.
 */
#include "plugin/log/DebugLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BuildSettings.h"
#include "plugin/log/ProgramFolder.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring Message(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = FormatDebugMessage(format, args);
    va_end(args);
    return text;
}

SYSTEMTIME LocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

std::string Unscramble(std::string bytes) {
    ScrambleLogBytes(bytes, BuildSettings::LogKey);
    return bytes;
}

}  // namespace

TEST(DebugLog, MessageUsesWsprintfConventionsAndEndsWithCrLf) {
    EXPECT_EQ(Message(L"%s=%d %x", L"加速", -5, 255u), L"加速=-5 ff\r\n");
}

TEST(DebugLog, MessageIsCutAtTheWsprintfLimit) {
    // The limit of 1024 counts the terminator, so 1023 of the 3000 letters survive. CR LF is added
    // after the cut, which makes 1025 characters in all.
    const std::wstring longText(3000, L'a');
    const std::wstring text = Message(L"%s", longText.c_str());
    EXPECT_EQ(text, std::wstring(DebugLogMessageLimit - 1, L'a') + L"\r\n");
}

TEST(DebugLog, EntryCarriesTheChineseTimeStamp) {
    // The message brings its own CR LF and the entry format adds one more LF, hence "\r\n\n".
    // One-digit fields are padded with zeros.
    EXPECT_EQ(FormatDebugEntry(LocalTime(2026, 3, 9, 7, 5, 1), L"hello\r\n"), L"2026年03月09日07时05分01秒 hello\r\n\n");
}

TEST(DebugLog, ScramblingSparesLineEndsAndIsItsOwnInverse) {
    // With key 0x07, 'a' (0x61) becomes 0x66, 'f', and 'Q' (0x51) becomes 0x56, 'V', which in turn
    // becomes 'Q'.
    std::string bytes = "ab\rc\nQV";
    ScrambleLogBytes(bytes, 0x07);
    EXPECT_EQ(bytes, std::string("fe\rd\nVQ"));
    ScrambleLogBytes(bytes, 0x07);
    EXPECT_EQ(bytes, "ab\rc\nQV");
}

// A byte that scrambled into CR or LF would be spared on the way back and never restored. Key 0x01
// would do this, turning 0x0C into 0x0D. Key 0x07 does not: the only bytes it maps to line ends
// are CR and LF themselves (0x0A ^ 0x07 = 0x0D), and those are skipped.
TEST(DebugLog, BuildKeyNeverProducesLineEnds) {
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n') continue;
        std::string one(1, static_cast<char>(b));
        ScrambleLogBytes(one, BuildSettings::LogKey);
        EXPECT_NE(one[0], '\r') << b;
        EXPECT_NE(one[0], '\n') << b;
    }
}

TEST(DebugLog, FileHoldsScrambledAnsiWithTextModeLineEnds) {
    ScratchFolder folder(L"jslog");
    const std::wstring path = folder.File(L"jslog");
    {
        ScrambledLogFile log(path, BuildSettings::LogKey);
        ASSERT_TRUE(log.IsOpen());
        log.Write(FormatDebugEntry(LocalTime(2026, 12, 21, 8, 30, 0), L"连接 Q\r\n"));
        // Another handle may read the file while it is open for appending.
        EXPECT_FALSE(ReadFileBytes(path).empty());
    }
    // The message's CR LF, the entry's LF and the LF added by Write make "\r\n\n\n", stored as
    // "\r\r\n\r\n\r\n". The expected literals are split because a \x escape would otherwise
    // swallow the digits after it.
    const std::string raw = ReadFileBytes(path);
    // Each LF was stored as CR LF; CR and LF themselves are not scrambled.
    const std::string expected = "2026\xC4\xEA" "12\xD4\xC2" "21\xC8\xD5" "08\xCA\xB1" "30\xB7\xD6" "00\xC3\xEB"
                                 " \xC1\xAC\xBD\xD3 Q\r\r\n\r\n\r\n";
    EXPECT_EQ(Unscramble(raw), expected);
    EXPECT_NE(raw.substr(0, 4), "2026");  // really scrambled
}

TEST(DebugLog, LinesAreAppendedAcrossOpenings) {
    ScratchFolder folder(L"jslog-append");
    const std::wstring path = folder.File(L"jslog");
    // The second opening must keep the first line. Each "x\n" gains one LF from Write, so it is
    // stored as "x\r\n\r\n".
    for (int i = 0; i < 2; ++i) {
        ScrambledLogFile log(path, BuildSettings::LogKey);
        log.Write(L"x\n");
    }
    EXPECT_EQ(Unscramble(ReadFileBytes(path)), "x\r\n\r\nx\r\n\r\n");
}

TEST(DebugLog, UnopenableFileDropsLinesQuietly) {
    ScrambledLogFile log(L"C:\\no-such-folder-here\\sub\\jslog", BuildSettings::LogKey);
    EXPECT_FALSE(log.IsOpen());
    log.Write(L"dropped\n");  // must simply do nothing
}

TEST(DebugLog, ConcurrentWritersNeverInterleaveWithinAnEntry) {
    ScratchFolder folder(L"jslog-threads");
    const std::wstring path = folder.File(L"jslog");
    {
        ScrambledLogFile log(path, BuildSettings::LogKey);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop changes it; the log is
            // captured by reference and outlives the threads, which are joined inside its scope.
            threads.emplace_back([&log, t] {
                // Each thread repeats a letter of its own, so a mixed entry shows up as a wrong
                // length or a second letter.
                const std::wstring line = std::wstring(200, static_cast<wchar_t>(L'a' + t)) + L"\n";
                for (int i = 0; i < 50; ++i) log.Write(line);
            });
        }
        for (auto& th : threads) th.join();
    }
    const std::string text = Unscramble(ReadFileBytes(path));
    size_t pos = 0;
    int entries = 0;
    while (pos < text.size()) {
        // The line's own LF and the one Write adds become these four bytes, which end an entry.
        // Four threads with 50 lines each must give 200 of them.
        const size_t end = text.find("\r\n\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string body = text.substr(pos, end - pos);
        ASSERT_EQ(body.size(), 200u);
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos);
        pos = end + 4;
        ++entries;
    }
    EXPECT_EQ(entries, 200);
}

TEST(DebugLog, WriteDebugLogAppendsToJslogBesideTheProgram) {
    const std::wstring path = GetProgramFolder() + L"\\jslog";
    DeleteFileW(path.c_str());
    WriteDebugLog(L"[Test] %s %d", L"加速", 42);
    const std::string text = Unscramble(ReadFileBytes(path));
    // Only the tail is compared, since the stamp before it depends on the clock.
    const std::string tail = " [Test] \xBC\xD3\xCB\xD9 42\r\r\n\r\n\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find("\xC4\xEA"), 4u);  // "年" after the year
}

TEST(ProgramFolder, IsTheExecutablesFolderWithoutSeparator) {
    std::wstring expected = TestExeFolder();
    // TestExeFolder ends with a separator, which is dropped here; the comparison then ignores
    // letter case.
    expected.pop_back();
    EXPECT_EQ(lstrcmpiW(GetProgramFolder().c_str(), expected.c_str()), 0);
    EXPECT_NE(GetProgramFolder().back(), L'\\');
}

TEST(DebugLog, WriteDebugLogStampsTheLocalTimeAndKeepsLineEndsOfTheText) {
    const std::wstring path = GetProgramFolder() + L"\\jslog";
    // Fields run from year to second with fixed widths, so comparing two such texts as strings
    // also compares their times.
    auto stampOf = [](const SYSTEMTIME& t) {
        char text[32];
        snprintf(text, sizeof(text), "%04d-%02d-%02d-%02d-%02d-%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                 t.wSecond);
        return std::string(text);
    };
    for (int round = 0; round < 2; ++round) {  // the second round reuses the stamp of the second
        DeleteFileW(path.c_str());
        SYSTEMTIME before, after;
        GetLocalTime(&before);
        WriteDebugLog(L"a\nb\r%d", round);
        GetLocalTime(&after);
        const std::string text = Unscramble(ReadFileBytes(path));
        // The LF inside the text gains a CR, while the lone CR stays as it is.
        const std::string tail = " a\r\nb\r" + std::to_string(round) + "\r\r\n\r\n\r\n";
        ASSERT_GT(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        // "2026年12月21日08时30分00秒": the numbers at their fixed places, "年" etc. two bytes.
        ASSERT_GE(text.size(), 26u);
        // Four year digits and a two-byte character put the month at 6; each later field takes two
        // digits and two bytes, so the second is at 22 and the stamp ends at 26.
        const std::string logged = text.substr(0, 4) + "-" + text.substr(6, 2) + "-" + text.substr(10, 2) + "-" +
                                   text.substr(14, 2) + "-" + text.substr(18, 2) + "-" + text.substr(22, 2);
        // The entry was stamped between the two clock readings, so its second may equal either one
        // but not lie outside them.
        EXPECT_LE(stampOf(before), logged);
        EXPECT_GE(stampOf(after), logged);
    }
}
