/*
 * Holds the tree of layout controls: ownership of children, placement, hit testing, state,
 * attributes and painting. A parent owns its children and gives each a rectangle in window
 * coordinates; SetPos passes placement down the tree, Paint draws it from back to front, and
 * FindAt searches it from front to back. Setters store a value and then ask the window for a
 * repaint or a new layout, which does nothing for a control not attached to one. Layout text comes
 * in through ApplyAttribute, which looks the name up in a table of setters.
 */
#include <QnUi/Control.h>
#include <QnUi/Window.h>

#include "Attr.h"
#include "Canvas.h"

#include <algorithm>
#include <map>

namespace QnUi {

const wchar_t* EventName(EventKind kind) {
    switch (kind) {
    case EventKind::Click: return L"click";
    case EventKind::WindowInit: return L"windowinit";
    case EventKind::ItemSelect: return L"itemselect";
    case EventKind::StateChanged: return L"statechanged";
    case EventKind::MouseHover: return L"mousehover";
    case EventKind::MouseLeave: return L"mouseleave";
    case EventKind::Timer: return L"timer";
    case EventKind::WindowMouseLeave: return L"windowmouseleave";
    }
    // A value outside the enumeration has an empty name.
    return L"";
}

Control::Control() = default;

// Each child reports its own removal to the window while this control still exists; this one
// reports last.
Control::~Control() {
    for (auto& child : children_) child.reset();  // first to last, before this one leaves the window
    if (window_) window_->ControlRemoved(this);
}

const wchar_t* Control::GetClass() const { return L"Window"; }
bool Control::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Window"); }

Control* Control::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

int Control::IndexOf(const Control* child) const {
    auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

// Passes the window down the whole subtree, so a branch built before it was added gets its window
// in one go.
void Control::AttachTo(Window* window, Control* parent) {
    window_ = window;
    parent_ = parent;
    for (const auto& child : children_) child->AttachTo(window, this);
}

// A parent hears of it before its children.
void Control::NotifyAttached() {
    OnAttached();
    for (const auto& child : children_) child->NotifyAttached();
}

bool Control::Add(std::unique_ptr<Control> child) {
    if (!child) return false;
    Control* added = children_.emplace_back(std::move(child)).get();
    // The window and parent are set before OnAttached runs, so that handler can already use them.
    added->AttachTo(window_, this);
    // Before the native window exists the controls are linked but not told.
    if (window_ && window_->GetHWND()) added->NotifyAttached();
    NeedLayout();
    return true;
}

// Looks at direct children only, and deletes the one it finds: the pointer passed in is dangling
// after a true result.
bool Control::Remove(Control* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return false;
    std::unique_ptr<Control> removed = std::move(*it);
    children_.erase(it);
    removed.reset();  // out of the list before it goes
    NeedLayout();
    return true;
}

// Depth first, a control before its children, so of two equal names the first in tree order wins.
// The comparison is case-sensitive.
Control* Control::FindByName(const std::wstring& name) {
    if (!name.empty() && name_ == name) return this;
    for (const auto& child : children_)
        if (Control* found = child->FindByName(name)) return found;
    return nullptr;
}

Control* Control::FindById(int id) {
    // 0 is the value for "no id" and must not match the controls without one.
    if (id == 0) return nullptr;
    if (id_ == id) return this;
    for (const auto& child : children_)
        if (Control* found = child->FindById(id)) return found;
    return nullptr;
}

Control* Control::FindAt(POINT point) {
    // Children are searched only inside this rectangle, just as Paint clips them to it: what
    // sticks out is neither seen nor hit.
    if (!visible_ || !PtInRect(&pos_, point)) return nullptr;
    // Later children are painted over earlier ones, so the search runs backwards to find the
    // topmost first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (Control* found = (*it)->FindAt(point)) return found;
    return this;
}

// Places the children at once, and through their own SetPos the whole visible subtree.
void Control::SetPos(const RECT& pos) {
    pos_ = pos;
    LayoutChildren();
}

void Control::SetFixedSize(int width, int height) {
    // 0 means that the side is not fixed and follows the room the parent gives; negative sizes
    // become 0.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    NeedLayout();
}

void Control::SetPadding(const Insets& padding) {
    padding_ = padding;
    NeedLayout();
}

void Control::SetInsets(const Insets& insets) {
    insets_ = insets;
    NeedLayout();
}

void Control::SetFloatPos(const RECT& pos) {
    // Giving a position also takes the control out of the normal placement.
    float_ = true;
    floatPos_ = pos;
    NeedLayout();
}

// Visible itself and in every ancestor, unlike the control's own flag.
bool Control::IsShown() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

namespace {
void TellShown(Control* c) {
    // Reports the effective state: a child hidden by its own flag hears false even when its parent
    // has just been shown.
    c->OnShownChanged(c->IsShown());
    for (int i = 0; i < c->GetCount(); ++i) TellShown(c->GetAt(i));
}
}  // namespace

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    // The flag must change before TellShown, which reads it through IsShown.
    visible_ = visible;
    TellShown(this);
    // A layout is needed because LayoutChildren passes over hidden controls: one shown again may
    // still have an old rectangle.
    NeedLayout();
}

void Control::OnShownChanged(bool) {}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling also drops hover and press, so a button released afterwards does not count as a
    // click.
    SetState(enabled ? (state_ & ~StateDisabled) : ((state_ | StateDisabled) & ~(StateHover | StatePushed)));
}

