/*
 * Lays out, paints and runs the kit's concrete controls, from line layouts and text to buttons,
 * options and menus. Text attributes enter through ApplyAttribute, where a class handles its own
 * names and hands the rest to its base. Mouse and timer handlers change state_ or a small counter
 * such as offset_ or fade_, and the paint methods turn that into a frame or a position. The
 * IsClass chains do more than report names: option groups and menus rely on them before a
 * static_cast. Images, fonts and timers come from window_, which may be null, so it is tested
 * before use.
 */
#include <QnUi/Controls.h>
#include <QnUi/Window.h>

#include "Attr.h"
#include "Canvas.h"

#include <algorithm>
#include <cwctype>
#include <functional>

namespace QnUi {

namespace {

// Lays out children along one axis: fixed sizes first, the rest shared by the others.
void LayoutLine(const std::vector<std::unique_ptr<Control>>& children, const RECT& room, bool horizontal,
                const std::function<RECT(Control*, const RECT&)>& placeFloat) {
    // First pass: fixed adds up the sizes and padding along the axis, stretch counts the children
    // that have no size of their own. Hidden and floating children take no part in either.
    int fixed = 0, stretch = 0;
    for (const auto& child : children) {
        Control* c = child.get();
        if (!c->IsVisible() || c->IsFloat()) continue;
        const Insets& p = c->GetPadding();
        int size = horizontal ? c->GetFixedWidth() : c->GetFixedHeight();
        fixed += size + (horizontal ? p.left + p.right : p.top + p.bottom);
        // Size 0 means "share the spare room". The child's padding was still added to fixed above,
        // so the shares are cut from what is left after padding.
        if (!size) ++stretch;
    }
    int total = horizontal ? room.right - room.left : room.bottom - room.top;
    // When the fixed sizes exceed the room, spare is 0: stretching children get no extent and the
    // fixed ones run on past the end of the room.
    int spare = std::max(0, total - fixed);
    int at = horizontal ? room.left : room.top;
    for (const auto& child : children) {
        Control* c = child.get();
        if (!c->IsVisible()) continue;
        // A float is placed by the caller's rule and leaves at alone, so the children after it
        // close up as if it were not there.
        if (c->IsFloat()) {
            c->SetPos(placeFloat(c, room));
            continue;
        }
        const Insets& p = c->GetPadding();
        int size = horizontal ? c->GetFixedWidth() : c->GetFixedHeight();
        if (!size) {
            // Dividing what is left by the children still waiting loses no pixel to rounding:
            // spare 100 for three children gives 33, then 67 / 2 = 33, then the last one takes 34.
            size = stretch > 1 ? spare / stretch : spare;
            spare -= size;
            --stretch;
        }
        RECT r{};
        if (horizontal) {
            // at is the outer edge, before padding. With at = 10, padding 2 and 3 and size 50, the
            // child spans 12 to 62 and the next one starts from 65.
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
    // LayoutLine gives each child in the line the full height of the room less its padding. The
    // loop below then corrects those that have a fixed height.
    LayoutLine(children_, room, true, [this](Control* c, const RECT& r) { return PlaceInside(c, r); });
    for (const auto& child : children_) {
        Control* c = child.get();
        // Floats already went through PlaceInside in LayoutLine, and a child without a fixed
        // height keeps the full height it was given.
        if (!c->IsVisible() || c->IsFloat() || !c->GetFixedHeight()) continue;
        RECT slot = c->GetPos();
        RECT cross = {slot.left, room.top, slot.right, room.bottom};
        RECT placed = PlaceInside(c, cross);
        // PlaceInside decides top and bottom only. Left and right stay as LayoutLine set them,
        // otherwise the child could leave its slot and disturb the line.
        c->SetPos({slot.left, placed.top, slot.right, placed.bottom});
    }
}

const wchar_t* VerticalLayout::GetClass() const { return L"VerticalLayout"; }
bool VerticalLayout::IsClass(const wchar_t* name) const {
    return EqualsNoCase(name, L"VerticalLayout") || Panel::IsClass(name);
}

void VerticalLayout::LayoutChildren() {
    RECT room = InnerRect();
    // The same two steps as in HorizontalLayout with the axes swapped: heights are shared out
    // first, then children with a fixed width are placed again across the room.
    LayoutLine(children_, room, false, [this](Control* c, const RECT& r) { return PlaceInside(c, r); });
    for (const auto& child : children_) {
        Control* c = child.get();
        if (!c->IsVisible() || c->IsFloat() || !c->GetFixedWidth()) continue;
        RECT slot = c->GetPos();
        RECT cross = {room.left, slot.top, room.right, slot.bottom};
        RECT placed = PlaceInside(c, cross);
        // Only left and right come from PlaceInside, so the vertical slots keep their order and
        // size.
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

namespace {
// Passed to SetTimer and KillTimer and compared in OnTimer, which hands other ids to the base
// class.
constexpr UINT ScrollTimer = 0x7E10;
constexpr int ScrollGap = 40;  // pixels between the end of the text and its next start
}  // namespace

ScrollText::ScrollText() {
    singleLine_ = true;
    textAlign_ = DT_VCENTER;
}

const wchar_t* ScrollText::GetClass() const { return L"scrolltext"; }
bool ScrollText::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"scrolltext") || Text::IsClass(name); }

AttrResult ScrollText::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"speed")) {
        int n = 0;
        // The number is the timer interval, and each tick moves the text by one pixel, so a larger
        // value scrolls more slowly. A value below 10 is refused and leaves speed_ as it was.
        if (!ParseInt(value, n) || n < 10) return error = L"bad speed \"" + value + L"\"", AttrResult::Failed;
        speed_ = static_cast<UINT>(n);
        Restart();
        return AttrResult::Done;
    }
    return Text::ApplyAttribute(name, value, error);
}

void ScrollText::SetText(const std::wstring& text) {
    Text::SetText(text);
    Restart();
}

void ScrollText::SetPos(const RECT& pos) {
    // Compared before the base call, while pos_ still holds the old rectangle. A plain move or a
    // change of height does not restart the text from its beginning.
    bool resized = pos.right - pos.left != pos_.right - pos_.left;
    Text::SetPos(pos);
    if (resized) Restart();
}

void ScrollText::OnAttached() {
    Text::OnAttached();
    Restart();
}

void ScrollText::OnShownChanged(bool shown) {
    Text::OnShownChanged(shown);
    Restart();
}

// Measures the text in its drawn font on a temporary memory DC, so it also works outside painting.
// Returns 0 without a window or text, which Restart then takes as no need to scroll.
int ScrollText::TextWidth() const {
    if (!window_ || text_.empty()) return 0;
    const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    // Declared after dc and so destroyed before it, while the DC still exists.
    const SelectedObject font(dc.Get(), window_->GetFont(GetDrawnFont()));
    SIZE size{};
    GetTextExtentPoint32W(dc.Get(), text_.c_str(), static_cast<int>(text_.size()), &size);
    return size.cx;
}

// Scrolls only while shown in a window and too wide for its room.
void ScrollText::Restart() {
    offset_ = 0;
    RECT room = TextRect();
    // The tests run from left to right: window_ must be known before its handle is asked for, and
    // the text is measured last, once the cheaper conditions hold.
    bool wanted = window_ && window_->GetHWND() && IsShown() && TextWidth() > room.right - room.left;
    if (wanted) window_->SetTimer(this, ScrollTimer, speed_);
    else if (scrolling_ && window_) window_->KillTimer(this, ScrollTimer);
    // Remembered for the next call, which stops the timer only if one was running, and for
    // PaintContent, which picks between moving and still text by it.
    scrolling_ = wanted;
    Invalidate();
}

void ScrollText::OnTimer(UINT id) {
    if (id != ScrollTimer) return Text::OnTimer(id);
    // One round is the text plus the gap. For a width of 200 that is 240 steps, offset_ running
    // from 0 to 239. At 240 the next copy stands exactly where the first began, so the jump to 0
    // does not show.
    if (++offset_ >= TextWidth() + ScrollGap) offset_ = 0;
    Invalidate();
}

void ScrollText::PaintContent(Canvas& canvas) {
    if (!scrolling_) return Text::PaintContent(canvas);
    if (text_.empty() || !window_) return;
    RECT room = TextRect();
    // PopClip answers PushClip on this path too, so the two calls stay paired when there is
    // nothing to draw.
    if (!canvas.PushClip(room)) return canvas.PopClip();
    int width = TextWidth();
    HFONT font = window_->GetFont(GetDrawnFont());
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP;
    // Draws as many copies as reach into the room. With room 0 to 220, width 200 and offset_ 150
    // they start at -150 and 90; the next, at 330, is outside. Without the second copy the right
    // side would stay blank until the wrap.
    for (int start = room.left - offset_; start < room.right; start += width + ScrollGap)
        canvas.DrawString(text_, {start, room.top, start + width + 1, room.bottom}, font, GetDrawnTextColor(), format);
    canvas.PopClip();
}

const wchar_t* Picture::GetClass() const { return L"Picture"; }
bool Picture::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Picture") || Control::IsClass(name); }

AttrResult Picture::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"src")) {
        // An empty value removes the picture and counts as success. It needs no window, whereas
        // loading one does.
        if (value.empty()) return ClearImage(), AttrResult::Done;
        auto res = window_ ? window_->GetResources() : nullptr;
        auto image = res ? res->GetImage(value, &error) : nullptr;
        // The picture shown so far stays in place when loading fails.
        if (!image) return AttrResult::Failed;
        SetImage(image);
        return AttrResult::Done;
    }
    return Control::ApplyAttribute(name, value, error);
}

