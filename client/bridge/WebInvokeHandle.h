// The page script bridge of the login window: window.external commands to the client,
// client calls (window.cppnotify...) to the page.
#pragma once

#include <memory>
#include <string>

#include "client/bridge/CWebEventHandlerImpl.h"
#include "common/Contract.h"
#include "client/bridge/IBridgeWindow.h"
#include "client/bridge/IJsCallback.h"
#include "client/bridge/NetworkSource.h"
#include "client/bridge/PageHost.h"
#include "client/bridge/SoundPlayer.h"

// Identifiers of the window.external commands.
enum JsNotifyType : DISPID {
    JsNotifyChangeLine = 100,
    JsNotifySpeedup = 101,
    JsNotifyStopSpeed = 102,
    JsNotifyDebugOutput = 103,
    JsNotifyCopyQQ = 104,
    JsNotifyMessageBox = 106,
    JsNotifyPlayTimeoutSound = 107,
    JsNotifySpeedupVip = 108,
    JsNotifyStopSpeedVip = 109,
    JsNotifyOpenShop = 110,
    JsNotifyExitUrl = 111,
    JsNotifyRefreshPage = 112,
};

inline constexpr wchar_t TimeoutSoundFileW[] = L"10m.mp3";

class WebInvokeHandle final : public IJsCallback, public IDocumentListener {
public:
    // `window` and `page` must outlive the bridge. `sound` null: the media control player.
    // `clientFolder` empty: the client program's folder (where "10m.mp3" is).
    WebInvokeHandle(IBridgeWindow& window, IPageHost& page, std::unique_ptr<ISoundPlayer> sound = nullptr,
                    std::wstring clientFolder = {}, NetworkSource network = SharedNetworkSource());
    ~WebInvokeHandle() override;
    WebInvokeHandle(const WebInvokeHandle&) = delete;
    WebInvokeHandle& operator=(const WebInvokeHandle&) = delete;

    // IJsCallback
    void HandleJsCallback(DISPID id, const VARIANT* argument) override;
    void FillDispatchIds(DispatchIdTable& table) override;
    // IDocumentListener
    void OnDocumentComplete(const wchar_t* url) override;
    void OnNavigateError(const wchar_t* url) override;

    // Made on the first call and kept; give it to the page host before the first navigation.
    CWebEventHandlerImpl* GetEventHandler();

    // Client to page. Each is dropped silently while no document has loaded.
    QnUi::IPageScript* GetPageWindow();
    void ExecuteJS(const std::wstring& script);
    void NotifyChangeLine(int lineIndex);  // the window clears its line-change-pending flag
    void NotifyGetExitUrl();
    // Logs "[CLoginWnd] QUELLAN_UTIL::NetworkHelper Not Initalize \n" when the probe has not
    // succeeded and runs nothing then.
    void NotifyMacInfo();
    void NotifyMakeQrCodeFinish(int value);
    void NotifySpeedFinish();
    void NotifySpeedInvalidate();

    // The address the page gave for the exit and game-end flows (narrow).
    const std::string& GetExitURL() const { return exitUrl_; }
    void ClearExitURL() { exitUrl_.clear(); }

private:
    bool PageMayCommand(DISPID id) const;

    IBridgeWindow& window_;
    IPageHost& page_;
    std::unique_ptr<ISoundPlayer> sound_;
    std::wstring folder_;
    NetworkSource network_;
    std::unique_ptr<CWebEventHandlerImpl> handler_;
    std::string exitUrl_;
};