void Control::SetText(const std::wstring& text) {
    text_ = text;
    Invalidate();
}

void Control::SetTextColor(Argb color) {
    textColor_ = color;
    Invalidate();
}

Argb Control::GetDrawnTextColor() const {
    // Disabled goes before hover, and each applies only when its colour was given. The separate
    // marks are needed because any colour value, 0 included, may be a real choice.
    if ((state_ & StateDisabled) && hasDisabledTextColor_) return disabledTextColor_;
    if ((state_ & StateHover) && hasHoverTextColor_) return hoverTextColor_;
    return textColor_;
}

const std::wstring& Control::GetDrawnFont() const {
    return (state_ & StateHover) && !hoverFont_.empty() ? hoverFont_ : font_;
}

void Control::SetBkColor(Argb color) {
    bkColor_ = color;
    Invalidate();
}

void Control::SetFont(const std::wstring& font) {
    font_ = font;
    Invalidate();
}

// On success fills `part` with the picture and, if given, the piece to use. The piece is not
// compared with the picture's size here; Canvas::DrawImage trims it when drawing.
bool Control::LoadImagePart(const std::wstring& value, ImagePart& part, std::wstring& error) const {
    std::wstring name;
    RECT source{};
    bool hasSource = false;
    if (!ParseImageRef(value, name, source, hasSource)) return error = L"bad image reference \"" + value + L"\"", false;
    auto res = window_ ? window_->GetResources() : nullptr;
    // A malformed reference has returned by now with `part` untouched; from here on a failure
    // leaves it without an image.
    part = ImagePart{};
    part.image = res ? res->GetImage(name, &error) : nullptr;
    if (!part.image) {
        if (error.empty()) error = L"no resources";
        return false;
    }
    if (hasSource) {
        part.whole = false;
        part.left = source.left, part.top = source.top, part.right = source.right, part.bottom = source.bottom;
    }
    return true;
}

bool Control::SetBkImage(const std::wstring& source) {
    ImagePart part;
    std::wstring error;
    // Loaded into a local first, so a failure keeps the present picture; an empty source removes
    // it.
    if (!source.empty() && !LoadImagePart(source, part, error)) return false;
    bkImage_ = part;
    Invalidate();
    return true;
}

// An empty name resets to a default skin; an unknown one changes nothing.
bool Control::SetSkin(const std::wstring& name) {
    Skin skin;
    if (!name.empty() && !(window_ && window_->FindSkin(name, skin))) return false;
    SetSkin(skin);
    return true;
}

void Control::SetSkin(const Skin& skin) {
    skin_ = skin;
    Invalidate();
}

bool Control::SetAttribute(const std::wstring& name, const std::wstring& value) {
    std::wstring error;
    // An unknown name and a bad value both give false; call ApplyAttribute to tell them apart or
    // to get the message.
    return ApplyAttribute(name, value, error) == AttrResult::Done;
}

namespace {

// One attribute as a setter sees it.
struct AttrCall {
    // These are references to the arguments of ApplyAttribute, so an AttrCall must not be kept
    // beyond that call.
    const std::wstring& name;  // lower case
    const std::wstring& value;
    std::wstring& error;

