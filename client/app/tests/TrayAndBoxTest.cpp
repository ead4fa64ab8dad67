// The tray icon, the tray menu and the page's message box, as real windows.
#include <gtest/gtest.h>

#include <thread>

#include "client/app/CMessageBoxWnd.h"
#include "client/app/CTrayMenuWnd.h"
#include "client/app/ClientMessages.h"
#include "client/app/TrayIcon.h"
#include "client/app/tests/WindowTestHelpers.h"

namespace {

// Checks the tray icon, the tray menu and the message box by creating real windows and reading
// back what Windows and the kit report. A recording window acts as owner and collects what the
// menu posts. Input is posted or sent as messages and the queue is then pumped, because menus
// close and layouts initialise only while messages run. The modal box pumps its own messages and
// blocks the test, so its clicks come from a second thread.
QnUi::Control* Find(QnUi::Window& w, const wchar_t* name) { return w.GetRoot() ? w.GetRoot()->FindByName(name) : nullptr; }

// Lets the window's initialisation (posted after its first layout) run.
void SettleInit() { PumpFor(50); }

}  // namespace

TEST(TrayIcon, AddsTheProgramsIconAndRemovesIt) {
    RecordingWindow owner(ClientMsg::TrayCallback, ClientMsg::TrayCallback);
    TrayIcon tray;
    // An icon id that the module lacks and a null owner must each fail and leave the icon not
    // shown. Both attempts use the same object as the later success, so a failed Create must not
    // spoil the next one.
    EXPECT_FALSE(tray.Create(GetModuleHandleW(nullptr), 999, owner.Handle(), ClientMsg::TrayCallback, L"x"));
    EXPECT_FALSE(tray.Create(GetModuleHandleW(nullptr), 107, nullptr, ClientMsg::TrayCallback, L"x"));
    EXPECT_FALSE(tray.IsShown());
    // At 300 characters this is longer than the 128 that the shell's tip field holds, so Create
    // must cope with text that does not fit.
    std::wstring longTip(300, L'提');
    EXPECT_TRUE(tray.Create(GetModuleHandleW(nullptr), 107, owner.Handle(), ClientMsg::TrayCallback, longTip.c_str()));
    EXPECT_TRUE(tray.IsShown());
    tray.Remove();
    EXPECT_FALSE(tray.IsShown());
}

TEST(CTrayMenuWnd, ItemsPostToTheOwnerAndCloseTheMenu) {
    struct Case {
        const wchar_t* item;
        UINT posted;
    };
    for (Case c : {Case{L"menuopen", ClientMsg::TrayMenuOpen}, Case{L"menuquit", ClientMsg::Exit}}) {
        RecordingWindow owner(ClientMsg::TrayMenuOpen, ClientMsg::Exit);
        // The owner has to start hidden, otherwise its being visible at the end would prove
        // nothing about the choice.
        ASSERT_FALSE(IsWindowVisible(owner.Handle()));
        CTrayMenuWnd menu(owner.Handle());
        ASSERT_NE(menu.Create(owner.Handle(), TrayMenuTitle, 0x96C80000, 0x88), nullptr);
        // The handle is kept because the checks after the click need it once the window has been
        // destroyed.
        HWND hwnd = menu.GetHWND();
        EXPECT_EQ(GetWindow(hwnd, GW_OWNER), owner.Handle());
        SettleInit();
        QnUi::Control* item = Find(menu, c.item);
        ASSERT_NE(item, nullptr);
        PostClick(item);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); })) << "the menu closes after a choice";
        // The extra pumping gives a second post time to arrive, so the count of one also rules out
        // duplicates.
        PumpFor(50);
        ASSERT_EQ(owner.Messages().size(), 1u);
        EXPECT_EQ(owner.Messages()[0], c.posted);
        EXPECT_TRUE(IsWindowVisible(owner.Handle())) << "both items show the owner";
    }
}