// Takes the same path as the src attribute, so an empty source clears the picture here too. The
// error text is dropped and the caller learns just success or failure.
bool Picture::SetImage(const std::wstring& source) {
    std::wstring error;
    return ApplyAttribute(L"src", source, error) == AttrResult::Done;
}

void Picture::SetImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    Invalidate();
}

// The typed empty pointer selects the shared_ptr overload; a bare nullptr could also convert to
// std::wstring.
void Picture::ClearImage() { SetImage(std::shared_ptr<Image>()); }

void Picture::PaintContent(Canvas& canvas) {
    // Drawn before the base content, which therefore lands on top of the picture.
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

namespace {

constexpr UINT FadeTimer = 0x7E0F;  // the button's own timer id, far from the programs' ids
constexpr UINT FadeStepMs = 20;
// Integer division makes this 5100 / 160 = 31. A full fade takes nine ticks: eight reach 248 and
// the ninth is held at 255 by the clamp in OnTimer.
constexpr int FadeStep = 255 * FadeStepMs / 160;  // about 160 ms for the whole fade

// Splits text such as "ctrl+shift+f5" into modifier bits and one key: ctrl is 1, shift 2 and alt
// 4, so mods becomes 3 and key VK_F5. MatchesAccelerator builds its mask from the same bits, so
// both must change together. On failure key stays 0, although mods may already hold bits.
bool ParseAccelerator(const std::wstring& text, UINT& key, UINT& mods) {
    static const struct {
        const wchar_t* name;
        UINT key;
    } named[] = {{L"enter", VK_RETURN}, {L"return", VK_RETURN}, {L"esc", VK_ESCAPE}, {L"escape", VK_ESCAPE},
                 {L"space", VK_SPACE},  {L"tab", VK_TAB},       {L"back", VK_BACK},  {L"delete", VK_DELETE},
                 {L"del", VK_DELETE},   {L"up", VK_UP},         {L"down", VK_DOWN},  {L"left", VK_LEFT},
                 {L"right", VK_RIGHT},  {L"home", VK_HOME},     {L"end", VK_END}};
    key = mods = 0;
    std::wstring rest = Lower(text);
    for (;;) {
        size_t plus = rest.find(L'+');
        // A plus at the very end is not treated as a separator, so the key name after a modifier
        // is never cut down to nothing.
        if (plus == std::wstring::npos || plus + 1 == rest.size()) break;
        std::wstring mod = rest.substr(0, plus);
        if (mod == L"ctrl" || mod == L"control") mods |= 1;
        else if (mod == L"shift") mods |= 2;
        else if (mod == L"alt") mods |= 4;
        else return false;
        rest = rest.substr(plus + 1);
    }
    if (rest.size() == 1 && ((rest[0] >= L'a' && rest[0] <= L'z') || (rest[0] >= L'0' && rest[0] <= L'9'))) {
        // Windows key codes for letters and digits equal the uppercase character, while rest was
        // lowered above.
        key = towupper(rest[0]);
        return true;
    }
    // The letter f alone was taken as a plain key above, so at least one more character follows
    // here. "f5" gives VK_F1 + 4.
    if (rest.size() >= 2 && rest[0] == L'f') {
        int n = 0;
        if (ParseInt(rest.substr(1), n) && n >= 1 && n <= 24) return key = VK_F1 + n - 1, true;
    }
    for (const auto& n : named)
        if (rest == n.name) return key = n.key, true;
    return false;
}

}  // namespace

bool Button::MatchesAccelerator(UINT key, bool ctrl, bool shift, bool alt) const {
    UINT mods = (ctrl ? 1 : 0) | (shift ? 2 : 0) | (alt ? 4 : 0);
    // The modifiers must match exactly: a button on ctrl+s does not react to ctrl+shift+s. The
    // test for 0 keeps a button without an accelerator from matching key 0.
    return accelKey_ != 0 && key == accelKey_ && mods == accelMods_;
}

void Button::OnStateChanged(UINT oldState, UINT newState) {
    Control::OnStateChanged(oldState, newState);
    // The XOR leaves the bits that changed, so pressing or disabling alone does not start the fade
    // timer.
    if (animate_ && ((oldState ^ newState) & StateHover) && window_) window_->SetTimer(this, FadeTimer, FadeStepMs);
}

void Button::OnTimer(UINT id) {
    if (id != FadeTimer) return Control::OnTimer(id);
    // The goal is read anew at each tick. If the mouse leaves halfway, the fade turns back from
    // its present value instead of jumping.
    int goal = (state_ & StateHover) ? 255 : 0;
    fade_ = goal > fade_ ? std::min(goal, fade_ + FadeStep) : std::max(goal, fade_ - FadeStep);
    if (fade_ == goal && window_) window_->KillTimer(this, FadeTimer);
    Invalidate();
}

AttrResult Button::ApplyAttribute(const std::wstring& name, const std::wstring& value, std::wstring& error) {
    if (EqualsNoCase(name, L"animate")) {
        bool b = false;
        if (!ParseBool(value, b)) return error = L"bad flag \"" + value + L"\"", AttrResult::Failed;
        animate_ = b;
        // Goes straight to the end value for the current hover state, so switching the flag does
        // not start a fade from an outdated level.
        fade_ = (state_ & StateHover) ? 255 : 0;
        return AttrResult::Done;
    }
    if (EqualsNoCase(name, L"accel")) {
        if (value.empty()) return accelKey_ = accelMods_ = 0, AttrResult::Done;
        // The parser writes directly into the members and clears them first, so a bad value also
        // removes the accelerator set before.
        if (!ParseAccelerator(value, accelKey_, accelMods_)) return error = L"bad key \"" + value + L"\"", AttrResult::Failed;
        return AttrResult::Done;
    }
    static const struct {
        const wchar_t* name;
        ImageState state;
    } names[] = {{L"normalimage", NormalImage}, {L"hotimage", HotImage}, {L"hoverimage", HotImage},
                 {L"pushedimage", PushedImage}, {L"disabledimage", DisabledImage}};
    for (const auto& n : names) {
        if (!EqualsNoCase(name, n.name)) continue;
        ImagePart part;
        // An empty value skips loading and stores an empty part, which removes the image for that
        // state. A failed load returns before the old one is replaced.
        if (!value.empty() && !LoadImagePart(value, part, error)) return AttrResult::Failed;
        stateImages_[n.state] = part;
        Invalidate();
        return AttrResult::Done;
    }
    return Control::ApplyAttribute(name, value, error);
}

// Picks the first image that both fits the state and exists. A pressed button without a pushed
// image uses the hot one, and the normal entry is the last resort even when it is empty.
const ImagePart& Button::GetStateImage() const {
    auto has = [&](ImageState s) { return stateImages_[s].image != nullptr; };
    if ((state_ & StateDisabled) && has(DisabledImage)) return stateImages_[DisabledImage];
    if ((state_ & StatePushed) && has(PushedImage)) return stateImages_[PushedImage];
    if ((state_ & (StateHover | StatePushed)) && has(HotImage)) return stateImages_[HotImage];
    return stateImages_[NormalImage];
}

// Frames run normal, hover, pushed, disabled. A shorter strip falls back: with two frames a
// pressed button shows frame 1, and with three a disabled one is drawn by its other state bits.
int Button::SkinFrame() const {
    int n = skin_.frames;
    if ((state_ & StateDisabled) && n >= 4) return 3;
    if ((state_ & StatePushed) && n >= 3) return 2;
    if ((state_ & (StateHover | StatePushed)) && n >= 2) return 1;
    return 0;
}

void Button::PaintBackground(Canvas& canvas) {
    // Painted from back to front: colour, background image, state image, then the skin strip.
    // Changing the order would hide the later layers.
    canvas.Fill(pos_, bkColor_);
    canvas.DrawImage(bkImage_, pos_);
    canvas.DrawImage(GetStateImage(), pos_);
    if (!skin_.image) return;
    // Fading between the normal and the hover frame while neither pressed nor disabled.
    if (animate_ && skin_.frames >= 2 && !(state_ & (StatePushed | StateDisabled)) && fade_ > 0 && fade_ < 255) {
        // The normal frame is the base and the hover frame goes over it with the current fade_. At
        // 0 and 255 this branch is skipped, as SkinFrame already gives the right single frame.
        canvas.DrawImage(*skin_.image, pos_, 0, skin_.frames);
        canvas.DrawImage(*skin_.image, pos_, 1, skin_.frames, static_cast<unsigned>(fade_));
        return;
    }
    canvas.DrawImage(*skin_.image, pos_, SkinFrame(), skin_.frames);
}

const wchar_t* ImgBtn::GetClass() const { return L"ImgBtn"; }
bool ImgBtn::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"ImgBtn") || Button::IsClass(name); }
// Leaves out the content step, so the button consists of what PaintBackground draws.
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
        // Which options get unchecked depends on the group known at this moment, so a group
        // attribute applied later has no part in it.
        SetChecked(b);
        return AttrResult::Done;
    }
    return Button::ApplyAttribute(name, value, error);
}

