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

// A window built hidden holds its pictures undecoded (a hidden window never draws) and
// draws them as soon as it is shown.
TEST(HiddenWindows, DecodeTheirPicturesWhenFirstShown) {
    struct Case {
        const wchar_t* layout;
        const wchar_t* picture;   // the entry the layout draws
        const wchar_t* control;   // a point 6 pixels inside it shows the picture
        int width, height;
        UINT32 expected;          // premultiplied BGRA as read from the frame
        UINT32 mask;
    } cases[] = {
        {L"translucent.xml", L"half.png", L"half", 80, 40, 0xFFFF0000u, 0xFFFFFFFFu},  // opaque red
        {L"state_images.xml", L"btn.png", L"back", 200, 120, Disabled, 0xFFFFFFu},     // the fourth frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layout, c.layout + wcslen(c.layout)));
        // Resources of its own, so no other window has drawn these pictures already.
        auto resources = Resources::FromZipResource(GetModuleHandleW(nullptr), L"ZIPRES", MAKEINTRESOURCEW(200));
        ASSERT_TRUE(resources);
        TestWindow window;
        ASSERT_TRUE(window.Open(c.layout, 240, 180, false, 0, nullptr, resources))
            << std::string(window.error.begin(), window.error.end());
        PumpFor(300);
        std::shared_ptr<Image> picture = resources->GetImage(c.picture);
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->IsDecoded());
        std::vector<UINT32> frame(static_cast<size_t>(c.width) * c.height);
        EXPECT_FALSE(window.CaptureClient(frame.data(), c.width, c.height));  // nothing rendered yet

        window.ShowWindow(true, false);
        UpdateWindow(window.GetHWND());
        RECT r = window.FindControl(std::wstring(c.control))->GetPos();
        UINT32 seen = 0;
        EXPECT_TRUE(PumpUntil([&] {
            if (!window.CaptureClient(frame.data(), c.width, c.height)) return false;
            seen = frame[(r.top + 6) * c.width + r.left + 6] & c.mask;
            return seen == c.expected;
        }, 3000)) << std::hex << seen;
        EXPECT_TRUE(picture->IsDecoded());
    }
}

}  // namespace
