/*
 * Resolves the filter function by name and calls it once per listed message, logging the outcome.
 */
#include "plugin/core/app/MessageFilter.h"

#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"

bool OpenMessageFilter(const wchar_t* library, const char* operation) {
    using FilterFunction = BOOL(WINAPI*)(UINT, DWORD);
    UniqueModule module(LoadLibraryW(library));
    auto filter = module ? reinterpret_cast<FilterFunction>(reinterpret_cast<void*>(GetProcAddress(module.Get(), operation))) : nullptr;
    if (!filter) {
        WriteDebugLog(L"添加消息白名单失败");
        return false;
    }
    constexpr DWORD AddToFilter = 1;  // MSGFLT_ADD
    // The single results are not looked at: true means the function was found and called for the
    // whole list.
    for (UINT message : FilteredMessages) filter(message, AddToFilter);
    WriteDebugLog(L"添加消息白名单成功");
    return true;
}
