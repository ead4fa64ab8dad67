// Where the operator page lives: the browser control, or (in test and demo builds) the
// kit's script runner that fetches the page's script and runs it without a document. The
// rest of the client talks to this interface only and cannot tell the two apart.
#pragma once

#include <QnUi/PageScript.h>
#include <QnUi/WebBrowser.h>

#include <memory>
#include <string>

class IPageHost {
public:
    virtual ~IPageHost() = default;

    // The handler that sees page events and answers host callbacks; null detaches it (the
    // login window does so before it frees the bridge).
    virtual void SetEventHandler(QnUi::WebBrowserEventHandler* handler) = 0;
    virtual void SetAutoNavigation(bool on) = 0;
    // Starts loading `url`; completion or failure arrives as an event of the handler.
    virtual bool Navigate(const std::wstring& url) = 0;
    // The page's window, which runs script text; null while no document has loaded. The
    // host keeps it until the next top-level document completes.
    virtual QnUi::IPageScript* GetPageWindow() = 0;
    // Address of the top-level document that loaded last ("" before any).
    virtual std::wstring TopDocumentUrl() const = 0;
    // The browser control of the layout (shown, hidden and focused by the window).
    virtual QnUi::BrowserControl* Control() const = 0;
    // The script runner of a runner-based host, through which tests and the demo read what
    // the page recorded; null for the browser.
    virtual QnUi::PageScriptRunner* Runner() { return nullptr; }
};

// The host this build uses: the runner when BuildSettings::PageScriptRunner, else the browser.
// Null when `control` is null (a layout without the browser control has no page).
std::unique_ptr<IPageHost> CreatePageHost(QnUi::BrowserControl* control);
std::unique_ptr<IPageHost> CreateBrowserPageHost(QnUi::BrowserControl* control);
std::unique_ptr<IPageHost> CreateRunnerPageHost(QnUi::BrowserControl* control);

// True when `url` is the operator's page: it begins with the page base address (a prefix
// test, case-sensitive; an address that merely contains the base elsewhere is not the page).
bool IsOwnPageUrl(const std::wstring& url);
bool IsOwnPageUrl(const std::string& url);  // narrow, code page 936
