/*
 * Runs a copy of crash_probe.exe in a scratch folder, lets it crash, and examines what it leaves
 * behind. The crash happens in a child process, so the test program survives and can read the exit
 * code, the dump's name and the exception code inside the dump. Each case of the suite sets the
 * program name, the mode passed on the command line and the expected code.
 */
#include "client/CrashDump.h"

#include <windows.h>
#include <dbghelp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "tests/support/TestPaths.h"

namespace {

// Returns bare file names without the folder, and an empty list when nothing matches.
std::vector<std::wstring> FilesLike(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first match, so it is stored before the next one is
    // asked for.
    do names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// The exception code recorded in a minidump's exception stream, or 0 if there is none.
DWORD DumpedExceptionCode(const std::string& dump) {
    if (dump.size() < sizeof(MINIDUMP_HEADER)) return 0;
    MINIDUMP_HEADER header;
    std::memcpy(&header, dump.data(), sizeof(header));
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        // The stream directory is an array of entries at an offset from the start of the file.
        // Entries are copied out with memcpy because the bytes need not be aligned for the
        // structure.
        const size_t at = header.StreamDirectoryRva + i * sizeof(MINIDUMP_DIRECTORY);
        if (at + sizeof(MINIDUMP_DIRECTORY) > dump.size()) return 0;
        MINIDUMP_DIRECTORY entry;
        std::memcpy(&entry, dump.data() + at, sizeof(entry));
        if (entry.StreamType != ExceptionStream) continue;
        if (entry.Location.Rva + sizeof(MINIDUMP_EXCEPTION_STREAM) > dump.size()) return 0;
        MINIDUMP_EXCEPTION_STREAM stream;
        std::memcpy(&stream, dump.data() + entry.Location.Rva, sizeof(stream));
        return stream.ExceptionRecord.ExceptionCode;
    }
    return 0;
}

}  // namespace

struct CrashCase {
    const wchar_t* program;  // the name the probe runs under
    const wchar_t* mode;     // what goes wrong
    DWORD exception;         // the code the dump records
};

class CrashDump : public ::testing::TestWithParam<CrashCase> {};

// One dump beside the program, named after it and the time, holding the failing thread's
// exception, and exit code 0; also when the stack is used up, where the filter itself has
// hardly any stack left.
TEST_P(CrashDump, CrashLeavesOneDumpBesideTheProgramAndExitsWithZero) {
    const CrashCase c = GetParam();
    const std::wstring name = c.program;
    ScratchFolder parent(L"crash");
    // The blank and the Chinese characters check that the dump's path survives both quoting and
    // characters outside ASCII.
    const std::wstring folder = parent.Path() + L"崩溃 转储\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring program = folder + name;
    ASSERT_TRUE(CopyFileW((TestExeFolder() + L"crash_probe.exe").c_str(), program.c_str(), FALSE));

    // The clock is read before the start and after the end of the probe, so the time in the dump's
    // name must lie between the two, whole seconds included.
    const long before = static_cast<long>(time(nullptr));
    // The quotes keep the path with its blank together as one argument. CreateProcessW may write
    // to the command line, hence a modifiable string.
    std::wstring line = L"\"" + program + L"\" " + c.mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &info));
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 99);
        FAIL() << "a dialog or a debugger holds it";
    }
    const long after = static_cast<long>(time(nullptr));
    // Starts at 1 so that a failed query cannot pass for the expected 0.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.Get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);

    const std::vector<std::wstring> dumps = FilesLike(folder, name + L".*.dmp");
    ASSERT_EQ(dumps.size(), 1u) << "no dump for " << testing::PrintToString(name);
    // Cuts out the part between the program name and ".dmp"; the 5 stands for the dot after the
    // name plus those four characters. For crash_probe.exe.1700000000.dmp, 30 characters with a
    // name of 15, this takes 30 - 15 - 5 = 10 characters from position 16: 1700000000.
    const std::wstring stamp = dumps[0].substr(name.size() + 1, dumps[0].size() - name.size() - 5);
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of(L"0123456789"), std::wstring::npos);
    const long seconds = std::stol(stamp);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);

    const std::string dump = ReadFileBytes(folder + dumps[0]);
    ASSERT_GE(dump.size(), 4u);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    EXPECT_EQ(DumpedExceptionCode(dump), c.exception);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashDump,
                         ::testing::Values(CrashCase{L"crash_probe.exe", L"", EXCEPTION_ACCESS_VIOLATION},
                                           CrashCase{L"Marlo加速.exe", L"", EXCEPTION_ACCESS_VIOLATION},
                                           CrashCase{L"crash_probe.exe", L"worker", EXCEPTION_ACCESS_VIOLATION},
                                           CrashCase{L"crash_probe.exe", L"overflow", EXCEPTION_STACK_OVERFLOW}));
