// Prints the time to build and first paint a 30-control layout, and what one window
// costs in memory and GDI objects.
#include <QnUi/QnUi.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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

// Private bytes where the system reports them; otherwise (Wine) the address space in use.
unsigned long long MemoryInUse(const char** how) {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    if (pmc.PrivateUsage) return *how = "private bytes", pmc.PrivateUsage;
    MEMORYSTATUSEX status{sizeof(status)};
    GlobalMemoryStatusEx(&status);
    *how = "address space in use";
    return status.ullTotalVirtual - status.ullAvailVirtual;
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
    std::printf("build + first paint: median %.2f ms, best %.2f ms (goal < 20 ms)\n", median(total),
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
    return 0;
}
