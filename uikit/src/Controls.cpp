#include <QnUi/Controls.h>
#include <QnUi/Window.h>

#include "Attr.h"
#include "Canvas.h"

#include <functional>

namespace QnUi {

namespace {

// Lays out children along one axis: fixed sizes first, the rest shared by the others.
void LayoutLine(const std::vector<Control*>& children, const RECT& room, bool horizontal,
                const std::function<RECT(Control*, const RECT&)>& placeFloat) {
    int fixed = 0, stretch = 0;
    for (Control* c : children) {
        if (!c->IsVisible() || c->IsFloat()) continue;
        const Insets& p = c->GetPadding();
        int size = horizontal ? c->GetFixedWidth() : c->GetFixedHeight();
        fixed += size + (horizontal ? p.left + p.right : p.top + p.bottom);
        if (!size) ++stretch;
    }
    int total = horizontal ? room.right - room.left : room.bottom - room.top;
    int spare = std::max(0, total - fixed);
    int at = horizontal ? room.left : room.top;
    for (Control* c : children) {
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            c->SetPos(placeFloat(c, room));
            continue;
        }
        const Insets& p = c->GetPadding();
        int size = horizontal ? c->GetFixedWidth() : c->GetFixedHeight();
        if (!size) {
            size = stretch > 1 ? spare / stretch : spare;
            spare -= size;
            --stretch;
        }
        RECT r{};
        if (horizontal) {
            r.left = at + p.left;
            r.right = r.left + size;
            at = r.right + p.right;
            r.top = room.top + p.top;
            r.bottom = room.bottom - p.bottom;
        } else {
            r.top = at + p.top;
            r.bottom = r.top + size;
            at = r.bottom + p.bottom;
            r.left = room.left + p.left;
            r.right = room.right - p.right;
        }
        c->SetPos(r);
    }
}

}  // namespace

const wchar_t* Panel::GetClass() const { return L"Panel"; }
bool Panel::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Panel") || Control::IsClass(name); }

const wchar_t* HorizontalLayout::GetClass() const { return L"HorizontalLayout"; }
bool HorizontalLayout::IsClass(const wchar_t* name) const {
    return EqualsNoCase(name, L"HorizontalLayout") || Panel::IsClass(name);
}

void HorizontalLayout::LayoutChildren() {
    RECT room = InnerRect();
    LayoutLine(children_, room, true, [this](Control* c, const RECT& r) { return PlaceInside(c, r); });
    for (Control* c : children_) {
        if (!c->IsVisible() || c->IsFloat() || !c->GetFixedHeight()) continue;
        RECT slot = c->GetPos();
        RECT cross = {slot.left, room.top, slot.right, room.bottom};
        RECT placed = PlaceInside(c, cross);
        c->SetPos({slot.left, placed.top, slot.right, placed.bottom});
    }
}

const wchar_t* VerticalLayout::GetClass() const { return L"VerticalLayout"; }
bool VerticalLayout::IsClass(const wchar_t* name) const {
    return EqualsNoCase(name, L"VerticalLayout") || Panel::IsClass(name);
}

void VerticalLayout::LayoutChildren() {
    RECT room = InnerRect();
    LayoutLine(children_, room, false, [this](Control* c, const RECT& r) { return PlaceInside(c, r); });
    for (Control* c : children_) {
        if (!c->IsVisible() || c->IsFloat() || !c->GetFixedWidth()) continue;
        RECT slot = c->GetPos();
        RECT cross = {room.left, slot.top, room.right, slot.bottom};
        RECT placed = PlaceInside(c, cross);
        c->SetPos({placed.left, slot.top, placed.right, slot.bottom});
    }
}

Text::Text() { singleLine_ = false; }
const wchar_t* Text::GetClass() const { return L"Text"; }
bool Text::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Text") || Control::IsClass(name); }

Label::Label() {
    singleLine_ = true;
    textAlign_ = DT_VCENTER;
}
const wchar_t* Label::GetClass() const { return L"Label"; }
bool Label::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Label") || Text::IsClass(name); }

const wchar_t* Picture::GetClass() const { return L"Picture"; }
bool Picture::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Picture") || Control::IsClass(name); }

AttrResult Picture::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"src")) {
        if (value.empty()) return ClearImage(), AttrResult::Done;
        auto res = window_ ? window_->GetResources() : nullptr;
        auto image = res ? res->GetImage(value, &error) : nullptr;
        if (!image) return AttrResult::Failed;
        SetImage(image);
        return AttrResult::Done;
    }
    return Control::ApplyAttribute(name, value, error);
}

bool Picture::SetImage(const std::wstring& source) {
    std::wstring error;
    return ApplyAttribute(L"src", source, error) == AttrResult::Done;
}

