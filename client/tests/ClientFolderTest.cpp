/*
 * Checks that the client folder is the running program's folder, that its narrow and wide forms
 * agree, and that the path of ver.ini is built on it.
 */
#include "client/ClientFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "client/VerIni.h"
#include "common/TextConvert.h"
#include "tests/support/TestPaths.h"

TEST(ClientFolder, IsTheProgramFolderWithATrailingBackslash) {
    const std::string& folder = GetClientFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    // Windows paths ignore letter case, so the comparison does too.
    EXPECT_EQ(lstrcmpiW(GetClientFolderW().c_str(), TestExeFolder().c_str()), 0);
    EXPECT_EQ(GetClientFolderW(), AnsiToWide(folder));
    EXPECT_EQ(&GetClientFolder(), &GetClientFolder());  // computed once, kept
    EXPECT_EQ(ClientIniPath(), GetClientFolderW() + L"ver.ini");
}
