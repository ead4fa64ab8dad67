/*
 * Picks the page host by a build setting and recognises the operator's page by its address.
 */
#include "client/bridge/PageHost.h"

#include "BuildSettings.h"

// Searching backwards from position 0 can match only at the start.
bool IsOwnPageUrl(const std::wstring& url) { return url.rfind(BuildSettings::PageBaseUrlW, 0) == 0; }
bool IsOwnPageUrl(const std::string& url) { return url.rfind(BuildSettings::PageBaseUrl, 0) == 0; }

std::unique_ptr<IPageHost> CreatePageHost(QnUi::BrowserControl* control) {
    if (!control) return nullptr;  // no browser control in the layout: no page at all
    if constexpr (BuildSettings::PageScriptRunner)
        return CreateRunnerPageHost(control);
    else
        return CreateBrowserPageHost(control);
}
