// What reaches the screen: clicks from real pointer input, translucent pixels read back
// from the screen, the end states of the animations and the gallery's screenshot.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <objidl.h>

#include <gdiplus.h>

#include "common/UniqueHandle.h"
#include "tests/support/TestPaths.h"

using namespace QnUi;

namespace {

COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

bool Near(COLORREF c, int r, int g, int b, int tolerance = 12) {
    return abs(GetRValue(c) - r) <= tolerance && abs(GetGValue(c) - g) <= tolerance && abs(GetBValue(c) - b) <= tolerance;
}

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

// An opaque white window to put behind translucent ones, so blended pixels are known.
class Backdrop {
public:
    Backdrop(int x, int y, int w, int h) {
        hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        SetClassLongPtrW(hwnd_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(GetStockObject(WHITE_BRUSH)));
        InvalidateRect(hwnd_, nullptr, TRUE);
        UpdateWindow(hwnd_);
    }
    ~Backdrop() { DestroyWindow(hwnd_); }
    HWND hwnd_;
};

TEST(Screen, AClickFromRealPointerInputReachesTheButton) {
    TestWindow window;
    ASSERT_TRUE(window.Open(L"full.xml", 300, 300, true, WS_EX_TOPMOST));
    SetForegroundWindow(window.GetHWND());
    ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowInit) > 0; }, 3000));
    POINT at = CentreOf(window.FindControl(std::wstring(L"ok"))->GetPos());
    ClientToScreen(window.GetHWND(), &at);
    SetCursorPos(at.x, at.y);
    PumpFor(100);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(2u, SendInput(2, input, sizeof(INPUT)));
    EXPECT_TRUE(PumpUntil([&] { return window.Count(EventKind::Click, L"ok") == 1; }, 3000));
    EXPECT_EQ(1, window.Count(EventKind::MouseHover, L"ok"));
    // Moving within the window is not leaving it; moving out is, once.
    POINT inside = CentreOf(window.FindControl(std::wstring(L"pic"))->GetPos());
    ClientToScreen(window.GetHWND(), &inside);
    SetCursorPos(inside.x, inside.y);
    EXPECT_TRUE(PumpUntil([&] { return window.Count(EventKind::MouseLeave, L"ok") == 1; }, 3000));
    PumpFor(100);
    EXPECT_EQ(0, window.Count(EventKind::WindowMouseLeave));
    SetCursorPos(5, 5);
    EXPECT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowMouseLeave) == 1; }, 3000));
    PumpFor(100);
    EXPECT_EQ(1, window.Count(EventKind::WindowMouseLeave));
}

