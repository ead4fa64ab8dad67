// The attributes every control knows, on a control that belongs to no window: what a good
// value does and the exact error text of a bad one.
#include <QnUi/Control.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/TextConvert.h"

using QnUi::AttrResult;
using QnUi::Control;

namespace {

// One row of the table: an attribute, the value to set, and the outcome expected from
// ApplyAttribute. Unknown means the name itself is not recognised, while Failed means a known name
// with a value that was refused.
struct Case {
    const wchar_t* name;
    const wchar_t* value;
    AttrResult result;
    // Must not be null in a Failed row, since it is compared with a std::wstring.
    const wchar_t* error;                         // for Failed
    // May be left empty, in which case only the result is checked.
    std::function<bool(const Control&)> applied;  // for Done: the value took effect
};

// Turns names and values into UTF-8 for the failure messages, which go through narrow streams;
// some values are Chinese.
std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

}  // namespace

TEST(ControlAttributes, GoodValuesApplyAndBadOnesSayWhy) {
    // The order of rows matters, because they all act on one control and their effects add up. The
    // row for enabled has to come before colorTextDisabled, since the drawn text colour is the
    // disabled one only on a disabled control. Expected values also fix the order of the parts:
    // padding "1,2,3,4" puts 1 on the left and 4 at the bottom, size "7,9" is width then height,
    // and "#FF112233" gives 0xFF112233 with alpha first. Refused values are quoted in the error
    // exactly as they were given.
    const Case cases[] = {
        {L"Name", L"ok", AttrResult::Done, nullptr, [](const Control& c) { return c.GetName() == L"ok"; }},
        {L"id", L"42", AttrResult::Done, nullptr, [](const Control& c) { return c.GetId() == 42; }},
        {L"id", L"x", AttrResult::Failed, L"bad id \"x\"", nullptr},
        {L"width", L"30", AttrResult::Done, nullptr, [](const Control& c) { return c.GetFixedWidth() == 30; }},
        {L"height", L"-1", AttrResult::Failed, L"bad size \"-1\"", nullptr},
        {L"size", L"7,9", AttrResult::Done, nullptr,
         [](const Control& c) { return c.GetFixedWidth() == 7 && c.GetFixedHeight() == 9; }},
        {L"size", L"7", AttrResult::Failed, L"bad size \"7\"", nullptr},
        {L"padding", L"1,2,3,4", AttrResult::Done, nullptr,
         [](const Control& c) { return c.GetPadding().left == 1 && c.GetPadding().bottom == 4; }},
        {L"extend", L"z", AttrResult::Failed, L"bad padding \"z\"", nullptr},
        {L"inset", L"5,5,5,5", AttrResult::Done, nullptr, [](const Control& c) { return c.GetInsets().top == 5; }},
        {L"insets", L"z", AttrResult::Failed, L"bad insets \"z\"", nullptr},
        {L"float", L"true", AttrResult::Done, nullptr, [](const Control& c) { return c.IsFloat(); }},
        {L"float", L"maybe", AttrResult::Failed, L"bad flag \"maybe\"", nullptr},
        {L"pos", L"1,2", AttrResult::Done, nullptr, [](const Control& c) { return c.IsFloat(); }},
        {L"pos", L"1,2,3", AttrResult::Failed, L"bad position \"1,2,3\"", nullptr},
        {L"layout_gravity", L"sideways", AttrResult::Failed, L"bad gravity \"sideways\"", nullptr},
        {L"visible", L"false", AttrResult::Done, nullptr, [](const Control& c) { return !c.IsVisible(); }},
        {L"enabled", L"false", AttrResult::Done, nullptr, [](const Control& c) { return !c.IsEnabled(); }},
        {L"text", L"你好", AttrResult::Done, nullptr, [](const Control& c) { return c.GetText() == L"你好"; }},
        {L"text", L"@string/none", AttrResult::Failed, L"unknown string \"@string/none\"", nullptr},
        {L"textColor", L"#FF112233", AttrResult::Done, nullptr,
         [](const Control& c) { return c.GetTextColor() == 0xFF112233u; }},
        {L"colortext", L"@color/none", AttrResult::Failed, L"bad colour \"@color/none\"", nullptr},
        {L"bkcolor", L"#FF445566", AttrResult::Done, nullptr,
         [](const Control& c) { return c.GetBkColor() == 0xFF445566u; }},
        {L"colorTextDisabled", L"#FF010203", AttrResult::Done, nullptr,
         [](const Control& c) { return c.GetDrawnTextColor() == 0xFF010203u; }},  // the control was disabled above
        {L"colortexthover", L"nope", AttrResult::Failed, L"bad colour \"nope\"", nullptr},
        {L"bordercolor", L"nope", AttrResult::Failed, L"bad colour \"nope\"", nullptr},
        {L"font", L"nofont", AttrResult::Failed, L"unknown font \"nofont\"", nullptr},
        {L"fonthover", L"", AttrResult::Done, nullptr, [](const Control&) { return true; }},
        {L"cursor", L"Hand", AttrResult::Done, nullptr, [](const Control& c) { return c.GetCursorShape() == IDC_HAND; }},
        {L"cursor", L"wait", AttrResult::Failed, L"bad cursor \"wait\"", nullptr},
        {L"textmode", L"-2", AttrResult::Failed, L"bad text mode \"-2\"", nullptr},
        {L"margin-x", L"-1", AttrResult::Failed, L"bad margin \"-1\"", nullptr},
        {L"marginy", L"q", AttrResult::Failed, L"bad margin \"q\"", nullptr},
        {L"bordersize", L"-3", AttrResult::Failed, L"bad border size \"-3\"", nullptr},
        {L"align", L"diagonal", AttrResult::Failed, L"bad alignment \"diagonal\"", nullptr},
        {L"valign", L"diagonal", AttrResult::Failed, L"bad alignment \"diagonal\"", nullptr},
        {L"multiline", L"2x", AttrResult::Failed, L"bad flag \"2x\"", nullptr},
        {L"skin", L"noskin", AttrResult::Failed, L"unknown skin \"noskin\"", nullptr},
        {L"image", L"x.png", AttrResult::Failed, L"no resources", nullptr},
        {L"states", L"0", AttrResult::Failed, L"bad state count \"0\"", nullptr},
        {L"tip", L"提示", AttrResult::Done, nullptr, [](const Control& c) { return c.GetToolTip() == L"提示"; }},
        {L"class", L"none", AttrResult::Failed, L"unknown class \"none\"", nullptr},
        {L"no-such-attribute", L"1", AttrResult::Unknown, nullptr, nullptr},
    };
    // Stands alone with no window or resources loaded, which is why the image row expects "no
    // resources".
    Control control;
    for (const Case& c : cases) {
        // Fresh for each row, so a message left by an earlier failure cannot satisfy a later one.
        std::wstring error;
        const AttrResult result = control.ApplyAttribute(c.name, c.value, error);
        // Names the row in a failure message, for example "id=x", since every row fails at the
        // same source lines.
        const std::string what = Narrow(c.name) + "=" + Narrow(c.value);
        // EXPECT rather than ASSERT, so one wrong row does not hide the results of those after it.
        EXPECT_EQ(result, c.result) << what;
        // For Done and Unknown the error text is not looked at, and c.error is null there.
        if (c.result == AttrResult::Failed) {
            EXPECT_EQ(error, c.error) << what;
        }
        // Checked straight after its own row, before later ones change the control again: width
        // "30" is seen as 30 here, although the size row then makes it 7.
        if (c.applied) {
            EXPECT_TRUE(c.applied(control)) << what;
        }
    }
}