TEST(CTrayMenuWnd, PlacedAtTheCursorAndClosedWhenItLosesTheFocus) {
    RecordingWindow owner(ClientMsg::TrayMenuOpen, ClientMsg::Exit);
    CTrayMenuWnd menu(owner.Handle());
    ASSERT_NE(menu.Create(owner.Handle(), TrayMenuTitle, 0x96C80000, 0x88), nullptr);
    HWND hwnd = menu.GetHWND();
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    int screen = GetSystemMetrics(SM_CXSCREEN);
    struct Case {
        POINT cursor;
        LONG left, bottom;
    };
    // Normally the menu's bottom left corner sits at the cursor: at (300, 400) a menu of 110 by 60
    // covers x 300 to 410 and y 340 to 400. Near the right edge it opens to the left instead. On a
    // screen 1920 wide the cursor is at 1910, so the menu runs from 1800 to 1910 and stays on the
    // screen.
    for (Case c : {Case{{300, 400}, 300, 400}, Case{{screen - 10, 400}, screen - 10 - 110, 400}}) {
        menu.PlaceAtCursor(c.cursor);
        RECT r{};
        GetWindowRect(hwnd, &r);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.bottom, c.bottom);
        EXPECT_EQ(r.right - r.left, 110);
        EXPECT_EQ(r.bottom - r.top, 60);
    }
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Enter and Escape never reach the menu.
    MSG key{hwnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    // True means that the message was consumed and must not be dispatched.
    EXPECT_TRUE(menu.PreTranslateMessage(key));
    key.wParam = VK_RETURN;
    EXPECT_TRUE(menu.PreTranslateMessage(key));
    // An ordinary key has to pass, which shows that the filter does not swallow all keyboard
    // input.
    key.wParam = 'A';
    EXPECT_FALSE(menu.PreTranslateMessage(key));
    // The message is sent directly, so the result does not depend on which window really has the
    // focus on the test machine.
    SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
    // Closing by loss of focus is not a choice, so the owner must hear nothing.
    EXPECT_TRUE(owner.Messages().empty());
}

TEST(CMessageBoxWnd, ButtonsGiveTheirResults) {
    struct Case {
        const wchar_t* button;
        bool cancel;
        UINT result;
    };
    // OK gives 1 with or without a Cancel button. Cancel and the close button both give 2, so a
    // caller cannot tell them apart.
    for (Case c : {Case{L"btnOk", false, 1u}, Case{L"btnOk", true, 1u}, Case{L"btnCancel", true, 2u},
                   Case{L"btnCloseWarnDlg", false, 2u}}) {
        RecordingWindow owner(0, 0);
        CMessageBoxWnd box(L"提示", L"标题", owner.Handle(), c.cancel);
        ASSERT_NE(box.Create(owner.Handle(), L"提示", 0x96C80000, 0), nullptr);
        SettleInit();
        QnUi::Control* button = Find(box, c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsShown()) << c.button;
        // The click is posted again while the box is up (a busy machine may lose the first to
        // another window's capture); after 20 s the box is closed with a result no button gives.
        HWND hwnd = box.GetHWND();
        const RECT& r = button->GetPos();
        // Mouse messages carry client coordinates, so the button's centre is used without
        // conversion to the screen.
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // ShowModal does not return until the box closes, so the clicker must be started first. It
        // holds the box by reference.
        std::thread clicker([&box, hwnd, at] {
            for (int i = 0; i < 10 && IsWindow(hwnd); ++i) {
                PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
                PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
                PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
                // Each round waits up to 20 times 100 ms, in short steps so that the thread ends
                // soon after the box has gone.
                for (int k = 0; k < 20 && IsWindow(hwnd); ++k) Sleep(100);
            }
            if (IsWindow(hwnd)) box.Close(99);
        });
        UINT result = box.ShowModal();
        // The thread must end before the box it refers to leaves scope. Destroying a thread that
        // is still joinable would also terminate the program.
        clicker.join();
        EXPECT_EQ(result, c.result) << c.button << " cancel " << c.cancel;
        EXPECT_EQ(box.GetHWND(), nullptr);
        // An owner left disabled after a modal box would no longer take mouse or keyboard input.
        EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    }
}

