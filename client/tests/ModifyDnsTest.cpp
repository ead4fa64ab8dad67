/*
 * Checks which netsh command lines NetworkHelper::ModifyDNS starts for the interfaces of the
 * machine the test runs on. The fixture puts a recorder in the place of netsh.exe and names the
 * file it writes to in an environment variable; ListedNames supplies the friendly names. A test
 * builds its expected commands from those same names, runs ModifyDNS, then reads the record back
 * and compares both it and the captured debug output. The row order of GetIfTable ties names,
 * commands and log lines together, so the expectations are indexed by it.
 */
#include "client/NetworkHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "common/Worker.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

using QUELLAN_UTIL::NetworkHelper;

namespace {

std::vector<std::wstring> InterfaceNames() {
    ULONG size = 0;
    // Without a buffer the call only reports in size how many bytes the table needs. FALSE asks
    // for no sorting, and the tests expect ModifyDNS to ask its questions in this same row order.
    GetIfTable(nullptr, &size, FALSE);
    std::vector<unsigned char> table(size);
    std::vector<std::wstring> names;
    // A failure gives an empty list rather than an error, so callers check the count before they
    // index into it.
    if (size == 0 || GetIfTable(reinterpret_cast<MIB_IFTABLE*>(table.data()), &size, FALSE) != NO_ERROR) return names;
    const auto* rows = reinterpret_cast<const MIB_IFTABLE*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) names.push_back(rows->table[i].wszName);
    return names;
}

// Friendly names handed out by the order of the questions; past the list, none.
class ListedNames : public QUELLAN_UTIL::IFriendlyNames {
public:
    explicit ListedNames(std::vector<std::pair<bool, std::wstring>> answers) : answers_(std::move(answers)) {}
    // The interface name is recorded but has no say in the answer: with the list {true, "A"},
    // {false, ""} the first call yields "A", and the second and third return false and leave
    // friendlyName as it was.
    bool Get(const wchar_t* interfaceName, std::wstring& friendlyName) override {
        asked.push_back(interfaceName);
        // The question was already added above, so asked.size() is the number of this call counted
        // from 1, and its answer sits one place lower.
        if (asked.size() > answers_.size() || !answers_[asked.size() - 1].first) return false;
        friendlyName = answers_[asked.size() - 1].second;
        return true;
    }
    std::vector<std::wstring> asked;

private:
    std::vector<std::pair<bool, std::wstring>> answers_;
};

// system32's netsh.exe is replaced by the recording program for the test and put back after.
class NetshRecording : public ::testing::Test {
protected:
    void SetUp() override {
        netsh = NetworkHelper::SystemNetshPath();
        saved = netsh + L".marlo-saved";
        // A saved copy that still exists means netsh.exe may be the recorder now. It has to be put
        // back before the next copy, which would otherwise save the recorder over the real
        // program.
        if (GetFileAttributesW(saved.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ASSERT_TRUE(CopyFileW(saved.c_str(), netsh.c_str(), FALSE));  // left over from an aborted run
        }
        ASSERT_TRUE(CopyFileW(netsh.c_str(), saved.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((TestExeFolder() + L"netsh_recorder.exe").c_str(), netsh.c_str(), FALSE));
        record = scratch.File(L"netsh-record.txt");
        // Processes started from here on inherit the variable, so it must be set before ModifyDNS
        // runs.
        SetEnvironmentVariableW(L"MARLO_NETSH_RECORD", record.c_str());
        // Wine runs its own netsh for that name unless its load order says to take the file.
        UniqueRegKey overrides;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WineOverridesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  overrides.Put(), nullptr),
                  ERROR_SUCCESS);
        const wchar_t native[] = L"native";
        // The size is in bytes and counts the terminating null, as REG_SZ data should: 7
        // characters of 2 bytes make 14.
        RegSetValueExW(overrides.Get(), L"netsh.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof(native));
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"MARLO_NETSH_RECORD", nullptr);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, WineOverridesKey, L"netsh.exe");
        // The saved copy goes only once it has been copied back; after a failed restore it stays
        // for the next SetUp to find.
        if (CopyFileW(saved.c_str(), netsh.c_str(), FALSE)) DeleteFileW(saved.c_str());
    }

    // The recorded command lines in the order the runs were started, once `count` arrived
    // (or after a bounded wait).
    std::vector<std::string> Recorded(size_t count, DWORD waitMs = 15000) {
        // A recorded line is a number, a tab and the command line. Lines may reach the file in
        // another order than the runs started: "12<tab>B" followed by "11<tab>A" comes back as A,
        // B.
        std::vector<std::pair<unsigned long long, std::string>> runs;
        // The loop has no condition of its own and tests for its end at the bottom, so even a wait
        // of 0 reads the file once.
        for (const ULONGLONG start = GetTickCount64();; Sleep(50)) {
            // The whole file is read again in each round, so the runs of the previous round must
            // go or they would count twice.
            runs.clear();
            const std::string text = ReadFileBytes(record);
            size_t at = 0;
            // Only text up to a line break is taken; a last line still being written waits for the
            // next round.
            for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
                const std::string line = text.substr(at, end - at);
                const size_t tab = line.find('\t');
                runs.emplace_back(std::stoull(line.substr(0, tab)), line.substr(tab + 1));
            }
            // After the time limit the caller gets what there is, which can be fewer runs than
            // asked for; more than count are returned as well.
            if (runs.size() >= count || GetTickCount64() - start >= waitMs) break;
        }
        std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> lines;
        for (auto& run : runs) lines.push_back(std::move(run.second));
        return lines;
    }

    // The text is compared character for character, so the blanks around the equals signs and the
    // quotes around the name belong to what ModifyDNS must produce.
    std::string SetCommand(const std::wstring& name) const {
        return WideToUtf8(netsh + L" interface ip set dns \"" + name + L"\" source = static addr = ") +
               BuildSettings::DnsPrimary;
    }
    std::string AddCommand(const std::wstring& name) const {
        return WideToUtf8(netsh + L" interface ip add dns \"" + name + L"\" addr = ") + BuildSettings::DnsSecondary;
    }

    ScratchFolder scratch{L"netsh"};
    static constexpr wchar_t WineOverridesKey[] = L"Software\\Wine\\DllOverrides";
    std::wstring netsh, saved, record;
};

}  // namespace

