// A context menu as the views answer a right click: the menu resource and the
// state of each item when it pops up. The Qt layer shows it and sends the
// chosen command through the main frame's router.
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

#include "Afx.h"

struct ContextMenuItem {
    UINT id = 0; // 0: a separator
    CString text;
    bool enabled = true;
};

struct ContextMenu {
    UINT menuId = 0;
    std::vector<ContextMenuItem> items;
};

// The menu resource with its items; an item is enabled unless the resource
// grays it, the caller grays it, or the command's update rule along the main
// frame's routing (when there is a main frame) disables it.
std::optional<ContextMenu> MakeContextMenu(UINT menuId, std::initializer_list<UINT> grayed = {});
