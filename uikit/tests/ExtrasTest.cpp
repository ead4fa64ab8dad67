// Fading image buttons, accelerators, scrolling text, the tray icon with its menu and
// the drop shadow.
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace QnUi;

namespace {

// Drives a live window built from extras.xml with window messages, then reads back control state
// and recorded events. The fixture waits for WindowInit before a test starts; tests post or send
// input, pump the queue so that handlers and timers run, and check the outcome. The window also
// stores the wParam of each WM_COMMAND before passing it on, which is how the tray menu's choice
// is seen. The menu document test needs no window and reads resources directly.
class CommandWindow : public TestWindow {
public:
    std::vector<WPARAM> commands;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) commands.push_back(wParam);
        return TestWindow::HandleMessage(message, wParam, lParam);
    }
};

class Extras : public ::testing::Test {
protected:
    CommandWindow window;
    void SetUp() override {
        ASSERT_TRUE(window.Open(L"extras.xml", 260, 200)) << std::string(window.error.begin(), window.error.end());
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on an
        // initialised window.
        ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowInit) > 0; }, 3000));
    }
    Control* Find(const wchar_t* name) { return window.FindControl(std::wstring(name)); }
    // The move is posted, so nothing changes until the caller pumps messages. The name must exist,
    // because the found control is used unchecked.
    void Hover(const wchar_t* name) {
        POINT p = CentreOf(Find(name)->GetPos());
        PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
};

TEST_F(Extras, AcceleratorsClickTheirButtons) {
    struct Case {
        UINT key;
        bool disableFirst;
        const wchar_t* clicked;  // null: no click
    } cases[] = {
        {VK_RETURN, false, L"enterbtn"},
        {'S', false, nullptr},        // ctrl+s wants the control key
        {VK_ESCAPE, false, nullptr},  // nobody's key
        {VK_RETURN, true, nullptr},   // a disabled button does not answer
    };
    for (const auto& c : cases) {
        window.events.clear();
        // Set from scratch for each row, so a row that disables the button cannot affect the next
        // one.
        Find(L"enterbtn")->SetEnabled(!c.disableFirst);
        PostMessageW(window.GetHWND(), WM_KEYDOWN, c.key, 0);
        PumpFor(50);
        // Counts clicks from all controls, so the plain S row also fails if ctrlbtn answers
        // without its control key.
        EXPECT_EQ(c.clicked ? 1 : 0, window.Count(EventKind::Click)) << c.key;
        if (c.clicked) {
            EXPECT_EQ(1, window.Count(EventKind::Click, c.clicked));
        }
    }
    Find(L"enterbtn")->SetEnabled(true);
    // The modifiers are passed in directly here, since a posted WM_KEYDOWN does not change the
    // keyboard state. They must match exactly: control alone fits, control plus one more does not.
    EXPECT_TRUE(static_cast<Button*>(Find(L"ctrlbtn"))->MatchesAccelerator('S', true, false, false));
    EXPECT_FALSE(static_cast<Button*>(Find(L"ctrlbtn"))->MatchesAccelerator('S', true, true, false));
    EXPECT_FALSE(Find(L"enterbtn")->SetAttribute(L"accel", L"hyper+q"));
}

TEST_F(Extras, AnAnimatedButtonFadesIntoItsHoverFrame) {
    auto* fading = static_cast<Button*>(Find(L"fading"));
    auto* plain = static_cast<Button*>(Find(L"plain"));
    EXPECT_TRUE(fading->IsAnimated());
    EXPECT_EQ(0, fading->GetHoverFade());
    Hover(L"fading");
    // Stops at the first non-zero level, to catch the fade on its way: a value of 255 here would
    // mean there was no animation.
    PumpUntil([&] { return fading->GetHoverFade() > 0; }, 1000);
    int early = fading->GetHoverFade();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 255) << "the hover frame came at once";
    EXPECT_TRUE(PumpUntil([&] { return fading->GetHoverFade() == 255; }, 2000));
    // One move does two jobs: it takes the hover away from the first button, which fades back to
    // 0, and gives it to the plain one.
    Hover(L"plain");
    EXPECT_TRUE(PumpUntil([&] { return fading->GetHoverFade() == 0; }, 2000));
    EXPECT_EQ(0, plain->GetHoverFade());  // not animated: switches frames
    EXPECT_TRUE(plain->GetState() & StateHover);
}

