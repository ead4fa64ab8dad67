// The plug-in's debug log ("jslog"), as the web client uses it.
#pragma once

#if __has_include("plugin/ui/DebugLog.h")
#include "plugin/ui/DebugLog.h"
#else
void WriteDebugLog(const wchar_t* format, ...);
#endif
