/*
 * Creates real shortcut files and reads them back through the shell's own link object, so the
 * result is judged independently of the code that wrote it. What CreateShortcut does depends on
 * the folder it is given, the edition in that folder's ver.ini and the link already on the
 * desktop, and the tests vary these one at a time. The fixture starts COM, which both writing and
 * reading a link need, and clears the desktop link before each test. Its SetUp keeps the bytes of
 * whatever was there and TearDown writes them back.
 */
#include "client/Shortcut.h"

#include <gtest/gtest.h>
#include <shobjidl.h>

#include <string>

#include "client/ClientFolder.h"
#include "client/VerIni.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

struct LinkContents {
    std::wstring target, arguments, workingFolder, description, icon;
    int showCommand = 0;
    // Starts at a value other than the expected 0, so a hot key that was never read does not pass
    // for none.
    WORD hotKey = 0xFFFF;
};

bool LoadLink(const std::wstring& path, LinkContents& out) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
        return false;
    }
    IPersistFile* file = nullptr;
    // Load is tried only after the interface was obtained; if that failed, file stays null, which
    // the release below allows for.
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
              SUCCEEDED(file->Load(path.c_str(), STGM_READ));
    if (ok) {
        wchar_t text[MAX_PATH] = {};
        link->GetPath(text, MAX_PATH, nullptr, 0);
        out.target = text;
        link->GetArguments(text, MAX_PATH);
        out.arguments = text;
        link->GetWorkingDirectory(text, MAX_PATH);
        out.workingFolder = text;
        link->GetDescription(text, MAX_PATH);
        out.description = text;
        int iconIndex = 0;
        // The buffer still holds the description. It is emptied so that a call that writes nothing
        // is not mistaken for an icon path.
        text[0] = L'\0';
        link->GetIconLocation(text, MAX_PATH, &iconIndex);
        out.icon = text;
        link->GetShowCmd(&out.showCommand);
        link->GetHotkey(&out.hotKey);
    }
    if (file) file->Release();
    link->Release();
    return ok;
}

// True for folders as well as files; the fixture uses it for both.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The install folder's "ver.ini" and the desktop shortcut belong to the prefix: each test
// leaves them as it found them.
class DesktopShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        linkPath = DesktopShortcutPath();
        ASSERT_FALSE(DesktopFolder().empty());
        // Pins the exact name, since the tests look for the link only at this path.
        ASSERT_EQ(linkPath, DesktopFolder() + L"\\Marlo加速器.lnk");
        hadLink = Exists(linkPath);
        if (hadLink) savedLink = ReadFileBytes(linkPath);
        // Each test begins without a shortcut, so one found later was made by the test.
        DeleteFileW(linkPath.c_str());
        // Noted before the folder is created, because TearDown removes it only if it was not there
        // before.
        installFolderExisted = Exists(InstallFolderW);
        CreateDirectoryW(InstallFolderW, nullptr);
        installIni = std::wstring(InstallFolderW) + L"ver.ini";
        hadIni = Exists(installIni);
        if (hadIni) savedIni = ReadFileBytes(installIni);
    }
    void TearDown() override {
        // One test puts a folder where the link belongs, and DeleteFileW does not remove folders.
        // On a plain file this call fails and changes nothing.
        RemoveDirectoryW(linkPath.c_str());
        DeleteFileW(linkPath.c_str());
        if (hadLink) WriteFileBytes(linkPath, savedLink);
        if (hadIni) {
            WriteFileBytes(installIni, savedIni);
        } else {
            DeleteFileW(installIni.c_str());
        }
        // Works only on an empty folder, so it follows the removal of ver.ini.
        if (!installFolderExisted) RemoveDirectoryW(InstallFolderW);
        CoUninitialize();
    }
    // The file name is appended directly, so folder must end with a backslash.
    void SetEdition(const std::wstring& folder, const std::wstring& edition) {
        WriteSettings(folder + L"ver.ini", edition, 0, 0);
    }

    std::wstring linkPath, installIni;
    bool hadLink = false, hadIni = false, installFolderExisted = false;
    std::string savedLink, savedIni;
};

}  // namespace

