/*
 * Computes an MD5 digest through CNG and spells it in hex. Two owning handles wrap the algorithm
 * provider and the hash object; a failed open or create leaves a null handle, which the caller
 * tests before going on. Any failing call yields an empty string.
 */
#include "plugin/web/Md5.h"

#include <windows.h>
#include <bcrypt.h>

namespace {

class AlgorithmHandle {
public:
    AlgorithmHandle() {
        if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0) handle_ = nullptr;
    }
    ~AlgorithmHandle() {
        if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    AlgorithmHandle(const AlgorithmHandle&) = delete;
    AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class HashHandle {
public:
    explicit HashHandle(BCRYPT_ALG_HANDLE algorithm) {
        // With no buffer given for the hash object, CNG allocates and frees that memory itself.
        if (BCryptCreateHash(algorithm, &handle_, nullptr, 0, nullptr, 0, 0) != 0) handle_ = nullptr;
    }
    ~HashHandle() {
        if (handle_) BCryptDestroyHash(handle_);
    }
    HashHandle(const HashHandle&) = delete;
    HashHandle& operator=(const HashHandle&) = delete;
    BCRYPT_HASH_HANDLE Get() const { return handle_; }

private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

std::string Md5Hex(std::string_view text) {
    AlgorithmHandle algorithm;
    if (!algorithm.Get()) return {};
    // Declared after the algorithm, so it is destroyed first, while the provider it came from is
    // still open.
    HashHandle hash(algorithm.Get());
    if (!hash.Get()) return {};
    // BCryptHashData takes a ULONG length; feed long texts in pieces.
    const char* data = text.data();
    size_t left = text.size();
    // Empty text skips the loop and still gets a digest, that of zero bytes.
    while (left > 0) {
        ULONG piece = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        if (BCryptHashData(hash.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data)), piece, 0) != 0) return {};
        data += piece;
        left -= piece;
    }
    unsigned char digest[16];
    if (BCryptFinishHash(hash.Get(), digest, sizeof digest, 0) != 0) return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (unsigned char b : digest) {
        // High half first: byte 0x3f becomes "3f".
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}
