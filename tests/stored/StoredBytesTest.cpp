// The files the programs write, byte for byte as the programs wrote them before they formed
// every path in UTF-16: "ver.ini" through the launcher's, the client's and the shortcut's
// writes, and "jslog" entries. The fixtures in cp936/ were made by those earlier programs
// on a system whose code page is 936.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "BuildSettings.h"
#include "client/VerIni.h"
#include "common/SettingsFile.h"
#include "plugin/log/DebugLog.h"
#include "tests/support/TestPaths.h"

namespace {

std::wstring Fixture(const wchar_t* name) { return std::wstring(STORED_FIXTURES) + L"\\" + name; }

// Keeps what a case wrote beside the test program, to compare by hand or to renew a fixture.
void KeepOutput(const std::wstring& file, const wchar_t* name) {
    CopyFileW(file.c_str(), (TestExeFolder() + name).c_str(), FALSE);
}

void ExpectSameBytes(const std::wstring& written, const wchar_t* fixture) {
    KeepOutput(written, fixture);
    const std::string expected = ReadFileBytes(Fixture(fixture));
    ASSERT_FALSE(expected.empty()) << "no fixture";
    EXPECT_EQ(ReadFileBytes(written), expected);
}

QUELLAN_UTIL::NetworkInfo SampleNetwork() {
    QUELLAN_UTIL::NetworkInfo info;
    info.ip = "192.168.1.23";
    info.mac = "00-1A-2B-3C-4D-5E";
    info.gatewayip = "192.168.1.1";
    info.gatewaymac = "AA-BB-CC-DD-EE-FF";
    return info;
}

SYSTEMTIME At(WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 21;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

}  // namespace

// The install's own file: the payload's "ver.ini", then the launcher, the client and the
// shortcut start, in the order of an install and a first run.
TEST(StoredBytes, VerIniOfAnInstallAndAFirstRun) {
    ScratchFolder folder(L"stored-verini");
    const std::wstring ini = folder.File(L"ver.ini");
    ASSERT_TRUE(WriteFileBytes(ini, ReadFileBytes(Fixture(L"payload-ver.ini"))));

    WriteSettings(ini, L"zizura", 0, 0);
    SaveNetworkInfo(ini, SampleNetwork());
    WriteSettings(ini, L"marlo", 0, 0);
    SaveNetworkInfo(ini, SampleNetwork());

    ExpectSameBytes(ini, L"ver-install.ini");
}

// A file someone edited: a comment, another section, Chinese keys and values, blank lines
// and spaces; an Edition with Chinese characters.
TEST(StoredBytes, VerIniWithChineseTextKeepsItsBytes) {
    ScratchFolder folder(L"stored-verini-cjk");
    const std::wstring ini = folder.File(L"ver.ini");
    ASSERT_TRUE(WriteFileBytes(ini, ReadFileBytes(Fixture(L"edited-ver.ini"))));

    WriteSettings(ini, L"测试渠道", 1, 2);
    SaveNetworkInfo(ini, SampleNetwork());

    ExpectSameBytes(ini, L"ver-edited.ini");
    EXPECT_EQ(ReadEditionWide(ini), L"测试渠道");
    EXPECT_EQ(ReadEditionNarrow(ini), "测试渠道");  // narrow literals are code page 936
    EXPECT_EQ(ReadSpeedType(ini), 1);
    EXPECT_EQ(ReadKernelType(ini), 2);
}

// A new file, as the launcher writes it when the payload brought none.
TEST(StoredBytes, VerIniWrittenAnew) {
    ScratchFolder folder(L"stored-verini-new");
    const std::wstring ini = folder.File(L"ver.ini");
    WriteSettings(ini, L"zizura", 0, 0);
    ExpectSameBytes(ini, L"ver-new.ini");
}

TEST(StoredBytes, JslogEntries) {
    ScratchFolder folder(L"stored-jslog");
    const std::wstring path = folder.File(L"jslog");
    {
        ScrambledLogFile log(path, BuildSettings::LogKey);
        ASSERT_TRUE(log.IsOpen());
        log.Write(FormatDebugEntry(At(22, 5, 1), L"检测支持版本... http://127.0.0.1:8080/ssoft.php?sfrom=3\r\n"));
        log.Write(FormatDebugEntry(At(22, 5, 2), L"请求用户信息 -> 测试用户 C:\\Program Files\\Marlo加速器\\jslog\r\n"));
        log.Write(FormatDebugEntry(At(22, 5, 3), L"plain ascii line\r\n"));
    }
    ExpectSameBytes(path, L"jslog");
}