TEST_F(NetshRecording, TwoCommandsPerInterfaceInInterfaceOrder) {
    const std::vector<std::wstring> interfaces = InterfaceNames();
    ASSERT_GE(interfaces.size(), 1u);
    const std::wstring pool[] = {L"本地连接", L"以太网 2", L"Wi-Fi", L"vEthernet (Default Switch)", L"Loopback"};
    std::vector<std::pair<bool, std::wstring>> answers;
    std::vector<std::string> expected;
    for (size_t i = 0; i < interfaces.size(); ++i) {
        // From the sixth interface on the pool repeats, so the index is appended to keep the names
        // apart: 0 gives the first name plain, 5 gives it followed by " 5".
        const std::wstring name = pool[i % 5] + (i >= 5 ? L" " + std::to_wstring(i) : L"");
        answers.emplace_back(true, name);
        expected.push_back(SetCommand(name));
        expected.push_back(AddCommand(name));
    }
    ListedNames names(answers);
    DebugOutputCapture capture;
    NetworkHelper::ModifyDNS(names, NetworkHelper::SystemNetshPath());

    // One question for each interface, in table order, with no repeats.
    EXPECT_EQ(names.asked, interfaces);
    EXPECT_EQ(Recorded(expected.size()), expected);
    const std::vector<std::string> lines = capture.Lines();
    const std::vector<std::string> expectedLog = {"[CLoginWnd] ModifyDNS Begin \n", "[CLoginWnd] ModifyDNS End \n"};
    EXPECT_EQ(lines, expectedLog);
}

TEST_F(NetshRecording, InterfaceWithoutAUsableNameIsSkippedAndLogged) {
    const std::vector<std::wstring> interfaces = InterfaceNames();
    // Two interfaces are used up by the names to be skipped; a third is needed to show that the
    // run goes on after them.
    if (interfaces.size() < 3) GTEST_SKIP() << "needs three interfaces, this machine has " << interfaces.size();
    std::vector<std::pair<bool, std::wstring>> answers = {
        {true, L"Evil\" source = dhcp & x \""},  // would break out of its quotes
        {false, L""},                             // unreadable
    };
    std::vector<std::string> expected;
    // Starts at 2 because answers 0 and 1 above belong to the two skipped interfaces and yield no
    // commands.
    for (size_t i = 2; i < interfaces.size(); ++i) {
        const std::wstring name = L"网络 " + std::to_wstring(i);
        answers.emplace_back(true, name);
        expected.push_back(SetCommand(name));
        expected.push_back(AddCommand(name));
    }
    ListedNames names(answers);
    DebugOutputCapture capture;
    NetworkHelper::ModifyDNS(names, NetworkHelper::SystemNetshPath());

    EXPECT_EQ(Recorded(expected.size()), expected);
    Sleep(300);
    // The read above returns as soon as the expected number is there, so a surplus command could
    // arrive unseen. After the pause this single read would show it.
    EXPECT_EQ(Recorded(expected.size() + 1, 0).size(), expected.size());  // nothing for the two skipped
    const std::string quoted = "[CLoginWnd] ModifyDNS skips " + WideToAnsi(interfaces[0]) +
                               ": friendly name Evil\" source = dhcp & x \" holds a double quote \n";
    const std::string unnamed = "[CLoginWnd] ModifyDNS skips " + WideToAnsi(interfaces[1]) + ": no friendly name \n";
    EXPECT_TRUE(capture.Contains(quoted));
    EXPECT_TRUE(capture.Contains(unnamed));
}

TEST_F(NetshRecording, RoutingConfigurationThatCannotConnectRunsNothing) {
    {
        QUELLAN_UTIL::RoutingFriendlyNames probe;
        if (probe.Connected()) GTEST_SKIP() << "this system's routing configuration answers";
    }
    const size_t interfaceCount = InterfaceNames().size();
    DebugOutputCapture capture;
    // On a worker of its own, as the client runs it.
    Worker<> worker(L"ModifyDNS");
    ASSERT_TRUE(worker.Start(nullptr, nullptr, [](Worker<>::Context&) { NetworkHelper::ModifyDNS(); }));
    ASSERT_TRUE(worker.Stop(20000));
    // Nothing is expected, so there is no count to wait for; the pause gives a wrongly started run
    // time to leave its line before the single read.
    Sleep(500);
    EXPECT_TRUE(Recorded(1, 0).empty());
    EXPECT_TRUE(capture.Contains("[CLoginWnd] ModifyDNS Begin \n"));
    EXPECT_TRUE(capture.Contains("[CLoginWnd] ModifyDNS End \n"));
    const auto lines = capture.Lines();
    // Without a connection each interface is still visited and reported once; the run does not
    // stop at the first one.
    EXPECT_EQ(static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                [](const std::string& l) { return l.find("no friendly name") != std::string::npos; })),
              interfaceCount);
}

TEST(ModifyDns, NetshIsRunFromTheSystemFolder) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The path must be complete, so that a netsh.exe elsewhere on the search path is never picked.
    // GetSystemDirectoryW returns the folder without a closing backslash, hence the one added
    // here.
    EXPECT_EQ(NetworkHelper::SystemNetshPath(), std::wstring(system) + L"\\netsh.exe");
}
