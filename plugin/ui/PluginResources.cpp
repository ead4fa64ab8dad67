#include "plugin/ui/PluginResources.h"

#include <cwchar>

#include "PluginNamedIds.h"  // generated from the layouts

std::shared_ptr<QnUi::Resources> LoadPluginResources(HMODULE module, std::wstring* error) {
    auto resources = QnUi::Resources::FromModule(module);
    if (!resources) {
        if (error) *error = L"no resources in the module";
        return nullptr;
    }
    if (!resources->LoadDefinitions(StartupDefinitions, error)) return nullptr;
    return resources;
}

const NamedIdEntry* NamedIdEntries(size_t& count) {
    count = sizeof(NamedIdTable) / sizeof(NamedIdTable[0]);
    return NamedIdTable;
}

int NamedId(const std::wstring& name) {
    for (const NamedIdEntry& entry : NamedIdTable)
        if (name == entry.name) return entry.id;
    return 0;
}

void ApplyNamedIds(QnUi::Control* root) {
    if (!root) return;
    if (root->GetId() == 0 && !root->GetName().empty()) root->SetId(NamedId(root->GetName()));
    for (int i = 0; i < root->GetCount(); ++i) ApplyNamedIds(root->GetAt(i));
}
