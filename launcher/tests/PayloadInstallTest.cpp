/*
 * Runs InstallPayload against real folders and checks what it leaves on disk and what it writes to
 * the debug output. The fixture gives each test a scratch folder with a launcher folder, where the
 * temporary archive goes, and the path of an install folder. Launchers loaded as data supply the
 * payload resource, and the zip beside the test program gives the expected tree. Each capture has
 * to exist before the call it observes, since InstallPayload's result is not tested here: failures
 * show in the log and in the folders.
 */
#include "launcher/PayloadInstall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "launcher/tests/TreeCompare.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

// A test launcher loaded as data: its resources, none of its code.
UniqueModule LoadAsData(const std::wstring& program) {
    // The name is appended directly, so TestExeFolder has to end in a separator. A failed load
    // gives an empty holder, which callers assert on before they use the module.
    return UniqueModule(LoadLibraryExW((TestExeFolder() + program).c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

struct PayloadFixture : ::testing::Test {
    ScratchFolder scratch{L"payload"};
    // Members initialise in declaration order, so scratch has to stay above the two paths built
    // from it. Both paths end in a separator because file names are appended to them as they are.
    std::wstring launcherFolder = scratch.File(L"下载\\");
    std::wstring installFolder = scratch.File(L"Marlo 安装\\");
    // The install folder is deliberately not created here: the failure tests assert that it still
    // does not exist afterwards.
    void SetUp() override { CreateDirectoryW(launcherFolder.c_str(), nullptr); }
};

TEST(TemporaryArchive, NameIsLauncherFolderAndSignedTickCount) {
    const std::wstring path = TemporaryArchivePath(L"C:\\下载\\");
    // The minus is optional because a 32-bit tick count of 2147483648 or more turns negative when
    // read as a signed int.
    EXPECT_TRUE(std::regex_match(path, std::wregex(LR"(C:\\下载\\jsq_temp_-?[0-9]+\.zip)"))) << path;
}

TEST_F(PayloadFixture, InstallsThePayloadAndDeletesTheTemporaryArchive) {
    UniqueModule launcher = LoadAsData(L"launcher_test_full.exe");
    ASSERT_TRUE(launcher);
    DebugOutputCapture capture;
    InstallPayload(launcher.Get(), launcherFolder, installFolder);
    EXPECT_TRUE(capture.Lines().empty());

    TreeContent payload;
    // The expected tree comes from the zip on disk, not from the launcher's resource, so the two
    // have to hold the same payload.
    ASSERT_TRUE(ReadArchiveTree(TestExeFolder() + L"launcher_test_full.zip", payload));
    const TreeContent installed = ReadFolderTree(installFolder);
    EXPECT_EQ(installed.folders, payload.folders);
    EXPECT_EQ(installed.files, payload.files);
    EXPECT_TRUE(ReadFolderTree(launcherFolder).files.empty());
}

TEST_F(PayloadFixture, FailedExtractionIsLoggedWithTheTemporaryPath) {
    UniqueModule launcher = LoadAsData(L"launcher_test_hostile.exe");
    ASSERT_TRUE(launcher);
    DebugOutputCapture capture;
    InstallPayload(launcher.Get(), launcherFolder, installFolder);

    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "[Logic] Zip File " + WideToAnsi(launcherFolder) + "jsq_temp_";
    // This has to be an ASSERT: substr below throws when the line is shorter than the prefix.
    ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
    std::smatch match;
    const std::string rest = lines[0].substr(prefix.size());
    // 123 is ERROR_INVALID_NAME, the Windows error for a malformed path. The number in the file
    // name varies from run to run, so a pattern matches it.
    EXPECT_TRUE(std::regex_match(rest, match, std::regex(R"(-?[0-9]+\.zip ERR : 123 \n)"))) << rest;
    EXPECT_TRUE(ReadFolderTree(launcherFolder).files.empty());
    // The entry before the hostile one is in place; nothing lands beside the install folder.
    EXPECT_TRUE(FileExists(installFolder + L"Marlo加速.exe"));
    const TreeContent all = ReadFolderTree(scratch.Path());
    for (const auto& [path, bytes] : all.files) {
        // rfind with position 0 is a starts-with test. Paths are relative to the scratch folder,
        // so a file in the launcher folder would fail here too.
        EXPECT_TRUE(path.rfind(L"Marlo 安装\\", 0) == 0) << path;
    }
}

// Whatever is already at the temporary archive's name (planted by anyone who can write the
// launcher's folder: a file, a hard link to a file elsewhere, a folder) is neither opened,
// truncated, written nor deleted: the next number is tried.
TEST_F(PayloadFixture, WhatIsPlantedAtTheTemporaryNamesIsLeftAlone) {
    enum class Planted { File, HardLink, Folder };
    UniqueModule launcher = LoadAsData(L"launcher_test_full.exe");
    ASSERT_TRUE(launcher);
    TreeContent payload;
    ASSERT_TRUE(ReadArchiveTree(TestExeFolder() + L"launcher_test_full.zip", payload));
    const std::wstring victim = scratch.File(L"victim.txt");
    const std::vector<std::vector<Planted>> cases = {
        {Planted::File}, {Planted::HardLink}, {Planted::Folder}, {Planted::Folder, Planted::File, Planted::HardLink}};
    // Each case starts ten numbers further on: 1010, 1020, 1030, 1040. The longest case plants
    // three names, so the ranges cannot overlap. In that case 1040, 1041 and 1042 are taken and
    // the install has to get as far as 1043.
    int first = 1000;
    for (const std::vector<Planted>& planted : cases) {
        SCOPED_TRACE(planted.size());
        // Without this, files installed by the previous case could satisfy the comparison below.
        RemoveTree(installFolder);
        ASSERT_TRUE(WriteFileBytes(victim, "victim"));
        first += 10;
        TreeContent expected;
        for (size_t i = 0; i < planted.size(); ++i) {
            const std::wstring path = TemporaryArchivePath(launcherFolder, first + static_cast<int>(i));
            const std::wstring name = path.substr(launcherFolder.size());
            if (planted[i] == Planted::File) {
                ASSERT_TRUE(WriteFileBytes(path, "planted"));
                expected.files[name] = "planted";
            } else if (planted[i] == Planted::HardLink) {
                // The link shares its data with the victim, so truncating or writing the planted
                // name would change the victim as well.
                ASSERT_TRUE(CreateHardLinkW(path.c_str(), victim.c_str(), nullptr)) << GetLastError();
                expected.files[name] = "victim";
            } else {
                ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
                // ReadFolderTree ends folder names in a separator, so the expected name needs one
                // too.
                expected.folders.insert(name + L"\\");
            }
        }
        DebugOutputCapture capture;
        // Passing the first number makes the names predictable; the default would not meet the
        // planted ones.
        InstallPayload(launcher.Get(), launcherFolder, installFolder, first);
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(ReadFolderTree(installFolder).files, payload.files);
        // Exact equality covers both sides: the planted entries survive, and the archive made
        // under the next free number is gone.
        const TreeContent left = ReadFolderTree(launcherFolder);
        EXPECT_EQ(left.files, expected.files);
        EXPECT_EQ(left.folders, expected.folders);
        EXPECT_EQ(ReadFileBytes(victim), "victim");
        RemoveTree(launcherFolder);
        // CreateDirectoryW fails on an existing folder, so RemoveTree has to take the folder
        // itself and not just its contents.
        ASSERT_TRUE(CreateDirectoryW(launcherFolder.c_str(), nullptr));
    }
}

// From its creation to its deletion nobody else can write, rename or delete the temporary
// archive, so what is extracted is what the launcher carries.
TEST_F(PayloadFixture, TemporaryArchiveCannotBeChangedWhileInUse) {
    UniqueModule launcher = LoadAsData(L"launcher_test_full.exe");
    ASSERT_TRUE(launcher);
    TreeContent payload;
    ASSERT_TRUE(ReadArchiveTree(TestExeFolder() + L"launcher_test_full.zip", payload));
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0}, changed{0};
    std::thread intruder([&] {
        while (!stop) {
            WIN32_FIND_DATAW data;
            HANDLE find = FindFirstFileW((launcherFolder + L"jsq_temp_*.zip").c_str(), &data);
            // The loop polls without sleeping because the archive exists only briefly during an
            // install.
            if (find == INVALID_HANDLE_VALUE) continue;
            FindClose(find);
            ++seen;
            const std::wstring path = launcherFolder + data.cFileName;
            // DELETE is the access that both renaming and deleting need.
            for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
                // The intruder shares everything, so its own share mode does not cause a refusal.
                // OPEN_EXISTING keeps it from creating the file when the archive has gone since
                // the search; such a miss does not count as a change.
                UniqueFile file(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
                if (file) ++changed;
            }
        }
    });
    // One install may finish before the intruder looks, so it is repeated up to 20 times, until a
    // sighting. The launcher folder starts empty, so at least one run takes place.
    for (int run = 0; run < 20 && seen == 0; ++run) {
        RemoveTree(installFolder);
        InstallPayload(launcher.Get(), launcherFolder, installFolder);
    }
    // The thread uses locals by reference and must be joined before they go. No ASSERT may stand
    // between its start and the join, because an early return would destroy a joinable thread and
    // end the process.
    stop = true;
    intruder.join();
    // Without a sighting, the zero changes checked below would prove nothing.
    EXPECT_GT(seen.load(), 0) << "the intruder never saw the temporary archive";
    EXPECT_EQ(changed.load(), 0);
    EXPECT_EQ(ReadFolderTree(installFolder).files, payload.files);
    EXPECT_TRUE(ReadFolderTree(launcherFolder).files.empty());
}

TEST_F(PayloadFixture, MissingResourceIsLogged) {
    DebugOutputCapture capture;
    // kernel32.dll is loaded in every Win32 process, so the handle is valid and needs no release.
    // 1813 is ERROR_RESOURCE_TYPE_NOT_FOUND.
    InstallPayload(GetModuleHandleW(L"kernel32.dll"), launcherFolder, installFolder);
    const std::vector<std::string> expected = {"[Logic] FindResource Err : 1813 \n"};
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_FALSE(FolderExists(installFolder));
}

TEST_F(PayloadFixture, EmptyResourceIsLogged) {
    // This test program carries an empty ZIPRES 1000.
    DebugOutputCapture capture;
    // A null name gives the module of the running test program.
    InstallPayload(GetModuleHandleW(nullptr), launcherFolder, installFolder);
    const std::vector<std::string> expected = {"[Logic] SizeofResource Empty \n"};
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_FALSE(FolderExists(installFolder));
}

TEST_F(PayloadFixture, TemporaryArchiveThatCannotBeCreatedIsLogged) {
    UniqueModule launcher = LoadAsData(L"launcher_test_full.exe");
    ASSERT_TRUE(launcher);
    // This folder is never created, so creation fails under any number. Exactly one line is
    // expected, so the failure must not be logged again for further numbers.
    const std::wstring missingFolder = scratch.File(L"不存在\\");
    DebugOutputCapture capture;
    InstallPayload(launcher.Get(), missingFolder, installFolder);
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "[Logic] Can't open " + WideToAnsi(missingFolder) + "jsq_temp_";
    ASSERT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[0].substr(prefix.size()), std::regex(R"(-?[0-9]+\.zip \n)"))) << lines[0];
    EXPECT_FALSE(FolderExists(installFolder));
}

}  // namespace