    AttrResult Bad(const wchar_t* what) const {
        // Gives texts such as: bad size "abc".
        error = std::wstring(what) + L" \"" + value + L"\"";
        return AttrResult::Failed;
    }
};

using AttrSetter = AttrResult (*)(Control& control, const AttrCall& call);

// A colour given as "#AARRGGBB" and the like, or "@color/name" from the window's tables.
bool ReadColor(Window* window, const std::wstring& value, Argb& out) {
    // The 7 is the length of "@color/", so "@color/red" looks up "red". Without a window the named
    // form fails, while a literal colour still works.
    return value.rfind(L"@color/", 0) == 0 ? window && window->FindColor(value.substr(7), out) : ParseColor(value, out);
}

bool KnownFont(Window* window, const std::wstring& value) {
    FontSpec spec;
    // An empty name is accepted: it stands for the default font.
    return value.empty() || (window && window->GetFontSpec(value, spec));
}

// Named arrays because a string literal cannot be a template argument, and the setter templates
// below take their message as one.
constexpr wchar_t BadSize[] = L"bad size";
constexpr wchar_t BadMargin[] = L"bad margin";
constexpr wchar_t BadTextMode[] = L"bad text mode";
constexpr wchar_t BadBorderSize[] = L"bad border size";
constexpr wchar_t BadStateCount[] = L"bad state count";
constexpr wchar_t BadPadding[] = L"bad padding";
constexpr wchar_t BadInsets[] = L"bad insets";

// What a changed value asks of the control afterwards.
enum class Redo { Layout, Paint };

}  // namespace

