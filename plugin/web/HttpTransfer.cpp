#include "plugin/web/HttpTransfer.h"

// curl brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "common/Contract.h"
#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/log/DebugLog.h"

namespace {

// The body of a Get, kept within its limit. Returning less than it was given makes libcurl
// end the transfer with a write error; no exception may cross libcurl's C frames.
struct BoundedText {
    std::string& text;
    size_t limit;
    bool tooLong = false;
};

size_t AppendWithinLimit(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<BoundedText*>(target);
    const size_t bytes = size * count;
    if (bytes > body->limit || body->text.size() > body->limit - bytes) {
        body->tooLong = true;
        return 0;
    }
    try {
        body->text.append(data, bytes);
    } catch (...) {
        body->tooLong = true;
        return 0;
    }
    return bytes;
}

struct EasyHandle {
    CURL* curl = curl_easy_init();
    EasyHandle() = default;
    ~EasyHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
};

// Targets of the downloads running in this process, by full upper-cased path: a second
// download to the same file would write into the same temporary file.
class ActiveTargets {
public:
    static std::wstring Key(const std::wstring& wide) {
        wchar_t full[MAX_PATH * 4];
        DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
        std::wstring key = n > 0 && n < std::size(full) ? std::wstring(full, n) : wide;
        if (!key.empty()) CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
        return key;
    }
    bool Claim(const std::wstring& key) {
        std::lock_guard lock(mutex_);
        return targets_.insert(key).second;
    }
    void Release(const std::wstring& key) {
        std::lock_guard lock(mutex_);
        targets_.erase(key);
    }

private:
    std::mutex mutex_;
    std::set<std::wstring> targets_;
};

// Never destroyed: a worker may still finish a download, and release its claim, while the
// process runs its exit-time destructors.
ActiveTargets& Downloads() {
    static ActiveTargets& targets = *new ActiveTargets;
    return targets;
}

class TargetClaim {
public:
    explicit TargetClaim(const std::wstring& target) : key_(ActiveTargets::Key(target)) {
        claimed_ = Downloads().Claim(key_);
    }
    ~TargetClaim() {
        if (claimed_) Downloads().Release(key_);
    }
    TargetClaim(const TargetClaim&) = delete;
    TargetClaim& operator=(const TargetClaim&) = delete;
    bool Claimed() const { return claimed_; }

private:
    std::wstring key_;
    bool claimed_ = false;
};

// Size of an existing part: 0 when there is none, nullopt when a file is there whose size
// cannot be read (appending to it blindly could corrupt it).
std::optional<long long> PartSize(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
        WriteDebugLog(L"下载失败: 无法读取临时文件 %s 的大小 (错误 %lu)", path.c_str(), error);
        return std::nullopt;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) {
        WriteDebugLog(L"下载失败: 无法读取临时文件 %s 的大小 (错误 %lu)", path.c_str(), GetLastError());
        return std::nullopt;
    }
    return size.QuadPart;
}

bool IsSuccess(long status) {
    return status >= 200 && status < 300;
}

// A reply that is the file: 2xx, except the answers that by definition carry no content.
bool CarriesTheFile(long status) {
    return IsSuccess(status) && status != 204 && status != 205;
}

// "bytes <first>-<last>/<length>": the first byte, or -1 when the value is not of that form.
long long FirstByteOf(const std::string& contentRange) {
    const char* p = contentRange.c_str();
    if (_strnicmp(p, "bytes ", 6) != 0) return -1;
    p += 6;
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return -1;
    long long first = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (first > (LLONG_MAX - 9) / 10) return -1;
        first = first * 10 + (*p - '0');
    }
    return *p == '-' ? first : -1;
}

// A Content-Length value, or -1 when it is not a plain decimal number.
long long LengthOf(const std::string& value) {
    if (value.empty()) return -1;
    long long length = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || length > (LLONG_MAX - 9) / 10) return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

std::string TrimmedHeaderValue(const std::string& line, size_t nameLength) {
    size_t begin = nameLength;
    size_t end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' ')) --end;
    return line.substr(begin, end - begin);
}

void SignalDownloadDone() {
    UniqueHandle event(OpenEventA(EVENT_ALL_ACCESS, FALSE, QrDownloadEventNameA));
    if (event) SetEvent(event.Get());
}

}  // namespace

