// Finds a running process by its program name without a full process snapshot each time.
//
// Under Wine a process snapshot (Toolhelp or the system's process list) reads the Linux
// /proc entry of every thread of every process, several milliseconds at each look. The
// system's handle table is one request to the server and costs almost nothing, and every
// process owns handles: its owners are the running processes. Only a process id not seen
// before is opened and named; a handle to each one seen is kept, so its id cannot be given
// to a new process while it is still remembered here. A process that has ended owns no
// handles any more and is forgotten at the next look. On Windows the reverse may hold (a
// snapshot is cheap there, the system's handle table large), so by default the first look
// times both ways and keeps the cheaper. When the handle table cannot be read the finder
// falls back to a snapshot (FindProcessByName).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"

class RunningProcessFinder {
public:
    enum class Source { Cheaper, HandleOwners, Snapshot };  // Cheaper: chosen at the first look

    explicit RunningProcessFinder(std::wstring exeName, Source source = Source::Cheaper);

    struct Sighting {
        bool running = false;
        // A handle (SYNCHRONIZE) to one running process of that name: owned by the finder,
        // valid until the next Look. Null when none runs, or when only a snapshot saw it.
        HANDLE process = nullptr;
    };
    // Looks once. The snapshot fallback is taken for good when the handle table fails.
    Sighting Look();

    Source CurrentSource() const { return source_; }
    bool Remembers(DWORD pid) const { return known_.count(pid) != 0; }

private:
    struct Known {
        UniqueHandle process;  // null when the process could not be opened
        bool matches = false;
    };

    bool ListHandleOwners(std::vector<DWORD>& pids);
    Source MeasureCheaper();
    Known Examine(DWORD pid) const;

    std::wstring exeName_;
    Source source_;
    std::vector<BYTE> buffer_;
    std::map<DWORD, Known> known_;
};

// The program name at the end of a full image path ("C:\x\TslGame.exe" -> "TslGame.exe").
std::wstring ProgramNameOfPath(const std::wstring& path);
