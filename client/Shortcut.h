// The desktop shortcut "Marlo加速器.lnk" that starts the installed client with the
// argument "shortcut". The shell-link calls need COM initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t ShortcutTargetW[] = L"C:\\Program Files\\Marlo加速器\\Marlo加速.exe";
inline constexpr wchar_t ShortcutArgumentsW[] = L"shortcut";
inline constexpr wchar_t ShortcutNameW[] = L"Marlo加速器";

// The current user's desktop folder, without a trailing backslash; "" (and the system's
// reason as the last error) when it cannot be found.
std::wstring DesktopFolder();
// "%s\\%s.lnk" of the desktop folder and "Marlo加速器"; "" without a desktop folder.
std::wstring DesktopShortcutPath();

// Whether `linkPath` exists and, loaded as a shell link, has exactly this target and these
// arguments (case-sensitive, each read into 256 characters).
bool ShortcutMatches(const std::wstring& linkPath, const std::wstring& target, const std::wstring& arguments);

// Creates or overwrites a shell link. A target of the form "\"path\" args" (two different
// quote positions) is split: the text between the first and the last quote is the target,
// and the text from two characters after the last quote replaces `arguments`. An empty
// icon location leaves the target's own icon. Returns the failing HRESULT or S_OK.
HRESULT CreateShortcutLink(const std::wstring& target, const std::wstring& arguments, const std::wstring& iconLocation,
                           const std::wstring& workingFolder, WORD hotKey, const std::wstring& description,
                           int showCommand, const std::wstring& linkPath);

enum class ShortcutOutcome { EditionOptsOut, NotInstalled, AlreadyPresent, Created, Failed };

// The start-up step: no shortcut when "Edition" of the folder's "ver.ini" holds
// "rarazizezo" or when the client does not run from the install folder; otherwise makes
// sure the desktop shortcut exists and points at the installed client. A failure, a desktop
// folder that cannot be found among them, is one log line.
ShortcutOutcome CreateShortcut(const std::wstring& clientFolder);
// The same for the running client's own folder.
ShortcutOutcome CreateShortcut();