void Picture::SetImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    Invalidate();
}

void Picture::ClearImage() { SetImage(std::shared_ptr<Image>()); }

void Picture::PaintContent(Canvas& canvas) {
    if (image_) canvas.DrawImage(*image_, InnerRect());
    Control::PaintContent(canvas);
}

Button::Button() { textAlign_ = DT_CENTER | DT_VCENTER; }
const wchar_t* Button::GetClass() const { return L"Button"; }
bool Button::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Button") || Control::IsClass(name); }
bool Button::WantsMouse() const { return true; }
void Button::OnMouseEnter() { Control::OnMouseEnter(); }
void Button::OnMouseLeave() { Control::OnMouseLeave(); }
void Button::OnLButtonDown(POINT point) { Control::OnLButtonDown(point); }
void Button::OnLButtonUp(POINT point) { Control::OnLButtonUp(point); }
void Button::OnClick() { Control::OnClick(); }

AttrResult Button::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    static const struct {
        const wchar_t* name;
        ImageState state;
    } names[] = {{L"normalimage", NormalImage}, {L"hotimage", HotImage}, {L"hoverimage", HotImage},
                 {L"pushedimage", PushedImage}, {L"disabledimage", DisabledImage}};
    for (const auto& n : names) {
        if (!EqualsNoCase(name, n.name)) continue;
        ImagePart part;
        if (!value.empty() && !LoadImagePart(value, part, error)) return AttrResult::Failed;
        stateImages_[n.state] = part;
        Invalidate();
        return AttrResult::Done;
    }
    return Control::ApplyAttribute(name, value, error);
}

const ImagePart& Button::GetStateImage() const {
    auto has = [&](ImageState s) { return stateImages_[s].image != nullptr; };
    if ((state_ & StateDisabled) && has(DisabledImage)) return stateImages_[DisabledImage];
    if ((state_ & StatePushed) && has(PushedImage)) return stateImages_[PushedImage];
    if ((state_ & (StateHover | StatePushed)) && has(HotImage)) return stateImages_[HotImage];
    return stateImages_[NormalImage];
}

int Button::SkinFrame() const {
    int n = skin_.frames;
    if ((state_ & StateDisabled) && n >= 4) return 3;
    if ((state_ & StatePushed) && n >= 3) return 2;
    if ((state_ & (StateHover | StatePushed)) && n >= 2) return 1;
    return 0;
}

void Button::PaintBackground(Canvas& canvas) {
    canvas.Fill(pos_, bkColor_);
    canvas.DrawImage(bkImage_, pos_);
    canvas.DrawImage(GetStateImage(), pos_);
    if (skin_.image) canvas.DrawImage(*skin_.image, pos_, SkinFrame(), skin_.frames);
}

const wchar_t* ImgBtn::GetClass() const { return L"ImgBtn"; }
bool ImgBtn::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"ImgBtn") || Button::IsClass(name); }
void ImgBtn::PaintContent(Canvas&) {}

const wchar_t* Option::GetClass() const { return L"Option"; }
bool Option::IsClass(const wchar_t* name) const {
    return EqualsNoCase(name, L"Option") || EqualsNoCase(name, L"radio") || Button::IsClass(name);
}

const wchar_t* Radio2::GetClass() const { return L"radio2"; }
bool Radio2::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"radio2") || Option::IsClass(name); }

AttrResult Option::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"group")) {
        group_ = value;
        return AttrResult::Done;
    }
    if (EqualsNoCase(name, L"checked")) {
        bool b = false;
        if (!ParseBool(value, b)) return error = L"bad flag \"" + value + L"\"", AttrResult::Failed;
        SetChecked(b);
        return AttrResult::Done;
    }
    return Button::ApplyAttribute(name, value, error);
}

void Option::OnClick() {
    Button::OnClick();
    SetChecked(true);
}

namespace {
void UncheckGroup(Control* node, const std::wstring& group, Option* keep) {
    if (!node) return;
    if (node != keep && node->IsClass(L"Option") && !node->IsClass(L"Check")) {
        auto* option = static_cast<Option*>(node);
        if (option->GetGroup() == group && option->IsChecked()) option->SetChecked(false);
    }
    for (int i = 0; i < node->GetCount(); ++i) UncheckGroup(node->GetAt(i), group, keep);
}
}  // namespace

