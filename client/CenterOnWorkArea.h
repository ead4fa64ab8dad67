#pragma once

#include <windows.h>

// Centres the window on the work area of its nearest monitor, then keeps it inside that
// work area (left/top edge first). Moves only: no resize, no activation, no z-order change.
void CenterOnWorkArea(HWND window);
