// The round user picture: the source picture as an ellipse inscribed in its own rectangle,
// drawn with a texture brush into a transparent 32-bit ARGB bitmap and saved as PNG.
#pragma once

#include <string>

// The GDI+ status of the save (0 is success); -1 without a PNG encoder, or when the source
// cannot be read (nothing is written then).
int MakeRoundPicture(const std::wstring& source, const std::wstring& target);
