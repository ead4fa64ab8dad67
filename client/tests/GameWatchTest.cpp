/*
 * Runs GameWatch and RunningProcessFinder against real processes that carry the game's name or a
 * similar one. The watch reports to a message-only window of the test thread, whose procedure
 * stores each GameExit message in g_arrivals. Messages arrive only while the test pumps, so
 * waiting is done through Pump. The watch's debug output tells the tests when it has noticed the
 * game.
 */
#include "client/GameWatch.h"
#include "client/RunningProcessFinder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "tests/support/DebugOutputCapture.h"
#include "tests/support/TestPaths.h"

namespace {

struct Arrival {
    ULONGLONG at;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because the window procedure has no link to the fixture. It needs no lock: a window
// procedure runs on the thread that created the window, which is also the one that reads the list.
std::vector<Arrival> g_arrivals;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ClientMsg::GameExit) {
        g_arrivals.push_back({GetTickCount64(), wParam, lParam});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The game, played by a small program copied under the watched name.
class FakeGame {
public:
    FakeGame(const ScratchFolder& folder, const std::wstring& exeName, DWORD lifetimeMs) {
        const std::wstring path = folder.File(exeName);
        CopyFileW((TestExeFolder() + L"game_stand_in.exe").c_str(), path.c_str(), FALSE);
        std::wstring line = L"\"" + path + L"\" " + std::to_wstring(lifetimeMs);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        // If the start fails, process_ stays empty and Running() is false, which is why tests
        // assert Running() right after construction.
        if (CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &startup, &info)) {
            process_.Reset(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
    ~FakeGame() { End(); }
    // A wait of zero only asks for the state: a timeout means the process has not ended yet.
    bool Running() const { return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }
    HANDLE Handle() const { return process_.Get(); }
    void End() {
        if (Running()) TerminateProcess(process_.Get(), 1);
        // TerminateProcess returns before the process is gone, so the end is awaited here. Calling
        // End again is harmless, as the destructor does after a test has ended the game itself.
        if (process_) WaitForSingleObject(process_.Get(), 5000);
    }

private:
    UniqueHandle process_;
};

class GameWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list outlives the fixture, so messages of the previous test have to be dropped.
        g_arrivals.clear();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"GameWatchTestTarget";
        // The class stays registered for the whole run. From the second test on this call fails
        // and the window is created from the existing class, so only the window is checked.
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, L"GameWatchTestTarget", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    // Delivers this thread's messages for `ms`, or until `done` holds.
    template <typename Done>
    void Pump(DWORD ms, Done done) {
        // Elapsed time is measured from the start, and the condition is tested before each wait,
        // so a condition that already holds returns at once.
        for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < ms && !done();) {
            // Sleeps until a message arrives or 20 ms pass. The limit is needed because conditions
            // such as the end of a process bring no message.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
    }
    void Pump(DWORD ms) {
        Pump(ms, [] { return false; });
    }
    // Pumps until the game's process has ended; returns the moment it was seen gone.
    ULONGLONG PumpUntilEnded(const FakeGame& game) {
        // Gives up after 30 seconds. The time returned is when the end was noticed, which can be a
        // little later than the end itself.
        Pump(30000, [&] { return WaitForSingleObject(game.Handle(), 0) == WAIT_OBJECT_0; });
        return GetTickCount64();
    }
    static size_t Count(const DebugOutputCapture& capture, const std::string& line) {
        size_t n = 0;
        // Counts whole lines only, so the text must match to the final blank and line feed; each
        // match adds 1.
        for (const std::string& l : capture.Lines()) n += l == line;
        return n;
    }

    // As a member it outlives the FakeGame objects in a test body, so their processes have ended
    // before the folder object is destroyed.
    ScratchFolder folder{L"game"};
    HWND window = nullptr;
};

}  // namespace

TEST_F(GameWatchTest, OneMessagePerRunOfTheGameWhateverTheLetterCase) {
    DebugOutputCapture capture;
    GameWatch watch;
    ASSERT_TRUE(watch.Create(window));
    ASSERT_TRUE(watch.Start());
    Pump(700);
    EXPECT_TRUE(g_arrivals.empty());  // no game yet, nothing to say

    size_t expected = 0;
    for (const wchar_t* name : {L"TslGame.exe", L"TSLGAME.exe", L"tslgame.EXE"}) {
        // The three names differ only in case and so denote the same file. Each game ends with its
        // loop pass, which leaves the file free to be overwritten by the next copy.
        FakeGame game(folder, name, 1500);
        ASSERT_TRUE(game.Running());
        const ULONGLONG ended = PumpUntilEnded(game);
        ++expected;
        Pump(3000, [&] { return g_arrivals.size() >= expected; });
        ASSERT_EQ(g_arrivals.size(), expected) << "no message after the end of " << name;
        // The message can be delivered while PumpUntilEnded is still running, before `ended` is
        // taken. The times are unsigned, so an arrival at 1000 with an end noticed at 1015 would
        // wrap to a huge number; it counts as 0.
        const ULONGLONG latency = g_arrivals.back().at > ended ? g_arrivals.back().at - ended : 0;
        printf("message 3037 %llu ms after the end of %ls\n", latency, name);
        EXPECT_LT(latency, 2000u);
        EXPECT_EQ(g_arrivals.back().wParam, 0u);
        EXPECT_EQ(g_arrivals.back().lParam, 0);
        Pump(1100);  // the game stays gone: no second message
        EXPECT_EQ(g_arrivals.size(), expected);
    }
    // The worker must have ended before the lines are counted, since its exit line is among them.
    watch.Stop();
    EXPECT_EQ(Count(capture, "[PUBGMonitor] CHECK PUBG Alive \n"), 3u);
    EXPECT_EQ(Count(capture, "[PUBGMonitor] CHECK PUBG Exit ==> msg_jsnotify_pubg_exit \n"), 3u);
    EXPECT_EQ(Count(capture, "[PUBGMonitor] MonitorThread Exit \n"), 1u);
}

TEST_F(GameWatchTest, ClientExitWhileTheGameRunsSaysNothingAndEndsPromptly) {
    FakeGame game(folder, L"TslGame.exe", 60000);
    ASSERT_TRUE(game.Running());
    DebugOutputCapture capture;
    GameWatch watch;
    ASSERT_TRUE(watch.Create(window));
    ASSERT_TRUE(watch.Start());
    // Stopping makes sense as a test only once the watch has seen the game; otherwise silence
    // would prove nothing.
    Pump(5000, [&] { return capture.Contains("[PUBGMonitor] CHECK PUBG Alive \n"); });
    ASSERT_TRUE(capture.Contains("[PUBGMonitor] CHECK PUBG Alive \n"));  // running at the first checks

    const ULONGLONG start = GetTickCount64();
    watch.Stop();
    const ULONGLONG stopped = GetTickCount64() - start;
    printf("worker ended %llu ms after the stop request\n", stopped);
    EXPECT_LT(stopped, 1500u);
    EXPECT_TRUE(capture.Contains("[PUBGMonitor] MonitorThread Exit \n"));

    // The game ends only after the watch has stopped, so a message arriving now would come from a
    // worker that outlived Stop.
    game.End();
    Pump(1200);
    EXPECT_TRUE(g_arrivals.empty());
}

TEST_F(GameWatchTest, GameAlreadyRunningAtStartIsReportedWhenItEnds) {
    // The game starts before the watch and lives 2 seconds, so the watch never sees it begin.
    FakeGame game(folder, L"TslGame.exe", 2000);
    ASSERT_TRUE(game.Running());
    GameWatch watch;
    ASSERT_TRUE(watch.Create(window));
    ASSERT_TRUE(watch.Start());
    PumpUntilEnded(game);
    Pump(3000, [] { return !g_arrivals.empty(); });
    Pump(700);
    EXPECT_EQ(g_arrivals.size(), 1u);
}

TEST_F(GameWatchTest, OtherProgramsAreNotTheGameAndAWatchWithoutEventNeverStarts) {
    // Both names begin like the game's and end in .exe, so a comparison by prefix or by extension
    // alone would report them.
    FakeGame other(folder, L"TslGame2.exe", 1200);
    FakeGame another(folder, L"TslGame.exe.exe", 1200);
    GameWatch watch;
    ASSERT_TRUE(watch.Create(window));
    ASSERT_TRUE(watch.Start());
    EXPECT_FALSE(watch.Start());  // one worker only
    PumpUntilEnded(other);
    PumpUntilEnded(another);
    Pump(1000);
    watch.Stop();
    EXPECT_TRUE(g_arrivals.empty());

    // Without Create, Start has to refuse.
    GameWatch notCreated;
    EXPECT_FALSE(notCreated.Start());
    notCreated.Stop();  // nothing to stop, returns at once
}

// The finder agrees with a snapshot: the game under any letter case, nothing else, and not
// once its process has ended; the handle it gives is the game's process.
TEST_F(GameWatchTest, FinderSeesTheGameByNameAndNotOnceItEnded) {
    struct Case {
        const wchar_t* exeName;
        bool isTheGame;
    };
    const Case cases[] = {{L"TslGame.exe", true},  {L"tSLgAME.EXE", true},      {L"TslGame2.exe", false},
                          {L"Tsl.exe", false},     {L"TslGame.exe.exe", false}};
    for (const Case& c : cases) {
        RunningProcessFinder finder(GameExeNameW);
        // Forces the snapshot method, which serves as the second opinion for the finder's own
        // choice of source.
        RunningProcessFinder snapshot(GameExeNameW, RunningProcessFinder::Source::Snapshot);
        EXPECT_FALSE(finder.Look().running) << c.exeName;
        EXPECT_EQ(finder.CurrentSource(), RunningProcessFinder::Source::ProcessList);  // readable here
        FakeGame game(folder, c.exeName, 60000);
        ASSERT_TRUE(game.Running());
        const RunningProcessFinder::Sighting seen = finder.Look();
        EXPECT_EQ(seen.running, c.isTheGame) << c.exeName;
        EXPECT_EQ(snapshot.Look().running, c.isTheGame) << c.exeName;
        if (c.isTheGame) {
            ASSERT_NE(seen.process, nullptr);
            // Two handles to one process have different values, so the process ids are compared.
            EXPECT_EQ(GetProcessId(seen.process), GetProcessId(game.Handle()));
            EXPECT_EQ(WaitForSingleObject(seen.process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        } else {
            EXPECT_EQ(seen.process, nullptr);
        }
        game.End();
        // The test still holds a handle to the ended process, so its process object exists. The
        // finder must not take that for a running game.
        EXPECT_FALSE(finder.Look().running) << c.exeName;
        EXPECT_FALSE(snapshot.Look().running) << c.exeName;
    }
}

// Two copies of the game: the end of the first says nothing while the second runs.
TEST_F(GameWatchTest, TwoCopiesOfTheGameGiveOneMessageWhenTheLastEnds) {
    DebugOutputCapture capture;
    GameWatch watch;
    ASSERT_TRUE(watch.Create(window));
    ASSERT_TRUE(watch.Start());
    FakeGame first(folder, L"TslGame.exe", 60000);
    // In one folder the two names would be the same file, so the second copy gets a folder of its
    // own.
    ScratchFolder otherFolder{L"game2"};
    FakeGame second(otherFolder, L"TSLGAME.EXE", 60000);
    ASSERT_TRUE(first.Running() && second.Running());
    Pump(5000, [&] { return capture.Contains("[PUBGMonitor] CHECK PUBG Alive \n"); });
    ASSERT_TRUE(capture.Contains("[PUBGMonitor] CHECK PUBG Alive \n"));
    first.End();
    // Longer than the watch may need to notice the end of one copy, while the other keeps the game
    // alive.
    Pump(1200);
    EXPECT_TRUE(g_arrivals.empty());
    second.End();
    const ULONGLONG ended = GetTickCount64();
    Pump(3000, [] { return !g_arrivals.empty(); });
    ASSERT_EQ(g_arrivals.size(), 1u);
    printf("message 3037 %llu ms after the end of the second copy\n", g_arrivals.back().at - ended);
    Pump(700);
    EXPECT_EQ(g_arrivals.size(), 1u);
    watch.Stop();
    // Two copies count as one run of the game, so it is announced as alive once.
    EXPECT_EQ(Count(capture, "[PUBGMonitor] CHECK PUBG Alive \n"), 1u);
}