TEST_F(Extras, TextThatDoesNotFitScrolls) {
    auto* longText = static_cast<ScrollText*>(Find(L"long"));
    auto* shortText = static_cast<ScrollText*>(Find(L"short"));
    EXPECT_TRUE(longText->IsScrolling());
    EXPECT_FALSE(shortText->IsScrolling());
    PumpFor(400);
    EXPECT_GT(longText->GetScrollOffset(), 2);
    EXPECT_EQ(0, shortText->GetScrollOffset());
    struct Case {
        const wchar_t* attribute;
        const wchar_t* value;
        bool scrolls;
    } cases[] = {
        {L"text", L"短", false},
        {L"text", L"又一行放不下的很长很长的文字内容", true},
        {L"visible", L"0", false},
        {L"visible", L"1", true},
    };
    // The rows build on each other. The last one scrolls again because the long text from the
    // second row is still set.
    for (const auto& c : cases) {
        ASSERT_TRUE(longText->SetAttribute(c.attribute, c.value));
        EXPECT_EQ(c.scrolls, longText->IsScrolling()) << std::string(c.attribute, c.attribute + wcslen(c.attribute));
        int before = longText->GetScrollOffset();
        PumpFor(200);
        if (c.scrolls) {
            EXPECT_GT(longText->GetScrollOffset(), before);
        } else {
            // Stopping also resets the offset; it does not freeze where the text had got to.
            EXPECT_EQ(0, longText->GetScrollOffset());
        }
    }
    EXPECT_TRUE(longText->IsClass(L"Text"));
}

BOOL CALLBACK FindPopupMenu(HWND hwnd, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (wcscmp(name, L"#32768") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

// Walks this thread's open pop-up menu with the keyboard, as a user would. The menu loop reads
// the thread's whole queue, so the keys reach it whichever of the thread's windows they go to.
void CALLBACK ChooseSecondItem(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND menu = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindPopupMenu, reinterpret_cast<LPARAM>(&menu));
    if (!menu) return;
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(Extras, TheTrayIconClicksAndShowsItsMenu) {
    auto* tray = static_cast<ShellNotifyIcon*>(Find(L"tray"));
    EXPECT_TRUE(tray->IsAdded());
    EXPECT_FALSE(tray->IsShown());  // nothing of it in the window
    window.events.clear();
    SendMessageW(window.GetHWND(), ShellNotifyIcon::CallbackMessage, 0x5555, WM_LBUTTONUP);
    EXPECT_EQ(1, window.Count(EventKind::Click, L"tray"));
    // Once in a full parallel run the menu closed unchosen before the keys came (other test
    // programs share the display; the cause was not found again); such an attempt is made again.
    for (int attempt = 0; attempt < 5 && window.commands.empty(); ++attempt) {
        UINT_PTR timer = SetTimer(nullptr, 0, 300, ChooseSecondItem);
        SendMessageW(window.GetHWND(), ShellNotifyIcon::CallbackMessage, 1, WM_RBUTTONUP);
        KillTimer(nullptr, timer);
        PumpFor(100);
        if (window.commands.empty()) std::printf("attempt %d: the menu closed unchosen\n", attempt + 1);
    }
    ASSERT_EQ(1u, window.commands.size());
    EXPECT_EQ(MAKEWPARAM(6, 0), window.commands[0]);  // "退出"
    DestroyWindow(window.GetHWND());
    EXPECT_FALSE(tray->IsAdded());
}

TEST(Menus, MenuDocumentsComeFromResourcesByTypeAndName) {
    auto res = Resources::FromModule(GetModuleHandleW(nullptr));
    std::vector<MenuEntry> entries;
    std::wstring error;
    ASSERT_TRUE(LoadMenuEntries(*res, L"SMENU:menu_tray", entries, &error)) << std::string(error.begin(), error.end());
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(1u, entries[0].id);
    EXPECT_EQ(L"打开", entries[0].text);
    // A separator takes a place in the list, so the second command is at index 2.
    EXPECT_TRUE(entries[1].separator);
    EXPECT_EQ(6u, entries[2].id);
    EXPECT_EQ(L"退出", entries[2].text);
    EXPECT_FALSE(LoadMenuEntries(*res, L"SMENU:none", entries, &error));
    EXPECT_FALSE(LoadMenuEntries(*TestZip(), L"full.xml", entries, &error));  // not a menu
}

TEST_F(Extras, TheShadowFollowsItsWindow) {
    HWND host = window.GetHWND(), shadow = window.GetShadowWindow();
    ASSERT_TRUE(shadow);
    auto expectAround = [&](const char* when) {
        RECT h{}, s{};
        GetWindowRect(host, &h);
        GetWindowRect(shadow, &s);
        EXPECT_TRUE(IsWindowVisible(shadow)) << when;
        EXPECT_EQ(h.left - 8, s.left) << when;
        EXPECT_EQ(h.top - 8, s.top) << when;
        EXPECT_EQ(h.right + 8, s.right) << when;
        EXPECT_EQ(h.bottom + 8, s.bottom) << when;
        EXPECT_TRUE(GetWindowLongPtrW(shadow, GWL_EXSTYLE) & WS_EX_TRANSPARENT) << when;
    };
    expectAround("shown");
    SetWindowPos(host, nullptr, 700, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectAround("moved");
    SetWindowPos(host, nullptr, 0, 0, 340, 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectAround("resized");
    ShowWindow(host, SW_MINIMIZE);
    PumpFor(50);
    EXPECT_FALSE(IsWindowVisible(shadow)) << "minimised";
    ShowWindow(host, SW_RESTORE);
    PumpFor(50);
    expectAround("restored");
    window.ShowWindow(false);
    EXPECT_FALSE(IsWindowVisible(shadow)) << "hidden";
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(shadow));
}

}  // namespace