void Option::OnClick() {
    Button::OnClick();
    // Clicking an option that is already checked leaves it checked; it is cleared by choosing
    // another one or by code.
    SetChecked(true);
}

namespace {
// Walks the whole subtree under node and clears the checked options of the group, except keep.
// Check also answers to "Option" and has to be ruled out by name. The recursion does not start
// over from SetChecked(false), because unchecking skips the group search.
void UncheckGroup(Control* node, const std::wstring& group, Option* keep) {
    if (!node) return;
    if (node != keep && node->IsClass(L"Option") && !node->IsClass(L"Check")) {
        auto* option = static_cast<Option*>(node);
        if (option->GetGroup() == group && option->IsChecked()) option->SetChecked(false);
    }
    for (int i = 0; i < node->GetCount(); ++i) UncheckGroup(node->GetAt(i), group, keep);
}
}  // namespace

// Clears the rest of the group before setting its own bit, so the two are not checked at the same
// time. If nothing changes it returns at once, without touching the group.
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
            // Siblings that have a named group are left alone, even if they sit between ungrouped
            // ones.
            if (option->GetGroup().empty() && option->IsChecked()) option->SetChecked(false);
        }
    }
    // Only the checked bit changes; hover, pressed and disabled carry over.
    SetState(checked ? (state_ | StateChecked) : (state_ & ~StateChecked));
}

