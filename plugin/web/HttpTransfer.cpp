#include "plugin/web/HttpTransfer.h"

// curl brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "common/TextConvert.h"
#include "common/UniqueHandle.h"
#include "plugin/ui/DebugLog.h"

namespace {

size_t AppendToText(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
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
    static std::wstring Key(const std::string& target) {
        std::wstring wide = AnsiToWide(target);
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

ActiveTargets& Downloads() {
    static ActiveTargets targets;
    return targets;
}

class TargetClaim {
public:
    explicit TargetClaim(const std::string& target) : key_(ActiveTargets::Key(target)) {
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

long long FileSize(const std::string& path) {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) return -1;
    return size.QuadPart;
}

void SignalDownloadDone() {
    UniqueHandle event(OpenEventA(EVENT_ALL_ACCESS, FALSE, "EVENT_QR_DOWNRET_QUELLAN"));
    if (event) SetEvent(event.Get());
}

}  // namespace

void InitHttpTransfer() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

HttpTransfer::HttpTransfer(std::string trustStore) : trustStore_(std::move(trustStore)) {
    // Normally done at start-up already; keeps a transfer correct if it was not.
    InitHttpTransfer();
}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::ApplyTrustStore(void* curl) const {
    // A configured CA file is always handed over, even when it is missing: the transfer
    // then fails instead of silently trusting the system store.
    if (!trustStore_.empty()) curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAINFO, trustStore_.c_str());
}

bool HttpTransfer::Get(const std::string& url, std::string& body) {
    EasyHandle handle;
    if (!handle.curl) return false;
    CURL* curl = handle.curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
    ApplyTrustStore(curl);
    return curl_easy_perform(curl) == CURLE_OK;
}

std::string HttpTransfer::RangeText(const std::string& url, long long partialSize) const {
    std::string range = std::to_string(partialSize) + "-";
    EasyHandle probe;
    if (!probe.curl) return range;
    curl_easy_setopt(probe.curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(probe.curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(probe.curl, CURLOPT_NOBODY, 1L);
    ApplyTrustStore(probe.curl);
    CURLcode result = curl_easy_perform(probe.curl);
    if (result == CURLE_OK) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(probe.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            range += std::to_string(static_cast<long long>(length));
    } else {
        std::printf("%s\n", curl_easy_strerror(result));
        std::fflush(stdout);
    }
    return range;
}

size_t HttpTransfer::WriteToFile(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    const size_t bytes = size * count;
    DWORD disposition = OPEN_ALWAYS;
    if (transfer->firstBlock_) {
        transfer->firstBlock_ = false;
        // A server that ignores the range sends the whole file with 200: appending it to
        // the partial file would corrupt it, so the temporary file starts over.
        long status = 0;
        curl_easy_getinfo(static_cast<CURL*>(transfer->curl_), CURLINFO_RESPONSE_CODE, &status);
        // An error page is not the file: writing it would hand it out as the picture, or
        // append it to the part that a later attempt resumes.
        if (status >= 400) return 0;
        if (transfer->rangeRequested_ && status == 200) disposition = CREATE_ALWAYS;
    }
    UniqueFile file(CreateFileA(transfer->tempPath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    DWORD written = 0;
    if (bytes > 0 && (!WriteFile(file.Get(), data, static_cast<DWORD>(bytes), &written, nullptr) || written != bytes))
        return 0;
    return bytes;
}

bool HttpTransfer::Download(const std::string& url, const std::string& target, long timeoutSeconds) {
    if (url.empty() || target.empty()) return false;
    TargetClaim claim(target);
    if (!claim.Claimed()) {
        WriteDebugLog(L"下载已在进行, 本次不下载: %s", AnsiToWide(target).c_str());
        return false;
    }
    tempPath_ = target + ".dl";

    EasyHandle handle;
    if (!handle.curl) return false;
    CURL* curl = handle.curl;
    rangeRequested_ = false;
    firstBlock_ = true;
    curl_ = curl;

    std::string range;
    const long long partial = FileSize(tempPath_);
    if (partial > 0) {
        range = RangeText(url, partial);
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        rangeRequested_ = true;
    }
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    ApplyTrustStore(curl);
    const CURLcode result = curl_easy_perform(curl);
    curl_ = nullptr;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status == 416) {
        // The server cannot continue this part (it already holds the whole length, or the
        // file changed): the next attempt starts over.
        DeleteFileA(tempPath_.c_str());
        return false;
    }
    if (result != CURLE_OK || status >= 400) return false;

    DeleteFileA(target.c_str());
    if (!MoveFileA(tempPath_.c_str(), target.c_str())) return false;
    SignalDownloadDone();
    return true;
}
