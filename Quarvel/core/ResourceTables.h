// The utility's menus, toolbars, context menus, accelerators and command
// prompts as data. The frames choose among them; the Qt layer builds its
// menu bar, toolbar, shortcuts and tips from them.
#pragma once

#include <vector>

#include "Afx.h"
#include "CommandIds.h"

struct MenuItem {
    UINT id = 0; // 0 with no text: a separator
    const char* text = nullptr;
    bool grayed = false; // grayed in the resource itself
    bool IsSeparator() const { return text == nullptr; }
};

struct MenuPopup {
    const char* title;
    std::vector<MenuItem> items;
};

struct MenuResource {
    UINT id;
    std::vector<MenuPopup> popups; // a context menu has one popup, shown on its own
};

struct ToolbarResource {
    UINT id;
    int buttonWidth;
    int buttonHeight;
    std::vector<UINT> buttons; // ID_SEPARATOR for a separator
};

struct Accelerator {
    const char* keys; // "Ctrl+N", "Shift+Ins", "F6"...
    UINT id;
};

namespace ResourceTables {

// Null when there is no such menu (or toolbar).
const MenuResource* FindMenu(UINT id);
const ToolbarResource* FindToolbar(UINT id);
// Accelerator table 128.
const std::vector<Accelerator>& Accelerators();
// The status bar's panes: the message area, then the indicators.
const std::vector<UINT>& StatusIndicators();
// The text shown by an indicator pane ("CAP", "NUM", "SCRL").
const char* IndicatorText(UINT id);

// A command's prompt: the status bar text, then the tool tip after a line
// break; null when the command has none.
const char* Prompt(UINT id);
CString StatusText(UINT id); // empty when none
CString ToolTip(UINT id); // empty when none
// The status bar text while no command is pointed at.
const char* IdleMessage();

// The menu bar's title of a top-level item without its "&".
CString PlainText(const char* text);

} // namespace ResourceTables

// The utility's own strings.
#define IDS_SOCKETS_INIT_FAILED 104
#define IDS_NO_PERSO_DEVICES 61224
#define IDS_PERSO_DEVICE_ERROR 61216
// Adds them (and the template's string 129) to the program's string table.
void AddQuarvelStrings();
