/*
 * Presents a layered window from a 32-bit DIB that GDI and direct pixel writes share. The
 * constructor fills the picture and shows the window; each Update then redraws one fixed text box
 * and hands the frame to the system. Callers check Ready first, since Update writes through the
 * bitmap's pointer unchecked.
 */
#include "BareLayeredUpdate.h"

#include <cstdint>
#include <cstring>

BareLayeredUpdate::BareLayeredUpdate(int width, int height) : width_(width), height_(height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareLayeredBench";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, wc.lpszClassName, L"bare", WS_POPUP, 60, 60, width,
                            height, nullptr, nullptr, wc.hInstance, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // Negative height makes the rows run top-down, so pixel (x, y) is at y * width + x.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (!hwnd_ || !bitmap_) return;
    previous_ = SelectObject(dc_, bitmap_);
    // An opaque background, as the plug-in's picture is.
    auto* pixels = static_cast<std::uint32_t*>(bits_);
    for (int i = 0; i < width * height; ++i) pixels[i] = 0xFF203050u;
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(255, 255, 255));
    // A layered window shows nothing until its first update, so the frame comes before ShowWindow.
    Update(L"", true);
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
}

BareLayeredUpdate::~BareLayeredUpdate() {
    // A bitmap cannot be deleted while it is selected into a DC.
    if (previous_) SelectObject(dc_, previous_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    if (hwnd_) DestroyWindow(hwnd_);
}

void BareLayeredUpdate::Update(const wchar_t* text, bool wholeFrame) {
    // The window must be at least 220 by 59, or the loops write outside the box's rows.
    RECT box = {100, 35, 220, 59};
    auto* pixels = static_cast<std::uint32_t*>(bits_);
    for (LONG y = box.top; y < box.bottom; ++y)
        for (LONG x = box.left; x < box.right; ++x) pixels[y * width_ + x] = 0xFF203050u;
    GdiFlush();
    DrawTextW(dc_, text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // GDI may batch the drawing; the text must be in the bitmap before its pixels are changed
    // directly.
    GdiFlush();
    // GDI text leaves alpha 0 behind it; make the box opaque again as the kit's frame is.
    for (LONG y = box.top; y < box.bottom; ++y)
        for (LONG x = box.left; x < box.right; ++x) pixels[y * width_ + x] |= 0xFF000000u;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    POINT dst = {r.left, r.top}, src = {0, 0};
    SIZE size = {width_, height_};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof(info);
    info.pptDst = &dst;
    info.psize = &size;
    info.hdcSrc = dc_;
    info.pptSrc = &src;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = wholeFrame ? nullptr : &box;
    UpdateLayeredWindowIndirect(hwnd_, &info);
}
