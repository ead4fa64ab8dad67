// Owners for Win32 handles. Each kind knows its own invalid value and how it is closed,
// so program code never calls CloseHandle and friends by hand.
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    ~UniqueResource() { Reset(); }

    Type Get() const noexcept { return value_; }
    bool IsValid() const noexcept { return value_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return IsValid(); }

    Type Release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    void Reset(Type value = Traits::Invalid()) noexcept {
        Type old = std::exchange(value_, value);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // For APIs that return a handle through an out parameter.
    Type* Put() noexcept {
        Reset();
        return &value_;
    }

private:
    Type value_ = Traits::Invalid();
};

// Most kinds: null means none, and one call gives the handle back.
template <typename Handle, auto Free>
struct NullHandleTraits {
    using Type = Handle;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { Free(h); }
};

// Files and tool-help snapshots use INVALID_HANDLE_VALUE for "none".
struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};

using KernelHandleTraits = NullHandleTraits<HANDLE, &::CloseHandle>;
using ModuleTraits = NullHandleTraits<HMODULE, &::FreeLibrary>;
using RegKeyTraits = NullHandleTraits<HKEY, &::RegCloseKey>;
using MappedViewTraits = NullHandleTraits<void*, &::UnmapViewOfFile>;
using GdiObjectTraits = NullHandleTraits<HGDIOBJ, &::DeleteObject>;

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueRegKey = UniqueResource<RegKeyTraits>;
using UniqueMappedView = UniqueResource<MappedViewTraits>;
using UniqueGdiObject = UniqueResource<GdiObjectTraits>;
