// What must come out the same whatever the system's ANSI code page: archive entry names,
// the narrow text of "ver.ini", the account's nickname and a Chinese text shown from the
// web API. ctest runs this program once in each code page's Wine environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/IniFile.h"
#include "common/TextConvert.h"
#include "launcher/ArchiveExtract.h"
#include "launcher/tests/ZipBuilder.h"
#include "plugin/web/ApiReply.h"
#include "plugin/web/account/AccountRules.h"
#include "tests/support/TestPaths.h"
#include "QnUi/Resources.h"

namespace {

struct EntryCase {
    const char* what;
    std::string raw;
    bool utf8Flag;
    std::wstring name;  // the file the name stands for; empty: the entry is refused
};

const EntryCase EntryCases[] = {
    {"GBK picture name, no flag", "\xB1\xB3\xBE\xB0.png", false, L"背景.png"},
    {"GBK name in a folder", "skin/\xB0\xB4\xC5\xA5_\xB9\xD8\xB1\xD5.png", false, L"skin/按钮_关闭.png"},
    {"UTF-8 name with the flag", "\xE8\x83\x8C\xE6\x99\xAF.png", true, L"背景.png"},
    {"UTF-8 name beyond code page 936", "caf\xC3\xA9-\xE0\xB8\x81.txt", true, L"café-ก.txt"},
    {"ASCII name, no flag", "readme.txt", false, L"readme.txt"},
    {"GBK bytes with the flag set: not UTF-8", "\xB1\xB3\xBE\xB0.png", true, L""},
    {"invalid in both: a lead byte with no trail", "bad\x81", false, L""},
    {"invalid in both, flag set", "bad\x81", true, L""},
};

}  // namespace

TEST(CodePage, TheSystemCodePageIsTheEnvironments) {
    const char* expected = std::getenv("MARLO_CODEPAGE");
    if (!expected) GTEST_SKIP() << "not started by scripts/wine-env";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

TEST(ArchiveEntryNames, DecodedByTheirFlagAloneOnEveryCodePage) {
    for (const EntryCase& c : EntryCases) {
        EXPECT_EQ(ArchiveEntryNameToWide(c.raw, c.utf8Flag ? ZipUtf8NameFlag : 0), c.name) << c.what;
    }
}

TEST(ArchiveEntryNames, TheLauncherCreatesTheNamedFileOrRefusesTheEntry) {
    for (const EntryCase& c : EntryCases) {
        ScratchFolder folder(L"cp-extract");
        const std::wstring archive = folder.File(L"payload.zip");
        {
            ZipBuilder zip(archive);
            ASSERT_TRUE(zip.IsOpen());
            ASSERT_TRUE(zip.AddFile(c.raw, "data", {}, c.utf8Flag)) << c.what;
            ASSERT_TRUE(zip.Close());
        }
        const std::wstring target = folder.File(L"out\\");
        const bool extracted = ExtractArchive(archive, target);
        const DWORD error = GetLastError();
        if (c.name.empty()) {
            EXPECT_FALSE(extracted) << c.what;
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.what;
        } else {
            EXPECT_TRUE(extracted) << c.what << " (error " << error << ")";
            EXPECT_EQ(ReadFileBytes(target + c.name), "data") << c.what;
        }
    }
}

// The client's skin archive and the plug-in's pictures go through the kit's zip resources.
TEST(ArchiveEntryNames, TheKitFindsTheEntryByItsName) {
    for (const EntryCase& c : EntryCases) {
        ScratchFolder folder(L"cp-kit");
        const std::wstring archive = folder.File(L"skin.zip");
        {
            ZipBuilder zip(archive);
            ASSERT_TRUE(zip.AddFile(c.raw, "data", {}, c.utf8Flag)) << c.what;
            ASSERT_TRUE(zip.AddFile("other.xml", "<x/>"));
            ASSERT_TRUE(zip.Close());
        }
        const std::string bytes = ReadFileBytes(archive);
        std::wstring error;
        std::shared_ptr<QnUi::Resources> skin = QnUi::Resources::FromZipMemory(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(skin) << c.what;
        EXPECT_TRUE(skin->Contains(L"other.xml")) << c.what;
        if (c.name.empty()) {
            // A refused name is left out: no reading of its bytes reaches it.
            EXPECT_FALSE(skin->Contains(AnsiToWide(c.raw))) << c.what;
            EXPECT_FALSE(skin->Contains(Utf8ToWide(c.raw))) << c.what;
            continue;
        }
        std::string data;
        EXPECT_TRUE(skin->ReadBytes(c.name, data)) << c.what;
        EXPECT_EQ(data, "data") << c.what;
    }
}

// The narrow values of "ver.ini" are code page 936 on disk, and read back as they were, on
// every system; the path itself holds characters no single-byte code page has.
TEST(CodePage, IniTextIsCodePage936UnderAChinesePath) {
    ScratchFolder folder(L"cp-ini");
    const std::wstring sub = folder.File(L"Marlo加速器\\");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    const std::wstring ini = sub + L"ver.ini";
    ASSERT_TRUE(WriteIniString(ini, L"QuellanSpeed", L"Edition", L"渠道"));
    ASSERT_TRUE(WriteIniStringNarrow(ini, L"QuellanSpeed", L"ip", "10.0.0.2"));
    EXPECT_EQ(ReadFileBytes(ini), "[QuellanSpeed]\r\nEdition=\xC7\xFE\xB5\xC0\r\nip=10.0.0.2\r\n");
    EXPECT_EQ(ReadIniString(ini, L"QuellanSpeed", L"Edition", L"", 64), L"渠道");
    EXPECT_EQ(ReadIniStringNarrow(ini, L"QuellanSpeed", L"Edition", "", 128), "\xC7\xFE\xB5\xC0");
}

// The account window shows the nickname and the expiry text from the checklogin reply
// (UTF-8 JSON, kept as narrow display text).
TEST(CodePage, NicknameAndExpiryTextOfTheAccountReply) {
    const std::string body = WideToUtf8(LR"({"status":1,"data":{"openid":"o-1","nickname":"测试用户","vip":"2027年1月1日","face":"http://127.0.0.1/f.png"}})");
    const std::optional<CheckLoginReply> reply = ReadCheckLoginReply(body);
    ASSERT_TRUE(reply);
    const CheckLoginPlan plan = PlanCheckLogin(reply, "");
    ASSERT_TRUE(plan.nickname && plan.vipText);
    EXPECT_EQ(AnsiToWide(*plan.nickname), L"测试用户");
    EXPECT_EQ(SignInExpiryText(AnsiToWide(*plan.vipText)), L"到期:2027年1月1日");
}
