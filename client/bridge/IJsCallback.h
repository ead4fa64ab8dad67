// The two faces of the page bridge that the browser side calls: the commands of
// window.external and the page-load events.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <string>

// Name table of the window.external object: exact, case-sensitive wide names.
using DispatchIdTable = std::map<std::wstring, DISPID>;

class IJsCallback {
public:
    virtual ~IJsCallback() = default;
    // Runs the command `id`. `argument` is the first element of the call's argument array as
    // the script engine passes it (for the page's one-argument calls, the argument itself),
    // or null when the call has none.
    virtual void HandleJsCallback(DISPID id, const VARIANT* argument) = 0;
    // Puts the command names and their identifiers into `table`.
    virtual void FillDispatchIds(DispatchIdTable& table) = 0;
};

class IDocumentListener {
public:
    virtual ~IDocumentListener() = default;
    // A document finished loading / a navigation failed; the address as the browser gives it.
    virtual void OnDocumentComplete(const wchar_t* url) = 0;
    virtual void OnNavigateError(const wchar_t* url) = 0;
};
