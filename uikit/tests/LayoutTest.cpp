// Layout parsing, errors, the type test and the attribute setters, on windows without a
// window handle (the tree is built all the same).
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace QnUi;

namespace {

// Builds control trees from the XML layouts in the test zip and checks what the parser, name
// lookup, type test and attribute setters make of them. The fixture builds full.xml anew for each
// of its tests, so one test's changes to controls do not reach another. The remaining tests build
// smaller layouts on windows of their own, to check error texts, what a failed build leaves
// behind, and element names, including one registered by the program. Tables of cases drive the
// broader checks.
class Layout : public ::testing::Test {
protected:
    TestWindow window;
    void SetUp() override {
        // Stops here if the zip itself could not be opened, so that this is not mistaken for a
        // layout error.
        ASSERT_TRUE(TestZip());
        ASSERT_TRUE(window.BuildLayout(TestZip(), L"full.xml", &window.error)) << window.error;
    }
    Control* Find(const wchar_t* name) { return window.FindControl(std::wstring(name)); }
};

TEST_F(Layout, WindowAttributesComeFromTheRootElement) {
    EXPECT_EQ(300, window.GetInitSize().cx);
    EXPECT_EQ(200, window.GetInitSize().cy);
    EXPECT_EQ(200, window.GetMinSize().cx);
    EXPECT_EQ(150, window.GetMinSize().cy);
    EXPECT_EQ(30, window.GetCaptionRect().bottom);
    EXPECT_EQ(3, window.GetRoundCorner().cx);
    EXPECT_FALSE(window.IsTranslucent());
    FontSpec spec;
    ASSERT_TRUE(window.GetFontSpec(L"big", spec));
    EXPECT_EQ(L"SimSun", spec.face);
    EXPECT_EQ(14, spec.size);
    EXPECT_TRUE(spec.bold);
    // The same spec is filled a second time, so the lookup must write bold back to false and not
    // leave the value from the call before.
    ASSERT_TRUE(window.GetFontSpec(L"", spec));
    EXPECT_EQ(12, spec.size);
    EXPECT_FALSE(spec.bold);
}

TEST_F(Layout, ControlsTakeTheirAttributes) {
    Control* title = Find(L"title");
    ASSERT_TRUE(title);
    EXPECT_EQ(L"你好", title->GetText());         // @string/hello
    // Colours are held as alpha, red, green, blue from the top byte down, so FF in front means
    // fully opaque.
    EXPECT_EQ(0xFFFFD700u, title->GetTextColor());  // @color/gold
    EXPECT_EQ(L"big", title->GetFont());
    Control* ok = Find(L"ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(80, ok->GetFixedWidth());
    EXPECT_EQ(L"确定", ok->GetToolTip());
    ASSERT_TRUE(ok->GetSkin().image);
    EXPECT_EQ(4, ok->GetSkin().frames);
    // The image holds all four frames side by side: 320 / 4 gives 80 pixels each, the same as the
    // button's fixed width.
    EXPECT_EQ(320, ok->GetSkin().image->Width());
    Control* r2 = Find(L"r2");
    ASSERT_TRUE(r2);
    EXPECT_EQ(10002, r2->GetId());
    EXPECT_FALSE(Find(L"panel")->IsVisible());
    // The cast is unchecked and relies on the layout declaring pic as a Picture; the type test
    // below checks that class.
    auto* pic = static_cast<Picture*>(Find(L"pic"));
    ASSERT_TRUE(pic->GetImage());  // 图片.png, a UTF-8 named zip entry
    EXPECT_EQ(48, pic->GetImage()->Width());
    ASSERT_TRUE(Find(L"closebtn")->GetSkin().image);  // 关闭.png, a CP936 named zip entry
    EXPECT_EQ(3, Find(L"closebtn")->GetSkin().frames);
    EXPECT_EQ(0xFFCCCCCCu, Find(L"sep")->GetBkColor());
    EXPECT_TRUE(static_cast<Option*>(Find(L"r1"))->IsChecked());
}

TEST_F(Layout, FindByNameGivesNullForAnUnknownName) {
    EXPECT_EQ(nullptr, Find(L"nothing"));
    // The search includes the root itself, not just the controls under it.
    EXPECT_EQ(Find(L"root"), window.GetRoot());
    EXPECT_EQ(Find(L"caption"), Find(L"title")->GetParent());
}

struct TypeCase {
    const wchar_t* control;
    // Compared with case, as the exact spelling GetClass returns. The names in the two lists below
    // go through IsClass, which ignores case.
    const wchar_t* className;
    std::vector<const wchar_t*> is;
    std::vector<const wchar_t*> isNot;
};

// The type test goes up the class chain only. A Label answers to text, but the Text control
// captionText must not answer to label. In the same way c1, a Check, is also an option, a button
// and a window, while the Option r1 is not a check.
TEST_F(Layout, TypeTestAnswersTheClassAndItsAncestors) {
    const TypeCase cases[] = {
        {L"root", L"VerticalLayout", {L"verticallayout", L"panel", L"window"}, {L"button"}},
        {L"caption", L"HorizontalLayout", {L"HorizontalLayout", L"Panel", L"Window"}, {L"VerticalLayout"}},
        {L"title", L"Label", {L"label", L"text", L"window"}, {L"button"}},
        {L"captionText", L"Text", {L"text", L"window"}, {L"label"}},
        {L"ok", L"Button", {L"button", L"window"}, {L"imgbtn", L"option"}},
        {L"closebtn", L"ImgBtn", {L"imgbtn", L"button", L"window"}, {L"option"}},
        {L"r1", L"Option", {L"option", L"button", L"window"}, {L"check"}},
        {L"c1", L"Check", {L"check", L"option", L"button", L"window"}, {L"imgbtn"}},
        {L"pic", L"Picture", {L"picture", L"window"}, {L"button"}},
        {L"menu", L"Menu", {L"menu", L"verticallayout", L"panel", L"window"}, {L"menuitem"}},
        {L"m1", L"MenuItem", {L"menuitem", L"label", L"text", L"window"}, {L"button"}},
        {L"panel", L"Panel", {L"panel", L"window"}, {L"horizontallayout"}},
        {L"sep", L"Window", {L"window"}, {L"panel"}},
    };
    for (const auto& c : cases) {
        Control* control = Find(c.control);
        // Fatal, because the lines below use the pointer.
        ASSERT_TRUE(control) << c.control;
        EXPECT_STREQ(c.className, control->GetClass()) << c.control;
        for (const wchar_t* name : c.is) EXPECT_TRUE(control->IsClass(name)) << c.control << " is " << name;
        for (const wchar_t* name : c.isNot) EXPECT_FALSE(control->IsClass(name)) << c.control << " is not " << name;
    }
}

struct AttrCase {
    const wchar_t* control;
    const wchar_t* name;
    const wchar_t* value;
    // The result SetAttribute must return.
    bool accepted;
    // Run after the call whether or not the value was accepted, so a refused row can show that the
    // old value stayed.
    std::function<bool(Control*)> check;
};

TEST_F(Layout, AttributesCanBeSetByName) {
    // The order of the rows matters, as they all act on one tree. The value green is refused and
    // its check expects the gold set by the row before; the padding 1,2 is refused and right is
    // still 3 from 1,2,3,4. Six colour digits get full alpha, so #00CC00 reads back as 0xFF00CC00,
    // while eight digits bring their own, so #800ECC00 stays 0x800ECC00.
    const AttrCase cases[] = {
        {L"panel", L"visible", L"1", true, [](Control* c) { return c->IsVisible(); }},
        {L"panel", L"visible", L"0", true, [](Control* c) { return !c->IsVisible(); }},
        {L"panel", L"visible", L"maybe", false, [](Control* c) { return !c->IsVisible(); }},
        {L"title", L"colorText", L"#00CC00", true, [](Control* c) { return c->GetTextColor() == 0xFF00CC00u; }},
        {L"title", L"colorText", L"#800ECC00", true, [](Control* c) { return c->GetTextColor() == 0x800ECC00u; }},
        {L"title", L"colorText", L"@color/gold", true, [](Control* c) { return c->GetTextColor() == 0xFFFFD700u; }},
        {L"title", L"colorText", L"green", false, [](Control* c) { return c->GetTextColor() == 0xFFFFD700u; }},
        {L"ok", L"skin", L"skin_radio", true, [](Control* c) { return c->GetSkin().frames == 3; }},
        {L"ok", L"skin", L"", true, [](Control* c) { return !c->GetSkin().image; }},
        {L"ok", L"skin", L"skin_nothing", false, [](Control* c) { return !c->GetSkin().image; }},
        {L"ok", L"padding", L"1,2,3,4", true,
         [](Control* c) { return c->GetPadding().left == 1 && c->GetPadding().top == 2 && c->GetPadding().bottom == 4; }},
        {L"ok", L"padding", L"1,2", false, [](Control* c) { return c->GetPadding().right == 3; }},
        {L"root", L"bkimage", L"bg.png", true, [](Control*) { return true; }},
        {L"root", L"bkimage", L"nothere.png", false, [](Control*) { return true; }},
        {L"title", L"text", L"已连接", true, [](Control* c) { return c->GetText() == L"已连接"; }},
        {L"title", L"text", L"", true, [](Control* c) { return c->GetText().empty(); }},
        {L"title", L"TEXT", L"case", true, [](Control* c) { return c->GetText() == L"case"; }},
        {L"pic", L"src", L"", true, [](Control* c) { return !static_cast<Picture*>(c)->GetImage(); }},
        {L"title", L"noSuchAttribute", L"1", false, [](Control*) { return true; }},
    };
    for (const auto& c : cases) {
        Control* control = Find(c.control);
        ASSERT_TRUE(control);
        // Attribute names ignore case as well: the row with TEXT sets the same property as text.
        EXPECT_EQ(c.accepted, control->SetAttribute(c.name, c.value)) << c.control << " " << c.name << "=" << c.value;
        EXPECT_TRUE(c.check(control)) << c.control << " " << c.name << "=" << c.value;
    }
}

TEST_F(Layout, PictureLoadsAFilePathAndClears) {
    auto* pic = static_cast<Picture*>(Find(L"pic"));
    // The file: prefix makes the rest a path on disk instead of an entry in the zip. The width
    // tells the pictures apart: 40 here, 48 for the one from the layout.
    EXPECT_TRUE(pic->SetImage(L"file:" + PicturesFolder() + L"\\half.png"));
    ASSERT_TRUE(pic->GetImage());
    EXPECT_EQ(40, pic->GetImage()->Width());
    EXPECT_FALSE(pic->SetImage(L"file:" + PicturesFolder() + L"\\absent.png"));
    EXPECT_EQ(40, pic->GetImage()->Width());  // a failed load keeps the picture
    pic->ClearImage();
    EXPECT_FALSE(pic->GetImage());
}

struct ErrorCase {
    const wchar_t* layout;
    // Matched as a substring, so a row may give just the part that matters.
    const wchar_t* expected;  // part of the error text
};

TEST(LayoutErrors, SayWhatAndWhere) {
    // The fullest messages run from the general to the particular: layout file and line, element,
    // control name, attribute, then the reason. A bad skin is reported at the Skin element's own
    // line, with the skin's name.
    const ErrorCase cases[] = {
        {L"bad_xml.xml", L"bad_xml.xml:5: bad XML"},
        {L"missing_image.xml", L"missing_image.xml:4 <Button> \"b\": image: image \"nothere.png\" not found"},
        {L"missing_skin_image.xml", L"missing_skin_image.xml:2 <Skin>: skin \"s\": image \"gone.png\" not found"},
        {L"unknown_element.xml", L"unknown_element.xml:3 <Gizmo>: unknown element"},
        {L"bad_colour.xml", L"bad_colour.xml:2 <Label> \"l\": colorText: bad colour \"#12345\""},
        {L"unknown_skin.xml", L"unknown skin \"skin_none\""},
        {L"not_window.xml", L"must start with <Window>"},
        {L"not_picture.xml", L"not a picture"},
        {L"absent.xml", L"layout \"absent.xml\" not found"},
    };
    for (const auto& c : cases) {
        // A new window for each row, so the check for a null root below cannot be met or spoilt by
        // an earlier build.
        TestWindow window;
        std::wstring error;
        EXPECT_FALSE(window.BuildLayout(TestZip(), c.layout, &error)) << c.layout;
        EXPECT_NE(std::wstring::npos, error.find(c.expected)) << "got: " << std::string(error.begin(), error.end());
        EXPECT_EQ(nullptr, window.GetRoot()) << c.layout;
    }
}

TEST(LayoutErrors, AFailedBuildKeepsThePreviousLayout) {
    TestWindow window;
    ASSERT_TRUE(window.BuildLayout(TestZip(), L"lower_case.xml"));
    // Kept to compare by address. The layout that fails also has a control named b, so finding
    // that name would not by itself show which tree is in place.
    Control* root = window.GetRoot();
    EXPECT_FALSE(window.BuildLayout(TestZip(), L"missing_image.xml"));
    EXPECT_EQ(root, window.GetRoot());
    EXPECT_TRUE(window.FindControl(std::wstring(L"b")));
}

TEST(LayoutNames, ElementNamesIgnoreCase) {
    TestWindow window;
    ASSERT_TRUE(window.BuildLayout(TestZip(), L"lower_case.xml"));
    // GetClass returns the control's own spelling, whatever case the layout used for the element.
    EXPECT_STREQ(L"Button", window.FindControl(std::wstring(L"b"))->GetClass());
    EXPECT_STREQ(L"ImgBtn", window.FindControl(std::wstring(L"i"))->GetClass());
}

// A program's own control, as the plug-in registers its notice button.
class NoticeButton : public ImgBtn {
public:
    const wchar_t* GetClass() const override { return L"NoticeBtn"; }
    // Passing other names on to ImgBtn keeps the ancestors answering; without it the control would
    // no longer count as an imgbtn, button or window.
    bool IsClass(const wchar_t* name) const override { return _wcsicmp(name, L"noticeBtn") == 0 || ImgBtn::IsClass(name); }
    // A static function, so that its address can be registered as the factory. Each call makes a
    // new control and keeps no pointer to it.
    static Control* Create() { return new NoticeButton(); }
};

TEST(LayoutNames, ProgramsRegisterTheirOwnElements) {
    // This build has to come before the registration: it shows that the element is unknown until
    // the program adds it.
    TestWindow before;
    std::wstring error;
    EXPECT_FALSE(before.BuildLayout(TestZip(), L"custom.xml", &error));
    EXPECT_NE(std::wstring::npos, error.find(L"unknown element"));
    // The registration is not made on a window object, so it must be in place before the window
    // that uses the element is built.
    RegisterControl(L"noticebtn", &NoticeButton::Create);
    TestWindow window;
    ASSERT_TRUE(window.BuildLayout(TestZip(), L"custom.xml", &error)) << std::string(error.begin(), error.end());
    Control* n = window.FindControl(std::wstring(L"n"));
    ASSERT_TRUE(n);
    for (const wchar_t* name : {L"noticeBtn", L"imgbtn", L"button", L"window"}) EXPECT_TRUE(n->IsClass(name)) << name;
    // Takes the test's factory out of the registration, which would otherwise outlast this test
    // and its windows.
    RegisterControl(L"noticebtn", nullptr);
}

}  // namespace
