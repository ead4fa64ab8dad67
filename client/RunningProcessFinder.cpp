#include "client/RunningProcessFinder.h"

#include <winternl.h>

#include <algorithm>
#include <climits>

#include "common/DebugLog.h"
#include "common/ProcessUtils.h"

namespace {

constexpr ULONG SystemExtendedHandleInformationClass = 64;
constexpr NTSTATUS StatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
constexpr size_t HandleBufferLimit = 64u * 1024u * 1024u;

struct HandleEntryEx {
    PVOID object;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};
struct HandleInformationEx {
    ULONG_PTR numberOfHandles;
    ULONG_PTR reserved;
    HandleEntryEx handles[1];
};

using QuerySystemInformation = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

QuerySystemInformation TheQuery() {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    return query;
}

}  // namespace

std::wstring ProgramNameOfPath(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

RunningProcessFinder::RunningProcessFinder(std::wstring exeName, Source source)
    : exeName_(std::move(exeName)), source_(source) {}

bool RunningProcessFinder::ListHandleOwners(std::vector<DWORD>& pids) {
    const QuerySystemInformation query = TheQuery();
    if (!query) return false;
    if (buffer_.empty()) buffer_.resize(256 * 1024);
    NTSTATUS status;
    for (;;) {
        ULONG needed = 0;
        status = query(SystemExtendedHandleInformationClass, buffer_.data(), static_cast<ULONG>(buffer_.size()),
                       &needed);
        if (status != StatusInfoLengthMismatch) break;
        // The table grows between the two calls: leave room.
        const size_t next = std::max<size_t>(buffer_.size() * 2, static_cast<size_t>(needed) + 64 * 1024);
        if (next > HandleBufferLimit) break;
        buffer_.resize(next);
    }
    if (status < 0) {
        DebugLog("[PUBGMonitor] handle table not readable (0x%08lx), snapshots from now on \n",
                 static_cast<unsigned long>(status));
        return false;
    }
    const auto* info = reinterpret_cast<const HandleInformationEx*>(buffer_.data());
    const size_t room = (buffer_.size() - offsetof(HandleInformationEx, handles)) / sizeof(HandleEntryEx);
    const size_t count = std::min<size_t>(info->numberOfHandles, room);
    pids.clear();
    // The entries come grouped by process: skip repeats cheaply, then make the list unique.
    for (size_t i = 0; i < count; ++i) {
        const DWORD pid = static_cast<DWORD>(info->handles[i].uniqueProcessId);
        if (pids.empty() || pids.back() != pid) pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    return true;
}

RunningProcessFinder::Known RunningProcessFinder::Examine(DWORD pid) const {
    Known known;
    known.process.Reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!known.process) return known;
    wchar_t path[MAX_PATH * 2];
    DWORD size = static_cast<DWORD>(std::size(path));
    if (QueryFullProcessImageNameW(known.process.Get(), 0, path, &size)) {
        const std::wstring name = ProgramNameOfPath(std::wstring(path, size));
        // Ordinal: a linguistic comparison takes "ss" for "ß" and skips soft hyphens.
        known.matches = CompareStringOrdinal(name.c_str(), -1, exeName_.c_str(), -1, TRUE) == CSTR_EQUAL;
    }
    return known;
}

// The best of three of each way: one look may be stretched by a busy machine.
RunningProcessFinder::Source RunningProcessFinder::MeasureCheaper() {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<DWORD> pids;
    LONGLONG handles = LLONG_MAX, snapshot = LLONG_MAX;
    for (int i = 0; i < 3; ++i) {
        QueryPerformanceCounter(&start);
        if (!ListHandleOwners(pids)) return Source::Snapshot;
        QueryPerformanceCounter(&end);
        handles = std::min(handles, end.QuadPart - start.QuadPart);
        QueryPerformanceCounter(&start);
        FindProcessByName(exeName_.c_str());
        QueryPerformanceCounter(&end);
        snapshot = std::min(snapshot, end.QuadPart - start.QuadPart);
    }
    const Source cheaper = handles <= snapshot ? Source::HandleOwners : Source::Snapshot;
    DebugLog("[PUBGMonitor] process look-up by %s (%lu us; %s %lu us) \n",
             cheaper == Source::HandleOwners ? "handle table" : "snapshot",
             static_cast<unsigned long>(std::min(handles, snapshot) * 1000000 / frequency.QuadPart),
             cheaper == Source::HandleOwners ? "snapshot" : "handle table",
             static_cast<unsigned long>(std::max(handles, snapshot) * 1000000 / frequency.QuadPart));
    return cheaper;
}

RunningProcessFinder::Sighting RunningProcessFinder::Look() {
    if (source_ == Source::Cheaper) source_ = MeasureCheaper();
    std::vector<DWORD> pids;
    if (source_ == Source::HandleOwners && !ListHandleOwners(pids)) {
        source_ = Source::Snapshot;
        known_.clear();
    }
    if (source_ == Source::Snapshot) return Sighting{FindProcessByName(exeName_.c_str()), nullptr};

    // Forget the processes that own no handles any more (ended), then name the new ones.
    for (auto it = known_.begin(); it != known_.end();)
        it = std::binary_search(pids.begin(), pids.end(), it->first) ? std::next(it) : known_.erase(it);
    Sighting sighting;
    for (const DWORD pid : pids) {
        if (pid == 0) continue;
        auto it = known_.find(pid);
        if (it == known_.end()) it = known_.emplace(pid, Examine(pid)).first;
        const Known& known = it->second;
        if (!known.matches) continue;
        // An ended process keeps its handles until the server has closed them all.
        if (WaitForSingleObject(known.process.Get(), 0) != WAIT_TIMEOUT) continue;
        sighting.running = true;
        sighting.process = known.process.Get();
        break;
    }
    return sighting;
}