TEST(Screen, TranslucentPixelsAreBlendedOnTheScreen) {
    Backdrop back(400, 400, 120, 80);
    TestWindow window;
    ASSERT_TRUE(window.Open(L"translucent.xml", 420, 420, true, WS_EX_TOPMOST));
    ASSERT_TRUE(window.IsTranslucent());
    EXPECT_TRUE(GetWindowLongPtrW(window.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED);
    PumpFor(300);
    // The picture sits at 10,10 in the window: opaque red, then blue at alpha 128.
    COLORREF red = ScreenPixel(420 + 15, 420 + 15), half = ScreenPixel(420 + 45, 420 + 15),
             clear = ScreenPixel(420 + 70, 420 + 35);
    EXPECT_TRUE(Near(red, 255, 0, 0)) << Rgb(red);
    EXPECT_TRUE(Near(clear, 255, 255, 255)) << Rgb(clear);  // fully transparent: the backdrop shows
    // With a compositor the half-transparent blue blends with the white backdrop; a bare
    // X server (Xvfb) shows the premultiplied pixel itself.
    EXPECT_TRUE(Near(half, 127, 127, 255) || Near(half, 0, 0, 128)) << Rgb(half);
    // The frame handed to the system: premultiplied BGRA.
    std::vector<BYTE> frame(80 * 40 * 4);
    ASSERT_TRUE(window.CaptureClient(frame.data(), 80, 40));
    const BYTE* redPx = &frame[(15 * 80 + 15) * 4];
    const BYTE* halfPx = &frame[(15 * 80 + 45) * 4];
    const BYTE* clearPx = &frame[(35 * 80 + 70) * 4];
    EXPECT_EQ(0, redPx[0]);
    EXPECT_EQ(255, redPx[2]);
    EXPECT_EQ(255, redPx[3]);
    EXPECT_NEAR(128, halfPx[0], 2);
    EXPECT_NEAR(128, halfPx[3], 2);
    EXPECT_EQ(0, halfPx[2]);
    EXPECT_EQ(0, clearPx[3]);
}

struct Sample {
    LONG width;
};

// The window's width while it animates. Only the geometry is sampled: reading the screen
// is a round trip to a busy X server that would leave too few samples to see the frames.
std::vector<Sample> Watch(TestWindow& window, DWORD ms) {
    std::vector<Sample> samples;
    PumpUntil([&] {
        RECT r{};
        GetWindowRect(window.GetHWND(), &r);
        samples.push_back({r.right - r.left});
        return !window.IsAnimating();
    }, ms);
    return samples;
}

TEST(Screen, AnimationsEndWithTheWindowWhole) {
    Backdrop back(400, 400, 120, 80);
    TestWindow window;
    ASSERT_TRUE(window.Open(L"translucent.xml", 420, 420, false, WS_EX_TOPMOST));
    RECT full{};
    GetWindowRect(window.GetHWND(), &full);

    // Animations drop frames when the machine is busy, so they run long enough here that
    // showing the window (slow under Wine when loaded) cannot swallow all of them.
    window.AnimateShow(Animation::GrowFromCentre, 2500);
    auto grow = Watch(window, 8000);
    RECT r{};
    GetWindowRect(window.GetHWND(), &r);
    EXPECT_TRUE(IsWindowVisible(window.GetHWND()));
    EXPECT_TRUE(EqualRect(&r, &full));
    bool smaller = false;
    for (const auto& s : grow) smaller |= s.width > 0 && s.width < full.right - full.left;
    EXPECT_TRUE(smaller) << "the window never showed a smaller frame";
    PumpFor(100);
    EXPECT_TRUE(Near(ScreenPixel(420 + 15, 420 + 15), 255, 0, 0));

    window.AnimateHide(Animation::FadeOut, 1500);
    auto fade = Watch(window, 8000);
    EXPECT_FALSE(IsWindowVisible(window.GetHWND()));
    GetWindowRect(window.GetHWND(), &r);
    EXPECT_TRUE(EqualRect(&r, &full));
    // A bare X server cannot show partial window opacity, so only the end state is seen.
    EXPECT_GT(fade.size(), 3u) << "the fade ended at once";
    PumpFor(100);
    EXPECT_TRUE(Near(ScreenPixel(420 + 15, 420 + 15), 255, 255, 255));  // the backdrop again

    window.ShowWindow(true, false);
    PumpFor(100);
    EXPECT_TRUE(Near(ScreenPixel(420 + 15, 420 + 15), 255, 0, 0));  // opaque again after the fade
    window.AnimateHide(Animation::ShrinkToCentre, 2500);
    auto shrink = Watch(window, 8000);
    EXPECT_FALSE(IsWindowVisible(window.GetHWND()));
    GetWindowRect(window.GetHWND(), &r);
    EXPECT_TRUE(EqualRect(&r, &full));
    smaller = false;
    for (const auto& s : shrink) smaller |= s.width > 0 && s.width < full.right - full.left;
    EXPECT_TRUE(smaller);
}

TEST(Screen, OpaqueWindowsJumpToTheEndState) {
    TestWindow window;
    ASSERT_TRUE(window.Open(L"full.xml", 300, 300, false));
    window.AnimateShow(Animation::GrowFromCentre, 200);
    EXPECT_TRUE(IsWindowVisible(window.GetHWND()));
    EXPECT_FALSE(window.IsAnimating());
    window.AnimateHide(Animation::FadeOut, 200);
    EXPECT_FALSE(IsWindowVisible(window.GetHWND()));
}

// The gallery's own screenshot: probes on controls of the sample layout.
TEST(Screen, TheGalleryScreenshotShowsTheControls) {
    ScratchFolder folder(L"qnui_gallery");
    std::wstring png = folder.File(L"gallery.png");
    std::wstring exe = TestExeFolder() + L"..\\gallery\\QnUiGallery.exe";
    std::wstring command = L"\"" + exe + L"\" --screenshot \"" + png + L"\"";
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.Get(), 30000));
    DWORD code = 99;
    GetExitCodeProcess(process.Get(), &code);
    ASSERT_EQ(0u, code);

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
    {
        Gdiplus::Bitmap shot(png.c_str());
        ASSERT_EQ(520u, shot.GetWidth());
        ASSERT_EQ(400u, shot.GetHeight());
        auto at = [&](int x, int y) {
            Gdiplus::Color c;
            shot.GetPixel(x, y, &c);
            return RGB(c.GetR(), c.GetG(), c.GetB());
        };
        struct Probe {
            int x, y, r, g, b;
            const char* what;
        } probes[] = {
            {200, 4, 26, 91, 181, "caption band"},
            {14, 196, 58, 123, 213, "button face"},
            {10, 182, 20, 50, 110, "button border"},
            {193, 196, 160, 160, 160, "disabled button frame"},
            {20, 232, 26, 91, 181, "checked radio dot"},
            {100, 232, 255, 255, 255, "unchecked radio inside"},
            {34, 175, 240, 244, 250, "page background"},
            {34, 150, 159, 182, 132, "picture"},
            {100, 133, 221, 227, 234, "panel"},
            {215, 165, 58, 123, 213, "panel child at the bottom right"},
            {400, 300, 255, 255, 255, "browser area"},
        };
        for (const auto& p : probes) {
            COLORREF c = at(p.x, p.y);
            EXPECT_TRUE(Near(c, p.r, p.g, p.b, 20)) << p.what << " at " << p.x << "," << p.y << ": " << Rgb(c);
        }
        // Text is drawn: the label row has dark pixels.
        int dark = 0;
        for (int x = 10; x < 250; ++x)
            for (int y = 44; y < 60; ++y)
                if (GetRValue(at(x, y)) < 100) ++dark;
        EXPECT_GT(dark, 50);
    }
    Gdiplus::GdiplusShutdown(token);
}

}  // namespace
