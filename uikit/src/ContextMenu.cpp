/*
 * Reads a menu description from XML into a tree of entries, builds a popup menu from it and shows
 * it. LoadMenuEntries checks the whole document before ShowContextMenu makes a menu item, so a bad
 * document never shows half a menu. The choice is both returned and posted to the owner as
 * WM_COMMAND.
 */
#include <QnUi/ContextMenu.h>

#include "Attr.h"
#include "ValueTables.h"

#include "common/DebugLog.h"
#include "common/TextConvert.h"

namespace QnUi {

namespace {

struct MenuOwner {
    HMENU menu = CreatePopupMenu();
    // DestroyMenu also destroys the submenus attached to it, so this one handle covers the whole
    // tree.
    ~MenuOwner() {
        if (menu) DestroyMenu(menu);
    }
};

// Calls itself for the children of an item. On failure `out` may hold the entries read so far,
// which LoadMenuEntries clears.
bool ReadEntries(const pugi::xml_node& parent, const XmlDocument& xml, std::vector<MenuEntry>& out, std::wstring& error) {
    for (pugi::xml_node node : parent.children()) {
        if (node.type() != pugi::node_element) continue;
        std::wstring kind = Lower(Utf8Name(node));
        MenuEntry entry;
        if (kind == L"separator" || kind == L"sep") {
            entry.separator = true;
            out.push_back(entry);
            continue;
        }
        if (kind != L"item") return error = xml.Where(node) + L": not a menu item", false;
        entry.text = Utf8Attr(node.attribute("text"));
        // The text attribute wins; without it the text inside the element is used.
        if (entry.text.empty()) entry.text = Utf8ToWide(node.child_value());
        int id = 0;
        std::wstring idText = Utf8Attr(node.attribute("id"));
        // The id travels in the low word of WM_COMMAND, hence the limit of 0xFFFF, and 0 already
        // means that nothing was chosen.
        if (!idText.empty() && (!ParseInt(idText, id) || id <= 0 || id > 0xFFFF))
            return error = xml.Where(node) + L": bad id \"" + idText + L"\"", false;
        entry.id = static_cast<UINT>(id);
        std::wstring enabled = Utf8Attr(node.attribute("enabled"));
        if (!enabled.empty() && !ParseBool(enabled, entry.enabled))
            return error = xml.Where(node) + L": bad flag \"" + enabled + L"\"", false;
        if (!ReadEntries(node, xml, entry.children, error)) return false;
        // An item that opens a submenu may go without an id, as it is not chosen itself.
        if (entry.children.empty() && entry.id == 0) return error = xml.Where(node) + L": an item needs an id", false;
        out.push_back(std::move(entry));
    }
    return true;
}

bool Fill(HMENU menu, const std::vector<MenuEntry>& entries) {
    for (const auto& e : entries) {
        if (e.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED);
        if (!e.children.empty()) {
            HMENU sub = CreatePopupMenu();
            // Until AppendMenuW attaches it, the submenu belongs to nobody and must be destroyed
            // here; afterwards it goes with its parent.
            if (!sub || !Fill(sub, e.children)) return sub && DestroyMenu(sub), false;
            if (!AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), e.text.c_str())) {
                DestroyMenu(sub);
                return false;
            }
        } else if (!AppendMenuW(menu, flags, e.id, e.text.c_str())) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadMenuEntries(Resources& resources, const std::wstring& name, std::vector<MenuEntry>& entries, std::wstring* error) {
    XmlDocument xml;
    std::wstring why;
    entries.clear();
    bool ok = LoadXml(resources, name, xml, why);
    if (ok && !EqualsNoCase(Utf8Name(xml.doc.document_element()), L"Menu"))
        ok = false, why = xml.Where(xml.doc.document_element()) + L": a menu document starts with <Menu>";
    if (ok) ok = ReadEntries(xml.doc.document_element(), xml, entries, why);
    if (!ok) {
        entries.clear();
        DebugLog(L"[QnUi] menu %s: %s\n", name.c_str(), why.c_str());
        if (error) *error = why;
    }
    return ok;
}

// Returns 0 both on failure and when the user dismisses the menu; `error` is written only on
// failure.
UINT ShowContextMenu(Resources& resources, const std::wstring& name, HWND owner, POINT at, std::wstring* error) {
    std::vector<MenuEntry> entries;
    if (!LoadMenuEntries(resources, name, entries, error)) return 0;
    MenuOwner menu;
    if (!menu.menu || !Fill(menu.menu, entries)) {
        if (error) *error = L"the menu could not be made";
        return 0;
    }
    // The owner has to be in the foreground, or the menu would stay open when the user clicks
    // elsewhere.
    SetForegroundWindow(owner);
    // With these flags the id comes back as the result and no command message is sent, which is
    // why one is posted below.
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu.menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                     at.x, at.y, owner, nullptr));
    PostMessageW(owner, WM_NULL, 0, 0);  // lets the menu close when the user clicks elsewhere
    // Posted, not sent, so this call does not wait for the owner to handle the command.
    if (chosen) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen;
}

}  // namespace QnUi
