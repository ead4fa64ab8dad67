/*
 * Loads the module's window resources and gives the kit and other callers the same generated id
 * table.
 */
#include "plugin/ui/PluginResources.h"

#include <cwchar>

#include "PluginNamedIds.h"  // generated from the layouts

std::shared_ptr<QnUi::Resources> LoadPluginResources(HMODULE module, std::wstring* error) {
    auto resources = QnUi::Resources::FromModule(module);
    if (!resources) {
        if (error) *error = L"no resources in the module";
        return nullptr;
    }
    // The definitions are part of success: if they fail to load, the caller gets null and not a
    // half-prepared object.
    if (!resources->LoadDefinitions(StartupDefinitions, error)) return nullptr;
    return resources;
}

const QnUi::NamedId* PluginNamedIds(size_t& count) {
    count = sizeof(NamedIdTable) / sizeof(NamedIdTable[0]);
    return NamedIdTable;
}

void RegisterPluginNamedIds() {
    QnUi::RegisterNamedIds(NamedIdTable, sizeof(NamedIdTable) / sizeof(NamedIdTable[0]));
}
