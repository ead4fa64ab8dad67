// One whole acceleration against the dialer substitute: started through StartDialer, its
// states, text, round trip and time query over the status port, stopped, and cleaned up after.
#include <gtest/gtest.h>

#include "plugin/core/dialer/tests/DialerFixture.h"
#include "plugin/core/udp/DialerStatusChannel.h"
#include "plugin/core/udp/tests/StatusRecorder.h"
#include "plugin/netmaint/NetworkProfiles.h"
#include "plugin/netmaint/tests/ProfileKeys.h"
#include "plugin/web/tests/JslogReader.h"

using namespace DialerScript;

namespace {

// The status display's part: the accelerated state is what a stop then disconnects.
class DisplayStandIn : public StatusRecorder {
public:
    // Takes the pointer by reference because the fixture constructs this object before SetUp has a
    // control to point at.
    explicit DisplayStandIn(DialerControl*& control) : control_(control) {}
    void OnConnectionState(int value) override {
        // State 1 is recorded but not passed on; the control is told of 0 and 2 alone. It is told
        // before the entry is recorded, so once WaitFor has seen the entry, speedState() already
        // holds the new value.
        if (value == 0 || value == 2) control_->SetSpeedState(value);
        StatusRecorder::OnConnectionState(value);
    }

private:
    DialerControl*& control_;
};

class DialerStatusFlow : public DialerTest {
protected:
    void SetUp() override {
        DialerTest::SetUp();
        controlForDisplay = control.get();
        display.pump = [this] { queue.Pump(0); };
        ProfileKeys::RemoveTree(NetworkProfilesKey);
        ProfileKeys::RemoveTree(NetworkUnmanagedKey);
    }
    void TearDown() override {
        channel.Stop();
        DialerTest::TearDown();
        ProfileKeys::RemoveTree(NetworkProfilesKey);
        ProfileKeys::RemoveTree(NetworkUnmanagedKey);
    }
    DialerControl* controlForDisplay = nullptr;
    DisplayStandIn display{controlForDisplay};
    DialerStatusChannel channel{display, queue.Poster()};
};

using Entry = StatusRecorder::Entry;

}  // namespace

TEST_F(DialerStatusFlow, StartReportStopAndCleanUp) {
    ASSERT_TRUE(ProfileKeys::Create(NetworkProfilesKey, L"{5A3C}", L"quellan"));
    ASSERT_TRUE(ProfileKeys::Create(NetworkProfilesKey, L"{0001}", L"家庭网络"));
    ASSERT_TRUE(ProfileKeys::Create(NetworkUnmanagedKey, L"0101", L"Quellan"));
    remoteAccess.connections = {{L"quellan"}};
    display.remaining = 3600;
    script.SetRuns({MakeRun({State(100, 1), State(100, 2), Text(50, L"已连接 广州一线"), RoundTrip(50, 42), Query(50)})});
    ASSERT_TRUE(channel.Start());

    control->StartDialer();
    const std::vector<Entry> expected = {{1, 1, L""}, {1, 2, L""}, {2, 0, L"已连接 广州一线"}, {3, 42, L""}};
    EXPECT_EQ(display.WaitFor(expected.size()), expected);
    // The time query is answered on this thread: pump while the dialer waits for it.
    for (int i = 0; i < 500 && !script.WaitForSteps(0, 5, 0); ++i) PumpFor(20);
    ASSERT_TRUE(script.WaitForSteps(0, 5, 0));
    EXPECT_EQ(control->speedState(), 2);

    // The time query's answer, as the dialer received it.
    ASSERT_EQ(script->journal[0].replyCount, 1);
    ASSERT_EQ(script->journal[0].replyLengths[0], 256);
    const TimeReply expectedReply = BuildTimeReply(3600, BuildUdpMask());
    EXPECT_TRUE(std::equal(expectedReply.begin(), expectedReply.end(), script->journal[0].replies[0]));
    uint32_t seconds = 0;
    EXPECT_TRUE(ReadTimeReply(script->journal[0].replies[0], 256, BuildUdpMask(), seconds));
    EXPECT_EQ(seconds, 3600u);

    control->StopDialer();
    EXPECT_EQ(script->journal[0].disconnectSeen, 1);
    EXPECT_EQ(DialerExitCode(), 0u);
    EXPECT_EQ(control->speedState(), 0);

    // The watcher's cleanup: the connection hung up, its entry and the matching profiles gone.
    for (int wait = 0; wait < 500 && ProfileKeys::Exists(NetworkUnmanagedKey, L"0101"); ++wait) Sleep(10);
    EXPECT_EQ(remoteAccess.hungUp, std::vector<std::wstring>{L"quellan"});
    EXPECT_EQ(remoteAccess.deleted, std::vector<std::wstring>{L"quellan"});
    EXPECT_FALSE(ProfileKeys::Exists(NetworkProfilesKey, L"{5A3C}"));
    EXPECT_TRUE(ProfileKeys::Exists(NetworkProfilesKey, L"{0001}"));
    EXPECT_FALSE(ProfileKeys::Exists(NetworkUnmanagedKey, L"0101"));
    EXPECT_TRUE(JslogContains(L"断开 quellan 链接"));
    EXPECT_GE(host.displayResets.load(), 1);
}
