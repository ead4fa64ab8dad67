// The kit's standard controls. Element names of the layout dialect in brackets.
#pragma once

#include <QnUi/Control.h>

#include "common/GdiOwners.h"

namespace QnUi {

// [Panel] children overlap; each takes the inner room, its fixed size and its gravity.
class QNUI_API Panel : public Control {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
};

// [HorizontalLayout] children side by side; those without a fixed width share the rest.
class QNUI_API HorizontalLayout : public Panel {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    void LayoutChildren() override;
};

// [VerticalLayout] children one below the other.
class QNUI_API VerticalLayout : public Panel {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    void LayoutChildren() override;
};

// [Text] text that wraps over several lines.
class QNUI_API Text : public Control {
public:
    Text();
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
};

// [Label] one line of text, cut with an ellipsis.
class QNUI_API Label : public Text {
public:
    Label();
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
};

// [scrolltext] one line of text that, when it does not fit, scrolls sideways (one pixel
// every "speed" milliseconds, default 30) and starts over; text that fits stands still.
class QNUI_API ScrollText : public Text {
public:
    ScrollText();
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    void SetText(const std::wstring& text) override;
    void SetPos(const RECT& pos) override;
    void OnAttached() override;
    void OnShownChanged(bool shown) override;
    void OnTimer(UINT id) override;
    bool IsScrolling() const { return scrolling_; }
    int GetScrollOffset() const { return offset_; }

protected:
    void PaintContent(Canvas& canvas) override;
    void Restart();
    int TextWidth() const;
    bool scrolling_ = false;
    int offset_ = 0;
    UINT speed_ = 30;
};

// [shellnotifyicon] an icon in the notification area while the control belongs to a
// window: "icon" (an icon resource of the resources' module, "NAME" or "NAME:SIZE",
// default size 16), "tip" (cut to 127 characters) and "menu" (a menu document, e.g.
// "SMENU:menu_tray", shown by the right button; the chosen item's id reaches the window
// as WM_COMMAND with notification 0). The left button raises Click from the control.
// It comes back when the task bar is re-created and goes with the control or window.
class QNUI_API ShellNotifyIcon : public Control, public IWindowMessageHook {
public:
    // The callback message of the icon (the kit's own number; its wParam is ignored).
    static constexpr UINT CallbackMessage = WM_APP + 0x3F10;
    ShellNotifyIcon();
    ~ShellNotifyIcon() override;
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    void OnAttached() override;
    bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool IsAdded() const { return added_; }

protected:
    void Add();
    void Remove();
    void Modify();
    std::wstring iconName_;
    std::wstring tip_;
    std::wstring menu_;
    UniqueIcon icon_;
    bool added_ = false;
    bool hooked_ = false;
    UINT taskbarCreated_ = 0;
};

// [Picture] an image from a skin, a resource name or a "file:" path, scaled to the control.
class QNUI_API Picture : public Control {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    bool SetImage(const std::wstring& source);  // "" clears
    void SetImage(std::shared_ptr<Image> image);
    void ClearImage();
    const std::shared_ptr<Image>& GetImage() const { return image_; }

protected:
    void PaintContent(Canvas& canvas) override;
    std::shared_ptr<Image> image_;
};

// [Button] a skin with one frame per state (normal, hover, pressed, disabled) and a text,
// or an image per state: "normalimage", "hotimage", "pushedimage", "disabledimage" (each
// an image reference, a part with "file='NAME' source='l,t,r,b'"); a state without its
// own image shows the hot one (pushed) or the normal one.
// "animate": the hover frame of its skin fades in and out instead of switching.
// "accel": a key that clicks it while its window has the keyboard ("enter", "esc",
// "f5", "a", "ctrl+s", "alt+x", "shift+tab", ...); the first shown, enabled match wins.
class QNUI_API Button : public Control {
public:
    Button();
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    enum ImageState { NormalImage, HotImage, PushedImage, DisabledImage };
    // The state image drawn now (null image when there is none).
    const ImagePart& GetStateImage() const;
    bool IsAnimated() const { return animate_; }
    int GetHoverFade() const { return fade_; }  // 0..255: how much of the hover frame shows
    // True when the key (virtual key code, with the modifiers now held) is its accelerator.
    bool MatchesAccelerator(UINT key, bool ctrl, bool shift, bool alt) const;
    void OnTimer(UINT id) override;
    bool WantsMouse() const override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnLButtonDown(POINT point) override;
    void OnLButtonUp(POINT point) override;
    void OnClick() override;

protected:
    void PaintBackground(Canvas& canvas) override;
    virtual int SkinFrame() const;
    void OnStateChanged(UINT oldState, UINT newState) override;
    ImagePart stateImages_[4];
    bool animate_ = false;
    int fade_ = 0;
    UINT accelKey_ = 0;
    UINT accelMods_ = 0;  // 1 ctrl, 2 shift, 4 alt
};

// [ImgBtn] a button drawn by its skin alone.
class QNUI_API ImgBtn : public Button {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;

protected:
    void PaintContent(Canvas& canvas) override;
};

// [Option] (also [radio]) a radio button: clicking checks it and unchecks the others of
// its group: those with the same "group" in the window's control tree or, without a
// "group", its sibling options that have none either. Checked is StateChecked (4).
// Every change of the state word raises StateChanged with the old and new word.
class QNUI_API Option : public Button {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    void OnClick() override;
    bool IsChecked() const { return (state_ & StateChecked) != 0; }
    virtual void SetChecked(bool checked);
    const std::wstring& GetGroup() const { return group_; }

protected:
    int SkinFrame() const override;
    void OnStateChanged(UINT oldState, UINT newState) override;
    // A skin narrower than the control is the box at the left, followed by the text.
    void PaintBackground(Canvas& canvas) override;
    void PaintContent(Canvas& canvas) override;
    bool BoxAtLeft() const;
    std::wstring group_;
};

// [radio2] a radio button drawn from a three-state skin (normal, hover, checked), which
// carries its id; "extend" (room outside, as "padding") and "layout_gravity" (as
// "gravity") place it. The type test also answers "radio".
class QNUI_API Radio2 : public Option {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
};

// [Check] a check box: clicking toggles it; no group.
class QNUI_API Check : public Option {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    void OnClick() override;
    void SetChecked(bool checked) override;
};

// [MenuItem] one entry of a menu.
class QNUI_API MenuItem : public Label {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    bool WantsMouse() const override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnClick() override;
};

// [Menu] a vertical list of items; the hovered item is drawn over "hotimage". Choosing
// an item sets the selection and raises ItemSelect from the menu with the item's index
// among the menu's children.
class QNUI_API Menu : public VerticalLayout {
public:
    const wchar_t* GetClass() const override;
    bool IsClass(const wchar_t* name) const override;
    AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) override;
    int GetCurSel() const { return curSel_; }
    Control* GetItemAt(int index) const { return GetAt(index); }
    void SelectItem(int index);

    void SetHot(Control* item);

protected:
    void PaintChildrenBackground(Canvas& canvas);
    void PaintContent(Canvas& canvas) override;
    std::shared_ptr<Image> hotImage_;
    Control* hot_ = nullptr;
    int curSel_ = -1;
};

}  // namespace QnUi
