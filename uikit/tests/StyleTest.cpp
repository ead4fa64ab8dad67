// Style classes, named ids, radio2 items and their groups, the resizing margin, the
// window's border and the pointer shape.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace QnUi;

namespace {

// Each test gets a fresh window with styles.xml loaded, so attributes changed in one test do not
// reach the next.
class Styles : public ::testing::Test {
protected:
    TestWindow window;
    void SetUp() override {
        // The table is static, so pointers to it stay valid after SetUp returns. The entry for
        // line1 competes with the id that the layout gives the same control.
        static const NamedId ids[] = {{L"_name_start", 65535}, {L"named", 65600}, {L"line1", 70000}, {L"link", 65601}};
        // Registered before the window is opened, so that the ids are known while the layout is
        // built.
        RegisterNamedIds(ids, sizeof(ids) / sizeof(ids[0]));
        ASSERT_TRUE(window.Open(L"styles.xml", 220, 160)) << std::string(window.error.begin(), window.error.end());
        // Waits up to three seconds for the window's first event, so the tests start with a window
        // that has finished initialising.
        ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowInit) > 0; }, 3000));
    }
    Control* Find(const wchar_t* name) { return window.FindControl(std::wstring(name)); }
    // Posts a mouse message in client coordinates instead of moving the real pointer, then pumps
    // messages for 50 ms so that the window has handled it on return.
    void Hover(const wchar_t* name) {
        POINT p = CentreOf(Find(name)->GetPos());
        PostMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        PumpFor(50);
    }
};

TEST_F(Styles, AClassGivesItsAttributesAndTheElementOverridesThem) {
    Control* styled = Find(L"styled");
    EXPECT_EQ(0xFF385E8Bu, styled->GetTextColor());
    EXPECT_EQ(0xFF385E8Bu, styled->GetDrawnTextColor());
    EXPECT_EQ(IDC_HAND, styled->GetCursorShape());
    styled->SetEnabled(false);
    EXPECT_EQ(0xFF91A7C0u, styled->GetDrawnTextColor());  // the disabled text colour
    // Enabled again, so the control does not stay in the disabled state.
    styled->SetEnabled(true);
    // The element's own colour wins over the class, but only for that attribute.
    EXPECT_EQ(0xFF00FF00u, Find(L"overridden")->GetTextColor());
    EXPECT_EQ(IDC_HAND, Find(L"overridden")->GetCursorShape());  // the rest of the class still holds
    // Set at run time too; an unknown class is refused.
    Control* label = Find(L"named");
    EXPECT_TRUE(label->SetAttribute(L"class", L"normalbtn"));
    EXPECT_EQ(0xFF385E8Bu, label->GetTextColor());
    EXPECT_FALSE(label->SetAttribute(L"class", L"nothere"));
}

TEST_F(Styles, HoverChangesTheFontAndColourTheClassNames) {
    Control* link = Find(L"link");
    // GetDrawnFont gives the font for the current state: the normal one until the pointer is over
    // the control.
    EXPECT_EQ(L"link", link->GetDrawnFont());
    Hover(L"link");
    EXPECT_TRUE(link->GetState() & StateHover);
    EXPECT_EQ(L"link_hover", link->GetDrawnFont());
    EXPECT_EQ(0xFF1E78D5u, link->GetDrawnTextColor());
    // Moving to another control is what ends the hover, and the link goes back to its normal font.
    Hover(L"styled");
    EXPECT_EQ(L"link", link->GetDrawnFont());
}

// The horizontal middle of the text's ink inside a control, from the last frame.
int InkMiddle(TestWindow& window, const RECT& r) {
    // Lets pending painting finish, so that the captured frame shows the latest attributes.
    PumpFor(100);
    std::vector<DWORD> frame(300 * 240);
    if (!window.CaptureClient(frame.data(), 300, 240)) return -1;
    // The start values lie outside the frame, so the first inked pixel replaces both. The mask
    // below drops the alpha byte, and whatever is not pure white counts as ink.
    int minX = 1000, maxX = -1;
    // Two pixels off the edges: the window's border runs there.
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x)
            if ((frame[y * 300 + x] & 0xFFFFFF) != 0xFFFFFF) minX = std::min(minX, x), maxX = std::max(maxX, x);
    // A maxX that is still -1 means no ink was found. Ink from column 10 to column 30 gives 20.
    return maxX < 0 ? -1 : (minX + maxX) / 2;
}

TEST_F(Styles, TheTextModeOfAClassPlacesTheText) {
    // A label draws at the left; the class's mode 0x25 centres it on one line.
    Control* label = Find(L"named");
    RECT r = label->GetPos();
    // Measured before the class is set, to show that the text really moves from the left edge to
    // the middle.
    int before = InkMiddle(window, r);
    ASSERT_GE(before, 0) << "no text drawn";
    EXPECT_LT(before, r.left + 20);
    ASSERT_TRUE(label->SetAttribute(L"class", L"normalbtn"));
    EXPECT_NEAR((r.left + r.right) / 2, InkMiddle(window, r), 3);
}

