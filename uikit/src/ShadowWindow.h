// The drop shadow of a window: a separate click-through layered window kept directly
// behind its host, as large as the host plus the shadow's width on each side. It follows
// the host's moves and sizes, hides while the host is hidden, minimised or animating, and
// goes with it.
#pragma once

#include <windows.h>

#include "DibSection.h"

namespace QnUi {

class ShadowWindow {
public:
    ShadowWindow() = default;
    ~ShadowWindow();
    ShadowWindow(const ShadowWindow&) = delete;
    ShadowWindow& operator=(const ShadowWindow&) = delete;

    void Attach(HWND host, int size, SIZE roundCorner);
    void Detach();
    // Places or hides the shadow after a change of the host.
    void Follow(bool suspended = false);
    HWND Handle() const { return hwnd_; }

private:
    bool Render(int width, int height);
    HWND host_ = nullptr;
    HWND hwnd_ = nullptr;
    int size_ = 0;
    SIZE corner_ = {};
    DibSection picture_;  // the rendered shadow, kept while the host's size stays
};

}  // namespace QnUi
