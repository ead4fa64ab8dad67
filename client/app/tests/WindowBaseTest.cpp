// The window base on the kit: the skin archive, the layout built at creation, the caption
// band's hit test, Alt+F4, the round corners and the work-area maximise.
#include <gtest/gtest.h>

#include <string>

#include "client/app/SkinArchive.h"
#include "client/app/UIWindowBase.h"
#include "client/app/tests/WindowTestHelpers.h"

namespace {

// Exercises the window base through a minimal subclass whose skin file and topmost flag are chosen
// by each test. Create builds the layout from the skin archive, after which the tests read styles,
// sizes and control positions from the live window. Behaviour is then driven with the system
// messages Windows itself would send, and mostly judged by the reply or the window's state. The
// archive and the icon resources are checked separately, since the layouts depend on the former.
class ProbeWindow : public UIWindowBase {
public:
    ProbeWindow(std::wstring skin, bool topMost) : skin_(std::move(skin)), topMost_(topMost) {}
    const wchar_t* GetWindowClassName() const override { return L"ClientProbeWindow"; }
    std::wstring SkinFile() const override { return skin_; }
    bool TopMost() const override { return topMost_; }
    void OnInitWindow() override { ++initCalls; }
    // Counts the calls, so that a test can tell one initialisation from none or from two.
    int initCalls = 0;

private:
    std::wstring skin_;
    bool topMost_;
};

// The layout must already be built, as the root is used unchecked. An unknown name gives an
// all-zero rectangle.
RECT ControlRect(QnUi::Window& w, const wchar_t* name) {
    QnUi::Control* c = w.GetRoot()->FindByName(name);
    return c ? c->GetPos() : RECT{};
}

// WM_NCHITTEST carries screen coordinates, so the client point is converted first.
LRESULT HitAt(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
}

}  // namespace

TEST(SkinArchive, HoldsTheLayoutsAndTheirPicturesAndIsCopiedOnce) {
    auto skin = SkinArchive();
    ASSERT_NE(skin, nullptr);
    // A second call must return the very same object, so all windows share one archive.
    EXPECT_EQ(SkinArchive().get(), skin.get());
    for (const wchar_t* layout : {L"LoginWnd.xml", L"MessageBoxWnd.xml", L"TrayMenuWnd.xml"}) {
        std::string bytes;
        EXPECT_TRUE(skin->ReadBytes(layout, bytes)) << layout;
        EXPECT_NE(bytes.find("<Window"), std::string::npos) << layout;
    }
    // Some names are not ASCII, so this also covers the lookup of wide file names.
    for (const wchar_t* picture : {L"bg.png", L"close.png", L"mini.png", L"msgbg.png", L"关闭.png", L"弹窗提醒图标.png",
                                   L"登录.png", L"loading.gif", L"menuitem-hover.png"}) {
        std::wstring error;
        auto image = skin->GetImage(picture, &error);
        EXPECT_NE(image, nullptr) << picture << L": " << error;
    }
}

TEST(SkinArchive, TheProgramIconsAreResourcesOfTheModule) {
    for (int id : {107, 108}) EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)), nullptr) << id;
}

