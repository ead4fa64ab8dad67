// Finds a running process by its program name, for the game watch.
//
// It reads the system's process list (NtQuerySystemInformation) into a buffer it keeps:
// under Wine that costs about half of a Toolhelp snapshot, which reads the same list and
// then copies it into a mapped section entry by entry. A process found is opened, so the
// caller can wait on it instead of looking again while it runs. When the list cannot be
// read the finder falls back to a snapshot (FindProcessByName) for good.
//
// Not the system's handle table: listing its owners is far cheaper under Wine, but Wine 8's
// server was seen to crash on that request while processes started and ended.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/UniqueHandle.h"

class RunningProcessFinder {
public:
    enum class Source { ProcessList, Snapshot };

    explicit RunningProcessFinder(std::wstring exeName, Source source = Source::ProcessList);

    struct Sighting {
        bool running = false;
        // A handle (SYNCHRONIZE, limited query) to one running process of that name: owned by the finder,
        // valid until the next Look. Null when none runs, when it could not be opened, or
        // when only a snapshot saw it.
        HANDLE process = nullptr;
    };
    Sighting Look();

    Source CurrentSource() const { return source_; }

private:
    // The ids of the processes of that name in `pids_`; false when the list fails.
    bool FindInProcessList();

    std::wstring exeName_;
    Source source_;
    std::vector<BYTE> buffer_;
    std::vector<DWORD> pids_;
    UniqueHandle found_;
};
