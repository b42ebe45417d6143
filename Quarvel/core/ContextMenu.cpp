/*
 * Builds a context menu from the first popup of a menu resource. Each item keeps its id and text
 * and is given the enabled state it should have when the menu pops up.
 */
#include "ContextMenu.h"

#include <algorithm>

#include "MainFrame.h"
#include "QUARVELApp.h"
#include "ResourceTables.h"

std::optional<ContextMenu> MakeContextMenu(UINT menuId, std::initializer_list<UINT> grayed)
{
    const MenuResource* resource = ResourceTables::FindMenu(menuId);
    // A missing resource, or one without popups, gives no menu at all rather than an empty one.
    if (!resource || resource->popups.empty())
        return std::nullopt;
    CQUARVELApp* app = QuarvelApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    ContextMenu menu;
    menu.menuId = menuId;
    for (const MenuItem& item : resource->popups.front().items) {
        if (item.IsSeparator()) {
            // A separator is stored as id 0 with empty text and disabled.
            menu.items.push_back(ContextMenuItem{0, CString(), false});
            continue;
        }
        // The resource's own gray flag and the caller's list are checked first, so the router is
        // asked only about items still enabled.
        bool enabled = !item.grayed && std::find(grayed.begin(), grayed.end(), item.id) == grayed.end();
        // The menu's owner is the main frame: its update rules run as it opens.
        if (enabled && frame)
            enabled = frame->Router().IsEnabled(item.id);
        menu.items.push_back(ContextMenuItem{item.id, item.text, enabled});
    }
    return menu;
}
