// Owners for the automation types the browser host and the script runner pass around: a
// BSTR is freed with SysFreeString, a VARIANT cleared with VariantClear, by the owner only.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>
#include <vector>

class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(const wchar_t* text) : value_(text ? ::SysAllocString(text) : nullptr) {}
    explicit UniqueBstr(const std::wstring& text)
        : value_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~UniqueBstr() { ::SysFreeString(value_); }
    UniqueBstr(UniqueBstr&& other) noexcept : value_(other.Release()) {}
    UniqueBstr& operator=(UniqueBstr&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;

    BSTR Get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    BSTR Release() { return std::exchange(value_, nullptr); }
    void Reset(BSTR value = nullptr) { ::SysFreeString(std::exchange(value_, value)); }
    // For calls that hand out a BSTR through an out parameter.
    BSTR* Put() {
        Reset();
        return &value_;
    }
    std::wstring Text() const { return value_ ? std::wstring(value_, ::SysStringLen(value_)) : std::wstring(); }

private:
    BSTR value_ = nullptr;
};

class UniqueVariant {
public:
    UniqueVariant() { ::VariantInit(&value_); }
    ~UniqueVariant() { ::VariantClear(&value_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;

    VARIANT* Get() { return &value_; }
    const VARIANT* Get() const { return &value_; }
    // Cleared first, for calls that fill a VARIANT.
    VARIANT* Put() {
        ::VariantClear(&value_);
        return &value_;
    }

private:
    VARIANT value_;
};

// Arguments of an IDispatch call: contiguous VARIANTs, as DISPPARAMS wants them, each
// cleared when the array goes.
class VariantArray {
public:
    explicit VariantArray(size_t count) : items_(count) {
        for (VARIANT& v : items_) ::VariantInit(&v);
    }
    ~VariantArray() {
        for (VARIANT& v : items_) ::VariantClear(&v);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    VARIANT& operator[](size_t i) { return items_[i]; }
    VARIANT* Data() { return items_.empty() ? nullptr : items_.data(); }
    size_t Size() const { return items_.size(); }

private:
    std::vector<VARIANT> items_;
};

// The texts an EXCEPINFO is filled with are the receiver's to free.
class ExceptionInfo {
public:
    ExceptionInfo() = default;
    ~ExceptionInfo() { Clear(); }
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;

    EXCEPINFO* Put() {
        Clear();
        return &info_;
    }
    const EXCEPINFO& Get() const { return info_; }

private:
    void Clear() {
        ::SysFreeString(info_.bstrSource);
        ::SysFreeString(info_.bstrDescription);
        ::SysFreeString(info_.bstrHelpFile);
        info_ = EXCEPINFO{};
    }
    EXCEPINFO info_{};
};
