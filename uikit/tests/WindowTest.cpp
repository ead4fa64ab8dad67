// Windows with layouts: layout positions, find by point, pointer events from posted mouse
// messages, radio groups, menus, timers, the caption hit test and the modal loop.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace QnUi;

namespace {

// Returning FALSE stops the enumeration at the first tooltip window. If there is none, the HWND
// behind `out` keeps its starting value, so the caller must set it to null first.
BOOL CALLBACK FindToolTip(HWND h, LPARAM out) {
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    if (_wcsicmp(name, TOOLTIPS_CLASSW) != 0) return TRUE;
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
}

class Shown : public ::testing::Test {
protected:
    TestWindow window;
    void SetUp() override {
        ASSERT_TRUE(window.Open(L"full.xml", 200, 150)) << std::string(window.error.begin(), window.error.end());
        // Tests read control positions straight away, so the fixture waits for WindowInit, which
        // follows the first layout.
        ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowInit) > 0; }, 3000));
    }
    Control* Find(const wchar_t* name) { return window.FindControl(std::wstring(name)); }
    // Uses the control's position as client coordinates and then pumps, so the events of the click
    // are already recorded when this returns. The name must exist in the layout, as the result of
    // Find is used unchecked.
    void Click(const wchar_t* name) {
        PostClick(window.GetHWND(), CentreOf(Find(name)->GetPos()));
        PumpFor(50);
    }
};

