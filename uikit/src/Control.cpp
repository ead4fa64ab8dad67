#include <QnUi/Control.h>
#include <QnUi/Window.h>

#include "Attr.h"
#include "Canvas.h"

#include <algorithm>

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
    return L"";
}

Control::Control() = default;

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

void Control::AttachTo(Window* window, Control* parent) {
    window_ = window;
    parent_ = parent;
    for (const auto& child : children_) child->AttachTo(window, this);
}

void Control::NotifyAttached() {
    OnAttached();
    for (const auto& child : children_) child->NotifyAttached();
}

bool Control::Add(std::unique_ptr<Control> child) {
    if (!child) return false;
    Control* added = children_.emplace_back(std::move(child)).get();
    added->AttachTo(window_, this);
    if (window_ && window_->GetHWND()) added->NotifyAttached();
    NeedLayout();
    return true;
}

bool Control::Remove(Control* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return false;
    std::unique_ptr<Control> removed = std::move(*it);
    children_.erase(it);
    removed.reset();  // out of the list before it goes
    NeedLayout();
    return true;
}

Control* Control::FindByName(const std::wstring& name) {
    if (!name.empty() && name_ == name) return this;
    for (const auto& child : children_)
        if (Control* found = child->FindByName(name)) return found;
    return nullptr;
}

Control* Control::FindById(int id) {
    if (id == 0) return nullptr;
    if (id_ == id) return this;
    for (const auto& child : children_)
        if (Control* found = child->FindById(id)) return found;
    return nullptr;
}

Control* Control::FindAt(POINT point) {
    if (!visible_ || !PtInRect(&pos_, point)) return nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (Control* found = (*it)->FindAt(point)) return found;
    return this;
}

void Control::SetPos(const RECT& pos) {
    pos_ = pos;
    LayoutChildren();
}

void Control::SetFixedSize(int width, int height) {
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
    float_ = true;
    floatPos_ = pos;
    NeedLayout();
}

bool Control::IsShown() const {
    for (const Control* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

namespace {
void TellShown(Control* c) {
    c->OnShownChanged(c->IsShown());
    for (int i = 0; i < c->GetCount(); ++i) TellShown(c->GetAt(i));
}
}  // namespace

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    TellShown(this);
    NeedLayout();
}

void Control::OnShownChanged(bool) {}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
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

bool Control::LoadImagePart(const std::wstring& value, ImagePart& part, std::wstring& error) const {
    std::wstring name;
    RECT source{};
    bool hasSource = false;
    if (!ParseImageRef(value, name, source, hasSource)) return error = L"bad image reference \"" + value + L"\"", false;
    auto res = window_ ? window_->GetResources() : nullptr;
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
    if (!source.empty() && !LoadImagePart(source, part, error)) return false;
    bkImage_ = part;
    Invalidate();
    return true;
}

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
    return ApplyAttribute(name, value, error) == AttrResult::Done;
}