TEST(UIWindowBase, BuildsTheLayoutAtCreationAndFixesTheStyle) {
    struct Case {
        bool topMost;
    };
    for (Case c : {Case{true}, Case{false}}) {
        ProbeWindow w(L"LoginWnd.xml", c.topMost);
        ASSERT_NE(w.Create(nullptr, L"probe", 0x96C80000, 0), nullptr);
        // No messages are pumped between Create and this check, so the initialisation must have
        // run inside Create, exactly once.
        EXPECT_EQ(w.initCalls, 1);
        ASSERT_NE(w.GetRoot(), nullptr);
        EXPECT_NE(w.GetRoot()->FindByName(L"ie"), nullptr);
        LONG_PTR style = GetWindowLongPtrW(w.GetHWND(), GWL_STYLE);
        // The style passed in, 0x96C80000, contains the bits 0x00C00000, so the base has to clear
        // them.
        EXPECT_EQ(style & 0x00C00000, 0);
        // The bits 0x06000000 are already in the style passed in, but 0x80 is not and must be
        // added by the base.
        EXPECT_EQ(style & 0x06000080, 0x06000080);
        bool topMostNow = (GetWindowLongPtrW(w.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        EXPECT_EQ(topMostNow, c.topMost);
        RECT r{};
        GetWindowRect(w.GetHWND(), &r);
        // Create is given no size, so 350 by 500 has to come from the layout.
        EXPECT_EQ(r.right - r.left, 350);
        EXPECT_EQ(r.bottom - r.top, 500);
    }
}

TEST(UIWindowBase, CaptionBandDragsExceptOverButtonsOptionsAndTexts) {
    ProbeWindow w(L"LoginWnd.xml", false);
    ASSERT_NE(w.Create(nullptr, L"probe", 0x96C80000, 0), nullptr);
    RECT minbtn = ControlRect(w, L"minbtn");
    RECT closebtn = ControlRect(w, L"closebtn");
    struct Case {
        POINT at;
        LRESULT expected;
        const char* what;
    };
    // The band covers rows 0 to 19: y 19 still drags and y 20 belongs to the client area. The
    // button points are taken from the layout, so they follow the buttons if the skin moves them.
    const Case cases[] = {
        {{5, 5}, HTCAPTION, "band, left spacer"},
        {{200, 19}, HTCAPTION, "band, last row"},
        {{(minbtn.left + minbtn.right) / 2, (minbtn.top + minbtn.bottom) / 2}, HTCLIENT, "minimise button"},
        {{(closebtn.left + closebtn.right) / 2, (closebtn.top + closebtn.bottom) / 2}, HTCLIENT, "close button"},
        {{100, 20}, HTCLIENT, "just below the band"},
        {{100, 300}, HTCLIENT, "page area"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.HitTest(c.at), c.expected) << c.what;
        // HitTest takes client coordinates and the message takes screen coordinates. Equal answers
        // show that the handler converts the point.
        EXPECT_EQ(HitAt(w.GetHWND(), c.at), c.expected) << c.what << " (message)";
    }
}

TEST(UIWindowBase, AltF4DoesNothingAndOtherSystemCommandsWork) {
    ProbeWindow w(L"LoginWnd.xml", false);
    ASSERT_NE(w.Create(nullptr, L"probe", 0x96C80000, 0), nullptr);
    HWND hwnd = w.GetHWND();
    // SC_CLOSE is the command that Alt+F4 produces.
    EXPECT_EQ(SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    // A close that was merely posted would take effect here, before the window is checked.
    PumpFor(100);
    EXPECT_TRUE(IsWindow(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(hwnd));
}

TEST(UIWindowBase, MaximisesToTheWorkAreaAndRoundsItsCorners) {
    ProbeWindow w(L"MessageBoxWnd.xml", true);
    ASSERT_NE(w.Create(nullptr, L"probe", 0x96C80000, 0), nullptr);
    // The structure starts at zero, so the sizes expected below must be filled in by the window's
    // handler.
    MINMAXINFO info{};
    SendMessageW(w.GetHWND(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    MONITORINFO monitor{sizeof(monitor)};
    GetMonitorInfoW(MonitorFromWindow(w.GetHWND(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    // The maximised position is relative to the monitor, not to the desktop. On a second monitor
    // starting at x 1920 whose work area also starts there, the value is 0. A taskbar 40 high
    // along the top would make y 40.
    EXPECT_EQ(info.ptMaxPosition.x, monitor.rcWork.left - monitor.rcMonitor.left);
    EXPECT_EQ(info.ptMaxPosition.y, monitor.rcWork.top - monitor.rcMonitor.top);
    EXPECT_EQ(info.ptMaxSize.x, monitor.rcWork.right - monitor.rcWork.left);
    EXPECT_EQ(info.ptMaxSize.y, monitor.rcWork.bottom - monitor.rcWork.top);
    EXPECT_EQ(info.ptMinTrackSize.x, 300);
    EXPECT_EQ(info.ptMinTrackSize.y, 150);

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, hence the empty one above. It
    // returns ERROR when the window has no region, which would mean square corners.
    ASSERT_NE(GetWindowRgn(w.GetHWND(), region), ERROR);
    RECT box{};
    GetRgnBox(region, &box);
    // A rounded rectangle: the corner pixel is outside, the middle of the top edge inside.
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_TRUE(PtInRegion(region, 150, 0));
    // A point far down must be inside too, so the region has to cover the height and not just the
    // top.
    EXPECT_TRUE(PtInRegion(region, 150, 174));
    // The copy belongs to the test, and deleting it does not affect the window's own region.
    DeleteObject(region);
}