TEST_F(Shown, TheWindowTakesTheLayoutSizeAndTitle) {
    RECT r{};
    GetWindowRect(window.GetHWND(), &r);
    EXPECT_EQ(300, r.right - r.left);
    EXPECT_EQ(200, r.bottom - r.top);
    wchar_t title[64] = {};
    GetWindowTextW(window.GetHWND(), title, 64);
    EXPECT_STREQ(L"测试窗口", title);
    EXPECT_TRUE(GetWindowLongPtrW(window.GetHWND(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(1, window.Count(EventKind::WindowInit));
    // Gives a wrongly repeated WindowInit time to arrive before the second count.
    PumpFor(100);
    EXPECT_EQ(1, window.Count(EventKind::WindowInit));  // once, after the first layout
}

// The caption's numbers follow from its right edge: closebtn ends at 300 - 7 = 293 and is 16 wide,
// so it starts at 277; captionText takes the 20 before that, and title gets the remaining 0 to
// 257. In the row below, spacer fills the gap from 90 to 260 between ok and pic in the same way.
TEST_F(Shown, LayoutsPlaceTheirChildren) {
    struct Expect {
        const wchar_t* name;
        RECT pos;
    } cases[] = {
        {L"root", {0, 0, 300, 200}},
        {L"caption", {0, 0, 300, 30}},
        {L"closebtn", {277, 7, 293, 23}},       // right end, padding 7, centred vertically
        {L"captionText", {257, 0, 277, 30}},
        {L"title", {0, 0, 257, 30}},             // takes the rest
        {L"ok", {10, 35, 90, 65}},               // row insets 10,5
        {L"pic", {260, 35, 290, 65}},
        {L"spacer", {90, 35, 260, 65}},
        {L"r2", {60, 70, 120, 100}},
        {L"m1", {0, 100, 300, 128}},
        {L"m2", {0, 129, 300, 157}},
    };
    for (const auto& c : cases) {
        RECT got = Find(c.name)->GetPos();
        EXPECT_TRUE(EqualRect(&got, &c.pos)) << std::string(c.name, c.name + wcslen(c.name)) << " at " << got.left
                                             << "," << got.top << "," << got.right << "," << got.bottom;
    }
    // The panel starts hidden, and its children are checked only after it has been shown and the
    // messages pumped, which lets the new layout settle.
    Find(L"panel")->SetVisible(true);
    PumpFor(50);
    RECT panel = Find(L"panel")->GetPos();
    EXPECT_EQ(160, panel.top);  // the stretching child takes what the fixed ones leave
    EXPECT_EQ(200, panel.bottom);
    // With the panel spanning 160 to 200, its middle is at (150, 180), and centred starts 10 to
    // the left of that and 5 above it. The top of floating, 166, is 6 below the panel's own top,
    // so its offset counts from the panel and not from the window.
    RECT centred = Find(L"centred")->GetPos(), floating = Find(L"floating")->GetPos();
    EXPECT_EQ(140, centred.left);
    EXPECT_EQ(175, centred.top);
    EXPECT_EQ(5, floating.left);
    EXPECT_EQ(166, floating.top);
    EXPECT_EQ(25, floating.right);
}

TEST_F(Shown, FindByPointGivesTheDeepestVisibleControl) {
    EXPECT_EQ(Find(L"ok"), window.FindControl(POINT{50, 50}));
    EXPECT_EQ(Find(L"closebtn"), window.FindControl(POINT{285, 15}));
    EXPECT_EQ(Find(L"title"), window.FindControl(POINT{100, 15}));
    // Bottom edges are exclusive: m1 ends at 128 and m2 starts at 129, so the single pixel row 128
    // belongs to sep.
    EXPECT_EQ(Find(L"sep"), window.FindControl(POINT{100, 128}));
    EXPECT_EQ(Find(L"root"), window.FindControl(POINT{100, 190}));  // the hidden panel is skipped
    EXPECT_EQ(nullptr, window.FindControl(POINT{400, 10}));
}

TEST_F(Shown, ClickHoverAndLeaveComeFromPointerMessages) {
    Click(L"ok");
    EXPECT_EQ(1, window.Count(EventKind::Click, L"ok"));
    EXPECT_EQ(1, window.Count(EventKind::MouseHover, L"ok"));
    // Hovering a control with a tip gives the window a tooltip with that text.
    HWND tip = nullptr;
    // A tooltip is a top-level popup and not a child of the test window, so it is looked for among
    // the windows of this thread.
    EnumThreadWindows(GetCurrentThreadId(), &FindToolTip, reinterpret_cast<LPARAM>(&tip));
    ASSERT_TRUE(tip);
    wchar_t text[64] = {};
    TOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = window.GetHWND();
    ti.uId = 1;
    ti.lpszText = text;
    // The tooltip finds the tool by hwnd and uId together, so both must match what the window
    // registered. The 64 is the room in `text`, counted in characters.
    SendMessageW(tip, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(L"确定", text);
    PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(150, 50));  // the spacer takes no pointer
    PumpFor(50);
    EXPECT_EQ(1, window.Count(EventKind::MouseLeave, L"ok"));
    // Pressed on the button, released elsewhere: no click.
    POINT at = CentreOf(Find(L"ok")->GetPos());
    PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    PostMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(window.GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 50));
    PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(150, 50));
    PumpFor(50);
    // The events are not cleared in this test, so the 1 here and below is still the very first
    // click.
    EXPECT_EQ(1, window.Count(EventKind::Click, L"ok"));
    Find(L"ok")->SetEnabled(false);
    Click(L"ok");
    EXPECT_EQ(1, window.Count(EventKind::Click, L"ok"));
}

TEST_F(Shown, RadioGroupsKeepOneCheckedAndReportStateWords) {
    auto* r1 = static_cast<Option*>(Find(L"r1"));
    auto* r2 = static_cast<Option*>(Find(L"r2"));
    EXPECT_EQ(StateChecked, r1->GetState() & StateChecked);
    // Drops what the fixture's start recorded, so the loop below sees only what this click caused.
    window.events.clear();
    Click(L"r2");
    EXPECT_TRUE(r2->IsChecked());
    EXPECT_FALSE(r1->IsChecked());
    EXPECT_TRUE(r2->GetState() & 4);
    bool r2Newly = false, r1Lost = false;
    // wParam carries the old state word and lParam the new one, with 4 as the checked bit: 0 to 4
    // means newly checked, 4 to 0 means lost. Looking for the flip, instead of counting events,
    // leaves room for state changes that concern other bits.
    for (const auto& e : window.events) {
        if (e.kind != EventKind::StateChanged) continue;
        if (e.sender == L"r2" && !(e.wParam & 4) && (e.lParam & 4)) r2Newly = true;
        if (e.sender == L"r1" && (e.wParam & 4) && !(e.lParam & 4)) r1Lost = true;
    }
    EXPECT_TRUE(r2Newly);
    EXPECT_TRUE(r1Lost);
    window.events.clear();
    Click(L"r2");  // already checked: no change of the checked bit
    for (const auto& e : window.events) {
        if (e.kind == EventKind::StateChanged) {
            EXPECT_EQ(e.wParam & 4, e.lParam & 4);
        }
    }
    auto* c1 = static_cast<Option*>(Find(L"c1"));
    Click(L"c1");
    EXPECT_TRUE(c1->IsChecked());
    EXPECT_TRUE(r2->IsChecked());  // a check box is in no group
    Click(L"c1");
    EXPECT_FALSE(c1->IsChecked());
}

TEST_F(Shown, MenuItemsSelectWithTheirIndex) {
    auto* menu = static_cast<Menu*>(Find(L"menu"));
    // -1 stands for no selection. After the click, GetCurSel, GetItemAt and the wParam of
    // ItemSelect must all agree on index 2 for m2.
    EXPECT_EQ(-1, menu->GetCurSel());
    Click(L"m2");
    ASSERT_EQ(1, window.Count(EventKind::ItemSelect, L"menu"));
    EXPECT_EQ(2, menu->GetCurSel());
    EXPECT_EQ(L"m2", menu->GetItemAt(menu->GetCurSel())->GetName());
    for (const auto& e : window.events) {
        if (e.kind == EventKind::ItemSelect) {
            EXPECT_EQ(2u, e.wParam);
        }
    }
}

TEST_F(Shown, ControlTimersFireUntilKilled) {
    Control* ok = Find(L"ok");
    ASSERT_TRUE(window.SetTimer(ok, 7, 20));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::Timer, L"ok") >= 3; }, 3000));
    for (const auto& e : window.events) {
        if (e.kind == EventKind::Timer) {
            EXPECT_EQ(7u, e.wParam);
        }
    }
    window.KillTimer(ok, 7);
    // Lets a tick that was already under way at KillTimer arrive before the count is taken. The
    // 150 ms that follow would hold about seven more ticks of 20 ms if the timer were still
    // running.
    PumpFor(30);
    int after = window.Count(EventKind::Timer);
    PumpFor(150);
    EXPECT_EQ(after, window.Count(EventKind::Timer));
}