// The setters of the attributes every control knows (a friend of Control).
struct ControlAttributes {
    // A whole number of at least `Least`, then a new layout or a repaint.
    template <int Control::*Field, const wchar_t* What, int Least, Redo Then>
    static AttrResult Count(Control& c, const AttrCall& a) {
        int n = 0;
        // The field is written only after both checks, so a refused value leaves the old one in
        // place.
        if (!ParseInt(a.value, n) || n < Least) return a.Bad(What);
        c.*Field = n;
        Then == Redo::Layout ? c.NeedLayout() : c.Invalidate();
        return AttrResult::Done;
    }
    // A colour for a field, marking it as given when the field has such a mark.
    template <Argb Control::*Field, bool Control::*Given>
    static AttrResult Colour(Control& c, const AttrCall& a) {
        Argb color = 0;
        if (!ReadColor(c.window_, a.value, color)) return a.Bad(L"bad colour");
        c.*Field = color;
        // The border colour has no such mark and passes nullptr; the test at compile time drops
        // this line for it.
        if constexpr (Given != nullptr) c.*Given = true;
        c.Invalidate();
        return AttrResult::Done;
    }
    // Goes through the public setter rather than the field, so whatever that setter does besides
    // storing happens here too.
    template <void (Control::*Set)(Argb)>
    static AttrResult ColourBy(Control& c, const AttrCall& a) {
        Argb color = 0;
        if (!ReadColor(c.window_, a.value, color)) return a.Bad(L"bad colour");
        (c.*Set)(color);
        return AttrResult::Done;
    }
    // For "visible" this means that the subtree is told and a layout requested, for "enabled" that
    // the state bits follow.
    template <void (Control::*Set)(bool)>
    static AttrResult Flag(Control& c, const AttrCall& a) {
        bool b = false;
        if (!ParseBool(a.value, b)) return a.Bad(L"bad flag");
        (c.*Set)(b);
        return AttrResult::Done;
    }
    template <void (Control::*Set)(const Insets&), const wchar_t* What>
    static AttrResult Sides(Control& c, const AttrCall& a) {
        Insets i;
        if (!ParseInsets(a.value, i)) return a.Bad(What);
        (c.*Set)(i);
        return AttrResult::Done;
    }
    template <bool Vertical>
    static AttrResult Align(Control& c, const AttrCall& a) {
        // Both directions share this field. Working on a copy keeps it whole when the word is
        // refused, and the parser leaves the bits of the other direction alone.
        unsigned f = c.textAlign_;
        if (!ParseTextAlign(a.value, f, Vertical)) return a.Bad(L"bad alignment");
        c.textAlign_ = f;
        c.Invalidate();
        return AttrResult::Done;
    }
    static AttrResult Class(Control& c, const AttrCall& a) {
        AttributeSet set;
        if (!(c.window_ && c.window_->FindClass(a.value, set))) return a.Bad(L"unknown class");
        // The attributes are applied as if written on the control, so a value set later replaces
        // that of the class and an earlier one is replaced by it.
        for (const auto& [attr, attrValue] : set) {
            if (EqualsNoCase(attr, L"class")) continue;  // classes do not nest
            std::wstring why;
            // Only a bad value stops the loop; a name this control does not know is skipped, so
            // one class can serve controls of different kinds. Attributes applied before a failure
            // stay.
            if (c.ApplyAttribute(attr, attrValue, why) == AttrResult::Failed)
                return a.error = L"class \"" + a.value + L"\": " + attr + L": " + why, AttrResult::Failed;
        }
        return AttrResult::Done;
    }
    static AttrResult Name(Control& c, const AttrCall& a) { return c.name_ = a.value, AttrResult::Done; }
    static AttrResult Id(Control& c, const AttrCall& a) {
        int n = 0;
        // Any whole number is accepted, but 0 leaves the control out of FindById.
        if (!ParseInt(a.value, n)) return a.Bad(L"bad id");
        c.id_ = n;
        return AttrResult::Done;
    }
    static AttrResult Size(Control& c, const AttrCall& a) {
        SIZE s{};
        if (!ParseSize(a.value, s) || s.cx < 0 || s.cy < 0) return a.Bad(BadSize);
        c.SetFixedSize(s.cx, s.cy);
        return AttrResult::Done;
    }
    static AttrResult Float(Control& c, const AttrCall& a) {
        bool b = false;
        if (!ParseBool(a.value, b)) return a.Bad(L"bad flag");
        // Changes only the flag and keeps the stored position, whereas "pos" sets both.
        c.float_ = b;
        c.NeedLayout();
        return AttrResult::Done;
    }
    static AttrResult Pos(Control& c, const AttrCall& a) {
        RECT r{};
        std::vector<int> v;
        // Four numbers are the edges, not a position and a size. Two give an empty rectangle:
        // "10,20" is stored as 10,20,10,20, and PlaceInside then takes the size from width and
        // height.
        if (ParseRect(a.value, r)) c.SetFloatPos(r);
        else if (ParseInts(a.value, v) && v.size() == 2) c.SetFloatPos({v[0], v[1], v[0], v[1]});
        else return a.Bad(L"bad position");
        return AttrResult::Done;
    }
    static AttrResult Gravity(Control& c, const AttrCall& a) {
        unsigned g = 0;
        if (!ParseGravity(a.value, g)) return a.Bad(L"bad gravity");
        c.gravity_ = g;
        c.NeedLayout();
        return AttrResult::Done;
    }
    static AttrResult Text(Control& c, const AttrCall& a) {
        std::wstring text = a.value;
        // The 8 is the length of "@string/". The looked-up text replaces the raw value; other text
        // is used as written.
        if (a.value.rfind(L"@string/", 0) == 0 && !(c.window_ && c.window_->FindString(a.value.substr(8), text)))
            return a.Bad(L"unknown string");
        c.SetText(text);
        return AttrResult::Done;
    }
    static AttrResult HoverFont(Control& c, const AttrCall& a) {
        // Checked now, so a misspelt font is reported with the layout and not first noticed when
        // the pointer enters.
        if (!KnownFont(c.window_, a.value)) return a.Bad(L"unknown font");
        c.hoverFont_ = a.value;
        c.Invalidate();
        return AttrResult::Done;
    }
    static AttrResult Font(Control& c, const AttrCall& a) {
        if (!KnownFont(c.window_, a.value)) return a.Bad(L"unknown font");
        c.SetFont(a.value);
        return AttrResult::Done;
    }
    static AttrResult Cursor(Control& c, const AttrCall& a) {
        // The word is not trimmed, so spaces around it make it unknown. An empty value takes the
        // control's own cursor away.
        std::wstring v = Lower(a.value);
        if (v == L"hand") c.cursor_ = IDC_HAND;
        else if (v == L"arrow") c.cursor_ = IDC_ARROW;
        else if (v == L"ibeam") c.cursor_ = IDC_IBEAM;
        else if (v.empty()) c.cursor_ = nullptr;
        else return a.Bad(L"bad cursor");
        return AttrResult::Done;
    }
    static AttrResult Multiline(Control& c, const AttrCall& a) {
        bool b = false;
        if (!ParseBool(a.value, b)) return a.Bad(L"bad flag");
        c.singleLine_ = !b;
        c.Invalidate();
        return AttrResult::Done;
    }
    static AttrResult BkImage(Control& c, const AttrCall& a) {
        ImagePart part;
        // Does the same as SetBkImage but passes on the reason for a failure, which that call
        // drops.
        if (!a.value.empty() && !c.LoadImagePart(a.value, part, a.error)) return AttrResult::Failed;
        c.bkImage_ = part;
        c.Invalidate();
        return AttrResult::Done;
    }
    static AttrResult Skin(Control& c, const AttrCall& a) {
        return c.SetSkin(a.value) ? AttrResult::Done : a.Bad(L"unknown skin");
    }
    // An inline skin: an image with "states" frames.
    static AttrResult Image(Control& c, const AttrCall& a) {
        // Only the picture is replaced and the frame count stays, so "image" and "states" may come
        // in either order. A "skin" replaces both, so it has to come before them to be adjusted by
        // them.
        if (a.value.empty()) {
            c.skin_.image.reset();
        } else {
            auto res = c.window_ ? c.window_->GetResources() : nullptr;
            std::wstring why;
            auto image = res ? res->GetImage(a.value, &why) : nullptr;
            // GetImage may fail without a reason, and without a window it is not asked at all;
            // both report the same text.
            if (!image) return a.error = why.empty() ? L"no resources" : why, AttrResult::Failed;
            c.skin_.image = image;
        }
        c.Invalidate();
        return AttrResult::Done;
    }
    static AttrResult States(Control& c, const AttrCall& a) {
        int n = 0;
        // At least one frame, as the picture's width is divided by this number when it is drawn.
        if (!ParseInt(a.value, n) || n < 1) return a.Bad(BadStateCount);
        c.skin_.frames = n;
        c.Invalidate();
        return AttrResult::Done;
    }
    static AttrResult ToolTip(Control& c, const AttrCall& a) { return c.toolTip_ = a.value, AttrResult::Done; }
};