int Option::SkinFrame() const {
    int n = skin_.frames;
    if ((state_ & StateDisabled) && n >= 4) return 3;
    // Frame 2 means checked here, not pressed. A strip of three or four frames gives 2 and a
    // shorter one its last frame, so two frames give 1.
    if (state_ & StateChecked) return n >= 3 ? 2 : n - 1;
    // A pressed but unchecked option would get frame 2 from Button and look checked, so it shows
    // the hover frame.
    return Button::SkinFrame() == 2 ? 1 : Button::SkinFrame();
}

void Option::OnStateChanged(UINT oldState, UINT newState) {
    Button::OnStateChanged(oldState, newState);
    // Sent for hover and press changes as well as for checking. A receiver interested in the check
    // mark has to compare StateChecked in the two masks.
    Notify(EventKind::StateChanged, oldState, newState);
}

// Tells a small box beside the text from a skin that fills the control. A 64 pixel strip of 4
// frames is 16 per frame, so a control 100 wide has a box. The max avoids dividing by zero frames.
bool Option::BoxAtLeft() const {
    return skin_.image && skin_.image->Width() / std::max(1, skin_.frames) < pos_.right - pos_.left;
}

void Option::PaintBackground(Canvas& canvas) {
    if (!BoxAtLeft()) return Button::PaintBackground(canvas);
    // With a box, the state images and the hover fade of Button are not drawn; the box keeps its
    // own size instead of being stretched over pos_.
    canvas.Fill(pos_, bkColor_);
    canvas.DrawImage(bkImage_, pos_);
    int fw = skin_.image->Width() / std::max(1, skin_.frames), fh = skin_.image->Height();
    // Centres the box vertically: a height of 30 and a frame of 16 leave 7 pixels above it.
    int top = pos_.top + (pos_.bottom - pos_.top - fh) / 2;
    canvas.DrawImage(*skin_.image, {pos_.left, top, pos_.left + fw, top + fh}, SkinFrame(), skin_.frames);
}

