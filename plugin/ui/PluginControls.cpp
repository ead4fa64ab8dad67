#include "plugin/ui/PluginControls.h"

#include <atomic>
#include <cwchar>

#include "common/Contract.h"

namespace {

std::atomic<HWND> messageTarget{nullptr};

bool Is(const wchar_t* name, const wchar_t* own) { return _wcsicmp(name, own) == 0; }

template <typename T>
QnUi::Control* Make() {
    return new T;
}

}  // namespace

void SetControlsMessageTarget(HWND mainWindow) { messageTarget = mainWindow; }
HWND ControlsMessageTarget() { return messageTarget; }

void RegisterPluginControls() {
    QnUi::RegisterControl(L"WX", &Make<SWx>);
    // "radio2", "scrolltext" and "shellnotifyicon" are the kit's own elements.
    QnUi::RegisterControl(L"noticeBtn", &Make<SNoticeBtn>);
}

// The ancestry answers as the kit's own type test does: own name, then the base's.
const wchar_t* SNoticeBtn::GetClass() const { return L"noticeBtn"; }
bool SNoticeBtn::IsClass(const wchar_t* name) const { return Is(name, L"noticeBtn") || ImgBtn::IsClass(name); }

void SNoticeBtn::OnMouseEnter() {
    ImgBtn::OnMouseEnter();
    SendMessageW(ControlsMessageTarget(), PM_NOTICE_HOVER, 1, 0);
}

void SNoticeBtn::OnMouseLeave() {
    ImgBtn::OnMouseLeave();
    SendMessageW(ControlsMessageTarget(), PM_NOTICE_HOVER, 0, 0);
}

void SNoticeBtn::OnLButtonUp(POINT point) {
    ImgBtn::OnLButtonUp(point);  // the button's own click comes first
    if (PtInRect(&pos_, point)) SendMessageW(ControlsMessageTarget(), PM_OPEN_NOTICE, 0, 0);
}

const wchar_t* SWx::GetClass() const { return L"WX"; }
bool SWx::IsClass(const wchar_t* name) const { return Is(name, L"WX") || ImgBtn::IsClass(name); }

// The name goes with the message so the main window can tell several WX buttons apart; the
// pointer is valid during the send, which stays inside this thread.
void SWx::OnMouseEnter() {
    ImgBtn::OnMouseEnter();
    SendMessageW(ControlsMessageTarget(), PM_CONTROL_HOVER, 1, reinterpret_cast<LPARAM>(name_.c_str()));
}

void SWx::OnMouseLeave() {
    ImgBtn::OnMouseLeave();
    SendMessageW(ControlsMessageTarget(), PM_CONTROL_HOVER, 0, reinterpret_cast<LPARAM>(name_.c_str()));
}

void SWx::OnMouseMove(POINT) {}  // handled, nothing more to do
