#include "client/VerIni.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/TextConvert.h"
#include "tests/support/TestPaths.h"

namespace {

size_t Find(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part << " missing in:\n" << text;
    return at;
}

}  // namespace

TEST(VerIni, WriteSettingsWritesThreeKeysInOrderAndKeepsTheRest) {
    ScratchFolder folder(L"verini");
    const std::wstring ini = folder.File(L"ver.ini");
    ASSERT_TRUE(WriteFileBytes(ini, "[Other]\r\nkeep=1\r\n[QuellanSpeed]\r\nip=10.0.0.2\r\n"));

    WriteSettings(ini, L"zizura", 3, 1);

    const std::string text = ReadFileBytes(ini);
    EXPECT_NE(text.find("keep=1"), std::string::npos);
    EXPECT_NE(text.find("ip=10.0.0.2"), std::string::npos);
    const size_t edition = Find(text, "Edition=zizura");
    const size_t speed = Find(text, "SpeedType=3");
    const size_t kernel = Find(text, "KernelType=1");
    EXPECT_LT(edition, speed);
    EXPECT_LT(speed, kernel);
    EXPECT_EQ(ReadEditionWide(ini), L"zizura");
    EXPECT_EQ(ReadEditionNarrow(ini), "zizura");
    EXPECT_EQ(ReadSpeedType(ini), 3);
    EXPECT_EQ(ReadKernelType(ini), 1);
}

TEST(VerIni, MissingFileGivesTheDefaults) {
    ScratchFolder folder(L"verini");
    const std::wstring ini = folder.File(L"ver.ini");
    EXPECT_EQ(ReadEditionWide(ini), L"");
    EXPECT_EQ(ReadEditionNarrow(ini), "rarazizezo");
    EXPECT_EQ(ReadSpeedType(ini), 0);
    EXPECT_EQ(ReadKernelType(ini), 0);
    EXPECT_EQ(GetFileAttributesW(ini.c_str()), INVALID_FILE_ATTRIBUTES);  // reading creates nothing
}

TEST(VerIni, ReadersKeepTheirBufferSizes) {
    struct Case {
        std::string stored;        // bytes after "Edition=" on disk (code page 936)
        std::wstring wide;         // expected from the 64-character reader
        std::string narrow;        // expected from the 128-byte reader
    };
    const std::string long100(100, 'e');
    const std::string long200(200, 'n');
    const Case cases[] = {
        {"marlo", L"marlo", "marlo"},
        {"\xBC\xD3\xCB\xD9", L"加速", "\xBC\xD3\xCB\xD9"},  // 加速
        {long100, std::wstring(63, L'e'), long100},
        {long200, std::wstring(63, L'n'), std::string(127, 'n')},
        {"", L"", ""},
    };
    for (const Case& c : cases) {
        ScratchFolder folder(L"verini");
        const std::wstring ini = folder.File(L"ver.ini");
        ASSERT_TRUE(WriteFileBytes(ini, "[QuellanSpeed]\r\nEdition=" + c.stored + "\r\n"));
        EXPECT_EQ(ReadEditionWide(ini), c.wide) << c.stored;
        EXPECT_EQ(ReadEditionNarrow(ini), c.narrow) << c.stored;
    }
}

TEST(VerIni, IntegerReadersTakeDecimalTextAndDefaultToZero) {
    struct Case {
        std::string value;
        int expected;
    };
    const Case cases[] = {{"0", 0}, {"1", 1}, {"7", 7}, {"abc", 0}, {"", 0}};
    for (const Case& c : cases) {
        ScratchFolder folder(L"verini");
        const std::wstring ini = folder.File(L"ver.ini");
        ASSERT_TRUE(WriteFileBytes(ini, "[QuellanSpeed]\r\nSpeedType=" + c.value + "\r\nKernelType=" + c.value + "\r\n"));
        EXPECT_EQ(ReadSpeedType(ini), c.expected) << c.value;
        EXPECT_EQ(ReadKernelType(ini), c.expected) << c.value;
    }
}

TEST(VerIni, SaveNetworkInfoWritesFourKeysInOrder) {
    ScratchFolder folder(L"verini");
    const std::wstring ini = folder.File(L"ver.ini");
    WriteSettings(ini, L"zizura", 0, 0);
    SaveNetworkInfo(ini, {"192.168.1.20", "00-1a-2b-3c-4d-5e", "192.168.1.1", "a0-b1-c2-d3-e4-f5"});

    const std::string text = ReadFileBytes(ini);
    const size_t ip = Find(text, "ip=192.168.1.20");
    const size_t mac = Find(text, "\nmac=00-1a-2b-3c-4d-5e");
    const size_t gatewayIp = Find(text, "gatewayip=192.168.1.1");
    const size_t gatewayMac = Find(text, "gatewaymac=a0-b1-c2-d3-e4-f5");
    EXPECT_LT(ip, mac);
    EXPECT_LT(mac, gatewayIp);
    EXPECT_LT(gatewayIp, gatewayMac);
    EXPECT_EQ(ReadEditionWide(ini), L"zizura");

    // Not ready yet: empty MACs are written as empty values, not left out.
    SaveNetworkInfo(ini, {"192.168.1.20", "", "192.168.1.1", ""});
    char value[32] = "unchanged";
    GetPrivateProfileStringA("QuellanSpeed", "gatewaymac", "absent", value, 32,
                             WideToAnsi(ini).c_str());
    EXPECT_STREQ(value, "");
}
