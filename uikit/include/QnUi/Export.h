// Export macro of QnUiLib.dll. The client and the plug-in are built by the same compiler
// in the same build as the kit, so C++ classes cross the boundary; exceptions never do.
#pragma once

#ifdef QNUI_BUILDING
#define QNUI_API __declspec(dllexport)
#else
#define QNUI_API __declspec(dllimport)
#endif
