/*
 * Checks that ApplyShortcutStartArgument resets ver.ini in the install folder for the exact word
 * and leaves its bytes alone for the near misses listed, with the machine's own file put back at
 * the end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "client/VerIni.h"
#include "tests/support/TestPaths.h"

TEST(ShortcutArgument, OnlyTheExactWordWritesTheInstallFoldersSettings) {
    const std::wstring ini = std::wstring(InstallFolderW) + L"ver.ini";
    const bool folderExisted = GetFileAttributesW(InstallFolderW) != INVALID_FILE_ATTRIBUTES;
    CreateDirectoryW(InstallFolderW, nullptr);
    const bool hadIni = GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::string saved = hadIni ? ReadFileBytes(ini) : std::string();

    for (const std::wstring argument : {L" shortcut", L"Shortcut", L"shortcut ", L"shortcut x", L""}) {
        WriteFileBytes(ini, "[QuellanSpeed]\r\nEdition=zizura\r\nSpeedType=5\r\n");
        EXPECT_FALSE(ApplyShortcutStartArgument(argument));
        EXPECT_EQ(ReadFileBytes(ini), "[QuellanSpeed]\r\nEdition=zizura\r\nSpeedType=5\r\n");
    }
    // Speed and kernel type start at values other than 0 so that the reset shows, and the ip line
    // shows that unrelated keys survive.
    WriteFileBytes(ini, "[QuellanSpeed]\r\nEdition=zizura\r\nSpeedType=5\r\nKernelType=1\r\nip=1.2.3.4\r\n");
    EXPECT_TRUE(ApplyShortcutStartArgument(L"shortcut"));
    EXPECT_EQ(ReadEditionWide(ini), L"marlo");
    EXPECT_EQ(ReadSpeedType(ini), 0);
    EXPECT_EQ(ReadKernelType(ini), 0);
    EXPECT_NE(ReadFileBytes(ini).find("ip=1.2.3.4"), std::string::npos);

    if (hadIni) {
        WriteFileBytes(ini, saved);
    } else {
        DeleteFileW(ini.c_str());
    }
    // Comes after the file is deleted, since only an empty folder can be removed.
    if (!folderExisted) RemoveDirectoryW(InstallFolderW);
}
