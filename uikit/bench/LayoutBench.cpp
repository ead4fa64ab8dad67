// Prints the time to build and first paint a 30-control layout, what one window costs in
// memory and GDI objects, how long a translucent window of the plug-in's size takes to
// show one text change (beside a bare UpdateLayeredWindow), and whether memory grows over many show/hide and text cycles.
#include <QnUi/QnUi.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BareLayeredUpdate.h"

namespace {

class BenchWindow : public QnUi::Window {
public:
    const wchar_t* GetWindowClassName() const override { return L"QnUiBench"; }
};

int CountControls(QnUi::Control* c) {
    int n = 1;
    for (int i = 0; i < c->GetCount(); ++i) n += CountControls(c->GetAt(i));
    return n;
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

// Private bytes where the system reports them; otherwise (Wine) the committed private and
// mapped pages of the address space, counted region by region.
unsigned long long MemoryInUse(const char** how) {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    if (pmc.PrivateUsage) return *how = "private bytes", pmc.PrivateUsage;
    *how = "committed private and mapped pages";
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION mbi{};
    for (const char* at = nullptr; VirtualQuery(at, &mbi, sizeof(mbi)) == sizeof(mbi);) {
        if (mbi.State == MEM_COMMIT && (mbi.Type == MEM_PRIVATE || mbi.Type == MEM_MAPPED)) total += mbi.RegionSize;
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Handles what is queued now (the kit's posted redraw among it).
void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// One text change on a shown 710x462 translucent window, until the new frame is handed to
// the system; sample by sample beside the same change made bare (BareLayeredUpdate.h), so
// the ratio holds on a loaded machine.
void TranslucentUpdate(const std::shared_ptr<QnUi::Resources>& res, LARGE_INTEGER freq) {
    BenchWindow w;
    w.Create(nullptr, L"bench", WS_POPUP, WS_EX_TOOLWINDOW, 40, 40, 710, 462);
    if (!w.BuildLayout(res, L"BenchTranslucent.xml")) return void(std::puts("translucent layout failed"));
    ::ShowWindow(w.GetHWND(), SW_SHOWNOACTIVATE);
    Drain();
    BareLayeredUpdate bare(710, 462);
    if (!bare.Ready()) return void(std::puts("bare layered window failed"));
    Drain();
    QnUi::Control* status = w.FindControl(std::wstring(L"status"));
    std::vector<double> update, floor, whole;
    constexpr int Samples = 200;
    for (int i = 0; i < Samples + 10; ++i) {
        const wchar_t* text = i % 2 ? L"已连接" : L"未连接";
        LARGE_INTEGER t0, t1, t2, t3;
        QueryPerformanceCounter(&t0);
        status->SetText(text);
        Drain();
        QueryPerformanceCounter(&t1);
        bare.Update(text, false);
        QueryPerformanceCounter(&t2);
        bare.Update(text, true);
        QueryPerformanceCounter(&t3);
        if (i < 10) continue;  // first frames fill caches
        update.push_back(Ms(t0, t1, freq));
        floor.push_back(Ms(t1, t2, freq));
        whole.push_back(Ms(t2, t3, freq));
    }
    for (auto* v : {&update, &floor, &whole}) std::sort(v->begin(), v->end());
    const double kit = update[update.size() / 2], bareMedian = floor[floor.size() / 2];
    std::printf("translucent 710x462: one text change to the new frame (%d samples): median %.2f ms, best %.2f ms;"
                " bare, the same change named as the changed part: median %.2f ms, best %.2f ms; ratio %.2f (goal <= 1.2);"
                " bare, the whole frame: median %.2f ms\n",
                Samples, kit, update.front(), bareMedian, floor.front(), kit / bareMedian, whole[whole.size() / 2]);
}

// Memory of a translucent window before and after many show/hide and text-change cycles.
void ShowHideCycles(const std::shared_ptr<QnUi::Resources>& res) {
    constexpr int Cycles = 1000;
    BenchWindow w;
    w.Create(nullptr, L"bench", WS_POPUP, WS_EX_TOOLWINDOW, 40, 40, 710, 462);
    if (!w.BuildLayout(res, L"BenchTranslucent.xml")) return;
    QnUi::Control* status = w.FindControl(std::wstring(L"status"));
    auto cycle = [&](int i) {
        ::ShowWindow(w.GetHWND(), SW_SHOWNOACTIVATE);
        status->SetText(L"第" + std::to_wstring(i) + L"次");
        Drain();
        ::ShowWindow(w.GetHWND(), SW_HIDE);
        status->SetText(L"隐藏");
        Drain();
    };
    for (int i = 0; i < 20; ++i) cycle(i);  // buffers and caches settle first
    const char* how = "";
    unsigned long long before = MemoryInUse(&how);
    DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    LARGE_INTEGER t0, t1, freq;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < Cycles; ++i) cycle(i);
    QueryPerformanceCounter(&t1);
    unsigned long long after = MemoryInUse(&how);
    DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    long long growth = static_cast<long long>(after) - static_cast<long long>(before);
    std::printf("%d show/hide + text cycles (%.1f s): memory %+.1f KiB (%s; goal <= 64 KiB)", Cycles,
                Ms(t0, t1, freq) / 1000.0, growth / 1024.0, how);
    if (gdiAfter || gdiBefore) std::printf(", GDI objects %+ld", static_cast<long>(gdiAfter) - static_cast<long>(gdiBefore));
    std::printf("\n");
}

}  // namespace

int main() {
    auto res = QnUi::Resources::FromZipResource(GetModuleHandleW(nullptr), L"ZIPRES", MAKEINTRESOURCEW(200));
    if (!res) return std::puts("no layout resource"), 1;
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    constexpr int Rounds = 20;
    std::vector<double> build, paint, total, show;
    int controls = 0;
    // The first round also decodes and caches the pictures; it is reported apart.
    double firstTotal = 0;
    for (int i = 0; i <= Rounds; ++i) {
        BenchWindow w;
        // Created at the layout's size: resizing is the system's work, timed apart below.
        w.Create(nullptr, L"bench", WS_POPUP, WS_EX_TOOLWINDOW, 40, 40, 480, 320);
        LARGE_INTEGER t0, t1, t2, shown;
        QueryPerformanceCounter(&t0);
        if (!w.BuildLayout(res, L"Bench.xml")) return std::puts("layout failed"), 1;
        QueryPerformanceCounter(&t1);
        // Mapping the window is the system's cost, not the kit's: timed apart.
        ::ShowWindow(w.GetHWND(), SW_SHOWNOACTIVATE);
        QueryPerformanceCounter(&shown);
        UpdateWindow(w.GetHWND());  // the first WM_PAINT, synchronously
        QueryPerformanceCounter(&t2);
        controls = CountControls(w.GetRoot());
        double b = Ms(t0, t1, freq), p = Ms(shown, t2, freq);
        if (i == 0) {
            firstTotal = b + p;
            continue;
        }
        show.push_back(Ms(t1, shown, freq));
        build.push_back(b);
        paint.push_back(p);
        total.push_back(b + p);
    }
    std::vector<double> resize;
    for (int i = 0; i < Rounds; ++i) {
        BenchWindow w;
        w.Create(nullptr, L"bench", WS_POPUP, WS_EX_TOOLWINDOW, 40, 40, 10, 10);
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        w.BuildLayout(res, L"Bench.xml");
        QueryPerformanceCounter(&t1);
        resize.push_back(Ms(t0, t1, freq));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("layout: %d controls, %d rounds\n", controls, Rounds);
    std::printf("first build+paint (pictures decoded): %.2f ms\n", firstTotal);
    std::printf("build: median %.2f ms\n", median(build));
    std::printf("first paint: median %.2f ms (showing the window, not counted: median %.2f ms)\n", median(paint),
                median(show));
    std::printf("build + first paint: median %.2f ms, best %.2f ms (goal < 16 ms)\n", median(total),
                *std::min_element(total.begin(), total.end()));
    std::printf("build into a window of another size (the system resizes it): median %.2f ms\n", median(resize));

    // Memory: many windows alive at once, each built and painted.
    constexpr int Windows = 20;
    const char* how = "";
    unsigned long long before = MemoryInUse(&how);
    DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    std::vector<std::unique_ptr<BenchWindow>> alive;
    for (int i = 0; i < Windows; ++i) {
        auto w = std::make_unique<BenchWindow>();
        w->Create(nullptr, L"bench", WS_POPUP, WS_EX_TOOLWINDOW, 40, 40, 10, 10);
        w->BuildLayout(res, L"Bench.xml");
        ::ShowWindow(w->GetHWND(), SW_SHOWNOACTIVATE);
        UpdateWindow(w->GetHWND());
        alive.push_back(std::move(w));
    }
    unsigned long long after = MemoryInUse(&how);
    DWORD gdiAfter = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    DWORD userAfter = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    std::printf("memory per window: %.1f KiB (%s; the 480x320 back buffer is 600 KiB of it)\n",
                static_cast<double>(after - before) / 1024.0 / Windows, how);
    if (gdiAfter || userAfter)
        std::printf("objects per window: %.1f GDI, %.1f USER\n", (gdiAfter - gdiBefore) / double(Windows),
                    (userAfter - userBefore) / double(Windows));
    else
        std::printf("objects per window: not counted here (GetGuiResources gives 0)\n");
    alive.clear();
    TranslucentUpdate(res, freq);
    ShowHideCycles(res);
    return 0;
}
