/*
 * Turns a vendor result into the report for the caller, first by outcome and then by code. It
 * keeps no state; OnVendorResult acts on the endsSession and report fields.
 */
#include "sdkbridge/ReportTranslation.h"

#include "sdkbridge/PaceKitApi.h"

#include <cwchar>

namespace {

// The only texts the bridge produces itself; index = vendor failure code.
const wchar_t* const FailureTexts[] = {
    nullptr,
    L"请求加速服务器失败",
    L"无法获取登录令牌",
    L"无法获取加速通道",
    L"加速验证失败，请检查余额或重启程序",
    L"无法设置登录令牌",
    L"无法创建加速通道",
    L"无法安装加速设备,请以管理员权限运行",
    L"连接失效，请重新登录",
};
// Has to stay the last index of FailureTexts, as it bounds the lookup.
constexpr int32_t LastFailureCode = 8;

constexpr int32_t VendorStarted = 0;
constexpr int32_t VendorRetry = 10;
constexpr int32_t StateStarted = 0;
constexpr int32_t StateStopped = 10;
constexpr int32_t StateStartAgain = 21;

bool IsVendorSuccessText(const wchar_t* message) { return message && std::wcscmp(message, L"成功") == 0; }

}  // namespace

Translation TranslateResult(int32_t outcome, int32_t code, const wchar_t* message) {
    if (outcome != 0) {
        if (code == VendorStarted) return {true, KindState, StateStarted, nullptr, false};
        if (code == VendorRetry && IsVendorSuccessText(message))
            return {true, KindState, StateStartAgain, L"请稍后重试", true};
        // The vendor's pointer goes on uncopied, so it may be used only during the report.
        return {true, KindState, StateStopped, message, true};
    }
    // A failure code such as 0 or 9 has no text: the caller hears nothing, yet the session ends.
    if (code >= 1 && code <= LastFailureCode) return {true, KindError, code, FailureTexts[code], true};
    return {false, 0, 0, nullptr, true};
}