void Option::SetChecked(bool checked) {
    if (checked == IsChecked()) return;
    // A named group spans the tree this option belongs to (the window's, once built); an
    // option without one is grouped with its sibling options that have none.
    if (checked && !group_.empty()) {
        Control* top = this;
        while (top->GetParent()) top = top->GetParent();
        UncheckGroup(top, group_, this);
    } else if (checked && parent_) {
        for (int i = 0; i < parent_->GetCount(); ++i) {
            Control* sibling = parent_->GetAt(i);
            if (sibling == this || !sibling->IsClass(L"Option") || sibling->IsClass(L"Check")) continue;
            auto* option = static_cast<Option*>(sibling);
            if (option->GetGroup().empty() && option->IsChecked()) option->SetChecked(false);
        }
    }
    SetState(checked ? (state_ | StateChecked) : (state_ & ~StateChecked));
}

int Option::SkinFrame() const {
    int n = skin_.frames;
    if ((state_ & StateDisabled) && n >= 4) return 3;
    if (state_ & StateChecked) return n >= 3 ? 2 : n - 1;
    return Button::SkinFrame() == 2 ? 1 : Button::SkinFrame();
}

void Option::OnStateChanged(UINT oldState, UINT newState) {
    Notify(EventKind::StateChanged, oldState, newState);
}

bool Option::BoxAtLeft() const {
    return skin_.image && skin_.image->Width() / std::max(1, skin_.frames) < pos_.right - pos_.left;
}

void Option::PaintBackground(Canvas& canvas) {
    if (!BoxAtLeft()) return Button::PaintBackground(canvas);
    canvas.Fill(pos_, bkColor_);
    canvas.DrawImage(bkImage_, pos_);
    int fw = skin_.image->Width() / std::max(1, skin_.frames), fh = skin_.image->Height();
    int top = pos_.top + (pos_.bottom - pos_.top - fh) / 2;
    canvas.DrawImage(*skin_.image, {pos_.left, top, pos_.left + fw, top + fh}, SkinFrame(), skin_.frames);
}

void Option::PaintContent(Canvas& canvas) {
    if (!BoxAtLeft()) return Button::PaintContent(canvas);
    if (text_.empty() || !window_) return;
    RECT r = InnerRect();
    r.left = pos_.left + skin_.image->Width() / std::max(1, skin_.frames) + 4 + insets_.left;
    canvas.DrawString(text_, r, window_->GetFont(GetDrawnFont()), GetDrawnTextColor(), (TextFormat() & ~(DT_CENTER | DT_RIGHT)));
}

const wchar_t* Check::GetClass() const { return L"Check"; }
bool Check::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Check") || Option::IsClass(name); }
void Check::OnClick() {
    Button::OnClick();
    SetChecked(!IsChecked());
}
void Check::SetChecked(bool checked) {
    if (checked == IsChecked()) return;
    SetState(checked ? (state_ | StateChecked) : (state_ & ~StateChecked));
}

const wchar_t* MenuItem::GetClass() const { return L"MenuItem"; }
bool MenuItem::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"MenuItem") || Label::IsClass(name); }
bool MenuItem::WantsMouse() const { return true; }

static Menu* OwningMenu(Control* item) {
    Control* parent = item->GetParent();
    return parent && parent->IsClass(L"Menu") ? static_cast<Menu*>(parent) : nullptr;
}

void MenuItem::OnMouseEnter() {
    Label::OnMouseEnter();
    if (Menu* menu = OwningMenu(this)) menu->SetHot(this);
}
void MenuItem::OnMouseLeave() {
    Label::OnMouseLeave();
    if (Menu* menu = OwningMenu(this)) menu->SetHot(nullptr);
}
void MenuItem::OnClick() {
    Label::OnClick();
    if (Menu* menu = OwningMenu(this)) menu->SelectItem(menu->IndexOf(this));
}

const wchar_t* Menu::GetClass() const { return L"Menu"; }
bool Menu::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Menu") || VerticalLayout::IsClass(name); }

AttrResult Menu::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"hotimage")) {
        auto res = window_ ? window_->GetResources() : nullptr;
        auto image = res ? res->GetImage(value, &error) : nullptr;
        if (!image) return AttrResult::Failed;
        hotImage_ = image;
        return AttrResult::Done;
    }
    return VerticalLayout::ApplyAttribute(name, value, error);
}

void Menu::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return;
    curSel_ = index;
    Notify(EventKind::ItemSelect, static_cast<WPARAM>(index));
}

void Menu::SetHot(Control* item) {
    if (hot_ == item) return;
    hot_ = item;
    Invalidate();
}

void Menu::PaintChildrenBackground(Canvas& canvas) {
    if (hot_ && hotImage_ && IndexOf(hot_) >= 0 && hot_->IsVisible()) canvas.DrawImage(*hotImage_, hot_->GetPos());
}

void Menu::PaintContent(Canvas& canvas) {
    VerticalLayout::PaintContent(canvas);
    PaintChildrenBackground(canvas);
}

}  // namespace QnUi