TEST_F(Styles, NamedIdsAreGivenToNamedControlsWithoutTheirOwn) {
    EXPECT_EQ(65600, Find(L"named")->GetId());
    EXPECT_EQ(65601, Find(L"link")->GetId());
    // The table's 70000 for line1 is ignored, so looking up 70000 below finds no control.
    EXPECT_EQ(10001, Find(L"line1")->GetId());  // an explicit id stays
    EXPECT_EQ(0, Find(L"styled")->GetId());     // not in the table
    // A null name means that no control may be found. Id 0 is such a case: it is what a control
    // without an id reports, not an id to search for.
    struct Case {
        int id;
        const wchar_t* name;
    } cases[] = {{10002, L"line2"}, {65600, L"named"}, {10001, L"line1"}, {70000, nullptr}, {0, nullptr}};
    for (const auto& c : cases) {
        Control* found = window.FindControlById(c.id);
        if (!c.name) {
            EXPECT_EQ(nullptr, found) << c.id;
        } else {
            ASSERT_TRUE(found) << c.id;
            EXPECT_EQ(c.name, found->GetName());
        }
    }
    EXPECT_EQ(65535, IdOfName(L"_name_start"));
    // The table is case-sensitive: "named" has an id, "NAMED" has none and gives 0.
    EXPECT_EQ(0, IdOfName(L"NAMED"));
}

TEST_F(Styles, Radio2ItemsGroupWithTheirSiblingsAndReportTheirIds) {
    Control* line1 = Find(L"line1");
    EXPECT_STREQ(L"radio2", line1->GetClass());
    // IsClass accepts the control's own class and the more general ones it builds on, so code that
    // looks for a radio or an Option also accepts a radio2.
    for (const wchar_t* name : {L"radio2", L"radio", L"Option", L"Button", L"Window"}) EXPECT_TRUE(line1->IsClass(name));
    EXPECT_FALSE(line1->IsClass(L"Check"));
    // "extend" is the room outside, "layout_gravity" the place in the row.
    RECT r1 = line1->GetPos(), r2 = Find(L"line2")->GetPos();
    EXPECT_EQ(183, r1.right - r1.left);
    // The integer division gives (298 - 183) / 2 = 57, so the left edge is at 2 + 57 = 59.
    EXPECT_EQ(2 + (298 - 183) / 2, r1.left);
    EXPECT_EQ(0, r2.left);
    // Earlier events are dropped, so the search below sees only what the click caused.
    window.events.clear();
    PostClick(window.GetHWND(), CentreOf(Find(L"line3")->GetPos()));
    PumpFor(80);
    EXPECT_TRUE(static_cast<Option*>(Find(L"line3"))->IsChecked());
    EXPECT_FALSE(static_cast<Option*>(line1)->IsChecked());
    EXPECT_TRUE(static_cast<Option*>(Find(L"other"))->IsChecked());  // another parent, another group
    bool sawLine1 = false;
    // For StateChanged, wParam carries the old state and lParam the new one. The match is the
    // event in which line1 loses its check, because the click on line3 takes it over.
    for (const auto& e : window.events)
        if (e.kind == EventKind::StateChanged && e.sender == L"line1" && (e.wParam & StateChecked) && !(e.lParam & StateChecked))
            sawLine1 = true;
    EXPECT_TRUE(sawLine1);
    // The three-state skin: checked shows the third frame.
    EXPECT_EQ(3, Find(L"line3")->GetSkin().frames);
}

TEST_F(Styles, AResizableWindowsMarginIsItsResizingFrame) {
    RECT w{};
    GetWindowRect(window.GetHWND(), &w);
    // Points are relative to the window, which is 300 by 240. The last two lie just inside the
    // margin: at the top, y = 2 still resizes while y = 5 is already client area.
    struct Case {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {1, 1, HTTOPLEFT},     {150, 1, HTTOP},      {298, 2, HTTOPRIGHT}, {2, 120, HTLEFT},
        {296, 120, HTRIGHT},   {1, 238, HTBOTTOMLEFT}, {150, 237, HTBOTTOM}, {299, 239, HTBOTTOMRIGHT},
        {7, 120, HTCLIENT},    {150, 5, HTCLIENT},
    };
    for (const auto& c : cases) {
        // WM_NCHITTEST takes screen coordinates, so the window's corner is added to each point.
        // SendMessageW returns the hit code directly.
        LRESULT got = SendMessageW(window.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(w.left + c.x, w.top + c.y));
        EXPECT_EQ(c.hit, got) << c.x << "," << c.y;
    }
}

TEST_F(Styles, TheBorderColourFramesTheClientArea) {
    PumpFor(100);
    std::vector<DWORD> frame(300 * 240);
    ASSERT_TRUE(window.CaptureClient(frame.data(), 300, 240));
    // Corners and edge points of the frame, stored row by row: the point 150,239 has index 239 *
    // 300 + 150 = 71850.
    for (POINT p : {POINT{0, 0}, POINT{150, 0}, POINT{299, 120}, POINT{0, 239}, POINT{150, 239}})
        EXPECT_EQ(0xFF102030u, frame[p.y * 300 + p.x]) << p.x << "," << p.y;
    // One row further down the colour is gone, so the border is one pixel thick at the top.
    EXPECT_NE(0xFF102030u, frame[1 * 300 + 150]);
}

TEST_F(Styles, TheHandCursorShowsOverAStyledButton) {
    Hover(L"styled");
    // The arrow is set first, so a hand left over from the hover cannot pass for the answer to the
    // message below.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    LRESULT handled = SendMessageW(window.GetHWND(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window.GetHWND()),
                                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(handled);
    // Handles can be compared because LoadCursorW returns the same shared handle each time for a
    // system cursor.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor());
}

}  // namespace
