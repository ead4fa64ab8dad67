// What the plug-in's controller asks of its view: one state value to show, and the acts only a
// window can do (its boxes, its handle, the end of the loop). The controller decides what is
// shown; the view decides how (control names, attributes, colours as attribute text).
#pragma once

#include <windows.h>

#include <stdint.h>

#include <optional>
#include <string>

// 0xAARRGGBB, as the kit's colours.
using ViewColour = uint32_t;

enum class PayInfoSkin { Gray, Green };

// The connection's look as one connection state sets it, all six parts together.
struct ConnectionLookState {
    std::wstring connectText;
    ViewColour connectColour = 0;
    std::wstring speedText;
    ViewColour speedColour = 0;
    PayInfoSkin payInfo1 = PayInfoSkin::Gray;
    PayInfoSkin payInfo2 = PayInfoSkin::Gray;
    bool operator==(const ConnectionLookState&) const = default;
};

struct PingState {
    std::wstring text;
    ViewColour colour = 0;
    bool operator==(const PingState&) const = default;
};

// Everything the main window shows of the plug-in. An unset part is left as the layout has it:
// the controller has not decided it yet.
struct PluginViewState {
    std::optional<ConnectionLookState> connection;
    std::optional<bool> pingShown, connectButtonShown, stopButtonShown, vpnInfoShown;
    std::optional<PingState> ping;
    std::optional<std::wstring> vpnInfoText;
    std::optional<std::wstring> currentLineLabel;
    std::optional<bool> linePanelShown;
    std::optional<bool> userPanelShown;
    std::wstring nickname, pictureAddress;
    // Counts the account's reports of its user: each one shows the nickname and reads the
    // picture again, even from the same address (a new sign-in rewrites the same file).
    unsigned userReports = 0;
    std::optional<bool> remainingTimeShown;
    bool operator==(const PluginViewState&) const = default;
};

class IPluginView {
public:
    virtual ~IPluginView() = default;
    virtual void Render(const PluginViewState& state) = 0;
    // The window's handle: the account window's owner, the sender named to the client. Null
    // while there is none.
    virtual HWND Window() = 0;
    // The window takes its place on the screen and becomes the target of its boxes' messages.
    virtual void TakePlace() = 0;
    // The question before a line change; its answer comes back as PM_LINE_CONFIRM.
    virtual void ShowLineConfirmBox(const std::wstring& lineName) = 0;
    virtual void ShowRepairResult(const std::wstring& text) = 0;
    // Shows (or refreshes) the notice of a started program.
    virtual void ShowProcessBox() = 0;
    virtual void ShowReminder() = 0;
    // OK box owned by no window; returns when it is closed, this thread's messages running meanwhile.
    virtual void ShowMessageBox(const std::wstring& text, const std::wstring& caption) = 0;
    // Ends the message loop as the client's exit command does.
    virtual void Quit() = 0;
};