AttrResult Control::ApplyAttribute(const std::wstring& rawName, const std::wstring& value, std::wstring& error) {
    std::wstring name = Lower(rawName);
    auto bad = [&](const wchar_t* what) {
        error = std::wstring(what) + L" \"" + value + L"\"";
        return AttrResult::Failed;
    };
    int n = 0;
    bool b = false;
    Argb color = 0;
    auto readColor = [&](Argb& out) {
        return value.rfind(L"@color/", 0) == 0 ? window_ && window_->FindColor(value.substr(7), out)
                                               : ParseColor(value, out);
    };
    if (name == L"class") {
        AttributeSet set;
        if (!(window_ && window_->FindClass(value, set))) return bad(L"unknown class");
        for (const auto& [attr, attrValue] : set) {
            if (EqualsNoCase(attr, L"class")) continue;  // classes do not nest
            std::wstring why;
            if (ApplyAttribute(attr, attrValue, why) == AttrResult::Failed)
                return error = L"class \"" + value + L"\": " + attr + L": " + why, AttrResult::Failed;
        }
    } else if (name == L"name") name_ = value;
    else if (name == L"id") {
        if (!ParseInt(value, n)) return bad(L"bad id");
        id_ = n;
    } else if (name == L"width" || name == L"height") {
        if (!ParseInt(value, n) || n < 0) return bad(L"bad size");
        (name == L"width" ? width_ : height_) = n;
        NeedLayout();
    } else if (name == L"size") {
        SIZE s{};
        if (!ParseSize(value, s) || s.cx < 0 || s.cy < 0) return bad(L"bad size");
        SetFixedSize(s.cx, s.cy);
    } else if (name == L"padding" || name == L"extend") {
        Insets i;
        if (!ParseInsets(value, i)) return bad(L"bad padding");
        SetPadding(i);
    } else if (name == L"insets" || name == L"inset") {
        Insets i;
        if (!ParseInsets(value, i)) return bad(L"bad insets");
        SetInsets(i);
    } else if (name == L"float") {
        if (!ParseBool(value, b)) return bad(L"bad flag");
        float_ = b;
        NeedLayout();
    } else if (name == L"pos") {
        RECT r{};
        std::vector<int> v;
        if (ParseRect(value, r)) SetFloatPos(r);
        else if (ParseInts(value, v) && v.size() == 2) SetFloatPos({v[0], v[1], v[0], v[1]});
        else return bad(L"bad position");
    } else if (name == L"gravity" || name == L"layout_gravity") {
        unsigned g = 0;
        if (!ParseGravity(value, g)) return bad(L"bad gravity");
        gravity_ = g;
        NeedLayout();
    } else if (name == L"visible") {
        if (!ParseBool(value, b)) return bad(L"bad flag");
        SetVisible(b);
    } else if (name == L"enabled") {
        if (!ParseBool(value, b)) return bad(L"bad flag");
        SetEnabled(b);
    } else if (name == L"text") {
        std::wstring text = value;
        if (value.rfind(L"@string/", 0) == 0 && !(window_ && window_->FindString(value.substr(8), text)))
            return bad(L"unknown string");
        SetText(text);
    } else if (name == L"colortext" || name == L"textcolor") {
        if (value.rfind(L"@color/", 0) == 0 ? !(window_ && window_->FindColor(value.substr(7), color))
                                            : !ParseColor(value, color))
            return bad(L"bad colour");
        SetTextColor(color);
    } else if (name == L"bkcolor") {
        if (value.rfind(L"@color/", 0) == 0 ? !(window_ && window_->FindColor(value.substr(7), color))
                                            : !ParseColor(value, color))
            return bad(L"bad colour");
        SetBkColor(color);
    } else if (name == L"colortextdisabled" || name == L"colortextdisable") {
        if (!readColor(color)) return bad(L"bad colour");
        disabledTextColor_ = color;
        hasDisabledTextColor_ = true;
        Invalidate();
    } else if (name == L"colortexthover") {
        if (!readColor(color)) return bad(L"bad colour");
        hoverTextColor_ = color;
        hasHoverTextColor_ = true;
        Invalidate();
    } else if (name == L"fonthover") {
        FontSpec spec;
        if (!value.empty() && !(window_ && window_->GetFontSpec(value, spec))) return bad(L"unknown font");
        hoverFont_ = value;
        Invalidate();
    } else if (name == L"cursor") {
        std::wstring v = Lower(value);
        if (v == L"hand") cursor_ = IDC_HAND;
        else if (v == L"arrow") cursor_ = IDC_ARROW;
        else if (v == L"ibeam") cursor_ = IDC_IBEAM;
        else if (v.empty()) cursor_ = nullptr;
        else return bad(L"bad cursor");
    } else if (name == L"textmode") {
        if (!ParseInt(value, n) || n < 0) return bad(L"bad text mode");
        textMode_ = n;
        Invalidate();
    } else if (name == L"marginx" || name == L"margin-x") {
        if (!ParseInt(value, n) || n < 0) return bad(L"bad margin");
        marginX_ = n;
        Invalidate();
    } else if (name == L"marginy" || name == L"margin-y") {
        if (!ParseInt(value, n) || n < 0) return bad(L"bad margin");
        marginY_ = n;
        Invalidate();
    } else if (name == L"bordercolor") {
        if (!readColor(color)) return bad(L"bad colour");
        borderColor_ = color;
        Invalidate();
    } else if (name == L"bordersize") {
        if (!ParseInt(value, n) || n < 0) return bad(L"bad border size");
        borderSize_ = n;
        Invalidate();
    } else if (name == L"font") {
        FontSpec spec;
        if (!value.empty() && !(window_ && window_->GetFontSpec(value, spec))) return bad(L"unknown font");
        SetFont(value);
    } else if (name == L"align") {
        unsigned f = textAlign_;
        if (!ParseTextAlign(value, f, false)) return bad(L"bad alignment");
        textAlign_ = f;
        Invalidate();
    } else if (name == L"valign") {
        unsigned f = textAlign_;
        if (!ParseTextAlign(value, f, true)) return bad(L"bad alignment");
        textAlign_ = f;
        Invalidate();
    } else if (name == L"multiline") {
        if (!ParseBool(value, b)) return bad(L"bad flag");
        singleLine_ = !b;
        Invalidate();
    } else if (name == L"bkimage") {
        ImagePart part;
        if (!value.empty() && !LoadImagePart(value, part, error)) return AttrResult::Failed;
        bkImage_ = part;
        Invalidate();
    } else if (name == L"skin") {
        if (!SetSkin(value)) return bad(L"unknown skin");
    } else if (name == L"image") {  // an inline skin: an image with "states" frames
        if (value.empty()) {
            skin_.image.reset();
        } else {
            auto res = window_ ? window_->GetResources() : nullptr;
            std::wstring why;
            auto image = res ? res->GetImage(value, &why) : nullptr;
            if (!image) return error = why.empty() ? L"no resources" : why, AttrResult::Failed;
            skin_.image = image;
        }
        Invalidate();
    } else if (name == L"states") {
        if (!ParseInt(value, n) || n < 1) return bad(L"bad state count");
        skin_.frames = n;
        Invalidate();
    } else if (name == L"tooltip" || name == L"tip") {
        toolTip_ = value;
    } else {
        return AttrResult::Unknown;
    }
    return AttrResult::Done;
}

