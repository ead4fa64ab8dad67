// The acceleration agent: SDK mode through "PaceKit.dll", plug-in mode by starting
// "QuellanSpeed.dat" and talking to its window through the login window.
#pragma once

#include <windows.h>

#include <string>

#include "client/bridge/NetworkSource.h"
#include "client/bridge/IIPCInterface.h"
#include "client/bridge/ISpeedAgent.h"
#include "client/bridge/PluginWatch.h"
#include "common/Contract.h"
#include "common/UniqueHandle.h"
#include "sdkbridge/PaceKitApi.h"

inline constexpr int FirstLineId = 10001;

// How long ending an old plug-in or dialer may wait for it to be gone.
inline constexpr DWORD ProcessExitWaitMs = 5000;

class SpeedAgent final : public ISpeedAgent {
public:
    // `window` must outlive the agent. `startArgument` goes into the page address ("pos").
    // `clientFolder` (with a trailing backslash) holds "PaceKit.dll", "QuellanSpeed.dat"
    // and "ver.ini"; empty means the client program's folder.
    SpeedAgent(IIPCInterface& window, std::wstring startArgument, std::wstring clientFolder = {},
               NetworkSource network = SharedNetworkSource());
    ~SpeedAgent() override;  // unbinds the report context; does not stop a session
    SpeedAgent(const SpeedAgent&) = delete;
    SpeedAgent& operator=(const SpeedAgent&) = delete;

    void SetMode(int mode) override;
    void Start(const char* userId) override;
    void Stop() override;
    bool StartGame(int game, int region) override;
    bool ChangeLine(int line) override;
    std::wstring GetPageUrl() override;
    std::string GetChannel() override;
    int GetMode() override { return mode_; }

    bool IsBridgeBound() const { return bound_; }
    const PaceKitFunctions& Functions() const { return functions_; }
    bool StartedWithUserId() const { return userIdStart_; }

private:
    void StartSdk();
    void StartPlugin(const char* userId);
    void StopPlugin();

    IIPCInterface& window_;
    std::wstring startArgument_;
    std::wstring folder_;
    NetworkSource network_;
    PaceKitFunctions functions_{};
    int mode_ = PluginMode;
    bool bound_ = false;
    // Never freed: the bridge may report from the vendor's threads until the process ends.
    HMODULE bridge_ = nullptr;
    bool userIdStart_ = false;
    std::string pageName_;
    std::string channel_;
    std::wstring pageUrl_;
    PluginWatch pluginWatch_;  // the plug-in we started, until we end it
};

// The page address: "%s%s?channel=%s&pos=%s&tm=%I64d" with the base, the page name, the
// channel, the position and the time, cut to 255 bytes, widened with code page 936.
std::wstring BuildPageUrl(const std::string& base, const std::string& pageName, const std::string& channel,
                          const std::string& position, long long milliseconds);

// SDK mode regions: 18 for line 5, line + 1 for every other line.
int RegionForLine(int line);

// A user id that may go on the plug-in's command line: no blank, quote or control character.
bool IsAcceptableUserId(const char* userId);
