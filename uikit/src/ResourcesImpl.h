/*
 * Holds the state behind Resources: the source that `kind` selects, the value tables, and the
 * image cache, whose map is guarded by cacheMutex.
 */
#pragma once

#include <QnUi/Resources.h>

#include "ValueTables.h"
#include "ZipArchive.h"

#include <map>
#include <memory>
#include <mutex>

namespace QnUi {

struct Resources::Impl {
    enum class Kind { Zip, Module, Folder } kind = Kind::Folder;
    std::unique_ptr<ZipArchive> zip;
    HMODULE module = nullptr;
    std::wstring folder;  // with a trailing backslash
    ValueTables tables;
    std::mutex cacheMutex;
    std::map<std::wstring, std::shared_ptr<Image>> images;
};

}  // namespace QnUi
