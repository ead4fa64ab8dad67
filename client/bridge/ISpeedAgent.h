// The client's single entry point for acceleration, in SDK mode or plug-in mode.
#pragma once

#include <string>

// Modes, from "KernelType" of "ver.ini": 1 is SDK mode, anything else plug-in mode.
inline constexpr int PluginMode = 0;
inline constexpr int SdkMode = 1;

class ISpeedAgent {
public:
    virtual ~ISpeedAgent() = default;
    // In slot order.
    virtual void SetMode(int mode) = 0;
    virtual void Start(const char* userId) = 0;  // null: a start without a user id
    virtual void Stop() = 0;
    virtual bool StartGame(int game, int region) = 0;  // SDK mode only
    virtual bool ChangeLine(int line) = 0;
    virtual std::wstring GetPageUrl() = 0;
    virtual std::string GetChannel() = 0;
    virtual int GetMode() = 0;
};
