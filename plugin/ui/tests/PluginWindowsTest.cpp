// The plug-in's window resources as the program carries them, the process name block, the
// named-id table and the program's own elements.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/Contract.h"
#include "plugin/ui/PluginBox.h"
#include "plugin/ui/PluginControls.h"
#include "plugin/ui/MsgBoxXiufu.h"
#include "plugin/ui/PluginResources.h"
#include "plugin/ui/ProcessBox.h"

namespace {

// Builds the shared resources once, on first use by whichever test runs first. Elements and named
// ids are registered before any box is built, since controls get their class and id during
// building. A failed load is remembered too, so later calls also return null.
std::shared_ptr<QnUi::Resources> Resources() {
    static std::shared_ptr<QnUi::Resources> resources = [] {
        RegisterPluginControls();
        RegisterPluginNamedIds();
        return LoadPluginResources(GetModuleHandleW(nullptr));
    }();
    return resources;
}

// Handles the messages of this thread's windows for about the given time. The queue is emptied at
// least once, even for 0 ms.
void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// What one layout must look like straight after CreateBox. A control can be listed under both
// texts and hidden, as "text_ping" is, because its text can be read while it is invisible.
struct LayoutCase {
    const wchar_t* layout;
    int width, height;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> texts;  // name, initial text
    std::vector<const wchar_t*> hidden;
    std::vector<const wchar_t*> shown;
};

TEST(PluginLayouts, EveryWindowWithItsSizeNamesTextsAndStates) {
    ASSERT_NE(Resources(), nullptr);
    const LayoutCase cases[] = {
        {MainLayout, 710, 462,
         {{L"text_netchoose", L"当前线路： 全网线路"}, {L"text_ping", L"0ms"}, {L"text_connectInfo", L"未连接"},
          {L"text_speedInfo", L"未连接"}},
         {L"win_userface", L"text_ping", L"win_stop", L"wnd_vpn_info", L"wnd_changeNet"},
         {L"win_connect", L"wnd_time_shengyu", L"btn_close", L"btn_changeNet", L"img_payinfo1", L"img_payinfo2"}},
        {MsgBoxLayout, 300, 150, {{L"text_tip", L"确定切换？"}}, {}, {L"btn_YES", L"btn_NO", L"btn_close"}},
        {MsgBoxXiufuLayout, 300, 150, {{L"showtext", L"网络修复成功!"}}, {}, {L"btn_YES"}},
        {ProcessBoxLayout, 349, 75, {{L"processtext", L""}}, {}, {}},
        {TishiKuangLayout, 439, 88, {}, {}, {}},
        {LoginDlgLayout, 349, 364, {{L"text_title", L">个人中心"}}, {L"win_loginqr", L"img_qrWnd"}, {L"win_userinfo"}},
    };
    for (const LayoutCase& c : cases) {
        // A plain PluginBox is used in place of the real box classes, so their handlers cannot
        // change the layout's initial state. "text_tip", for example, still has its text without a
        // line name.
        PluginBox box(L"PluginLayoutTest", c.layout);
        ASSERT_TRUE(box.CreateBox(Resources(), nullptr, 0)) << c.layout;
        // CreateBox also returns true when the layout could not be built, so the root needs a
        // check of its own.
        ASSERT_NE(box.GetRoot(), nullptr) << c.layout;
        RECT r{};
        GetWindowRect(box.GetHWND(), &r);
        EXPECT_EQ(r.right - r.left, c.width) << c.layout;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.layout;
        EXPECT_TRUE(box.IsTranslucent()) << c.layout;
        for (auto [name, text] : c.texts) EXPECT_EQ(box.ControlText(name), text) << c.layout << " " << name;
        for (const wchar_t* name : c.hidden) {
            ASSERT_NE(box.FindControl(name), nullptr) << name;
            EXPECT_FALSE(box.FindControl(name)->IsVisible()) << name;
        }
        for (const wchar_t* name : c.shown) {
            ASSERT_NE(box.FindControl(name), nullptr) << name;
            EXPECT_TRUE(box.FindControl(name)->IsVisible()) << name;
        }
    }
}

// Checks that the six line options agree in three places: their position in the group, their ids
// from 10001 to 10006 and the order of the skin names. Changing the order in one place breaks the
// match.
TEST(PluginLayouts, TheMainWindowsLineItems) {
    PluginBox main(L"PluginLayoutTest", MainLayout);
    ASSERT_TRUE(main.CreateBox(Resources(), nullptr, 0));
    const wchar_t* skins[] = {L"skin_radio_qw", L"skin_radio_oz", L"skin_radio_yz",
                              L"skin_radio_az", L"skin_radio_nm", L"skin_radio_bm"};
    QnUi::Control* group = main.FindControl(L"group_net");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // The cast gives null both for a missing control and for one that is not an option, so one
        // assertion covers both.
        auto* item = dynamic_cast<QnUi::Option*>(main.FindControlById(10001 + i));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(group->GetAt(i), item);
        EXPECT_TRUE(item->IsClass(L"radio2"));
        EXPECT_TRUE(item->IsClass(L"radio"));
        // Just the first line is selected at the start.
        EXPECT_EQ(item->IsChecked(), i == 0);
        QnUi::Skin skin;
        ASSERT_TRUE(main.FindSkin(skins[i], skin));
        EXPECT_EQ(item->GetSkin().image, skin.image);
        EXPECT_EQ(skin.frames, 3);
        EXPECT_EQ(item->GetFixedWidth(), 183);
        EXPECT_EQ(item->GetFixedHeight(), 37);
    }
    // Colours are ARGB with alpha in the top byte: 0xFFFFD700 is opaque, with red FF, green D7 and
    // blue 00.
    EXPECT_EQ(main.FindControl(L"text_time")->GetTextColor(), 0xFFFFD700u);
    EXPECT_EQ(main.FindControl(L"text_vpnInfo")->GetTextColor(), 0xFFFFD700u);
    EXPECT_EQ(main.FindControl(L"text_ping")->GetTextColor(), 0xFF0ECC00u);
}

