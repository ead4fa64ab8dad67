#include "ShadowWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QnUi {

namespace {

constexpr wchar_t ClassName[] = L"QnUiShadow";
constexpr int Darkest = 80;  // alpha next to the host's edge

bool RegisterShadowClass() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{sizeof(wc)};
    if (GetClassInfoExW(instance, ClassName, &wc)) return true;
    wc = WNDCLASSEXW{sizeof(wc)};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = ClassName;
    return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

ShadowWindow::~ShadowWindow() { Detach(); }

void ShadowWindow::Attach(HWND host, int size, SIZE roundCorner) {
    Detach();
    if (!host || size <= 0 || !RegisterShadowClass()) return;
    host_ = host;
    size_ = size;
    corner_ = roundCorner;
    // Not owned by the host: owned windows always lie above their owner.
    hwnd_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, ClassName, L"",
                            WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    Follow();
}

void ShadowWindow::Detach() {
    if (hwnd_) DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    host_ = nullptr;
    picture_.Reset();
}

bool ShadowWindow::Render(int width, int height) {
    // Same size: the same picture.
    if (picture_ && width == picture_.Width() && height == picture_.Height()) return true;
    if (!picture_.Create(width, height)) return false;
    // Black, fading with the distance from the host's rectangle (with its round corners);
    // nothing under the host itself, whose own edges may be translucent.
    auto* px = static_cast<std::uint32_t*>(picture_.Bits());
    int s = size_, r = static_cast<int>(std::max(corner_.cx, corner_.cy) / 2);
    double innerL = s + r, innerT = s + r, innerR = width - s - r - 1, innerB = height - s - r - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double dx = std::max({innerL - x, 0.0, x - innerR}), dy = std::max({innerT - y, 0.0, y - innerB});
            double d = std::sqrt(dx * dx + dy * dy) - r;  // distance outside the host
            unsigned a = 0;
            if (d > 0 && d < s) {
                double t = 1.0 - d / s;
                a = static_cast<unsigned>(Darkest * t * t + 0.5);
            }
            px[y * width + x] = a << 24;  // premultiplied black
        }
    return true;
}

void ShadowWindow::Follow(bool suspended) {
    if (!hwnd_ || !host_) return;
    if (suspended || !IsWindowVisible(host_) || IsIconic(host_)) {
        if (IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    RECT r{};
    GetWindowRect(host_, &r);
    int w = r.right - r.left + 2 * size_, h = r.bottom - r.top + 2 * size_;
    if (!Render(w, h)) return;
    POINT dst = {r.left - size_, r.top - size_}, src = {0, 0};
    SIZE sz = {w, h};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const WindowDc screen;
    UpdateLayeredWindow(hwnd_, screen.Get(), &dst, &sz, picture_.Dc(), &src, 0, &blend, ULW_ALPHA);
    // Directly behind the host.
    SetWindowPos(hwnd_, host_, dst.x, dst.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

}  // namespace QnUi
