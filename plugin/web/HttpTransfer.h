// Every network exchange of the web client: a GET into memory, or a download into a file
// through a temporary file "<target>.dl" that survives failures and is resumed with a byte
// range on the next attempt. A finished download sets the event "EVENT_QR_DOWNRET_QUELLAN".
// Each operation uses its own libcurl handle; objects live on the caller's stack.
#pragma once

#include <string>

#include "BuildSettings.h"

// libcurl's process-wide set-up; the plug-in calls it once at start-up, before any thread
// of its own runs. Later calls do nothing.
void InitHttpTransfer();

class HttpTransfer {
public:
    // A reply of the web API is a small JSON object (a few hundred bytes); a body past this
    // is not one, and reading on would only let a peer fill the memory.
    static constexpr size_t MaxReplyBytes = 1024 * 1024;
    // The files fetched are pictures (the QR code, the user's picture: tens of KB).
    static constexpr long long MaxDownloadBytes = 8LL * 1024 * 1024;

    // trustStore: Windows path of a PEM file with the CA that signs the servers' certificates,
    // in code page 936, read once here by its UTF-16 name; "" uses the system's store.
    explicit HttpTransfer(std::string trustStore = BuildSettings::TrustStore);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Appends the reply body to `body`; true when libcurl reports success, whatever the
    // HTTP status. 3 s to connect and 3 s in all. A body longer than MaxReplyBytes (declared
    // or received) is a failure and adds nothing.
    bool Get(const std::string& url, std::string& body);

    // Fetches `url` into the file `target` (UTF-16 path); true when the file is complete at
    // target. timeoutSeconds 0 means no limit; the length probe of a resume has the same
    // limits as the transfer. False at once for an empty url or target, while another
    // download to the same target runs in this process, and when a temporary file exists
    // whose size cannot be read. Only a 2xx answer that carries content (not 204 or 205) is
    // the file; a 206 must continue the part exactly where it ends, or start at 0. The file
    // is at most the length the reply declares and at most MaxDownloadBytes; past either the
    // download fails and its part is dropped.
    bool Download(const std::string& url, const std::wstring& target, long timeoutSeconds);

private:
    static size_t WriteToFile(char* data, size_t size, size_t count, void* self);
    static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self);
    bool AcceptReply();
    void ApplyTrustStore(void* curl) const;
    std::string RangeText(const std::string& url, long long partialSize, long timeoutSeconds) const;

    std::string trustStore_;
    std::string trustStorePem_;  // its bytes; empty when it could not be read
    std::wstring tempPath_;
    // The download's view of the reply, filled by the header callback.
    long long partialSize_ = 0;   // bytes of the part that a range asked to continue; 0: none
    long status_ = 0;             // status of the latest status line
    std::string contentRange_;    // its Content-Range value
    long long contentLength_ = -1;  // its Content-Length value; -1: none
    long long partBytes_ = 0;     // bytes the part holds now
    long long partLimit_ = 0;     // ... and may hold at most
    bool decided_ = false;        // the final status line and its headers have been judged
    bool accepted_ = false;       // ... and the reply is the file: the body goes to the part
    bool dropPart_ = false;       // the part cannot be continued: the next attempt starts over
};
