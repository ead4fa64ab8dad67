/*
 * Checks ExtractArchive by what it leaves on disk and by the error it leaves in GetLastError when
 * it returns false. Most tests write an archive with a ZipBuilder in an inner scope, so the
 * builder is destroyed before extraction reads the file, then extract below a ScratchFolder and
 * compare files, folders or times. The fixture supplies the paths for plain tests, while the two
 * parameterized suites build their own and take a date or a name as input. Error codes are read
 * straight after the call, before another system call can replace them.
 */
#include "launcher/ArchiveExtract.h"

#include <gtest/gtest.h>

#include "launcher/tests/TreeCompare.h"
#include "launcher/tests/ZipBuilder.h"
#include "tests/support/TestPaths.h"

namespace {

// Members are initialized in the order they are declared, and both paths come from scratch, so
// scratch has to stay first.
struct ExtractFixture : ::testing::Test {
    ScratchFolder scratch{L"extract"};
    std::wstring archive = scratch.File(L"test.zip");
    // The folder is only named here, not created; tests that need a file in it beforehand create
    // it themselves. It ends in a separator so that a file name can be appended directly.
    std::wstring destination = scratch.File(L"安装\\");
};

TEST_F(ExtractFixture, BothSeparatorsFolderEntriesAndNameEncodings) {
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("sub\\back.txt", "back"));
        ASSERT_TRUE(zip.AddFile("sub/slash.txt", "slash"));
        ASSERT_TRUE(zip.AddFolder("empty/"));
        // As a plain literal this has the right bytes only when the compiler's execution character
        // set is code page 936. The next entry spells out its UTF-8 bytes and does not depend on
        // that.
        ASSERT_TRUE(zip.AddFile("说明/深\\文件.txt", "ansi"));  // code page 936 bytes, flag clear
        ASSERT_TRUE(zip.AddFile("\xE4\xB8\xAD\xE6\x96\x87.txt", "utf-8", {}, true));  // "中文.txt", flag set
    }
    ASSERT_TRUE(ExtractArchive(archive, destination));

    const TreeContent tree = ReadFolderTree(destination);
    // Only "empty/" has an entry of its own. The other folders must be made from the paths of the
    // files, and "sub" must come out as one folder although one entry reaches it by a backslash
    // and the other by a slash.
    const std::set<std::wstring> folders = {L"sub\\", L"empty\\", L"说明\\", L"说明\\深\\"};
    EXPECT_EQ(tree.folders, folders);
    const std::map<std::wstring, std::string> files = {
        {L"sub\\back.txt", "back"}, {L"sub\\slash.txt", "slash"}, {L"说明\\深\\文件.txt", "ansi"}, {L"中文.txt", "utf-8"}};
    EXPECT_EQ(tree.files, files);
}

TEST_F(ExtractFixture, EntryDateBecomesAllThreeFileTimes) {
    {
        ZipBuilder zip(archive);
        // Zip dates count seconds in steps of two, so the even 22 is stored exactly as 11; an odd
        // second could not come back unchanged.
        ASSERT_TRUE(zip.AddFile("dated.txt", "dated", {2018, 3, 9, 10, 26, 22}));
    }
    ASSERT_TRUE(ExtractArchive(archive, destination));
    SYSTEMTIME created{}, accessed{}, written{};
    // Compared as local time, because a zip date carries no time zone.
    ASSERT_TRUE(LocalFileTimes(destination + L"dated.txt", created, accessed, written));
    for (const SYSTEMTIME& t : {created, accessed, written}) {
        EXPECT_EQ(t.wYear, 2018);
        EXPECT_EQ(t.wMonth, 3);
        EXPECT_EQ(t.wDay, 9);
        EXPECT_EQ(t.wHour, 10);
        EXPECT_EQ(t.wMinute, 26);
        EXPECT_EQ(t.wSecond, 22);
    }
}

TEST_F(ExtractFixture, LongerExistingFileIsReplaced) {
    CreateDirectoryW(destination.c_str(), nullptr);
    // The old file is 10000 bytes and the new one 3. If extraction opened it without truncating,
    // the result would be "new" followed by 9997 old bytes.
    ASSERT_TRUE(WriteFileBytes(destination + L"long.txt", std::string(10000, 'o')));
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("long.txt", "new"));
    }
    ASSERT_TRUE(ExtractArchive(archive, destination));
    EXPECT_EQ(ReadFileBytes(destination + L"long.txt"), "new");
}

