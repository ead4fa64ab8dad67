// The page without a document: its HTML and scripts are fetched from the page address as
// the browser would fetch them, the scripts run in the kit's script runner with the
// handler's external object, and the end of the run stands in for the document's load.
#include "client/bridge/PageHost.h"

#include <deque>
#include <functional>
#include <mutex>
#include <wrl/client.h>

#include "client/bridge/PageFetch.h"
#include "common/DebugLog.h"
#include "common/TextConvert.h"
#include "common/Worker.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT MsgFetched = WM_APP + 1;
const wchar_t MessageWindowClass[] = L"MarloPageRunnerHost";

struct FetchedPage {
    unsigned generation = 0;
    std::wstring url;
    bool ok = false;
    long status = 0;
    std::vector<std::wstring> scripts;  // texts, in document order
    std::vector<std::wstring> names;    // where each came from
};

// The host's own queue to its thread: work waits here and the message only wakes the host's
// message window. It outlives the host; once closed it refuses work.
struct HostQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    HWND window = nullptr;
    bool closed = false;

    static UiPoster PosterOf(const std::shared_ptr<HostQueue>& queue) {
        return [queue](std::function<void()> work) {
            std::lock_guard lock(queue->mutex);
            if (queue->closed || !queue->window) return false;
            queue->items.push_back(std::move(work));
            PostMessageW(queue->window, MsgFetched, 0, 0);
            return true;
        };
    }
    void RunQueued() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex);
                if (items.empty()) return;
                work = std::move(items.front());
                items.pop_front();
            }
            work();
        }
    }
    void Close() {
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex);
        closed = true;
        dropped.swap(items);
    }
};

class RunnerPageHost final : public IPageHost {
public:
    explicit RunnerPageHost(QnUi::BrowserControl* control) : control_(control) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &RunnerPageHost::WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = MessageWindowClass;
        RegisterClassW(&wc);  // a second host finds it registered
        window_ = CreateWindowExW(0, MessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                  queue_.get());
        queue_->window = window_;
    }

    ~RunnerPageHost() override {
        worker_.Stop();
        queue_->Close();
        if (window_) DestroyWindow(window_);
        runner_.Close();
    }

    void SetEventHandler(QnUi::WebBrowserEventHandler* handler) override { handler_ = handler; }
    void SetAutoNavigation(bool) override {}  // nothing navigates on its own here

    bool Navigate(const std::wstring& url) override {
        if (!window_) return false;
        unsigned generation = ++generation_;
        // A newer navigation replaces the fetch under way (its result would be dropped).
        return worker_.Start(HostQueue::PosterOf(queue_),
                             [this](std::shared_ptr<FetchedPage> page) { OnFetched(std::move(page)); },
                             [url, generation](Worker<std::shared_ptr<FetchedPage>>::Context& context) {
                                 if (std::shared_ptr<FetchedPage> page = Fetch(url, generation, context.Stop())) context.Deliver(page);
                             });
    }

    QnUi::IPageScript* GetPageWindow() override { return runner_.IsStarted() ? &runner_ : nullptr; }
    std::wstring TopDocumentUrl() const override { return topUrl_; }
    QnUi::BrowserControl* Control() const override { return control_; }
    QnUi::PageScriptRunner* Runner() override { return &runner_; }

private:
    // Worker: fetch the page and its scripts; the UI thread runs them. Null when stopped.
    static std::unique_ptr<FetchedPage> Fetch(const std::wstring& url, unsigned generation, const WorkerStop& stop) {
        auto page = std::make_unique<FetchedPage>();
        page->generation = generation;
        page->url = url;
        if (url == L"about:blank") {
            page->ok = true;
        } else {
            FetchResult html = HttpGet(url);
            page->status = static_cast<long>(html.status);
            page->ok = html.received && html.status == 200;
            if (page->ok) {
                for (const PageScriptPart& part : ScriptsOfPage(html.body, url)) {
                    if (stop.Requested()) return nullptr;
                    if (part.src.empty()) {
                        page->scripts.push_back(Utf8ToWide(part.inlineText));
                        page->names.push_back(url);
                        continue;
                    }
                    FetchResult script = HttpGet(part.src);
                    if (!script.received || script.status != 200) {
                        DebugLog(L"[PageRunner] script %s not loaded: %lu\n", part.src.c_str(),
                                 static_cast<unsigned long>(script.status));
                        continue;
                    }
                    std::string body = script.body;
                    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
                    page->scripts.push_back(Utf8ToWide(body));
                    page->names.push_back(part.src);
                }
            }
        }
        if (stop.Requested()) return nullptr;
        return page;
    }

    // UI thread: a new document replaces the old one.
    void OnFetched(std::shared_ptr<FetchedPage> page) {
        if (page->generation != generation_) return;  // a newer navigation is on its way
        QnUi::WebBrowserEventHandler* handler = handler_;
        if (!page->ok) {
            DebugLog(L"[PageRunner] page %s not loaded: %ld\n", page->url.c_str(), page->status);
            if (handler) {
                VARIANT_BOOL cancel = VARIANT_FALSE;
                handler->NavigateError(nullptr, page->url.c_str(), L"", page->status, &cancel);
            }
            return;
        }
        runner_.Close();
        topUrl_ = page->url;
        if (page->url != L"about:blank") {
            ComPtr<IDispatch> external;
            if (handler) handler->GetExternal(&external);
            if (!runner_.Start(external.Get())) return;
            for (size_t i = 0; i < page->scripts.size(); ++i) runner_.Load(page->scripts[i], page->names[i]);
        }
        if (handler_) handler_->DocumentComplete(nullptr, page->url.c_str());
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* queue = reinterpret_cast<HostQueue*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The message carries nothing: the work waits in the host's queue.
        if (message == MsgFetched && queue) {
            queue->RunQueued();
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    QnUi::BrowserControl* control_;
    QnUi::WebBrowserEventHandler* handler_ = nullptr;
    QnUi::PageScriptRunner runner_;
    std::wstring topUrl_;
    HWND window_ = nullptr;
    std::shared_ptr<HostQueue> queue_ = std::make_shared<HostQueue>();
    unsigned generation_ = 0;
    Worker<std::shared_ptr<FetchedPage>> worker_{L"PageRunner fetch"};
};

}  // namespace

std::unique_ptr<IPageHost> CreateRunnerPageHost(QnUi::BrowserControl* control) {
    return std::make_unique<RunnerPageHost>(control);
}
