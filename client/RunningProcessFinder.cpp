#include "client/RunningProcessFinder.h"

#include <winternl.h>

#include <algorithm>

#include "common/DebugLog.h"
#include "common/ProcessUtils.h"

namespace {

constexpr ULONG SystemProcessInformationClass = 5;
constexpr NTSTATUS StatusInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
constexpr size_t ListBufferLimit = 64u * 1024u * 1024u;

using QuerySystemInformation = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

QuerySystemInformation TheQuery() {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    return query;
}

}  // namespace

RunningProcessFinder::RunningProcessFinder(std::wstring exeName, Source source)
    : exeName_(std::move(exeName)), source_(source) {}

bool RunningProcessFinder::FindInProcessList() {
    const QuerySystemInformation query = TheQuery();
    if (!query) return false;
    if (buffer_.empty()) buffer_.resize(64 * 1024);
    NTSTATUS status;
    for (;;) {
        ULONG needed = 0;
        status = query(SystemProcessInformationClass, buffer_.data(), static_cast<ULONG>(buffer_.size()), &needed);
        if (status != StatusInfoLengthMismatch) break;
        // The list grows between the two calls: leave room.
        const size_t next = std::max<size_t>(buffer_.size() * 2, static_cast<size_t>(needed) + 16 * 1024);
        if (next > ListBufferLimit) break;
        buffer_.resize(next);
    }
    if (status < 0) {
        DebugLog("[PUBGMonitor] process list not readable (0x%08lx), snapshots from now on \n",
                 static_cast<unsigned long>(status));
        return false;
    }
    pids_.clear();
    const int nameLength = static_cast<int>(exeName_.size());
    for (size_t offset = 0; offset + sizeof(SYSTEM_PROCESS_INFORMATION) <= buffer_.size();) {
        const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer_.data() + offset);
        const int length = static_cast<int>(entry->ImageName.Length / sizeof(wchar_t));
        // Ordinal: a linguistic comparison takes "ss" for "ß" and skips soft hyphens.
        if (entry->UniqueProcessId && entry->ImageName.Buffer && length == nameLength &&
            CompareStringOrdinal(entry->ImageName.Buffer, length, exeName_.c_str(), nameLength, TRUE) == CSTR_EQUAL) {
            pids_.push_back(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId)));
        }
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
    }
    return true;
}

RunningProcessFinder::Sighting RunningProcessFinder::Look() {
    found_.Reset();
    if (source_ == Source::ProcessList && !FindInProcessList()) source_ = Source::Snapshot;
    if (source_ == Source::Snapshot) return Sighting{FindProcessByName(exeName_.c_str()), nullptr};
    // A process that has ended stays in the list while anyone holds a handle to it: it is
    // not running, and waiting on it would return at once, again and again.
    bool unopened = false;
    for (DWORD pid : pids_) {
        UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process) {
            unopened = true;  // running as far as anyone can tell; looked at again in 500 ms
            continue;
        }
        if (WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) continue;
        found_ = std::move(process);
        return Sighting{true, found_.Get()};
    }
    return Sighting{unopened, nullptr};
}
