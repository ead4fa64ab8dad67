/*
 * Carries commands from the page's script to the login window and the speed agent, and script
 * calls from the client back to the page. A command name is resolved through the id table, then
 * HandleJsCallback checks the page's address, unpacks the argument and acts. In the other
 * direction the Notify methods build a script text and pass it to ExecuteJS. The exit address
 * given by the page is kept until it is replaced or cleared.
 */
#include "client/bridge/WebInvokeHandle.h"

#include <cstdio>

#include "client/ClientFolder.h"
#include "client/bridge/ISpeedAgent.h"
#include "client/bridge/SpeedAgent.h"
#include "common/DebugLog.h"
#include "common/TextConvert.h"

namespace {

// Script texts are formatted into buffers of this many characters.
constexpr size_t ScriptBufferChars = 128;

// Unwraps one level of a variant passed by reference. The result can be null, so callers test it
// before reading the type.
const VARIANT* Deref(const VARIANT* v) {
    if (v && V_VT(v) == (VT_VARIANT | VT_BYREF)) return V_VARIANTREF(v);
    return v;
}

// Accepts a 32-bit integer, direct or by reference. Other types return false and leave value as it
// was, with no conversion from text or floating point.
bool IntegerOf(const VARIANT* argument, int& value) {
    const VARIANT* v = Deref(argument);
    if (!v) return false;
    if (V_VT(v) == VT_I4) return value = V_I4(v), true;
    if (V_VT(v) == (VT_I4 | VT_BYREF) && V_I4REF(v)) return value = *V_I4REF(v), true;
    return false;
}

// A text argument converted to code page 936.
bool TextOf(const VARIANT* argument, std::string& text) {
    const VARIANT* v = Deref(argument);
    if (!v) return false;
    BSTR b = nullptr;
    if (V_VT(v) == VT_BSTR) b = V_BSTR(v);
    else if (V_VT(v) == (VT_BSTR | VT_BYREF) && V_BSTRREF(v)) b = *V_BSTRREF(v);
    else return false;
    // A null BSTR is a valid empty string, so it gives empty text and success. The length comes
    // from the BSTR itself and not from a terminator.
    text = b ? WideToAnsi(std::wstring_view(b, SysStringLen(b))) : std::string();
    return true;
}

std::wstring FormatScript(const wchar_t* format, ...) {
    wchar_t buffer[ScriptBufferChars];
    va_list args;
    va_start(args, format);
    // One character is held back because _vsnwprintf writes no terminator when it cuts the text;
    // the line after va_end supplies it. At most 127 characters remain.
    int n = _vsnwprintf(buffer, ScriptBufferChars - 1, format, args);
    va_end(args);
    buffer[ScriptBufferChars - 1] = L'\0';
    if (n < 0) buffer[ScriptBufferChars - 1] = L'\0';
    return buffer;
}

// For narrow arguments: the whole text is formatted first and widened afterwards. vsnprintf
// terminates the buffer itself.
std::wstring FormatNarrowScript(const char* format, ...) {
    char buffer[ScriptBufferChars];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, ScriptBufferChars, format, args);
    va_end(args);
    return AnsiToWide(buffer);
}

}  // namespace

WebInvokeHandle::WebInvokeHandle(IBridgeWindow& window, IPageHost& page, std::unique_ptr<ISoundPlayer> sound,
                                 std::wstring clientFolder, NetworkSource network)
    : window_(window),
      page_(page),
      sound_(sound ? std::move(sound) : std::make_unique<MciSoundPlayer>()),
      folder_(clientFolder.empty() ? GetClientFolderW() : std::move(clientFolder)),
      network_(std::move(network)) {}

WebInvokeHandle::~WebInvokeHandle() {
    // The external object was made with a reference to this bridge and may be held elsewhere, so
    // it is detached before the bridge goes.
    if (handler_ && handler_->External()) handler_->External()->Detach();
}

CWebEventHandlerImpl* WebInvokeHandle::GetEventHandler() {
    if (!handler_) handler_ = std::make_unique<CWebEventHandlerImpl>(new WindowExternalImpl(*this), *this);
    return handler_.get();
}