TEST_F(ExtractFixture, DataPassesBlockBoundaries) {
    std::string big;
    // The bytes run 0, 138, 25 and so on, repeating every 251 positions. As 251 is prime, a block
    // of a power-of-two size that is lost, doubled or swapped shifts the pattern and breaks the
    // comparison. The largest product, 99999 * 7919 = 791892081, still fits an int.
    for (int i = 0; i < 100000; ++i) big += static_cast<char>((i * 7919) % 251);
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("big.bin", big));
        ASSERT_TRUE(zip.AddFile("empty.bin", ""));
    }
    ASSERT_TRUE(ExtractArchive(archive, destination));
    EXPECT_EQ(ReadFileBytes(destination + L"big.bin"), big);
    // Existence is checked separately, since empty content alone says little about whether the
    // file was created.
    EXPECT_TRUE(FileExists(destination + L"empty.bin"));
    EXPECT_EQ(ReadFileBytes(destination + L"empty.bin"), "");
}

TEST_F(ExtractFixture, FileHeldOpenStopsExtractionAtThatEntry) {
    CreateDirectoryW(destination.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(destination + L"held.txt", "old"));
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("first.txt", "1"));
        ASSERT_TRUE(zip.AddFile("held.txt", "2"));
        ASSERT_TRUE(zip.AddFile("third.txt", "3"));
    }
    // Share mode 0 refuses every other open while this handle lives, which makes extraction fail
    // at the second of three entries.
    HANDLE held = CreateFileW((destination + L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool extracted = ExtractArchive(archive, destination);
    // Saved before CloseHandle, which may change the last error. The handle must in turn be closed
    // before held.txt can be read below.
    const DWORD error = GetLastError();
    CloseHandle(held);

    EXPECT_FALSE(extracted);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A failure undoes nothing: the entry before it stays, the held file keeps its old content and
    // the entry after it is not reached.
    EXPECT_EQ(ReadFileBytes(destination + L"first.txt"), "1");
    EXPECT_EQ(ReadFileBytes(destination + L"held.txt"), "old");
    EXPECT_FALSE(FileExists(destination + L"third.txt"));
}

TEST_F(ExtractFixture, ChecksumMismatchFailsTheEntry) {
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFileWithWrongCrc("corrupt.txt", "these bytes do not match the recorded checksum"));
        // A second, valid entry shows that extraction stops at the bad checksum instead of
        // skipping to the next entry.
        ASSERT_TRUE(zip.AddFile("after.txt", "after"));
    }
    EXPECT_FALSE(ExtractArchive(archive, destination));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
    EXPECT_FALSE(FileExists(destination + L"after.txt"));
}

TEST_F(ExtractFixture, NameLongerThanTheBufferFailsWithoutWriting) {
    // 296 + 4 gives a name of 300 characters, beyond the 260 of MAX_PATH even before the
    // destination is put in front.
    const std::string longName = std::string(296, 'n') + ".txt";
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile(longName, "x"));
    }
    EXPECT_FALSE(ExtractArchive(archive, destination));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(ReadFolderTree(destination).files.empty());
}

// The end record is 4 signature bytes and 18 zero bytes, 22 in all, the length of one without a
// comment. Its zero counts mean no entries, so the destination folder cannot come from an entry
// and must be created by extraction itself.
TEST_F(ExtractFixture, ArchiveWithoutEntriesSucceedsAndCreatesTheFolder) {
    // minizip does not find an end record at offset 0, so the empty archive carries a
    // prefix, as a self-extracting one would.
    ASSERT_TRUE(WriteFileBytes(archive, std::string("prefix") + std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    EXPECT_TRUE(ExtractArchive(archive, destination));
    EXPECT_TRUE(FolderExists(destination));
}

TEST_F(ExtractFixture, DestinationWithoutTrailingSeparator) {
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("a/b.txt", "b"));
    }
    // Drops the final backslash. If the extractor simply joined folder and name, "a" would be
    // glued to the folder name and the file would not be found under destination.
    const std::wstring bare = destination.substr(0, destination.size() - 1);
    ASSERT_TRUE(ExtractArchive(archive, bare));
    EXPECT_EQ(ReadFileBytes(destination + L"a\\b.txt"), "b");
}

TEST_F(ExtractFixture, NotAnArchiveFails) {
    ASSERT_TRUE(WriteFileBytes(archive, "this is not a zip archive at all"));
    EXPECT_FALSE(ExtractArchive(archive, destination));
    EXPECT_FALSE(ExtractArchive(scratch.File(L"missing.zip"), destination));
}

// A stored date that is no time at all (the zip format has room for month 13, hour 31,
// second 62) leaves the file with the times of its writing; the entry still succeeds.
class UnusableEntryDate : public ::testing::TestWithParam<EntryDate> {};