TEST(CMessageBoxWnd, TextTitleButtonsAndPlacement) {
    RecordingWindow owner(0, 0);
    SetWindowPos(owner.Handle(), nullptr, 200, 150, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    struct Case {
        std::wstring text, title;
        bool cancel;
        const wchar_t* padding;  // of txtMsg after initialisation: top and bottom
        int top, bottom;
    };
    // The short text keeps a padding of 10 above and 11 below, while 40 wide characters bring both
    // to 0. The first case also passes an empty title, for which the box must show its default.
    const Case cases[] = {
        {L"提示", L"", false, L"short", 10, 11},
        {std::wstring(40, L'长'), L"另一个标题", true, L"long", 0, 0},
    };
    for (const Case& c : cases) {
        CMessageBoxWnd box(c.text, c.title, owner.Handle(), c.cancel);
        ASSERT_NE(box.Create(owner.Handle(), L"提示", 0x96C80000, 0), nullptr);
        SettleInit();
        QnUi::Control* text = Find(box, L"txtMsg");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), c.text);
        EXPECT_EQ(text->GetPadding().top, c.top) << c.padding;
        EXPECT_EQ(text->GetPadding().bottom, c.bottom) << c.padding;
        EXPECT_EQ(Find(box, L"lblTitle")->GetText(), c.title.empty() ? std::wstring(L"提示") : c.title);
        EXPECT_EQ(Find(box, L"btnCancel")->IsVisible(), c.cancel);
        // The gap of 20 separates OK from Cancel and has to vanish when OK stands alone.
        EXPECT_EQ(Find(box, L"btnOk")->GetPadding().right, c.cancel ? 20 : 0);
        // Centred on the owner: its window size's halves from its client origin.
        RECT me{};
        GetWindowRect(box.GetHWND(), &me);
        // The owner starts at (200, 150) and measures 400 by 300, so the centre expected is (400,
        // 300).
        EXPECT_EQ((me.left + me.right) / 2, 200 + 200);
        EXPECT_EQ((me.top + me.bottom) / 2, 150 + 150);
        EXPECT_NE(GetWindowLongPtrW(box.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    }
}

// Both boxes cast the kit's shadow: a layered window as large as the box plus the shadow's
// width on each side, shown with the box.
TEST(ClientBoxes, TheTrayMenuAndTheMessageBoxCastAShadow) {
    constexpr int ShadowWidth = 8;  // the kit's default
    RecordingWindow owner(ClientMsg::TrayMenuOpen, ClientMsg::Exit);
    // A failed ASSERT leaves only this lambda, so the test still goes on to the next box.
    // ShadowWidth needs no capture because it is a compile-time constant.
    auto expectShadow = [](QnUi::Window& box, const char* what) {
        HWND shadow = box.GetShadowWindow();
        ASSERT_NE(shadow, nullptr) << what;
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(shadow) != FALSE; })) << what;
        RECT host{}, cast{};
        GetWindowRect(box.GetHWND(), &host);
        GetWindowRect(shadow, &cast);
        // With the menu's left edge at 300 the shadow starts at 292.
        EXPECT_EQ(cast.left, host.left - ShadowWidth) << what;
        EXPECT_EQ(cast.top, host.top - ShadowWidth) << what;
        EXPECT_EQ(cast.right, host.right + ShadowWidth) << what;
        EXPECT_EQ(cast.bottom, host.bottom + ShadowWidth) << what;
        EXPECT_NE(GetWindowLongPtrW(shadow, GWL_EXSTYLE) & WS_EX_LAYERED, 0) << what;
    };
    CTrayMenuWnd menu(owner.Handle());
    ASSERT_NE(menu.Create(owner.Handle(), TrayMenuTitle, 0x96C80000, 0x88), nullptr);
    // Placing the menu also shows it, so it needs no ShowWindow call as the box below does.
    menu.PlaceAtCursor({300, 400});
    expectShadow(menu, "tray menu");

    CMessageBoxWnd box(L"提示", L"标题", owner.Handle(), false);
    ASSERT_NE(box.Create(owner.Handle(), L"提示", 0x96C80000, 0), nullptr);
    SettleInit();
    box.ShowWindow(true);
    expectShadow(box, "message box");
}
