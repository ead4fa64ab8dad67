// Library start-ups that must be matched by their end on the same thread: each is an object
// whose destructor ends what its constructor started, and only when the start succeeded.
// Declared in start order, they end in the reverse order without anyone writing it down.
#pragma once

#include <windows.h>
#include <ole2.h>

// CoInitializeEx / CoUninitialize.
class ScopedCom {
public:
    explicit ScopedCom(DWORD model = COINIT_APARTMENTTHREADED) : result_(CoInitializeEx(nullptr, model)) {}
    ~ScopedCom() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;

    bool Ok() const { return SUCCEEDED(result_); }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

// OleInitialize / OleUninitialize.
class ScopedOle {
public:
    ScopedOle() : result_(OleInitialize(nullptr)) {}
    ~ScopedOle() {
        if (SUCCEEDED(result_)) OleUninitialize();
    }
    ScopedOle(const ScopedOle&) = delete;
    ScopedOle& operator=(const ScopedOle&) = delete;

    bool Ok() const { return SUCCEEDED(result_); }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};
