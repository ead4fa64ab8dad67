// A dialer supervision under test: a recording host on the test's thread, pumped by the test, scripted remote access, the substitute
// "SpeedUpQn.exe" beside the test program and its script, keyed on this process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "peers/dialer/DialerScript.h"
#include "plugin/core/dialer/DialerControl.h"
#include "plugin/core/dialer/tests/EndScriptedDialers.h"
#include "plugin/core/dialer/tests/RecordingDialerHost.h"
#include "plugin/netmaint/tests/FakeRemoteAccess.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestUiQueue.h"

class DialerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring folder = TestExeFolder();
        folder.pop_back();
        host.folder = folder;
        script = DialerScript::View::Create();
        ASSERT_TRUE(script.IsValid());
        // The host hears of the workers' news on this thread, when the test pumps.
        host.pump = [this] { queue.Pump(0); };
        control = std::make_unique<DialerControl>(host, remoteAccess, queue.Poster());
    }
    void TearDown() override {
        control.reset();
        EndScriptedDialers(script);
    }

    DWORD DialerExitCode() {
        DWORD code = 12345;
        WaitForSingleObject(control->dialerProcess(), 5000);
        GetExitCodeProcess(control->dialerProcess(), &code);
        return code;
    }
    DWORD DialerId(int run) { return script->journal[run].processId; }

    // Runs what the workers queued for this thread during `milliseconds`.
    void PumpFor(DWORD milliseconds) { queue.PumpFor(milliseconds); }

    TestUiQueue queue;
    RecordingDialerHost host;
    FakeRemoteAccess remoteAccess;
    DialerScript::View script;
    std::unique_ptr<DialerControl> control;
};