TEST_F(Shown, TheCaptionBandDragsExceptOverButtonsAndTexts) {
    struct HitCase {
        POINT client;
        LRESULT expected;
    } cases[] = {
        {{100, 15}, HTCAPTION},  // a label in the band
        {{285, 15}, HTCLIENT},   // the close button
        {{265, 15}, HTCLIENT},   // a Text
        {{100, 50}, HTCLIENT},   // below the band
    };
    for (const auto& c : cases) {
        // WM_NCHITTEST carries screen coordinates, hence the conversion from client ones. Sending
        // the message directly makes the answer independent of where the real pointer is.
        POINT screen = c.client;
        ClientToScreen(window.GetHWND(), &screen);
        LRESULT got = SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        EXPECT_EQ(c.expected, got) << c.client.x << "," << c.client.y;
    }
}

TEST_F(Shown, StatesPickTheirSkinFramesAndTheMenuItsHotImage) {
    // Repaints at once and then reads one pixel from a copy of the client area, stored row by row:
    // for ok at (10, 35), face is (14, 39) and its index is 39 * 300 + 14 = 11714. The mask drops
    // the top byte, so only the colour is compared. The frame size must stay equal to the layout's
    // 300 by 200.
    auto pixel = [&](POINT p) {
        RedrawWindow(window.GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        std::vector<UINT32> frame(300 * 200);
        EXPECT_TRUE(window.CaptureClient(frame.data(), 300, 200));
        return frame[p.y * 300 + p.x] & 0xFFFFFFu;
    };
    RECT ok = Find(L"ok")->GetPos();
    POINT face = {ok.left + 4, ok.top + 4};  // away from the text
    EXPECT_EQ(0x3A7BD5u, pixel(face));         // normal frame
    PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(face.x, face.y));
    PumpFor(50);
    EXPECT_EQ(0x5A9BF5u, pixel(face));  // hover frame
    PostMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(face.x, face.y));
    PumpFor(50);
    EXPECT_EQ(0x1A5BB5u, pixel(face));  // pressed frame
    PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(face.x, face.y));
    PumpFor(50);
    // No pump is needed here, unlike after posted mouse messages: SetEnabled is a direct call, and
    // pixel forces the repaint itself.
    Find(L"ok")->SetEnabled(false);
    EXPECT_EQ(0xA0A0A0u, pixel(face));  // the fourth frame: disabled
    RECT m1 = Find(L"m1")->GetPos();
    POINT item = {m1.right - 5, m1.top + 5};
    EXPECT_EQ(0xFFFFFFu, pixel(item));
    PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(item.x, item.y));
    PumpFor(50);
    EXPECT_EQ(0xC8E1FFu, pixel(item));  // menuhot.png under the hot item
}