void Option::PaintContent(Canvas& canvas) {
    if (!BoxAtLeft()) return Button::PaintContent(canvas);
    if (text_.empty() || !window_) return;
    RECT r = InnerRect();
    // Starts the text behind the box: left edge 10, frame 16, gap 4 and inset 2 give 32. This
    // replaces the left side from InnerRect, so the inset is added again.
    r.left = pos_.left + skin_.image->Width() / std::max(1, skin_.frames) + 4 + insets_.left;
    // Centre and right alignment are removed, which leaves the text next to its box; the vertical
    // flags remain.
    canvas.DrawString(text_, r, window_->GetFont(GetDrawnFont()), GetDrawnTextColor(), (TextFormat() & ~(DT_CENTER | DT_RIGHT)));
}

const wchar_t* Check::GetClass() const { return L"Check"; }
bool Check::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"Check") || Option::IsClass(name); }
void Check::OnClick() {
    // Goes past Option::OnClick, which would set the check mark first, so that the toggle below
    // would then always clear it.
    Button::OnClick();
    SetChecked(!IsChecked());
}
// Leaves out the group search of Option, so check boxes are independent of each other.
void Check::SetChecked(bool checked) {
    if (checked == IsChecked()) return;
    SetState(checked ? (state_ | StateChecked) : (state_ & ~StateChecked));
}