// The names are what the page's script uses, and the ids select the case in HandleJsCallback, so a
// new command needs an entry in both. VARFrameInterval is the name that leads to a page refresh.
void WebInvokeHandle::FillDispatchIds(DispatchIdTable& table) {
    static const struct {
        const wchar_t* name;
        DISPID id;
    } commands[] = {
        {L"jsnotifychangeline", JsNotifyChangeLine},
        {L"jsnotifyspeedup", JsNotifySpeedup},
        {L"jsnotifystopspeed", JsNotifyStopSpeed},
        {L"jsnotifydebugoutput", JsNotifyDebugOutput},
        {L"jsnotifycopyqq", JsNotifyCopyQQ},
        {L"jsnotifymessagebox", JsNotifyMessageBox},
        {L"jsnotifycppplaytimeoutsound", JsNotifyPlayTimeoutSound},
        {L"jsnotifyspeedupvip", JsNotifySpeedupVip},
        {L"jsnotifystopspeedvip", JsNotifyStopSpeedVip},
        {L"jsnotifyopenshop", JsNotifyOpenShop},
        {L"jsnotifyexiturl", JsNotifyExitUrl},
        {L"VARFrameInterval", JsNotifyRefreshPage},
    };
    for (const auto& c : commands) table.emplace(c.name, c.id);
}

bool WebInvokeHandle::PageMayCommand(DISPID id) const {
    // The address is asked for at each command, so the answer follows the page as it navigates.
    std::wstring top = page_.TopDocumentUrl();
    if (IsOwnPageUrl(top)) return true;
    DebugLog("[CLoginWnd] HandleJsCallback Refused JsNotifyType:%d from %s \n", static_cast<int>(id),
             WideToAnsi(top).c_str());
    return false;
}

// Commands from a page that is not our own are dropped before the argument is read. A command
// whose argument has the wrong type does nothing. The agent may be null; the window's own steps
// still run then.
void WebInvokeHandle::HandleJsCallback(DISPID id, const VARIANT* argument) {
    if (!PageMayCommand(id)) return;
    ISpeedAgent* agent = window_.GetAgent();
    std::string text;
    int number = 0;
    switch (id) {
    case JsNotifyChangeLine:
        if (IntegerOf(argument, number)) {
            // Set before the change is requested, so the flag already stands if the change
            // completes during the call.
            window_.SetLineChangePending(true);
            window_.ChangeLine(number);
        }
        break;
    case JsNotifySpeedup:
        // Null means no user id, so in plug-in mode the command line carries the window name
        // alone.
        if (agent) agent->Start(nullptr);
        window_.StartSpeedupProc();
        break;
    case JsNotifyStopSpeed:
    case JsNotifyStopSpeedVip:
        if (agent) agent->Stop();
        break;
    case JsNotifyDebugOutput:
        if (TextOf(argument, text)) DebugLog("[CLoginWnd] JSNotifyDebugOutput:%s \n", text.c_str());
        break;
    case JsNotifyMessageBox:
        if (TextOf(argument, text)) window_.ShowPageMessageBox(AnsiToWide(text));
        break;
    case JsNotifyPlayTimeoutSound:
        // The result is not used; a failed sound does not affect the page.
        sound_->PlayOnce(folder_ + TimeoutSoundFileW);
        break;
    case JsNotifySpeedupVip:
        if (!TextOf(argument, text)) break;
        DebugLog("[CLoginWnd] JSNotifySpeedupVip:%s \n", text.c_str());
        // The id goes onto the plug-in's command line: a blank or a quote would add tokens.
        if (!IsAcceptableUserId(text.c_str())) {
            DebugLog("[CLoginWnd] JSNotifySpeedupVip Error UID:%s \n", text.c_str());
            break;
        }
        if (agent) agent->Start(text.c_str());
        window_.StartSpeedupProc();
        break;
    case JsNotifyOpenShop:
        if (!TextOf(argument, text)) break;
        // Searching backwards from position 0 tests the start of the text only, so a leading blank
        // is enough to be refused. Both http: and https: addresses pass.
        if (text.rfind("http", 0) == 0) {
            DebugLog("[CLoginWnd] JSNotifyOpenShop:%s \n", text.c_str());
            window_.StartShop(text);
        } else {
            DebugLog("[CLoginWnd] JSNotifyOpenShop Error URL:%s \n", text.c_str());
        }
        break;
    case JsNotifyExitUrl: {
        if (!TextOf(argument, text)) break;
        // Stricter than the shop command: an https: address is refused here, and the address
        // stored earlier then stays in place.
        if (text.rfind("http:", 0) == 0) {
            exitUrl_ = text;
            DebugLog("[CLoginWnd] JSNotifyExitURL:%s \n", text.c_str());
        } else {
            DebugLog("[CLoginWnd] JSNotifyExitURL Error URL:%s \n", text.c_str());
        }
        // Reached even when the address was refused, so a bad address does not hold up the exit;
        // only an argument that is not text stops earlier. Both messages can be posted in one
        // call, FinishExit first.
        HWND hwnd = window_.GetWindowHandle();
        if (window_.SignalExitEvent()) PostMessageW(hwnd, ClientMsg::FinishExit, 0, 0);
        if (window_.TakeGameEnded()) PostMessageW(hwnd, ClientMsg::StartShopExit, 0, 0);
        break;
    }
    case JsNotifyRefreshPage:
        DebugLog("[CLoginWnd] JSNotifyRefreshPage \n");
        window_.StartRefreshPageProc();
        break;
    default:
        DebugLog("[CLoginWnd] HandleJsCallback Unknow JsNotifyType:%d \n", static_cast<int>(id));
        break;
    }
}

