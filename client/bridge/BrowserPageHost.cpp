// The page in the browser control: script runs in the document's window.
#include "client/bridge/PageHost.h"

#include <mshtml.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

class DocumentWindow final : public QnUi::IPageScript {
public:
    ComPtr<IUnknown> document;  // identity of the document the window belongs to
    ComPtr<IHTMLWindow2> window;

    HRESULT Execute(const wchar_t* script, const wchar_t* language) override {
        if (!window) return E_FAIL;
        BSTR code = SysAllocString(script), lang = SysAllocString(language ? language : L"javascript");
        VARIANT result;
        VariantInit(&result);
        HRESULT hr = window->execScript(code, lang, &result);
        VariantClear(&result);
        SysFreeString(code);
        SysFreeString(lang);
        return hr;
    }
};

class BrowserPageHost final : public IPageHost {
public:
    explicit BrowserPageHost(QnUi::BrowserControl* control) : control_(control) {}

    void SetEventHandler(QnUi::WebBrowserEventHandler* handler) override { control_->SetEventHandler(handler); }
    void SetAutoNavigation(bool on) override { control_->SetAutoNavigation(on); }
    bool Navigate(const std::wstring& url) override { return control_->Navigate(url); }

    // The window is kept while the browser shows the same document, and looked up again
    // once a new document has replaced it, so every call reaches the current page.
    QnUi::IPageScript* GetPageWindow() override {
        IWebBrowser2* browser = control_->GetWebBrowser2();
        if (!browser) return nullptr;
        ComPtr<IDispatch> docDispatch;
        if (FAILED(browser->get_Document(&docDispatch)) || !docDispatch) return nullptr;
        ComPtr<IUnknown> identity;
        docDispatch.As(&identity);
        if (cache_.window && cache_.document == identity) return &cache_;
        ComPtr<IHTMLDocument2> document;
        ComPtr<IHTMLWindow2> window;
        if (FAILED(docDispatch.As(&document)) || FAILED(document->get_parentWindow(&window)) || !window) return nullptr;
        cache_.document = identity;
        cache_.window = window;
        return &cache_;
    }

    std::wstring TopDocumentUrl() const override {
        IWebBrowser2* browser = control_->GetWebBrowser2();
        BSTR location = nullptr;
        if (!browser || FAILED(browser->get_LocationURL(&location)) || !location) return L"";
        std::wstring url(location, SysStringLen(location));
        SysFreeString(location);
        return url;
    }

    QnUi::BrowserControl* Control() const override { return control_; }

private:
    QnUi::BrowserControl* control_;
    DocumentWindow cache_;
};

}  // namespace

std::unique_ptr<IPageHost> CreateBrowserPageHost(QnUi::BrowserControl* control) {
    if (!control) return nullptr;
    return std::make_unique<BrowserPageHost>(control);
}