TEST(PluginLayouts, ValueTablesAndStyleClasses) {
    auto resources = Resources();
    std::wstring text;
    EXPECT_TRUE(resources->FindString(L"ver", text));
    EXPECT_EQ(text, L"1.0");
    EXPECT_TRUE(resources->FindString(L"title", text));
    EXPECT_EQ(text, L"");
    const std::pair<const wchar_t*, QnUi::Argb> colours[] = {
        {L"red", 0xFFFF0000}, {L"green", 0xFF00FF00}, {L"blue", 0xFF0000FF}, {L"white", 0xFFFFFFFF}, {L"gray", 0xFF808080}};
    for (auto [name, value] : colours) {
        // Starts at 0, which none of the expected colours equals, so a lookup that leaves it
        // unwritten fails the comparison.
        QnUi::Argb colour = 0;
        EXPECT_TRUE(resources->FindColor(name, colour)) << name;
        EXPECT_EQ(colour, value) << name;
    }
    QnUi::FontSpec font;
    ASSERT_TRUE(resources->FindFont(L"", font));
    EXPECT_EQ(font.face, L"宋体");
    EXPECT_EQ(font.size, 15);
    // These skins have a single frame. "skin_btn_close" belongs here, unlike the buttons in the
    // next list, which have three.
    for (const wchar_t* skin : {L"skin_main_bk", L"skin_btn_close", L"skin_tip_gray", L"skin_tip_green", L"skin_group",
                                L"skin_login_bk", L"skin_img404", L"skin_msgDlg_bk", L"skin_process_box", L"skin_reminding"}) {
        QnUi::Skin found;
        EXPECT_TRUE(resources->FindSkin(skin, found)) << skin;
        EXPECT_EQ(found.frames, 1) << skin;
    }
    for (const wchar_t* skin : {L"skin_btn_logout", L"skin_btn_connect", L"skin_btn_stop", L"skin_btn_changeNet",
                                L"skin_btn_yes", L"skin_btn_no"}) {
        QnUi::Skin found;
        EXPECT_TRUE(resources->FindSkin(skin, found)) << skin;
        EXPECT_EQ(found.frames, 3) << skin;
    }
}

