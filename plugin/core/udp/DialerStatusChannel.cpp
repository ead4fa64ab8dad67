#include "plugin/core/udp/DialerStatusChannel.h"

#include "plugin/log/DebugLog.h"

DialerStatusChannel::DialerStatusChannel(IDialerStatusHost& host, UiPoster poster)
    : listener_(host, [this](uint32_t a) { return localAddresses_.IsLocal(a); }, BuildUdpMask()),
      server_(listener_, std::move(poster)) {}

DialerStatusChannel::~DialerStatusChannel() {
    Stop();
}

bool DialerStatusChannel::Start(uint16_t port) {
    if (server_.Start("0.0.0.0", port)) return true;
    const int error = server_.LastError();
    if (error == WSAEADDRINUSE || error == WSAEACCES)
        WriteDebugLog(L"UDP服务启动失败: 端口 %d 已被占用 (错误 %d), 收不到拨号程序的状态", static_cast<int>(port), error);
    else
        WriteDebugLog(L"UDP服务启动失败: 端口 %d (错误 %d)", static_cast<int>(port), error);
    return false;
}

void DialerStatusChannel::Stop() {
    if (!server_.Stop()) WriteDebugLog(L"UDP服务线程未能及时结束");  // the worker has logged it too
}