TEST(WindowAttributes, IconsTitleAndTaskBarFromAModuleLayout) {
    TestWindow window;
    window.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 10, 10);
    std::wstring error;
    auto res = Resources::FromModule(GetModuleHandleW(nullptr));
    ASSERT_TRUE(res->LoadDefinitions(L"UIDEF:XML_INIT", &error));
    ASSERT_TRUE(window.BuildLayout(res, L"LAYOUT:XML_TEST", &error)) << std::string(error.begin(), error.end());
    HWND hwnd = window.GetHWND();
    EXPECT_TRUE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
    // The window was created with WS_EX_TOOLWINDOW, so the two checks show that building the
    // layout exchanged that style for WS_EX_APPWINDOW, which gives the window its task bar button.
    LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_APPWINDOW);
    EXPECT_FALSE(ex & WS_EX_TOOLWINDOW);
    wchar_t title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    EXPECT_STREQ(L"Quellan", title);
}

TEST(Modal, ReturnsTheCloseResultAndReEnablesTheOwner) {
    TestWindow owner;
    ASSERT_TRUE(owner.Open(L"lower_case.xml", 50, 50));
    TestWindow dialog;
    // Opened without being shown, and with no pumping before ShowModal, so WindowInit reaches the
    // handler set below while the modal loop runs. The handler then posts a click on ok, and that
    // click closes the dialog with 42.
    ASSERT_TRUE(dialog.Open(L"full.xml", 80, 80, false, 0, owner.GetHWND()));
    dialog.onEvent = [&](const Event& e) {
        if (e.kind == EventKind::WindowInit) PostClick(dialog.GetHWND(), CentreOf(dialog.FindControl(std::wstring(L"ok"))->GetPos()));
        // The kind is tested before the sender is used, because an event may come without one.
        if (e.kind == EventKind::Click && e.sender->GetName() == L"ok") {
            EXPECT_FALSE(IsWindowEnabled(owner.GetHWND()));
            dialog.Close(42);
        }
    };
    EXPECT_EQ(42u, dialog.ShowModal());
    EXPECT_FALSE(IsWindow(dialog.GetHWND()));
    EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
}

class MainWindow : public TestWindow {
public:
    bool finalSeen = false;

protected:
    void OnFinalMessage(HWND) override { finalSeen = true; }
};

TEST(MessageLoop, EndsWithOneWhenTheMainWindowIsDestroyed) {
    MainWindow window;
    ASSERT_TRUE(window.Open(L"lower_case.xml"));
    // Closing from WindowInit means the window goes away only once messages are being pumped. The
    // handler is set after Open, so the test relies on WindowInit not being sent from inside Open.
    window.onEvent = [&](const Event& e) {
        if (e.kind == EventKind::WindowInit) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(1, Window::MessageLoop(&window));
    EXPECT_TRUE(window.finalSeen);
}

class FilteringWindow : public TestWindow, public IMessagePreFilter {
public:
    int swallowed = 0;
    bool PreTranslateMessage(const MSG& msg) override {
        // The comma operator counts the key first and then yields true, which reports the message
        // as handled.
        if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) return ++swallowed, true;
        return false;
    }
};

TEST(MessageLoop, MessageFiltersSeeMessagesBeforeDispatch) {
    FilteringWindow window;
    ASSERT_TRUE(window.Open(L"lower_case.xml"));
    window.AddMessageFilter(&window);
    PostMessageW(window.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(window.GetHWND(), WM_KEYDOWN, 'A', 0);
    PostMessageW(window.GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    // The quit is requested before the loop starts, yet the three keys queued earlier must still
    // pass the filter: Escape and Return are counted and 'A' is let through, which gives 2. The
    // loop hands back the 5 given here.
    Window::QuitMessageLoop(5);
    EXPECT_EQ(5, Window::MessageLoop());
    EXPECT_EQ(2, window.swallowed);
}

}  // namespace
