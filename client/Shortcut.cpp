/*
 * Makes sure the desktop holds a link to the installed client. CreateShortcut first rules out an
 * edition that opts out and a client outside the install folder, then asks ShortcutMatches about
 * the link already there, and writes a new one through CreateShortcutLink only if that does not
 * match. Failures of the desktop lookup travel as an empty path plus the last error, which
 * CreateShortcut logs.
 */
#include "client/Shortcut.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "client/ClientFolder.h"
#include "client/VerIni.h"
#include "common/DebugLog.h"

namespace {

// Owner of one COM interface pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Not copyable: two owners would release the same reference twice.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    // For an empty owner only: a pointer already held would be overwritten without being released.
    void** Put() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

HRESULT CreateLinkObject(ComPtr<IShellLinkW>& link) {
    return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Put());
}

}  // namespace

std::wstring DesktopFolder() {
    wchar_t folder[MAX_PATH] = {};
    const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder);
    // The reason is left as the last error for CreateShortcut to log. A wrapped Win32 code is
    // unpacked, so 0x80070003 becomes 3, while 0x80004005 has another facility and is kept whole.
    if (FAILED(hr)) {
        // The buffer may hold the folder that was not found; it is no desktop.
        SetLastError(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr));
        return L"";
    }
    return folder;
}

std::wstring DesktopShortcutPath() {
    const std::wstring desktop = DesktopFolder();
    if (desktop.empty()) return L"";
    wchar_t path[MAX_PATH] = {};
    // One character less than the buffer, so its zeroed last element still ends a path that was
    // cut.
    _snwprintf(path, MAX_PATH - 1, L"%s\\%s.lnk", desktop.c_str(), ShortcutNameW);
    return path;
}

// Any step that fails counts as no match, which makes CreateShortcut write the link anew. The
// attribute check comes first, so a missing link costs no COM object.
bool ShortcutMatches(const std::wstring& linkPath, const std::wstring& target, const std::wstring& arguments) {
    if (GetFileAttributesW(linkPath.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    ComPtr<IShellLinkW> link;
    if (FAILED(CreateLinkObject(link))) return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.Put()))) return false;
    if (FAILED(file->Load(linkPath.c_str(), STGM_READ))) return false;
    wchar_t linkTarget[256] = {};
    wchar_t linkArguments[256] = {};
    if (FAILED(link->GetPath(linkTarget, 256, nullptr, 0))) return false;
    if (FAILED(link->GetArguments(linkArguments, 256))) return false;
    return target == linkTarget && arguments == linkArguments;
}

HRESULT CreateShortcutLink(const std::wstring& target, const std::wstring& arguments, const std::wstring& iconLocation,
                           const std::wstring& workingFolder, WORD hotKey, const std::wstring& description,
                           int showCommand, const std::wstring& linkPath) {
    std::wstring path = target;
    std::wstring args = arguments;
    const size_t firstQuote = target.find(L'"');
    const size_t lastQuote = target.rfind(L'"');
    // For `"C:\a.exe" -x` the quotes are at 0 and 9: the path is the 8 characters from 1, and the
    // arguments start at 11. Without ` -x` the size is 10, so 11 lies past the end, where substr
    // would throw; the size test below gives empty arguments instead. With no quote or just one,
    // both texts are used as passed.
    if (firstQuote != std::wstring::npos && lastQuote != firstQuote) {
        path = target.substr(firstQuote + 1, lastQuote - firstQuote - 1);
        // Past the closing quote and the one separator; nothing there means no arguments.
        args = lastQuote + 2 < target.size() ? target.substr(lastQuote + 2) : std::wstring();
    }

    ComPtr<IShellLinkW> link;
    HRESULT hr = CreateLinkObject(link);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = link->SetPath(path.c_str()))) return hr;
    if (FAILED(hr = link->SetArguments(args.c_str()))) return hr;
    if (!iconLocation.empty() && FAILED(hr = link->SetIconLocation(iconLocation.c_str(), 0))) return hr;
    if (FAILED(hr = link->SetWorkingDirectory(workingFolder.c_str()))) return hr;
    if (FAILED(hr = link->SetHotkey(hotKey))) return hr;
    if (FAILED(hr = link->SetDescription(description.c_str()))) return hr;
    if (FAILED(hr = link->SetShowCmd(showCommand))) return hr;
    ComPtr<IPersistFile> file;
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, file.Put()))) return hr;
    // The file is written only here, after every property is set, so an earlier failure leaves an
    // existing link as it was.
    return file->Save(linkPath.c_str(), TRUE);
}

ShortcutOutcome CreateShortcut(const std::wstring& clientFolder) {
    // The file name is appended directly, so `clientFolder` must end with a backslash.
    const std::wstring edition = ReadEditionWide(clientFolder + L"ver.ini");
    if (edition.find(L"rarazizezo") != std::wstring::npos) return ShortcutOutcome::EditionOptsOut;
    // A case-sensitive search: the same folder spelled in other case counts as not installed.
    if (clientFolder.find(InstallFolderW) == std::wstring::npos) return ShortcutOutcome::NotInstalled;

    const std::wstring linkPath = DesktopShortcutPath();
    if (linkPath.empty()) {
        // Without a desktop folder the link would land in the root of the current drive.
        DebugLog("[WechatLoginWnd] CreateShortcut ERROR:%d . \n", static_cast<int>(GetLastError()));
        return ShortcutOutcome::Failed;
    }
    // A matching link is left alone; one with another target or other arguments is overwritten
    // under the same name.
    if (ShortcutMatches(linkPath, ShortcutTargetW, ShortcutArgumentsW)) return ShortcutOutcome::AlreadyPresent;
    if (FAILED(CreateShortcutLink(ShortcutTargetW, ShortcutArgumentsW, L"", InstallFolderW, 0, ShortcutNameW,
                                  SW_SHOWNORMAL, linkPath))) {
        DebugLog("[WechatLoginWnd] CreateShortcut ERROR:%d . \n", static_cast<int>(GetLastError()));
        return ShortcutOutcome::Failed;
    }
    return ShortcutOutcome::Created;
}

ShortcutOutcome CreateShortcut() { return CreateShortcut(GetClientFolderW()); }
