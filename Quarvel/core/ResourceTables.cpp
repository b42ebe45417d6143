/*
 * Holds the utility's menus, toolbars, accelerators, status-bar panes and command prompts as
 * static tables. Each table is a function-local static built on its first call and kept for the
 * whole process, so the pointers and references handed out never dangle. Lookups scan a table for
 * the first entry with the given id. A prompt is split at its line break, the part before it being
 * the status-bar text and the part after it the tool tip. AddQuarvelStrings adds the utility's
 * strings to the program's string table once per process.
 */
#include "ResourceTables.h"

#include <mutex>

#include "Afx.h"

namespace {

// An id of 0 and a null text, which IsSeparator reads as a separator.
const MenuItem kSeparator{};

// Items are enabled unless the resource itself grays them.
MenuItem Item(UINT id, const char* text, bool grayed = false)
{
    return MenuItem{id, text, grayed};
}

// The File menus differ only in Close and Save.
MenuPopup FileMenu(bool withClose, UINT saveId)
{
    // Resulting order: New, Open, then Close if asked for, Delete, then Save if asked for, then
    // the fixed tail of items.
    MenuPopup file{
        "&File",
        {Item(ID_FILE_NEW_CONFIGURATION, "&New...\tCtrl+N"), Item(ID_FILE_OPEN_CONFIGURATION, "&Open...\tCtrl+O")}};
    // Only the document windows' menus pass true; the main frame's menu has no Close.
    if (withClose)
        file.items.push_back(Item(ID_FILE_CLOSE_CONFIGURATION, "&Close"));
    file.items.push_back(Item(ID_FILE_DELETE_CONFIGURATION, "&Delete..."));
    // A saveId of 0 leaves out Save; the two document menus pass different save commands.
    if (saveId)
        file.items.push_back(Item(saveId, "&Save\tCtrl+S"));
    // This tail is the same in every File menu, ending with a separator and Exit.
    for (const MenuItem& i :
         {Item(ID_FILE_EXPORT, "&Export..."), Item(ID_FILE_IMPORT, "&Import..."),
          Item(ID_FILE_COPY_SC_APP, "Copy &SC App..."), Item(ID_FILE_APPLICATION_PATH, "&Application Path..."),
          kSeparator, Item(ID_APP_EXIT, "E&xit")})
        file.items.push_back(i);
    return file;
}

// Shared by all three menu bars.
MenuPopup ViewMenu()
{
    return {
        "&View",
        {Item(ID_VIEW_TOOLBAR, "&Toolbar"), Item(ID_VIEW_STATUS_BAR, "&Status Bar"), Item(ID_WINDOW_SPLIT, "S&plit")}};
}

// Used by both document menus; the main frame's Window menu offers only the Device Catalog.
MenuPopup ConfigurationWindowMenu()
{
    return {"&Window",
            {Item(ID_WINDOW_CASCADE, "&Cascade"), Item(ID_WINDOW_TILE_HORZ, "&Tile"),
             Item(ID_WINDOW_ARRANGE, "&Arrange Icons"), Item(ID_WINDOW_DEVICE_CATALOG, "&Device Catalog")}};
}

MenuPopup ConfigurationHelpMenu()
{
    return {"&Help", {Item(ID_HELP_TOPICS, "Help &Topics"), Item(ID_APP_ABOUT, "&About Zarn AppConfig")}};
}

MenuResource Single(UINT id, std::vector<MenuItem> items)
{
    // A context menu is one popup with an empty title, shown on its own rather than as a menu-bar
    // title.
    return MenuResource{id, {MenuPopup{"", std::move(items)}}};
}

const std::vector<MenuResource>& Menus()
{
    // Built on the first call; FindMenu returns pointers into this vector.
    static const std::vector<MenuResource> menus = {
        {IDR_MAINFRAME,
         {FileMenu(false, 0),
          {"&Device",
           {Item(ID_DEVICE_ADD, "&Add Device"), Item(ID_DEVICE_DELETE, "&Delete Device"),
            Item(ID_DEVICE_PROPERTIES, "&Properties"), Item(ID_DEVICE_TEST, "&Test Device")}},
          ViewMenu(),
          {"&Window", {Item(ID_WINDOW_DEVICE_CATALOG, "&Device Catalog")}},
          {"&Help",
           {Item(ID_HELP_TOPICS, "Help &Topics"),
            Item(ID_APP_ABOUT, "&About Zarn Application Configuration Utility...")}}}},
        {IDR_QUARVELTYPE,
         {FileMenu(true, ID_FILE_SAVE_CONFIGURATION),
          {"&Operations",
           {Item(ID_OPERATIONS_ADD_EQUIPMENT, "Add &Equipment..."), Item(ID_OPERATIONS_ADD_DEVICE, "Add &Device..."),
            Item(ID_OPERATIONS_REMOVE, "&Remove"), Item(ID_OPERATIONS_RENAME, "Re&name"),
            Item(ID_OPERATIONS_PROPERTIES, "Pr&operties")}},
          ViewMenu(),
          ConfigurationWindowMenu(),
          ConfigurationHelpMenu()}},
        {IDR_RESOURCE_LAYOUT_MENU,
         {FileMenu(true, ID_FILE_SAVE_RESOURCES),
          {"&Operation",
           {Item(ID_OPERATIONS_ADD_DEVICE, "Add &Resource..."), Item(ID_OPERATION_ADD_EQUIPMENT, "Add &Equipment..."),
            Item(ID_OPERATIONS_REMOVE, "&Remove"), Item(ID_OPERATIONS_RENAME, "Re&name"),
            Item(ID_OPERATIONS_PROPERTIES, "Pr&operties")}},
          ViewMenu(),
          ConfigurationWindowMenu(),
          ConfigurationHelpMenu()}},
        Single(IDR_CONTEXT_DEVICE_CATALOG,
               {Item(ID_DEVICE_ADD, "&Add Device"), Item(ID_DEVICE_DELETE, "&Delete Device"),
                Item(ID_DEVICE_PROPERTIES, "&Properties"), Item(ID_DEVICE_TEST, "&Test Device")}),
        Single(
            IDR_CONTEXT_CONFIGURATION,
            {Item(ID_OPERATIONS_ADD_EQUIPMENT, "Add &Equipment..."), Item(ID_CONFIGURATION_PROPERTIES, "Properties")}),
        Single(IDR_CONTEXT_EQUIPMENT,
               {Item(ID_EQUIPMENT_ADD_DEVICE, "Add &Device..."), Item(ID_EQUIPMENT_REMOVE, "&Remove"),
                Item(ID_EQUIPMENT_RENAME, "Re&name"), Item(ID_EQUIPMENT_PROPERTIES, "Pr&operties")}),
        Single(IDR_CONTEXT_PROPERTIES, {Item(ID_OPERATIONS_PROPERTIES, "&Properties")}),
        Single(IDR_CONTEXT_ASSIGNED_DEVICE,
               {Item(ID_ASSIGNED_DEVICE_REMOVE, "&Remove"), Item(ID_ASSIGNED_DEVICE_PROPERTIES, "Properties")}),
        Single(IDR_CONTEXT_RESOURCE_PROPERTIES, {Item(ID_RESOURCE_PROPERTIES, "&Properties")}),
        Single(IDR_CONTEXT_RESOURCE, {Item(ID_RESOURCE_REMOVE, "&Remove"), Item(ID_RESOURCE_RENAME, "Re&name")}),
        Single(IDR_CONTEXT_LIST_EQUIPMENT, {Item(ID_OPERATIONS_ADD_EQUIPMENT, "Add &Equipment...")}),
        Single(IDR_CONTEXT_LIST_DEVICE,
               {Item(ID_OPERATIONS_ADD_EQUIPMENT, "Add &Equipment..."),
                Item(ID_LIST_ADD_STATION, "Add &Station...", true), Item(ID_LIST_ADD_DEVICE, "Add &Device...")}),
    };
    return menus;
}

const std::vector<ToolbarResource>& Toolbars()
{
    // Both toolbars use buttons 18 pixels wide and 16 high, and ID_SEPARATOR entries mark the
    // gaps.
    static const std::vector<ToolbarResource> toolbars = {
        {IDR_MAINFRAME,
         18,
         16,
         {ID_FILE_NEW_CONFIGURATION, ID_FILE_OPEN_CONFIGURATION, ID_FILE_SAVE_CONFIGURATION, ID_SEPARATOR,
          ID_OPERATIONS_ADD_EQUIPMENT, ID_OPERATIONS_ADD_DEVICE, ID_SEPARATOR, ID_OPERATIONS_REMOVE,
          ID_OPERATIONS_PROPERTIES, ID_OPERATIONS_RENAME, ID_SEPARATOR, ID_HELP_TOPICS}},
        {IDR_RESOURCE_LAYOUT_TOOLBAR,
         18,
         16,
         {ID_FILE_NEW_CONFIGURATION, ID_FILE_OPEN_CONFIGURATION, ID_FILE_SAVE_RESOURCES, ID_SEPARATOR,
          ID_TOOLBAR_UNUSED_32839, ID_TOOLBAR_UNUSED_1, ID_SEPARATOR, ID_OPERATIONS_REMOVE, ID_OPERATIONS_PROPERTIES,
          ID_SEPARATOR, ID_OPERATIONS_RENAME, ID_HELP_TOPICS, ID_RESOURCE_RENAME, ID_RESOURCE_PROPERTIES,
          ID_TOOLBAR_UNUSED_32852}},
    };
    return toolbars;
}

struct PromptEntry {
    UINT id;
    const char* text;
};

// The class library's own prompts are in the same table, in its words.
const PromptEntry kPrompts[] = {
    {ID_FILE_NEW_CONFIGURATION, "New Configuration\nNew Configuration"},
    {ID_FILE_OPEN_CONFIGURATION, "Open Configuration\nOpen Configuration"},
    {ID_FILE_OPEN_DIRECT, "Open an existing Configuration\nOpen"},
    {ID_FILE_DELETE_CONFIGURATION, "Delete Configuration \nDelete"},
    {ID_FILE_SAVE_CONFIGURATION, "Save the active Configuration\nSave"},
    {ID_FILE_EXPORT, "Export the Configuration \nExport the Configuration"},
    {ID_FILE_IMPORT, "Import Configuration \nImport Configuration"},
    {ID_FILE_COPY_SC_APP, "Copy SC Application \n Copy SC Application"},
    {ID_APP_EXIT, "Quit the application; Prompts to save unsaved Configurations\nExit"},
    {ID_OPERATIONS_ADD_EQUIPMENT, "Add New Equipment\nNew Equipment"},
    {ID_OPERATIONS_ADD_DEVICE, "Add New Resource\nNew Resource"},
    {ID_OPERATIONS_REMOVE, "Remove Item\nRemove"},
    {ID_OPERATIONS_RENAME, "Rename Item\nRename"},
    {ID_OPERATIONS_PROPERTIES, "Displays Properties of the Item\nProperties"},
    {ID_DEVICE_ADD, "Add Device\nAdd Device To Device Catalog"},
    {ID_DEVICE_DELETE, "Delete Device \nDelete Device From Device Catalog"},
    {ID_DEVICE_PROPERTIES, "Properties\n&Properties"},
    {ID_DEVICE_TEST, "Test Device\nTest Device"},
    {ID_EQUIPMENT_REMOVE, "Remove Item\nRemove"},
    {ID_EQUIPMENT_PROPERTIES, "Item Properties\nProperites"},
    {ID_CONFIGURATION_PROPERTIES, "Equipment Properties\nProperties"},
    {ID_ASSIGNED_DEVICE_PROPERTIES, "Device Properties\nProperites"},
    {ID_EQUIPMENT_ADD_DEVICE, "Add New Device\nNew Device"},
    {ID_ASSIGNED_DEVICE_REMOVE, "Remove Device\nRemove"},
    {ID_EQUIPMENT_RENAME, "Rename Item\nRename"},
    {ID_LIST_ADD_DEVICE, "Add New Device\nNew Device"},
    {ID_WINDOW_DEVICE_CATALOG, "Device Catalog\nDevice Catalog"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_HELP, "Displays the help for Quarvel"},
    {ID_WINDOW_CASCADE, "Arrange windows so they overlap\nCascade Windows"},
    {ID_WINDOW_TILE_HORZ, "Arrange windows as non-overlapping tiles\nTile Windows"},
    {ID_WINDOW_ARRANGE, "Arrange icons at the bottom of the window\nArrange Icons"},
    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
};

} // namespace

