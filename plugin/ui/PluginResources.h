// The plug-in's own window resources: layouts, value tables and pictures carried as PE
// resources of the program, the start-up definitions, and the named-id table.
#pragma once

#include <QnUi/QnUi.h>

#include <memory>
#include <string>

// Layout names of the plug-in's windows.
inline constexpr wchar_t MainLayout[] = L"LAYOUT:XML_MAINWND_SW";
inline constexpr wchar_t MsgBoxLayout[] = L"LAYOUT:XML_MSG_DLG";
inline constexpr wchar_t MsgBoxXiufuLayout[] = L"LAYOUT:XML_MSGXIUFU_DLG";
inline constexpr wchar_t ProcessBoxLayout[] = L"LAYOUT:XML_PROCESSBOX_DLG";
inline constexpr wchar_t TishiKuangLayout[] = L"LAYOUT:XML_TISHIKUANG_DLG";
inline constexpr wchar_t LoginDlgLayout[] = L"LAYOUT:XML_LOGIN_DLG";
inline constexpr wchar_t StartupDefinitions[] = L"uidef:xml_init";

// The module's PE resources with the start-up definitions loaded; null with a reason.
std::shared_ptr<QnUi::Resources> LoadPluginResources(HMODULE module, std::wstring* error = nullptr);

// Registers the named-id table that comes with the layouts: every named control built
// afterwards without an id of its own takes its id from it.
void RegisterPluginNamedIds();
// The whole table, "_name_start" first.
const QnUi::NamedId* PluginNamedIds(size_t& count);
