#include "client/app/SkinArchive.h"

#include <mutex>
#include <string>

#include "common/DebugLog.h"

std::shared_ptr<QnUi::Resources> SkinArchive() {
    // The tray menu is built anew on every right-click: one copy serves them all.
    static std::once_flag once;
    static std::shared_ptr<QnUi::Resources> archive;
    std::call_once(once, [] {
        std::wstring error;
        archive = QnUi::Resources::FromZipResource(GetModuleHandleW(nullptr), L"ZIPRES",
                                                   MAKEINTRESOURCEW(SkinResourceId), &error);
        if (!archive) DebugLog(L"[UIWindowBase] skin archive %d: %s \n", SkinResourceId, error.c_str());
    });
    return archive;
}