const wchar_t* MenuItem::GetClass() const { return L"MenuItem"; }
bool MenuItem::IsClass(const wchar_t* name) const { return EqualsNoCase(name, L"MenuItem") || Label::IsClass(name); }
bool MenuItem::WantsMouse() const { return true; }

// Looks at the direct parent only. An item nested deeper, or outside a menu, gives null and its
// handlers then do just the base work.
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
    // Clears the hot item whichever it is, so leaving one item has to be reported before entering
    // the next.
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
        // On failure the former hot image stays. An empty value has no special meaning here and is
        // looked up like any other name.
        if (!image) return AttrResult::Failed;
        hotImage_ = image;
        return AttrResult::Done;
    }
    return VerticalLayout::ApplyAttribute(name, value, error);
}

// Ignores an index outside the children, including a negative one from a failed lookup. Choosing
// the current item again still sends the notification.
void Menu::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) return;
    curSel_ = index;
    Notify(EventKind::ItemSelect, static_cast<WPARAM>(index));
}

void Menu::SetHot(Control* item) {
    // Avoids a repaint when the hot item stays the same.
    if (hot_ == item) return;
    hot_ = item;
    Invalidate();
}

void Menu::PaintChildrenBackground(Canvas& canvas) {
    // The order of the tests matters: IndexOf confirms that hot_ is still a child before hot_ is
    // dereferenced for its visibility and position.
    if (hot_ && hotImage_ && IndexOf(hot_) >= 0 && hot_->IsVisible()) canvas.DrawImage(*hotImage_, hot_->GetPos());
}

void Menu::PaintContent(Canvas& canvas) {
    VerticalLayout::PaintContent(canvas);
    PaintChildrenBackground(canvas);
}

}  // namespace QnUi