void InitHttpTransfer() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

// The whole file, read by its wide name; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > 16 * 1024 * 1024) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
}

}  // namespace

HttpTransfer::HttpTransfer(std::string trustStore) : trustStore_(std::move(trustStore)) {
    // Normally done at start-up already; keeps a transfer correct if it was not.
    InitHttpTransfer();
    // libcurl would open the CA file by a narrow name in the system's code page: it is read
    // here by its UTF-16 name and handed over as bytes.
    if (!trustStore_.empty() && !ReadWholeFile(AnsiToWide(trustStore_), trustStorePem_)) trustStorePem_.clear();
}

HttpTransfer::~HttpTransfer() = default;

// Addresses of downloads come from the server's replies: nothing but the web is fetched,
// whatever protocols the library was built with.
static void RestrictToWeb(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
}

void HttpTransfer::ApplyTrustStore(void* curl) const {
    // A configured CA file is always handed over, even when it is missing: the transfer
    // then fails instead of silently trusting the system store.
    if (trustStore_.empty()) return;
    if (trustStorePem_.empty()) {
        curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAINFO, trustStore_.c_str());  // fails: not readable
        return;
    }
    curl_blob pem{const_cast<char*>(trustStorePem_.data()), trustStorePem_.size(), CURL_BLOB_COPY};
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAINFO_BLOB, &pem);
}

bool HttpTransfer::Get(const std::string& url, std::string& body) {
    EasyHandle handle;
    if (!handle.curl) return false;
    CURL* curl = handle.curl;
    const size_t kept = body.size();
    BoundedText bounded{body, kept + MaxReplyBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendWithinLimit);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bounded);
    // A declared length past the limit is refused before any byte of the body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxReplyBytes));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
    ApplyTrustStore(curl);
    const CURLcode result = curl_easy_perform(curl);
    if (bounded.tooLong || result == CURLE_FILESIZE_EXCEEDED) {
        // Half a reply is no reply: what this call added goes.
        body.resize(kept);
        WriteDebugLog(L"回复超过 %u 字节, 已停止读取", static_cast<unsigned>(MaxReplyBytes));
        return false;
    }
    return result == CURLE_OK;
}

