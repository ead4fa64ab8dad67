// The base of every control: name, id, geometry, state, text, colours, images, children
// and the attribute setter that the layout builder and the programs use.
#pragma once

#include <QnUi/Export.h>
#include <QnUi/Image.h>
#include <QnUi/Resources.h>
#include <QnUi/Types.h>

#include <memory>
#include <string>
#include <vector>

namespace QnUi {

class Canvas;

enum class AttrResult { Done, Unknown, Failed };

class QNUI_API Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Type test: the class name and every ancestor's, compared without regard to case.
    // GetClass gives the exact name ("Window", "Button", "Option", "Text", ...).
    virtual const wchar_t* GetClass() const;
    virtual bool IsClass(const wchar_t* name) const;

    const std::wstring& GetName() const { return name_; }
    void SetName(const std::wstring& name) { name_ = name; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }

    // Tree. Add takes ownership; Remove deletes the child.
    Control* GetParent() const { return parent_; }
    Window* GetWindow() const { return window_; }
    int GetCount() const { return static_cast<int>(children_.size()); }
    Control* GetAt(int index) const;
    int IndexOf(const Control* child) const;
    bool Add(std::unique_ptr<Control> child);  // takes the child; false for none
    bool Remove(Control* child);
    Control* FindByName(const std::wstring& name);  // this control or a descendant
    Control* FindById(int id);                      // the first in tree order; never for 0
    Control* FindAt(POINT point);                   // the deepest visible control there

    // Geometry, in client coordinates of the window.
    const RECT& GetPos() const { return pos_; }
    virtual void SetPos(const RECT& pos);
    int GetFixedWidth() const { return width_; }   // 0: takes the room its parent gives
    int GetFixedHeight() const { return height_; }
    void SetFixedSize(int width, int height);
    const Insets& GetPadding() const { return padding_; }  // room outside the control
    void SetPadding(const Insets& padding);
    const Insets& GetInsets() const { return insets_; }    // room inside, around children and text
    void SetInsets(const Insets& insets);
    bool IsFloat() const { return float_; }
    void SetFloatPos(const RECT& pos);  // relative to the parent's top-left; turns floating on

    bool IsVisible() const { return visible_; }
    bool IsShown() const;  // visible, and so are all its ancestors
    virtual void SetVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    UINT GetState() const { return state_; }

    const std::wstring& GetText() const { return text_; }
    virtual void SetText(const std::wstring& text);
    Argb GetTextColor() const { return textColor_; }
    void SetTextColor(Argb color);
    // The colour and font the text is drawn with now: the disabled or hover colour and
    // the hover font where the layout gives them ("colorTextDisabled", "colorTextHover",
    // "fontHover").
    Argb GetDrawnTextColor() const;
    const std::wstring& GetDrawnFont() const;
    // The pointer shape over the control ("cursor": "hand", "arrow", "ibeam"); null: the
    // window's own.
    LPCWSTR GetCursorShape() const { return cursor_; }
    Argb GetBkColor() const { return bkColor_; }
    void SetBkColor(Argb color);
    const std::wstring& GetFont() const { return font_; }
    void SetFont(const std::wstring& font);
    const std::wstring& GetToolTip() const { return toolTip_; }
    void SetToolTip(const std::wstring& tip) { toolTip_ = tip; }
    // An image source (a resource name or "file:PATH", optionally as
    // "file='NAME' source='l,t,r,b'" for a part of it); "" clears it.
    bool SetBkImage(const std::wstring& source);
    // A skin from the value tables by name; "" clears it.
    bool SetSkin(const std::wstring& name);
    void SetSkin(const Skin& skin);
    const Skin& GetSkin() const { return skin_; }

    // Sets an attribute by its layout name ("visible", "colorText", "skin", "padding",
    // "bkimage", "text", ...). False for an unknown name or a value that cannot be used.
    // "class" applies a style class of the value tables, attribute by attribute.
    bool SetAttribute(const std::wstring& name, const std::wstring& value);
    virtual AttrResult ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error);

    void Invalidate();
    void NeedLayout();

    // Pointer and timer handling. Overrides call the base first to keep the kit's states
    // and events.
    virtual bool WantsMouse() const;
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual void OnMouseMove(POINT point);
    virtual void OnLButtonDown(POINT point);
    virtual void OnLButtonUp(POINT point);
    virtual void OnClick();
    virtual void OnTimer(UINT id);

    // Called once the control belongs to a window with a window handle.
    virtual void OnAttached();
    // Called on the control and its descendants when IsShown() may have changed.
    virtual void OnShownChanged(bool shown);

    // Lays out the children inside the control (overlapping by default).
    virtual void LayoutChildren();
    virtual void Paint(Canvas& canvas);

protected:
    virtual void PaintBackground(Canvas& canvas);
    virtual void PaintContent(Canvas& canvas);
    virtual void OnStateChanged(UINT oldState, UINT newState);
    void PaintChildren(Canvas& canvas);
    void SetState(UINT state);
    void Notify(EventKind kind, WPARAM wParam = 0, LPARAM lParam = 0);
    RECT InnerRect() const;
    RECT TextRect() const;  // the inner rectangle less the text margins
    RECT PlaceInside(Control* child, const RECT& room) const;  // fixed size and gravity
    UINT TextFormat() const;

    std::wstring name_;
    int id_ = 0;
    Control* parent_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::unique_ptr<Control>> children_;
    RECT pos_ = {};
    int width_ = 0;
    int height_ = 0;
    Insets padding_;
    Insets insets_;
    bool float_ = false;
    RECT floatPos_ = {};
    UINT gravity_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    UINT state_ = StateNormal;
    std::wstring text_;
    Argb textColor_ = 0xFF000000;
    Argb bkColor_ = 0;
    std::wstring font_;
    std::wstring hoverFont_;
    Argb disabledTextColor_ = 0, hoverTextColor_ = 0;
    bool hasDisabledTextColor_ = false, hasHoverTextColor_ = false;
    LPCWSTR cursor_ = nullptr;
    int textMode_ = -1;  // DrawText flags given whole by "textMode"; -1: from align and multiline
    int marginX_ = 0, marginY_ = 0;  // room between the inner rectangle and the text
    Argb borderColor_ = 0;
    int borderSize_ = 1;
    UINT textAlign_ = 0;
    bool singleLine_ = true;
    std::wstring toolTip_;
    // Resolves an image reference of the layout dialect; false with a reason.
    bool LoadImagePart(const std::wstring& value, ImagePart& part, std::wstring& error) const;
    ImagePart bkImage_;
    Skin skin_;

private:
    // The kit's own: binds the subtree to a window, then tells it once the window has a
    // handle.
    void AttachTo(Window* window, Control* parent);
    void NotifyAttached();
    friend struct ControlTreeAccess;
    friend struct ControlAttributes;  // the setters of ApplyAttribute
};

}  // namespace QnUi