// By lower-case name; aliases share a setter.
AttrResult Control::ApplyAttribute(const std::wstring& rawName, const std::wstring& value, std::wstring& error) {
    using S = ControlAttributes;
    // Built on the first call and shared by all controls. Keys must be lower case, since the
    // lookup below uses the lowered name and would not find another spelling.
    static const std::map<std::wstring, AttrSetter> setters = {
        {L"class", &S::Class},
        {L"name", &S::Name},
        {L"id", &S::Id},
        {L"width", &S::Count<&Control::width_, BadSize, 0, Redo::Layout>},
        {L"height", &S::Count<&Control::height_, BadSize, 0, Redo::Layout>},
        {L"size", &S::Size},
        {L"padding", &S::Sides<&Control::SetPadding, BadPadding>},
        {L"extend", &S::Sides<&Control::SetPadding, BadPadding>},
        {L"insets", &S::Sides<&Control::SetInsets, BadInsets>},
        {L"inset", &S::Sides<&Control::SetInsets, BadInsets>},
        {L"float", &S::Float},
        {L"pos", &S::Pos},
        {L"gravity", &S::Gravity},
        {L"layout_gravity", &S::Gravity},
        {L"visible", &S::Flag<&Control::SetVisible>},
        {L"enabled", &S::Flag<&Control::SetEnabled>},
        {L"text", &S::Text},
        {L"colortext", &S::ColourBy<&Control::SetTextColor>},
        {L"textcolor", &S::ColourBy<&Control::SetTextColor>},
        {L"bkcolor", &S::ColourBy<&Control::SetBkColor>},
        {L"colortextdisabled", &S::Colour<&Control::disabledTextColor_, &Control::hasDisabledTextColor_>},
        {L"colortextdisable", &S::Colour<&Control::disabledTextColor_, &Control::hasDisabledTextColor_>},
        {L"colortexthover", &S::Colour<&Control::hoverTextColor_, &Control::hasHoverTextColor_>},
        {L"fonthover", &S::HoverFont},
        {L"cursor", &S::Cursor},
        {L"textmode", &S::Count<&Control::textMode_, BadTextMode, 0, Redo::Paint>},
        {L"marginx", &S::Count<&Control::marginX_, BadMargin, 0, Redo::Paint>},
        {L"margin-x", &S::Count<&Control::marginX_, BadMargin, 0, Redo::Paint>},
        {L"marginy", &S::Count<&Control::marginY_, BadMargin, 0, Redo::Paint>},
        {L"margin-y", &S::Count<&Control::marginY_, BadMargin, 0, Redo::Paint>},
        {L"bordercolor", &S::Colour<&Control::borderColor_, nullptr>},
        {L"bordersize", &S::Count<&Control::borderSize_, BadBorderSize, 0, Redo::Paint>},
        {L"font", &S::Font},
        {L"align", &S::Align<false>},
        {L"valign", &S::Align<true>},
        {L"multiline", &S::Multiline},
        {L"bkimage", &S::BkImage},
        {L"skin", &S::Skin},
        {L"image", &S::Image},
        {L"states", &S::States},
        {L"tooltip", &S::ToolTip},
        {L"tip", &S::ToolTip},
    };
    const std::wstring name = Lower(rawName);
    auto setter = setters.find(name);
    // Kept apart from Failed so that a caller can skip the name, as Class does, or try it
    // elsewhere.
    if (setter == setters.end()) return AttrResult::Unknown;
    return setter->second(*this, AttrCall{name, value, error});
}