// Checks the order and uniqueness of the generated table and then that built controls really take
// their ids from it.
TEST(NamedIds, SortedFromNameStartWithFirstOccurrenceIds) {
    ASSERT_NE(Resources(), nullptr);  // registers the table
    size_t count = 0;
    const QnUi::NamedId* ids = PluginNamedIds(count);
    ASSERT_GT(count, 30u);
    EXPECT_STREQ(ids[0].name, L"_name_start");
    EXPECT_EQ(ids[0].id, 65535);
    std::set<int> seen;
    // Entry 0 is the start marker, checked above, so the loop begins after it and the order is
    // compared from the second real name on.
    for (size_t i = 1; i < count; ++i) {
        if (i > 1) {
            // The strict comparison rules out duplicate names as well as a wrong order.
            EXPECT_LT(std::wstring(ids[i - 1].name), std::wstring(ids[i].name));
        }
        // insert reports false for an id already in the set, so a repeated id fails here.
        EXPECT_TRUE(seen.insert(ids[i].id).second) << ids[i].id;
        if (std::wstring(ids[i].name) == L"text_title") {
            // This name has an id below the generated range, which starts at 65536.
            EXPECT_EQ(ids[i].id, 100);
        } else {
            EXPECT_GE(ids[i].id, 65536);
        }
    }
    // The main window's names come first, so its first named control has the first id.
    EXPECT_EQ(QnUi::IdOfName(L"btn_close"), 65536);
    for (const wchar_t* name : {L"btn_js", L"btn_show", L"win_erweima", L"win_zhifusuccess", L"processtext"})
        EXPECT_NE(QnUi::IdOfName(name), 0) << name;
    // Named controls take their ids when they are built.
    PluginBox box(L"PluginLayoutTest", MsgBoxLayout);
    ASSERT_TRUE(box.CreateBox(Resources(), nullptr, 0));
    EXPECT_EQ(box.FindControl(L"text_tip")->GetId(), QnUi::IdOfName(L"text_tip"));
}

// Covers both ends of the block: 129 characters and a zero fill its 130 units exactly, while 130
// characters leave no room for a terminator.
TEST(ProcessName, UpToTheFirstZeroUnitOrAllOfTheBlock) {
    struct Case {
        std::wstring written;
        bool terminated;
        std::wstring read;
    };
    const Case cases[] = {
        {L"", true, L""},
        {L"game.exe", true, L"game.exe"},
        {std::wstring(129, L'甲'), true, std::wstring(129, L'甲')},
        {std::wstring(130, L'乙'), false, std::wstring(130, L'乙')},
    };
    for (const Case& c : cases) {
        unsigned char block[ProcessNameMemoryBytes];
        // Non-zero filler after the terminator makes a reader that runs past it return extra
        // characters.
        std::memset(block, 0xAB, sizeof(block));
        // "game.exe" copies 9 units, 18 bytes, with its terminator. The unterminated case copies
        // exactly 260 bytes; one more unit would write beyond the block.
        std::memcpy(block, c.written.c_str(), (c.written.size() + (c.terminated ? 1 : 0)) * sizeof(wchar_t));
        EXPECT_EQ(ProcessNameFromBlock(block), c.read) << c.written.size();
    }
}