void Control::Invalidate() {
    if (window_ && visible_) window_->Invalidate(&pos_);
}

void Control::NeedLayout() {
    if (window_) window_->NeedLayout();
}

bool Control::WantsMouse() const { return !toolTip_.empty(); }

void Control::OnMouseEnter() {
    SetState(state_ | StateHover);
    Notify(EventKind::MouseHover);
}

void Control::OnMouseLeave() {
    SetState(state_ & ~(StateHover | StatePushed));
    Notify(EventKind::MouseLeave);
}

void Control::OnMouseMove(POINT) {}

void Control::OnLButtonDown(POINT) { SetState(state_ | StatePushed); }

void Control::OnLButtonUp(POINT point) {
    bool wasPushed = (state_ & StatePushed) != 0;
    SetState(state_ & ~StatePushed);
    if (wasPushed && enabled_ && PtInRect(&pos_, point)) OnClick();
}

void Control::OnClick() { Notify(EventKind::Click); }

void Control::OnTimer(UINT id) { Notify(EventKind::Timer, id); }

void Control::OnAttached() {}

void Control::OnStateChanged(UINT, UINT) {}

void Control::SetState(UINT state) {
    if (state == state_) return;
    UINT old = state_;
    state_ = state;
    Invalidate();
    OnStateChanged(old, state);
}

void Control::Notify(EventKind kind, WPARAM wParam, LPARAM lParam) {
    if (window_) window_->SendNotify(this, kind, wParam, lParam);
}

RECT Control::InnerRect() const {
    return {pos_.left + insets_.left, pos_.top + insets_.top, pos_.right - insets_.right, pos_.bottom - insets_.bottom};
}

RECT Control::PlaceInside(Control* child, const RECT& room) const {
    if (child->float_) {
        const RECT& f = child->floatPos_;
        int w = child->width_ ? child->width_ : f.right - f.left;
        int h = child->height_ ? child->height_ : f.bottom - f.top;
        return {pos_.left + f.left, pos_.top + f.top, pos_.left + f.left + w, pos_.top + f.top + h};
    }
    const Insets& p = child->padding_;
    RECT r = {room.left + p.left, room.top + p.top, room.right - p.right, room.bottom - p.bottom};
    unsigned g = child->gravity_;
    if (child->width_) {
        int spare = (r.right - r.left) - child->width_;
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
    RECT room = InnerRect();
    for (const auto& child : children_)
        if (child->visible_) child->SetPos(PlaceInside(child.get(), room));
}

RECT Control::TextRect() const {
    RECT r = InnerRect();
    return {r.left + marginX_, r.top + marginY_, r.right - marginX_, r.bottom - marginY_};
}

UINT Control::TextFormat() const {
    if (textMode_ >= 0) return static_cast<UINT>(textMode_);
    UINT f = textAlign_;
    if (singleLine_) f |= DT_SINGLELINE | DT_END_ELLIPSIS;
    else f |= DT_WORDBREAK;
    return f;
}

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
            canvas.Fill({p.left, p.top + b, p.left + b, p.bottom - b}, borderColor_);
            canvas.Fill({p.right - b, p.top + b, p.right, p.bottom - b}, borderColor_);
        }
    }
    canvas.PopClip();
}

void Control::PaintBackground(Canvas& canvas) {
    canvas.Fill(pos_, bkColor_);
    canvas.DrawImage(bkImage_, pos_);
    if (skin_.image) canvas.DrawImage(*skin_.image, pos_, 0, skin_.frames);
}

void Control::PaintContent(Canvas& canvas) {
    if (text_.empty() || !window_) return;
    canvas.DrawString(text_, TextRect(), window_->GetFont(GetDrawnFont()), GetDrawnTextColor(), TextFormat());
}

void Control::PaintChildren(Canvas& canvas) {
    for (const auto& child : children_) child->Paint(canvas);
}

}  // namespace QnUi
