// The text of a copy-data message from the plug-in (WM_COPYDATA, UTF-16). The block is read
// by its byte count only: an odd count drops the last byte, a missing terminator is fine,
// and nothing past the block is ever read. Trailing NULs are not part of the text.
#pragma once

#include <windows.h>

#include <string>

std::wstring CopyDataText(const COPYDATASTRUCT* data);
