// Starting the market program: the command line, the refusals, and a run from a folder with
// a space in its path next to a planted "C:\Program.exe".
#include <gtest/gtest.h>

#include "client/app/MarketStart.h"
#include "common/UniqueHandle.h"
#include "tests/support/TestPaths.h"

namespace {

// The record is read as raw wchar_t units with no conversion and no byte order mark handling. The
// division drops an odd last byte.
std::wstring ReadRecord(const std::wstring& exe) {
    std::string bytes = ReadFileBytes(exe + L".cmdline");
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// True for a folder as well as a file. A query that fails for another reason, such as denied
// access, also counts as absent.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// Only the program path is quoted, because it holds spaces. The address goes last and is not
// escaped, so its space and its & must come out unchanged.
TEST(MarketCommand, QuotesThePathAndPassesTheAddressAsItIs) {
    MarketCommand command;
    ASSERT_EQ(BuildMarketCommand(L"C:\\Program Files\\Marlo加速器\\", L"00-11-22-33-44-55",
                                 L"http://shop.example/a b?x=1&y=2", command),
              MarketCommandResult::Ok);
    EXPECT_EQ(command.application, L"C:\\Program Files\\Marlo加速器\\Marlo集市.exe");
    EXPECT_EQ(command.commandLine,
              L"\"C:\\Program Files\\Marlo加速器\\Marlo集市.exe\" -mac:00-11-22-33-44-55 -url:http://shop.example/a b?x=1&y=2");
}

TEST(MarketCommand, RefusesAddressesThatCouldAddArguments) {
    const std::wstring folder = L"C:\\M\\";
    struct Case {
        std::wstring address;
        MarketCommandResult expected;
    };
    // A quote or a control character refuses the address, and 0x7f counts as one although it lies
    // above the printable range. An empty address is accepted.
    const Case cases[] = {
        {L"http://a/\" -evil", MarketCommandResult::BadAddress},
        {L"http://a/\r\n", MarketCommandResult::BadAddress},
        {L"http://a/\tx", MarketCommandResult::BadAddress},
        {std::wstring(L"http://a/") + L'\x7f', MarketCommandResult::BadAddress},
        {L"http://a/" + std::wstring(300, L'x'), MarketCommandResult::TooLong},
        {L"", MarketCommandResult::Ok},
    };
    for (const Case& c : cases) {
        MarketCommand command;
        EXPECT_EQ(BuildMarketCommand(folder, L"00-11-22-33-44-55", c.address, command), c.expected) << c.address.size();
    }
    // The longest that fits: 255 characters and the terminator.
    std::wstring prefix = L"\"C:\\M\\Marlo集市.exe\" -mac:00-11-22-33-44-55 -url:";
    // The limit is on the whole line, not on the address. The prefix here is 47 characters, so an
    // address of 208 gives 255 and fits, while 209 gives 256 and is refused.
    MarketCommand command;
    EXPECT_EQ(BuildMarketCommand(folder, L"00-11-22-33-44-55", std::wstring(255 - prefix.size(), L'a'), command),
              MarketCommandResult::Ok);
    EXPECT_EQ(command.commandLine.size(), 255u);
    EXPECT_EQ(BuildMarketCommand(folder, L"00-11-22-33-44-55", std::wstring(256 - prefix.size(), L'a'), command),
              MarketCommandResult::TooLong);
}

TEST(MarketStart, RunsTheProgramOfTheFolderAndNeverThePlantedCanary) {
    const std::wstring folder = L"C:\\Program Files\\marlo market test\\";
    const std::wstring canary = L"C:\\Program.exe";
    // Leftovers go first: CreateDirectoryW fails on an existing folder, and an old .cmdline file
    // would pass for the record of this run.
    RemoveTree(folder);
    DeleteFileW((canary + L".cmdline").c_str());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring recorder = TestExeFolder() + L"client_cmdline_recorder.exe";
    ASSERT_TRUE(CopyFileW(recorder.c_str(), (folder + MarketExeNameW).c_str(), FALSE));
    // Windows may try C:\Program.exe when a path under "C:\Program Files" is started unquoted with
    // no application name. The canary would then leave a record of its own.
    ASSERT_TRUE(CopyFileW(recorder.c_str(), canary.c_str(), FALSE));

    MarketCommand command;
    ASSERT_EQ(BuildMarketCommand(folder, L"0a-0b-0c-0d-0e-0f", L"http://127.0.0.1:9/x y", command), MarketCommandResult::Ok);
    EXPECT_EQ(StartMarketProgram(command, folder), 0u);
    const std::wstring market = folder + MarketExeNameW;
    // Waits up to 5 s (100 times 50 ms) for the record to appear. The further 300 ms lets its
    // writing finish, since the file exists before its content is complete.
    for (int i = 0; i < 100 && !Exists(market + L".cmdline"); ++i) Sleep(50);
    Sleep(300);
    EXPECT_EQ(ReadRecord(market), command.commandLine);
    EXPECT_FALSE(Exists(canary + L".cmdline")) << "C:\\Program.exe ran";

    DeleteFileW(canary.c_str());
    DeleteFileW((canary + L".cmdline").c_str());
    RemoveTree(folder);
}

TEST(MarketStart, AMissingProgramIsASystemError) {
    ScratchFolder scratch(L"market-missing");
    MarketCommand command;
    ASSERT_EQ(BuildMarketCommand(scratch.Path(), L"0a-0b-0c-0d-0e-0f", L"http://a/", command), MarketCommandResult::Ok);
    // Building the command does not check that the program exists, so the missing file shows only
    // here, as the system error code in place of the 0 of a successful start.
    EXPECT_EQ(StartMarketProgram(command, scratch.Path()), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