namespace ResourceTables {

const MenuResource* FindMenu(UINT id)
{
    // Linear scan; the first menu with a matching id wins.
    for (const MenuResource& m : Menus())
        if (m.id == id)
            return &m;
    return nullptr;
}

const ToolbarResource* FindToolbar(UINT id)
{
    for (const ToolbarResource& t : Toolbars())
        if (t.id == id)
            return &t;
    return nullptr;
}

const std::vector<Accelerator>& Accelerators()
{
    // A command can have several keys here: paste, undo, cut and copy each appear more than once
    // or under different keys. Ctrl+O runs ID_FILE_OPEN_DIRECT, which has a prompt but no menu
    // item.
    static const std::vector<Accelerator> table = {
        {"Ctrl+N", ID_FILE_NEW_CONFIGURATION},
        {"Ctrl+O", ID_FILE_OPEN_DIRECT},
        {"Ctrl+S", ID_FILE_SAVE_CONFIGURATION},
        {"Ctrl+V", ID_EDIT_PASTE},
        {"Shift+Ins", ID_EDIT_PASTE},
        {"Alt+Backspace", ID_EDIT_UNDO},
        {"Ctrl+Z", ID_EDIT_UNDO},
        {"Shift+Del", ID_EDIT_CUT},
        {"Ctrl+Ins", ID_EDIT_COPY},
        {"F6", ID_NEXT_PANE},
        {"Shift+F6", ID_PREV_PANE},
    };
    return table;
}

const std::vector<UINT>& StatusIndicators()
{
    // The leading ID_SEPARATOR is the message pane, which IndicatorText leaves empty.
    static const std::vector<UINT> indicators = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    return indicators;
}

const char* IndicatorText(UINT id)
{
    switch (id) {
    case ID_INDICATOR_CAPS:
        return "CAP";
    case ID_INDICATOR_NUM:
        return "NUM";
    case ID_INDICATOR_SCRL:
        return "SCRL";
    default:
        // Any other id, including the message pane's, shows no text.
        return "";
    }
}

const char* Prompt(UINT id)
{
    // Linear scan, first match; ids missing from kPrompts give null.
    for (const PromptEntry& p : kPrompts)
        if (p.id == id)
            return p.text;
    return nullptr;
}

CString StatusText(UINT id)
{
    // Example: "Remove Item\nRemove" gives "Remove Item"; ID_HELP, with no break, gives its whole
    // text; an unknown id gives an empty string.
    const CString prompt = Prompt(id) ? Prompt(id) : "";
    const int brk = prompt.Find('\n');
    return brk < 0 ? prompt : prompt.Left(brk);
}

CString ToolTip(UINT id)
{
    const CString prompt = Prompt(id) ? Prompt(id) : "";
    const int brk = prompt.Find('\n');
    // Example: "Remove Item\nRemove" gives "Remove", while a prompt without a break gives an empty
    // string; any space after the break is kept.
    return brk < 0 ? CString() : prompt.Mid(brk + 1);
}

const char* IdleMessage()
{
    return "Ready";
}

CString PlainText(const char* text)
{
    CString out;
    // A null text ends the loop at once and gives an empty string.
    for (const char* p = text; p && *p; ++p) {
        // Everything after a tab is the accelerator label and is dropped, so "&Save\tCtrl+S" gives
        // "Save".
        if (*p == '\t')
            break;
        // A lone "&" is dropped, including one at the end, since p[1] is then the terminator.
        if (*p == '&' && p[1] != '&')
            continue;
        out += *p;
        // "&&" keeps one "&" and steps over the second, so "A&&B" gives "A&B".
        if (*p == '&')
            ++p;
    }
    return out;
}

} // namespace ResourceTables

void AddQuarvelStrings()
{
    static std::once_flag added;
    // call_once means repeated calls, such as one from a second application object, add the
    // strings only once.
    std::call_once(added, [] {
        AfxAddStrings(nullptr,
                      {{IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
                       {IDS_NO_PERSO_DEVICES, "No perso devices are defined. Please add a perso device.\n"},
                       {IDS_PERSO_DEVICE_ERROR, "Error in getting Perso Device Informations : "},
                       {IDR_QUARVELTYPE, "\nNew cfg\ncfg\nTambletCO Files (*.cfg)\n.cfg\nQUARVEL\ncfg Document"}});
    });
}