TEST_F(DesktopShortcut, InstalledClientCreatesTheShortcutOnceAndThenLeavesIt) {
    SetEdition(InstallFolderW, L"zizura");
    EXPECT_EQ(CreateShortcut(InstallFolderW), ShortcutOutcome::Created);

    LinkContents link;
    ASSERT_TRUE(LoadLink(linkPath, link));
    EXPECT_EQ(link.target, L"C:\\Program Files\\Marlo加速器\\Marlo加速.exe");
    EXPECT_EQ(link.arguments, L"shortcut");
    EXPECT_EQ(link.workingFolder, L"C:\\Program Files\\Marlo加速器\\");
    EXPECT_EQ(link.description, L"Marlo加速器");
    EXPECT_EQ(link.icon, L"");
    EXPECT_EQ(link.showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(link.hotKey, 0);
    EXPECT_TRUE(ShortcutMatches(linkPath, ShortcutTargetW, ShortcutArgumentsW));

    // A matching shortcut is not written again: a mark in its description survives.
    ASSERT_EQ(CreateShortcutLink(ShortcutTargetW, ShortcutArgumentsW, L"", L"C:\\", 0, L"mark", SW_SHOWNORMAL, linkPath),
              S_OK);
    // The marked link also has another working folder, yet it counts as present: only target and
    // arguments decide.
    EXPECT_EQ(CreateShortcut(InstallFolderW), ShortcutOutcome::AlreadyPresent);
    ASSERT_TRUE(LoadLink(linkPath, link));
    EXPECT_EQ(link.description, L"mark");
}

TEST_F(DesktopShortcut, DifferentTargetOrArgumentsAreReplaced) {
    struct Case {
        std::wstring target, arguments;
    };
    // The comparison is exact, so even a difference in letter case, which Windows ignores in
    // paths, makes the link a different one.
    const Case cases[] = {
        {L"C:\\Program Files\\marlo加速器\\Marlo加速.exe", L"shortcut"},  // case of the folder
        {L"C:\\Program Files\\Marlo加速器\\Marlo加速.EXE", L"shortcut"},
        {L"C:\\Program Files\\Marlo加速器\\Marlo加速.exe", L"Shortcut"},
        {L"C:\\Program Files\\Marlo加速器\\Marlo加速.exe", L""},
        {L"C:\\Other\\Marlo加速.exe", L"shortcut"},
    };
    SetEdition(InstallFolderW, L"zizura");
    for (const Case& c : cases) {
        ASSERT_EQ(CreateShortcutLink(c.target, c.arguments, L"", L"C:\\", 0, L"old", SW_SHOWNORMAL, linkPath), S_OK);
        EXPECT_FALSE(ShortcutMatches(linkPath, ShortcutTargetW, ShortcutArgumentsW));
        // Replacing an old link is reported as Created too; AlreadyPresent is kept for a link that
        // was left alone.
        EXPECT_EQ(CreateShortcut(InstallFolderW), ShortcutOutcome::Created);
        LinkContents link;
        ASSERT_TRUE(LoadLink(linkPath, link));
        EXPECT_EQ(link.target, ShortcutTargetW);
        EXPECT_EQ(link.arguments, L"shortcut");
        EXPECT_EQ(link.description, L"Marlo加速器");
    }
}

TEST_F(DesktopShortcut, EditionHoldingTheOptOutWordMakesNone) {
    // The second edition holds the word between other characters, so it is searched for and not
    // compared with the whole text.
    for (const std::wstring edition : {L"rarazizezo", L"xxrarazizezo-2"}) {
        SetEdition(InstallFolderW, edition);
        EXPECT_EQ(CreateShortcut(InstallFolderW), ShortcutOutcome::EditionOptsOut) << edition;
        EXPECT_FALSE(Exists(linkPath));
    }
    // Missing "ver.ini": the edition is empty and the shortcut is made.
    DeleteFileW(installIni.c_str());
    EXPECT_EQ(CreateShortcut(InstallFolderW), ShortcutOutcome::Created);
    EXPECT_TRUE(Exists(linkPath));
}

TEST_F(DesktopShortcut, ClientOutsideTheInstallFolderMakesNoneAndLogsNothing) {
    ScratchFolder elsewhere(L"shortcut");
    SetEdition(elsewhere.Path(), L"zizura");
    // Windows takes this for the install folder, but the check goes by spelling and treats it as
    // another place.
    const std::wstring lowerCase = L"c:\\program files\\marlo加速器\\";
    DebugOutputCapture capture;
    EXPECT_EQ(CreateShortcut(elsewhere.Path()), ShortcutOutcome::NotInstalled);
    EXPECT_EQ(CreateShortcut(lowerCase), ShortcutOutcome::NotInstalled);
    EXPECT_FALSE(Exists(linkPath));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(DesktopShortcut, FailureIsOneLogLine) {
    SetEdition(InstallFolderW, L"zizura");
    ASSERT_TRUE(CreateDirectoryW(linkPath.c_str(), nullptr));  // nothing can be saved under that name
    DebugOutputCapture capture;
    EXPECT_EQ(CreateShortcut(InstallFolderW), ShortcutOutcome::Failed);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    int code = -1;
    char tail[8] = {};
    // The 7 leaves room for the terminating null in the 8 characters of tail. For "ERROR:5 . " the
    // number gives 5, the blank after it is skipped and tail becomes ". "; the line break is not
    // read, so it is checked separately.
    ASSERT_EQ(sscanf(lines[0].c_str(), "[WechatLoginWnd] CreateShortcut ERROR:%d %7[^\n]", &code, tail), 2) << lines[0];
    EXPECT_STREQ(tail, ". ");
    EXPECT_EQ(lines[0].back(), '\n');
}

TEST_F(DesktopShortcut, QuotedTargetCarriesItsOwnArguments) {
    struct Case {
        std::wstring target, arguments, expectedTarget, expectedArguments;
    };
    // With a quoted target, the part between the quotes becomes the target and the rest the
    // arguments, even if that rest is empty or a single blank; the separate arguments are then
    // dropped. Without quotes both are used as given.
    const Case cases[] = {
        {L"\"C:\\Program Files\\Marlo加速器\\Marlo加速.exe\" shortcut", L"ignored",
         L"C:\\Program Files\\Marlo加速器\\Marlo加速.exe", L"shortcut"},
        {L"\"C:\\Tools\\run.exe\"", L"ignored", L"C:\\Tools\\run.exe", L""},
        {L"\"C:\\Tools\\run.exe\" ", L"ignored", L"C:\\Tools\\run.exe", L""},
        {L"C:\\Tools\\run.exe", L"-a", L"C:\\Tools\\run.exe", L"-a"},
    };
    ScratchFolder folder(L"links");
    for (const Case& c : cases) {
        const std::wstring path = folder.File(L"t.lnk");
        ASSERT_EQ(CreateShortcutLink(c.target, c.arguments, L"", L"C:\\", 0, L"d", SW_SHOWNORMAL, path), S_OK)
            << c.target;
        LinkContents link;
        ASSERT_TRUE(LoadLink(path, link));
        EXPECT_EQ(link.target, c.expectedTarget) << c.target;
        EXPECT_EQ(link.arguments, c.expectedArguments) << c.target;
    }
}

TEST_F(DesktopShortcut, TestProgramsOwnFolderIsNotTheInstallFolder) {
    // The edition does not opt out, so the result below can only come from the folder.
    SetEdition(GetClientFolderW(), L"zizura");
    EXPECT_EQ(CreateShortcut(), ShortcutOutcome::NotInstalled);
    EXPECT_FALSE(Exists(linkPath));
    DeleteFileW((GetClientFolderW() + L"ver.ini").c_str());
}

namespace {

// Points the current user's desktop at a folder on a drive that does not exist, and back.
class DesktopFolderMissing {
public:
    DesktopFolderMissing() {
        // If the key cannot be opened, key_ stays null: IsSet then reports false and the
        // destructor has nothing to undo.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                          0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        // In bytes: the room in saved_ going in, 2048, and the length of the stored value coming
        // out.
        DWORD size = sizeof(saved_);
        had_ = RegQueryValueExW(key_, L"Desktop", nullptr, &type_, reinterpret_cast<BYTE*>(saved_), &size) ==
               ERROR_SUCCESS;
        savedSize_ = size;
        const wchar_t missing[] = L"Q:\\no-such-drive\\Desktop";
        set_ = RegSetValueExW(key_, L"Desktop", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(missing),
                              sizeof(missing)) == ERROR_SUCCESS;
    }
    ~DesktopFolderMissing() {
        if (!key_) return;
        if (had_) {
            // The bytes go back with their original type, so variables in the path such as
            // %USERPROFILE% stay unexpanded.
            RegSetValueExW(key_, L"Desktop", 0, type_, reinterpret_cast<const BYTE*>(saved_), savedSize_);
        } else {
            RegDeleteValueW(key_, L"Desktop");
        }
        RegCloseKey(key_);
    }
    bool IsSet() const { return set_; }

private:
    HKEY key_ = nullptr;
    bool had_ = false, set_ = false;
    DWORD type_ = REG_EXPAND_SZ, savedSize_ = 0;
    wchar_t saved_[1024] = {};
};

}  // namespace

// No desktop folder: no shortcut anywhere (not in the root of the current drive) and the
// failure line.
TEST_F(DesktopShortcut, DesktopFolderThatCannotBeFoundMakesNoneAndIsLogged) {
    SetEdition(InstallFolderW, L"zizura");
    wchar_t root[MAX_PATH] = {};
    // A path that starts with a backslash and names no drive means the root of the current one,
    // for example C:\. An empty desktop folder joined with the link's name would end up there.
    GetFullPathNameW(L"\\Marlo加速器.lnk", MAX_PATH, root, nullptr);
    // Removes a leftover, so that a file found afterwards was made by this test.
    DeleteFileW(root);
    ShortcutOutcome outcome = ShortcutOutcome::Created;
    std::vector<std::string> lines;
    {
        // Lives only for this block, so the desktop setting is back before the results are
        // checked, also when an assertion leaves the test early.
        DesktopFolderMissing missing;
        ASSERT_TRUE(missing.IsSet());
        EXPECT_EQ(DesktopFolder(), L"");
        DebugOutputCapture capture;
        outcome = CreateShortcut(InstallFolderW);
        lines = capture.Lines();
    }
    const bool madeInRoot = Exists(root);
    // Removed before the checks, so that a failing run leaves no file in the root.
    DeleteFileW(root);
    EXPECT_FALSE(madeInRoot) << testing::PrintToString(std::wstring(root));
    EXPECT_EQ(outcome, ShortcutOutcome::Failed);
    ASSERT_EQ(lines.size(), 1u);
    int code = 0;
    char tail[8] = {};
    ASSERT_EQ(sscanf(lines[0].c_str(), "[WechatLoginWnd] CreateShortcut ERROR:%d %7[^\n]", &code, tail), 2) << lines[0];
    EXPECT_NE(code, 0);
    EXPECT_STREQ(tail, ". ");
    EXPECT_FALSE(Exists(linkPath));
}
