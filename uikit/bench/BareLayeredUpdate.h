#pragma once
#include <windows.h>

// The floor of a translucent window's update: a layered window of the same size drawn with
// plain GDI into a 32-bit DIB and handed to the system with UpdateLayeredWindow(Indirect),
// no kit.
class BareLayeredUpdate {
public:
    BareLayeredUpdate(int width, int height);
    ~BareLayeredUpdate();
    BareLayeredUpdate(const BareLayeredUpdate&) = delete;
    BareLayeredUpdate& operator=(const BareLayeredUpdate&) = delete;

    bool Ready() const { return hwnd_ && bits_; }
    // One text change: the text's box cleared and drawn, then the frame presented, naming only
    // that box as changed (as the kit does) or, with wholeFrame, all of it.
    void Update(const wchar_t* text, bool wholeFrame);

private:
    int width_;
    int height_;
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
};
