// Pop-up menus described by a menu document, for example the tray menu "SMENU:menu_tray":
//
//   <Menu>
//     <Item id="1" text="打开"/>
//     <Separator/>
//     <Item id="6" text="退出" enabled="true"/>
//     <Item text="更多"> <Item id="7" text="..."/> </Item>   <!-- a submenu -->
//   </Menu>
//
// Element names are compared without regard to case ("sep" also makes a separator; the
// text may be the element's content instead of "text").
#pragma once

#include <QnUi/Export.h>
#include <QnUi/Resources.h>

#include <string>
#include <vector>

namespace QnUi {

struct MenuEntry {
    UINT id = 0;            // 0 for a separator or a submenu
    std::wstring text;
    bool separator = false;
    bool enabled = true;
    std::vector<MenuEntry> children;  // a submenu
};

// Reads a menu document; false with a reason.
QNUI_API bool LoadMenuEntries(Resources& resources, const std::wstring& name, std::vector<MenuEntry>& entries,
                              std::wstring* error = nullptr);

// Shows the menu at a screen point for `owner` (made the foreground window, as the system
// wants for menus of the notification area), waits for the choice, and posts the chosen
// item's id to `owner` as WM_COMMAND with notification 0. Returns the id, 0 when the menu
// was dismissed or could not be read.
QNUI_API UINT ShowContextMenu(Resources& resources, const std::wstring& name, HWND owner, POINT screenPoint,
                              std::wstring* error = nullptr);

}  // namespace QnUi