void Control::Invalidate() {
    // Tests only this control's own flag. A control that has just been hidden asks for nothing
    // here, which is why SetVisible requests a layout instead.
    if (window_ && visible_) window_->Invalidate(&pos_);
}

void Control::NeedLayout() {
    if (window_) window_->NeedLayout();
}

// A plain control cares about the pointer only to show its tooltip.
bool Control::WantsMouse() const { return !toolTip_.empty(); }

void Control::OnMouseEnter() {
    // The state changes before the event goes out, so receivers that look at the control see it
    // hovered.
    SetState(state_ | StateHover);
    Notify(EventKind::MouseHover);
}

void Control::OnMouseLeave() {
    // Leaving drops the press as well: a release that arrives afterwards finds no StatePushed and
    // makes no click.
    SetState(state_ & ~(StateHover | StatePushed));
    Notify(EventKind::MouseLeave);
}

void Control::OnMouseMove(POINT) {}

void Control::OnLButtonDown(POINT) { SetState(state_ | StatePushed); }

// A click needs the press and the release on this control, which must still be enabled.
void Control::OnLButtonUp(POINT point) {
    bool wasPushed = (state_ & StatePushed) != 0;
    SetState(state_ & ~StatePushed);
    // OnClick comes last, when the press is already cleared; nothing of the control is touched
    // here after the handler has run.
    if (wasPushed && enabled_ && PtInRect(&pos_, point)) OnClick();
}

void Control::OnClick() { Notify(EventKind::Click); }

void Control::OnTimer(UINT id) { Notify(EventKind::Timer, id); }

void Control::OnAttached() {}

void Control::OnStateChanged(UINT, UINT) {}

void Control::SetState(UINT state) {
    // No change means no repaint and no OnStateChanged, so callers may set the same state
    // repeatedly.
    if (state == state_) return;
    UINT old = state_;
    state_ = state;
    Invalidate();
    // Called once the new state is stored, so the handler may read it or set another.
    OnStateChanged(old, state);
}

void Control::Notify(EventKind kind, WPARAM wParam, LPARAM lParam) {
    // Events of a control outside a window go nowhere.
    if (window_) window_->SendNotify(this, kind, wParam, lParam);
}

RECT Control::InnerRect() const {
    // Insets larger than the control turn the rectangle inside out; nothing is clamped here.
    return {pos_.left + insets_.left, pos_.top + insets_.top, pos_.right - insets_.right, pos_.bottom - insets_.bottom};
}

