// Buttons with an image per state and image parts taken by a source rectangle.
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace QnUi;

namespace {

// The frames of btn.png (80 x 28 each): normal, hot, pushed, disabled.
constexpr UINT32 Normal = 0x3A7BD5, Hot = 0x5A9BF5, Pushed = 0x1A5BB5, Disabled = 0xA0A0A0;

class StateImages : public ::testing::Test {
protected:
    TestWindow window;
    void SetUp() override {
        ASSERT_TRUE(window.Open(L"state_images.xml", 240, 180)) << std::string(window.error.begin(), window.error.end());
        ASSERT_TRUE(PumpUntil([&] { return window.Count(EventKind::WindowInit) > 0; }, 3000));
    }
    Control* Find(const wchar_t* name) { return window.FindControl(std::wstring(name)); }
    UINT32 Face(const wchar_t* name) {
        RedrawWindow(window.GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        std::vector<UINT32> frame(200 * 120);
        EXPECT_TRUE(window.CaptureClient(frame.data(), 200, 120));
        RECT r = Find(name)->GetPos();
        return frame[(r.top + 6) * 200 + r.left + 6] & 0xFFFFFFu;
    }
    void Post(UINT message, const wchar_t* name) {
        RECT r = Find(name)->GetPos();
        PostMessageW(window.GetHWND(), message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(r.left + 6, r.top + 6));
        PumpFor(50);
    }
};

TEST_F(StateImages, EachStateShowsItsOwnImageOrFallsBack) {
    struct Case {
        const wchar_t* button;
        UINT32 normal, hot, pushed, disabled;
    } cases[] = {
        {L"parts", Normal, Hot, Pushed, Disabled},
        {L"fallback", Normal, Hot, Hot, Normal},  // pushed shows hot, disabled normal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button, c.button + wcslen(c.button)));
        EXPECT_EQ(c.normal, Face(c.button));
        Post(WM_MOUSEMOVE, c.button);
        EXPECT_EQ(c.hot, Face(c.button));
        Post(WM_LBUTTONDOWN, c.button);
        EXPECT_EQ(c.pushed, Face(c.button));
        Post(WM_LBUTTONUP, c.button);
        Find(c.button)->SetEnabled(false);
        EXPECT_EQ(c.disabled, Face(c.button));
        Find(c.button)->SetEnabled(true);
        Post(WM_MOUSEMOVE, L"back");
    }
}

TEST_F(StateImages, ABackgroundTakesAPartOfItsPicture) {
    EXPECT_EQ(Disabled, Face(L"back"));
    struct Case {
        const wchar_t* value;
        bool ok;
    } cases[] = {
        {L"file='btn.png' source='80,0,160,28'", true},
        {L"btn.png", true},
        {L"file='btn.png' source='10,0,5,28'", false},   // empty part
        {L"file='btn.png' source='0,0,80'", false},      // three numbers
        {L"file='btn.png' colour='1'", false},           // unknown key
        {L"file='nothere.png'", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, Find(L"back")->SetAttribute(L"bkimage", c.value)) << std::string(c.value, c.value + wcslen(c.value));
    Find(L"back")->SetAttribute(L"bkimage", L"file='btn.png' source='80,0,160,28'");
    EXPECT_EQ(Hot, Face(L"back"));
}

}  // namespace