std::string HttpTransfer::RangeText(const std::string& url, long long partialSize, long timeoutSeconds) const {
    std::string range = std::to_string(partialSize) + "-";
    EasyHandle probe;
    if (!probe.curl) return range;
    curl_easy_setopt(probe.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(probe.curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(probe.curl, CURLOPT_NOBODY, 1L);
    RestrictToWeb(probe.curl);
    // The transfer's limits: a HEAD that never answers must not hold the worker for good.
    curl_easy_setopt(probe.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(probe.curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(probe.curl, CURLOPT_TIMEOUT, timeoutSeconds);
    ApplyTrustStore(probe.curl);
    CURLcode result = curl_easy_perform(probe.curl);
    if (result == CURLE_OK) {
        // The length of an error page or a redirect is not the file's.
        long status = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(probe.curl, CURLINFO_RESPONSE_CODE, &status);
        if (IsSuccess(status) &&
            curl_easy_getinfo(probe.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            range += std::to_string(static_cast<long long>(length));
    } else {
        std::printf("%s\n", curl_easy_strerror(result));
        std::fflush(stdout);
    }
    return range;
}

size_t HttpTransfer::OnHeaderLine(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    const size_t bytes = size * count;
    if (transfer->decided_) return bytes;  // trailers of a reply already judged
    const std::string line(data, bytes);
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new status line: an informational reply before it has ended.
        const size_t blank = line.find(' ');
        transfer->status_ = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
        transfer->contentRange_.clear();
        transfer->contentLength_ = -1;
    } else if (_strnicmp(line.c_str(), "Content-Range:", 14) == 0) {
        transfer->contentRange_ = TrimmedHeaderValue(line, 14);
    } else if (_strnicmp(line.c_str(), "Content-Length:", 15) == 0) {
        transfer->contentLength_ = LengthOf(TrimmedHeaderValue(line, 15));
    } else if (line == "\r\n" || line == "\n") {
        if (transfer->status_ >= 100 && transfer->status_ < 200) return bytes;  // the final reply follows
        transfer->decided_ = true;
        transfer->accepted_ = transfer->AcceptReply();
        // Anything else ends the transfer here: not a byte of it reaches the part.
        if (!transfer->accepted_) return 0;
    }
    return bytes;
}

// Judged on the final status line, before any byte of the body, so that even an empty body
// is handled: returns whether the body is the file, and prepares the part for it.
bool HttpTransfer::AcceptReply() {
    if (status_ == 416) {
        // The server cannot continue this part (it already holds the whole length, or the
        // file changed): the next attempt starts over.
        dropPart_ = true;
        return false;
    }
    if (!CarriesTheFile(status_)) return false;
    bool restart = true;
    if (status_ == 206) {
        const long long first = FirstByteOf(contentRange_);
        if (partialSize_ > 0 && first == partialSize_) {
            restart = false;
        } else if (first != 0) {
            // Appending bytes from elsewhere would corrupt the part.
            // wsprintf has no 64-bit conversion: the numbers go in as texts.
            WriteDebugLog(L"下载失败: 续传的起点 %s 不是已有部分的大小 %s", std::to_wstring(first).c_str(),
                          std::to_wstring(partialSize_).c_str());
            dropPart_ = partialSize_ > 0;
            return false;
        }
    }
    // The part may grow to what the reply declares, and never past the largest file fetched.
    partBytes_ = restart ? 0 : partialSize_;
    partLimit_ = contentLength_ >= 0 ? partBytes_ + contentLength_ : MaxDownloadBytes;
    if (contentLength_ > MaxDownloadBytes || partLimit_ > MaxDownloadBytes) {
        WriteDebugLog(L"下载失败: 文件长度 %lld 超过 %lld 字节", partLimit_, MaxDownloadBytes);
        return false;
    }
    // A whole file (200, or 206 from byte 0) replaces whatever part there was, even when it is empty.
    UniqueFile file(CreateFileW(tempPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                restart ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

size_t HttpTransfer::WriteToFile(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    const size_t bytes = size * count;
    if (!transfer->accepted_) return 0;
    if (static_cast<long long>(bytes) > transfer->partLimit_ - transfer->partBytes_) {
        // More than the reply declared, or an endless body: the part is no good.
        WriteDebugLog(L"下载失败: 内容超过预期的 %lld 字节", transfer->partLimit_);
        transfer->dropPart_ = true;
        return 0;
    }
    UniqueFile file(CreateFileW(transfer->tempPath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    DWORD written = 0;
    if (bytes > 0 && (!WriteFile(file.Get(), data, static_cast<DWORD>(bytes), &written, nullptr) || written != bytes))
        return 0;
    transfer->partBytes_ += static_cast<long long>(bytes);
    return bytes;
}

bool HttpTransfer::Download(const std::string& url, const std::wstring& target, long timeoutSeconds) {
    if (url.empty() || target.empty()) return false;
    TargetClaim claim(target);
    if (!claim.Claimed()) {
        WriteDebugLog(L"下载已在进行, 本次不下载: %s", target.c_str());
        return false;
    }
    tempPath_ = target + L".dl";
    const std::optional<long long> partial = PartSize(tempPath_);
    if (!partial) return false;

    EasyHandle handle;
    if (!handle.curl) return false;
    CURL* curl = handle.curl;
    partialSize_ = 0;
    status_ = 0;
    contentRange_.clear();
    contentLength_ = -1;
    partBytes_ = partLimit_ = 0;
    decided_ = accepted_ = dropPart_ = false;

    std::string range;
    if (*partial > 0) {
        range = RangeText(url, *partial, timeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        partialSize_ = *partial;
    }
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    RestrictToWeb(curl);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    ApplyTrustStore(curl);
    const CURLcode result = curl_easy_perform(curl);
    if (dropPart_) {
        DeleteFileW(tempPath_.c_str());
        return false;
    }
    // A reply whose headers never ended (cut short) was never judged.
    if (result != CURLE_OK || !accepted_) return false;

    // One step: the old target stays until the new file takes its name.
    if (!MoveFileExW(tempPath_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        WriteDebugLog(L"下载失败: 无法把 %s 换成下载的文件 (错误 %lu)", target.c_str(), GetLastError());
        return false;
    }
    SignalDownloadDone();
    return true;
}
