/*
 * Checks INI writes by comparing whole files byte for byte, then reads with quotes, fallbacks,
 * numbers and size limits, and last a write that cannot succeed. Each write case has a scratch
 * folder object of its own and sets up its file from the table before the single write under test.
 */
#include "common/IniFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/TestPaths.h"

namespace {

// One write and its result: the file starts as `before`, one key is written, and the file must
// then equal `after` exactly, line ends and byte-order mark included.
struct WriteCase {
    const char* what;
    std::string before;  // "" and absent: the file does not exist
    bool absent;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    std::string after;
};

// A changed value rewrites untidy lines in trimmed form with \r\n ends, while writing the value
// already there must leave even stray spaces and blank lines alone.
const WriteCase WriteCases[] = {
    {"a new file", "", true, L"S", L"k", L"v", "[S]\r\nk=v\r\n"},
    {"a new key goes to the end of its section", "[S]\r\na=1\r\n[T]\r\nb=2\r\n", false, L"S", L"k", L"v",
     "[S]\r\na=1\r\nk=v\r\n[T]\r\nb=2\r\n"},
    {"a new section goes to the end", "[T]\r\nb=2\r\n", false, L"S", L"k", L"v", "[T]\r\nb=2\r\n[S]\r\nk=v\r\n"},
    {"lines are stored trimmed, blank ones dropped, comments kept",
     "; note\n\n  [S]  \n a = 1 \n\n[T]\r\nflag\r\n", false, L"S", L"k", L"v",
     "; note\r\n[S]\r\na=1\r\nk=v\r\n[T]\r\nflag\r\n"},
    {"section and key found without regard to case", "[s]\r\nK=old\r\n", false, L"S", L"k", L"new", "[s]\r\nK=new\r\n"},
    {"the value's leading spaces go", "", true, L"S", L"k", L"  v ", "[S]\r\nk=v \r\n"},
    {"the same value leaves the file as it is", "[S]\r\n k = v \r\n\r\n", false, L"S", L"k", L"v",
     "[S]\r\n k = v \r\n\r\n"},
    {"a key without value gets one", "[S]\r\nk\r\n", false, L"S", L"k", L"v", "[S]\r\nk=v\r\n"},
    {"Chinese text in code page 936", "[\xC9\xE8\xD6\xC3]\r\n", false, L"设置", L"名字", L"加速",
     "[\xC9\xE8\xD6\xC3]\r\n\xC3\xFB\xD7\xD6=\xBC\xD3\xCB\xD9\r\n"},
    {"a UTF-8 file stays UTF-8", "\xEF\xBB\xBF[S]\r\n", false, L"S", L"k", L"加",
     "\xEF\xBB\xBF[S]\r\nk=\xE5\x8A\xA0\r\n"},
};

}  // namespace

TEST(IniFile, WritesAsTheSystemsProfileFunctionsDoInCodePage936) {
    for (const WriteCase& c : WriteCases) {
        ScratchFolder folder(L"ini");
        const std::wstring ini = folder.File(L"a.ini");
        // A missing file is a case of its own, not an empty one: the write has to create it.
        if (!c.absent) {
            ASSERT_TRUE(WriteFileBytes(ini, c.before)) << c.what;
        }
        EXPECT_TRUE(WriteIniString(ini, c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(ReadFileBytes(ini), c.after) << c.what;
    }
}

TEST(IniFile, ReadsValuesFallbacksAndNumbers) {
    ScratchFolder folder(L"ini-read");
    const std::wstring ini = folder.File(L"a.ini");
    ASSERT_TRUE(WriteFileBytes(ini, "[S]\r\nq=\"quoted\"\r\nn= -42x\r\nempty=\r\nname=\xBC\xD3\xCB\xD9\r\nbare\r\n"));
    EXPECT_EQ(ReadIniString(ini, L"S", L"q", L"", 64), L"quoted");
    EXPECT_EQ(ReadIniString(ini, L"s", L"NAME", L"", 64), L"加速");
    // The fallback loses its trailing space too, as "dflt " comes back as "dflt".
    EXPECT_EQ(ReadIniString(ini, L"S", L"missing", L"dflt ", 64), L"dflt");
    // A key without "=" has no value to read, so it counts as missing.
    EXPECT_EQ(ReadIniString(ini, L"S", L"bare", L"dflt", 64), L"dflt");
    // The size includes the terminator: 4 leaves room for three characters, "quo".
    EXPECT_EQ(ReadIniString(ini, L"S", L"q", L"", 4), L"quo");
    EXPECT_EQ(ReadIniStringNarrow(ini, L"S", L"name", "", 128), "\xBC\xD3\xCB\xD9");
    // Cut at 3 bytes keeps one whole character, never half of the second.
    EXPECT_EQ(ReadIniStringNarrow(ini, L"S", L"name", "", 4), "\xBC\xD3");
    // Number reading skips the leading space and stops at the first character that is no digit, so
    // " -42x" gives -42. An empty value or a missing file gives the fallback 7, but text that does
    // not start with a number gives 0.
    EXPECT_EQ(ReadIniInt(ini, L"S", L"n", 7), -42);
    EXPECT_EQ(ReadIniInt(ini, L"S", L"empty", 7), 7);
    EXPECT_EQ(ReadIniInt(ini, L"S", L"q", 7), 0);
    EXPECT_EQ(ReadIniInt(folder.File(L"none.ini"), L"S", L"n", 7), 7);
}

TEST(IniFile, AFolderThatIsNotThereFailsTheWrite) {
    ScratchFolder folder(L"ini-fail");
    EXPECT_FALSE(WriteIniString(folder.File(L"no\\such\\a.ini"), L"S", L"k", L"v"));
    // The write must return with the system's error still set, so its own clean-up may not
    // overwrite it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}