// Works out the rectangle of one child without moving it; `room` is the inner area offered to a
// child that does not float.
RECT Control::PlaceInside(Control* child, const RECT& room) const {
    if (child->float_) {
        // A floating child is measured from this control's outer corner, so insets, padding and
        // gravity do not count. A fixed width or height wins over the size of the stored
        // rectangle.
        const RECT& f = child->floatPos_;
        int w = child->width_ ? child->width_ : f.right - f.left;
        int h = child->height_ ? child->height_ : f.bottom - f.top;
        return {pos_.left + f.left, pos_.top + f.top, pos_.left + f.left + w, pos_.top + f.top + h};
    }
    const Insets& p = child->padding_;
    RECT r = {room.left + p.left, room.top + p.top, room.right - p.right, room.bottom - p.bottom};
    unsigned g = child->gravity_;
    if (child->width_) {
        // With 100 to fill and a width of 40 the spare room is 60: centred runs from 30 to 70,
        // right from 60 to 100, otherwise from 0 to 40. A child wider than the room has negative
        // spare room, so a centred one sticks out on both sides.
        int spare = (r.right - r.left) - child->width_;
        // Centre is tested first and wins when both bits are set.
        if (g & GravityHCenter) r.left += spare / 2;
        else if (g & GravityRight) r.left += spare;
        r.right = r.left + child->width_;
    }
    if (child->height_) {
        int spare = (r.bottom - r.top) - child->height_;
        if (g & GravityVCenter) r.top += spare / 2;
        else if (g & GravityBottom) r.top += spare;
        r.bottom = r.top + child->height_;
    }
    return r;
}

void Control::LayoutChildren() {
    // Each child gets the same room, so children without position or gravity lie on top of each
    // other.
    RECT room = InnerRect();
    for (const auto& child : children_)
        if (child->visible_) child->SetPos(PlaceInside(child.get(), room));
}

RECT Control::TextRect() const {
    RECT r = InnerRect();
    return {r.left + marginX_, r.top + marginY_, r.right - marginX_, r.bottom - marginY_};
}

UINT Control::TextFormat() const {
    // An explicit text mode replaces everything: alignment and multiline then have no effect.
    if (textMode_ >= 0) return static_cast<UINT>(textMode_);
    UINT f = textAlign_;
    // GDI honours vertical alignment only together with DT_SINGLELINE, so wrapped text starts at
    // the top whatever "valign" says.
    if (singleLine_) f |= DT_SINGLELINE | DT_END_ELLIPSIS;
    else f |= DT_WORDBREAK;
    return f;
}

// From back to front: background, own content, children, then the border, which therefore stays
// visible over children that reach the edge.
void Control::Paint(Canvas& canvas) {
    if (!visible_) return;
    if (canvas.PushClip(pos_)) {
        PaintBackground(canvas);
        PaintContent(canvas);
        PaintChildren(canvas);
        if ((borderColor_ >> 24) && borderSize_ > 0) {
            const RECT& p = pos_;
            int b = borderSize_;
            canvas.Fill({p.left, p.top, p.right, p.top + b}, borderColor_);
            canvas.Fill({p.left, p.bottom - b, p.right, p.bottom}, borderColor_);
            // The side strips leave out the corners already filled above and below; a translucent
            // border would otherwise be blended twice there and look darker.
            canvas.Fill({p.left, p.top + b, p.left + b, p.bottom - b}, borderColor_);
            canvas.Fill({p.right - b, p.top + b, p.right, p.bottom - b}, borderColor_);
        }
    }
    // Outside the test, because PushClip adds an entry even when it returns false.
    canvas.PopClip();
}

void Control::PaintBackground(Canvas& canvas) {
    // Colour, picture and skin lie over each other, and each draws nothing when it is not set. A
    // plain control shows only frame 0 of its skin, whatever its state.
    canvas.Fill(pos_, bkColor_);
    canvas.DrawImage(bkImage_, pos_);
    if (skin_.image) canvas.DrawImage(*skin_.image, pos_, 0, skin_.frames);
}

void Control::PaintContent(Canvas& canvas) {
    // The font comes from the window's tables, so a control without a window draws no text.
    if (text_.empty() || !window_) return;
    canvas.DrawString(text_, TextRect(), window_->GetFont(GetDrawnFont()), GetDrawnTextColor(), TextFormat());
}

void Control::PaintChildren(Canvas& canvas) {
    // The first child lies lowest; FindAt relies on this order.
    for (const auto& child : children_) child->Paint(canvas);
}

}  // namespace QnUi
