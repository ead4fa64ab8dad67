// The kit's own access to how controls are bound to their window.
#pragma once

#include <QnUi/Control.h>

namespace QnUi {

struct ControlTreeAccess {
    static void AttachTo(Control& control, Window* window, Control* parent) { control.AttachTo(window, parent); }
    static void NotifyAttached(Control& control) { control.NotifyAttached(); }
};

}  // namespace QnUi
