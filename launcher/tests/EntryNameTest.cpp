/*
 * Checks two rules for archive entries: IsSafeEntryName judges the stored name alone, against a
 * table of expected verdicts, and IsInsideFolder judges a full path after its dot parts are
 * resolved.
 */
#include "launcher/EntryName.h"

#include <gtest/gtest.h>

struct NameCase {
    const wchar_t* name;
    bool safe;
};

class EntryNameCase : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameCase, Classified) { EXPECT_EQ(IsSafeEntryName(GetParam().name), GetParam().safe) << GetParam().name; }

INSTANTIATE_TEST_SUITE_P(
    Table, EntryNameCase,
    ::testing::Values(NameCase{L"a.txt", true}, NameCase{L"sub/b.txt", true}, NameCase{L"sub\\b.txt", true},
                      NameCase{L"bin/", true}, NameCase{L"a..b.txt", true}, NameCase{L"..a", true},
                      NameCase{L"a/./b", true}, NameCase{L"console.txt", true}, NameCase{L"COM10", true},
                      NameCase{L"nullable/x", true}, NameCase{L"说明.txt", true}, NameCase{L"../a", false},
                      NameCase{L"a\\..", false}, NameCase{L"/a", false}, NameCase{L"\\a", false},
                      NameCase{L"C:a", false}, NameCase{L"\\\\server\\share\\a", false}, NameCase{L"CON", false},
                      NameCase{L"a/con.txt", false}, NameCase{L"LPT1.dat", false}, NameCase{L"a:b", false},
                      NameCase{L"cOn", false}, NameCase{L"Aux .log", false},
                      // Equal to a device name only for a linguistic comparison, which skips
                      // the soft hyphen: the system opens them as plain files.
                      NameCase{L"C\u00ADON", true}, NameCase{L"a/N\u00ADUL.txt", true}, NameCase{L"\u00ADAUX", true}));

TEST(EntryName, InsideFolderAfterResolution) {
    EXPECT_TRUE(IsInsideFolder(L"C:\\x\\", L"C:\\x\\a\\b.txt"));
    // Letter case, forward slashes and "." parts must not make a path count as outside.
    EXPECT_TRUE(IsInsideFolder(L"C:\\x\\", L"C:\\X\\a/./b.txt"));
    EXPECT_TRUE(IsInsideFolder(L"C:\\x\\", L"C:\\x\\"));
    // Begins with the folder's own text but climbs from C:\x\a through C:\x to C:\b.txt, so
    // comparing prefixes before resolving would accept it.
    EXPECT_FALSE(IsInsideFolder(L"C:\\x\\", L"C:\\x\\a\\..\\..\\b.txt"));
    // The folder's final separator keeps C:\xy from passing as C:\x.
    EXPECT_FALSE(IsInsideFolder(L"C:\\x\\", L"C:\\xy\\b.txt"));
    EXPECT_FALSE(IsInsideFolder(L"C:\\x\\", L"D:\\x\\b.txt"));
}