TEST_P(UnusableEntryDate, DoesNotFailTheEntry) {
    ScratchFolder scratch(L"dates");
    const std::wstring archive = scratch.File(L"dates.zip");
    const std::wstring destination = scratch.File(L"inst\\");
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("odd.txt", "odd", GetParam()));
        // The entry after the odd date shows that extraction went on past it.
        ASSERT_TRUE(zip.AddFile("after.txt", "after"));
    }
    EXPECT_TRUE(ExtractArchive(archive, destination)) << GetLastError();
    EXPECT_EQ(ReadFileBytes(destination + L"odd.txt"), "odd");
    EXPECT_EQ(ReadFileBytes(destination + L"after.txt"), "after");
}

// Each value fits its packed zip field, so it can be stored as given: month 13 in 4 bits, hour 25
// in 5, minute 61 in 6, and second 62 as 31 two-second steps. February 31 has fields that are
// valid one by one but not together.
INSTANTIATE_TEST_SUITE_P(Dates, UnusableEntryDate,
                         ::testing::Values(EntryDate{2020, 13, 1, 0, 0, 0}, EntryDate{2020, 0, 1, 0, 0, 0},
                                           EntryDate{2020, 1, 0, 0, 0, 0}, EntryDate{2020, 2, 31, 0, 0, 0},
                                           EntryDate{2020, 1, 1, 25, 0, 0}, EntryDate{2020, 1, 1, 0, 61, 0},
                                           EntryDate{2020, 1, 1, 0, 0, 62}));

// When the system said why the archive could not be read, that reason is the result.
TEST_F(ExtractFixture, ArchiveThatCannotBeOpenedGivesTheSystemsReason) {
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile("a.txt", "a"));
    }
    struct Case {
        const char* what;
        std::wstring path;
        DWORD error;
    };
    const Case cases[] = {
        {"missing", scratch.File(L"missing.zip"), ERROR_FILE_NOT_FOUND},
        {"missing folder", scratch.File(L"nowhere\\a.zip"), ERROR_PATH_NOT_FOUND},
        {"held without sharing", archive, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        HANDLE held = INVALID_HANDLE_VALUE;
        // Only the sharing case uses the real archive, so the path alone decides whether to lock
        // it. The other two fail because nothing is there.
        if (c.path == archive) {
            held = CreateFileW(archive.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        const bool extracted = ExtractArchive(c.path, destination);
        const DWORD error = GetLastError();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_FALSE(extracted) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// Each hostile name fails its entry and nothing is written outside the destination: not
// the file, not a folder of its path, not the entry after it.
class HostileName : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileName, WritesNothing) {
    ScratchFolder scratch(L"hostile");
    const std::wstring archive = scratch.File(L"hostile.zip");
    // Two levels deep, so that names climbing out still land in the scratch folder, where the tree
    // check sees them: "../" leads to inst, and "a\..\..\..\" goes up through inst\sub and inst to
    // the scratch folder itself.
    const std::wstring destination = scratch.File(L"inst\\sub\\");
    {
        ZipBuilder zip(archive);
        ASSERT_TRUE(zip.AddFile(GetParam(), "hostile"));
        ASSERT_TRUE(zip.AddFile("after.txt", "after"));
    }
    // Only the parent is made here. The inst\sub folder expected below has to come from
    // ExtractArchive, even though the entry is refused.
    ASSERT_TRUE(CreateDirectoryW(scratch.File(L"inst").c_str(), nullptr));
    // A file left by an earlier run would fail the last check. The result is ignored because
    // normally there is nothing to delete.
    DeleteFileW(L"C:\\marlo-hostile.txt");
    EXPECT_FALSE(ExtractArchive(archive, destination));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

    // Reads the whole scratch folder rather than the destination, so the archive must be the only
    // file anywhere in it.
    const TreeContent tree = ReadFolderTree(scratch.Path());
    const std::set<std::wstring> folders = {L"inst\\", L"inst\\sub\\"};
    EXPECT_EQ(tree.folders, folders);
    ASSERT_EQ(tree.files.size(), 1u);
    EXPECT_EQ(tree.files.begin()->first, L"hostile.zip");
    EXPECT_FALSE(FileExists(L"C:\\marlo-hostile.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName,
                         ::testing::Values("../marlo-hostile.txt", "..\\marlo-hostile.txt",
                                           "a/../../marlo-hostile.txt", "a\\..\\..\\..\\marlo-hostile.txt", "..",
                                           "x/../..", "/marlo-hostile.txt", "\\marlo-hostile.txt",
                                           "C:\\marlo-hostile.txt", "C:/marlo-hostile.txt", "C:marlo-hostile.txt",
                                           "\\\\127.0.0.1\\c$\\marlo-hostile.txt", "//127.0.0.1/c$/marlo-hostile.txt",
                                           "\\\\?\\C:\\marlo-hostile.txt", "CON", "nul.txt", "d/AUX", "Com1.log",
                                           "lpt9", "conout$", "prn .txt", "file.txt:hidden",
                                           "d/file.txt::$DATA"));

}  // namespace