TEST(ProcessName, ReadFromTheSharedMemoryWhichIsCreatedWhenAbsent) {
    {
        // Nobody has it yet: it is created and reads empty.
        EXPECT_EQ(ReadSharedProcessName(), L"");
    }
    // Holding this handle keeps the named memory alive, so the reads below open this mapping and
    // not a new one.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 260, ProcessNameMappingName);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<wchar_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 260));
    ASSERT_NE(view, nullptr);
    const std::wstring all(130, L'丙');
    // 130 units of two bytes fill the 260 bytes without a terminator.
    std::memcpy(view, all.c_str(), 260);
    EXPECT_EQ(ReadSharedProcessName(), all);
    // A zero in the last unit shortens the same text to 129 characters.
    view[129] = L'\0';
    EXPECT_EQ(ReadSharedProcessName(), all.substr(0, 129));
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

// Records what the program's own elements send to the main window.
struct Recorder {
    // Both lists are static because a window procedure has no object to work on. They grow
    // together, so an index refers to the same message in each.
    static inline std::vector<std::pair<UINT, WPARAM>> messages;
    static inline std::vector<std::wstring> names;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == PM_NOTICE_HOVER || message == PM_OPEN_NOTICE || message == PM_CONTROL_HOVER) {
            messages.push_back({message, wParam});
            // The pointer is good just for the duration of the send, so the name is copied into a
            // string. Notice messages carry no name and add an empty one.
            names.push_back(message == PM_CONTROL_HOVER ? reinterpret_cast<const wchar_t*>(lParam) : L"");
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

// The middle of a control in the coordinates the mouse messages below use; odd sums are rounded
// down.
POINT Centre(QnUi::Control* c) {
    const RECT& r = c->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Drives the controls with synthetic mouse messages and compares the complete sequence that
// reaches the recorder, so a missing, extra or misplaced message fails.
TEST(OwnControls, NoticeButtonAndWxButtonsTellTheMainWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Recorder::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PluginControlsRecorder";
    RegisterClassW(&wc);
    // The recorder is never shown; it exists to receive messages.
    HWND recorder = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    SetControlsMessageTarget(recorder);
    Resources();  // the program's elements are registered
    PluginBox box(L"PluginControlsTest", L"controls.xml");
    ASSERT_TRUE(box.CreateBox(QnUi::Resources::FromFolder(UI_TEST_LAYOUTS), nullptr, 0));
    ASSERT_NE(box.GetRoot(), nullptr);
    SetWindowPos(box.GetHWND(), HWND_TOPMOST, 50, 50, 0, 0, SWP_NOSIZE);
    box.ShowWindow(true);
    QnUi::Control* notice = box.FindControl(L"btn_notice");
    QnUi::Control* wxA = box.FindControl(L"btn_wx_a");
    QnUi::Control* wxB = box.FindControl(L"btn_wx_b");
    ASSERT_TRUE(notice && wxA && wxB);
    // The type test must answer for the element's own name and for the names of its bases.
    EXPECT_TRUE(notice->IsClass(L"noticeBtn") && notice->IsClass(L"imgbtn") && notice->IsClass(L"button"));
    EXPECT_TRUE(wxA->IsClass(L"WX") && wxA->IsClass(L"imgbtn") && wxA->IsClass(L"window"));
    HWND hwnd = box.GetHWND();
    // SendMessageW handles each move before the next one, which keeps the recorded order fixed.
    auto move = [&](POINT p) { SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y)); };
    move(Centre(notice));
    // This point lies outside the three buttons, so moving here makes the current one report a
    // leave.
    move({5, 90});
    move(Centre(notice));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Centre(notice).x, Centre(notice).y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(Centre(notice).x, Centre(notice).y));
    move(Centre(wxA));
    // Going straight from one button to the other must report the leave of the first before the
    // enter of the second.
    move(Centre(wxB));
    move({5, 90});
    Pump(50);
    // The first five come from the notice button: enter, leave, enter, click, and the leave caused
    // by moving to the first WX button. Each WX button then adds an enter and a leave.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {PM_NOTICE_HOVER, 1}, {PM_NOTICE_HOVER, 0}, {PM_NOTICE_HOVER, 1}, {PM_OPEN_NOTICE, 0}, {PM_NOTICE_HOVER, 0},
        {PM_CONTROL_HOVER, 1}, {PM_CONTROL_HOVER, 0}, {PM_CONTROL_HOVER, 1}, {PM_CONTROL_HOVER, 0}};
    EXPECT_EQ(Recorder::messages, expected);
    const std::vector<std::wstring> names = {L"", L"", L"", L"", L"", L"btn_wx_a", L"btn_wx_a", L"btn_wx_b", L"btn_wx_b"};
    EXPECT_EQ(Recorder::names, names);
    // The target is shared by the whole process, so it is cleared before its window goes away; the
    // box itself lives until the end of the test.
    SetControlsMessageTarget(nullptr);
    DestroyWindow(recorder);
}

}  // namespace

TEST(RepairBox, TopmostFromItsFirstShowAndOnlyHiddenAfter) {
    ASSERT_NE(Resources(), nullptr);
    MsgBoxXiufu box;
    box.ShowBox(Resources(), nullptr);
    ASSERT_TRUE(box.Exists());
    EXPECT_TRUE(IsWindowVisible(box.GetHWND()));
    // ShowBox creates the window without extended styles, so this bit shows that its SetWindowPos
    // call took effect.
    EXPECT_TRUE(GetWindowLongW(box.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(box.ControlText(L"showtext"), L"网络修复成功!");
    SendMessageW(box.GetHWND(), WM_CLOSE, 0, 0);
    // Closing must leave the window in place, because the next ShowBox reuses it.
    EXPECT_TRUE(IsWindow(box.GetHWND()));
    EXPECT_FALSE(IsWindowVisible(box.GetHWND()));
    box.ShowBox(Resources(), nullptr);
    EXPECT_TRUE(IsWindowVisible(box.GetHWND()));
    // The second show does not set the top-most position again; the style has to survive the
    // hiding.
    EXPECT_TRUE(GetWindowLongW(box.GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}