// A null address is passed on as an empty string, here and in OnNavigateError.
void WebInvokeHandle::OnDocumentComplete(const wchar_t* url) { window_.OnPageDocumentComplete(WideToAnsi(url ? url : L"")); }

void WebInvokeHandle::OnNavigateError(const wchar_t* url) { window_.OnPageNavigateError(WideToAnsi(url ? url : L"")); }

QnUi::IPageScript* WebInvokeHandle::GetPageWindow() { return page_.GetPageWindow(); }

// The page's script window is fetched anew for each call, so no pointer is kept across
// navigations. The script is logged only when there is a window to run it.
void WebInvokeHandle::ExecuteJS(const std::wstring& script) {
    QnUi::IPageScript* window = GetPageWindow();
    if (!window) return;
    DebugLog(L"[%s] ExecuteJS: %s", L"CLoginWnd", script.c_str());
    window->Execute(script.c_str(), L"javascript");
}

void WebInvokeHandle::NotifyChangeLine(int lineIndex) { ExecuteJS(FormatScript(L"window.cppnotifychangeline(%d)", lineIndex)); }

// Nothing comes back from this call itself; an address reaches exitUrl_ through the
// jsnotifyexiturl command.
void WebInvokeHandle::NotifyGetExitUrl() { ExecuteJS(L"window.cppnotifygetexiturl()"); }

void WebInvokeHandle::NotifyMacInfo() {
    QUELLAN_UTIL::NetworkInfo info;
    // The source is tested before it is called, and its result decides whether info may be used.
    // The page receives the address, the MAC and the gateway's MAC as three quoted strings, in
    // that order.
    if (!network_ || !network_(info)) {
        DebugLog("[CLoginWnd] QUELLAN_UTIL::NetworkHelper Not Initalize \n");
        return;
    }
    ExecuteJS(FormatNarrowScript("window.cppnotifymacinfo(\"%s\",\"%s\",\"%s\")", info.ip.c_str(), info.mac.c_str(),
                                 info.gatewaymac.c_str()));
}

void WebInvokeHandle::NotifyMakeQrCodeFinish(int value) {
    ExecuteJS(FormatNarrowScript("window.cppnotifymakeqrcodefinish(%d)", value));
}

void WebInvokeHandle::NotifySpeedFinish() { ExecuteJS(L"window.cppnotifyspeedfinish()"); }

void WebInvokeHandle::NotifySpeedInvalidate() { ExecuteJS(L"window.cppnotifyspeedinvalidate()"); }
