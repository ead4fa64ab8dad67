/*
 * Turns the SDK bridge's callbacks into log lines and window messages. Progress is only logged;
 * states 0, 10 and 21 are also posted to the window held in the context, and other reports are
 * ignored. Messages are posted, not sent, so the reporting thread does not wait for the window.
 */
#include "client/bridge/SpeedReport.h"

#include "common/DebugLog.h"

SpeedReportContext& ProcessSpeedReportContext() {
    // Never destroyed: a report may come from a vendor thread while the process ends.
    static SpeedReportContext* context = new SpeedReportContext;
    return *context;
}

namespace {

void PostToWindow(HWND window, UINT message) {
    // A null window would post to this reporting thread's own queue instead.
    if (window) PostMessageW(window, message, 0, 0);
}

}  // namespace

void __cdecl SpeedAgentReport(int32_t kind, int32_t code, const wchar_t*, void* context) {
    auto* report = static_cast<SpeedReportContext*>(context);
    if (!report) return;
    // Read once, so one report's messages share a target even if the agent unbinds meanwhile.
    HWND window = report->window.load();
    if (kind == KindProgress) {
        DebugLog("[CLoginWnd] 加速启动进度 [%d] \n", static_cast<int>(code));
        return;
    }
    if (kind != KindState) return;
    switch (code) {
    case 0:
        DebugLog("[CLoginWnd] 加速成功 \n");
        PostToWindow(window, ClientMsg::SdkStarted);
        break;
    case 10:
        DebugLog("[CLoginWnd] 加速停止 \n");
        PostToWindow(window, ClientMsg::SdkStopped);
        break;
    case 21: {
        DebugLog("[CLoginWnd] 重试 \n");
        // Posted before the restart, so SdkRetryFailed follows it when the restart is missing or
        // refused.
        PostToWindow(window, ClientMsg::SdkRetry);
        SdkStartFunc restart = report->restart.load();
        if (!restart || !restart(&SpeedAgentReport, report)) {
            PostToWindow(window, ClientMsg::SdkRetryFailed);
            DebugLog("[CLoginWnd] 启动加速失败\n");
        }
        break;
    }
    default:
        break;
    }
}
