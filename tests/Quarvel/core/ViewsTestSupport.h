// Test support for the views: the stored configurations the tests open, and
// the tree and list controls as text.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ConfigLayout.h"
#include "ConfigTypes.h"
#include "ContextMenu.h"
#include "LayoutRegistry.h"
#include "ListCtrl.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "TreeCtrl.h"
#include "UiPort.h"

// The tree as "text:kind" lines, two blanks of indent a level.
inline std::string Dump(CTreeCtrl& tree)
{
    std::string out;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            int image = -1, selected = -1;
            tree.GetItemImage(item, image, selected);
            out +=
                std::string(2 * depth, ' ') + tree.GetItemText(item).GetString() + ":" + std::to_string(image) + "\n";
            walk(tree.GetChildItem(item), depth + 1);
        }
    };
    walk(tree.GetRootItem(), 0);
    return out;
}

inline std::vector<std::string> Columns(CListCtrl& list)
{
    std::vector<std::string> out;
    for (int c = 0; c < list.GetColumnCount(); ++c)
        out.push_back(std::string(list.GetColumn(c).text.GetString()) + "/" + std::to_string(list.GetColumn(c).width));
    return out;
}

inline std::vector<std::string> Rows(CListCtrl& list)
{
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r) {
        std::string row;
        for (int c = 0; c < list.GetColumnCount(); ++c)
            row += (c ? "|" : "") + std::string(list.GetItemText(r, c).GetString());
        out.push_back(row);
    }
    return out;
}

// Width of a column whose width is its text's: the fixed metrics of the tests.
inline std::string Fit(const char* text)
{
    return std::string(text) + "/" + std::to_string(static_cast<int>(strlen(text)) * TextMetrics::kFixedCharWidth + 15);
}

inline std::vector<UINT> Ids(const std::optional<ContextMenu>& menu)
{
    std::vector<UINT> ids;
    if (menu)
        for (const ContextMenuItem& item : menu->items)
            ids.push_back(item.id);
    return ids;
}

// Whether the menu has the command and it is enabled as the menu pops up.
inline bool Enabled(const ContextMenu& menu, UINT id)
{
    for (const ContextMenuItem& item : menu.items)
        if (item.id == id)
            return item.enabled;
    return false;
}

inline void Item(const CString& key, DWORD global, bool withGlobal, DWORD type, const char* devices)
{
    if (withGlobal) {
        ASSERT_TRUE(LayoutRegistry::SetDword(key + "\\Global", global));
    }
    ASSERT_TRUE(LayoutRegistry::SetDword(key + "\\Type", type));
    ASSERT_TRUE(LayoutRegistry::SetDword(key + "\\Load Balancing", 1));
    ASSERT_TRUE(LayoutRegistry::SetString(key + "\\Devices", devices));
}

// A resource-layout configuration "Res" (3.3) and a version-1 configuration "Old".
inline void StoreConfigurations(const char* hsmDevices = "HSM-1;HSM-2")
{
    const CString res = ConfigLayout::ConfigurationKey("Res");
    ASSERT_TRUE(LayoutRegistry::SetString(res + "\\version", "3.3"));
    Item(res + "\\Global\\Reader", MAPPING_LOCAL_FIXED, true, DEVICE_KIND_KEY_READER, "");
    Item(res + "\\Global\\HSM-B", MAPPING_GLOBAL_FIXED, true, DEVICE_KIND_CRYPTO, hsmDevices);
    Item(res + "\\Global\\EZIRK", MAPPING_LOCAL_FIXED, true, DEVICE_KIND_KEY_READER, "");
    Item(res + "\\Local\\Line2\\HSM-B", 0, false, DEVICE_KIND_CRYPTO, "HSM-1");
    Item(res + "\\Local\\Line1\\Reader", 0, false, DEVICE_KIND_KEY_READER, "PCSC-1");

    const CString old = ConfigLayout::ConfigurationKey("Old");
    ASSERT_TRUE(LayoutRegistry::SetString(old + "\\version", "1.0"));
    Item(old + "\\Local\\Station\\KEYB", 0, false, DEVICE_KIND_KEY_READER, "PCSC-1");
    Item(old + "\\Local\\Station\\3", 0, false, DEVICE_KIND_CRYPTO, "HSM-1");
    Item(old + "\\Local\\Alpha\\KEYA", 0, false, DEVICE_KIND_KEY_READER, "");
    Item(old + "\\Local\\Alpha\\KEYC", 0, false, DEVICE_KIND_KEY_READER, "IPR-1");
    Item(old + "\\Local\\Alpha\\EZIRK", 0, false, DEVICE_KIND_KEY_READER, "");
    Item(old + "\\Local\\Alpha\\1", 0, false, DEVICE_KIND_CRYPTO, "HSM-2;HSM-1");
    Item(old + "\\Local\\Alpha\\2", 0, false, DEVICE_KIND_CRYPTO, "");
}

// Opens the stored configuration through File > Open, its dialog answered with the name.
inline CQUARVELDoc* OpenStored(CQUARVELApp& app, CScriptedUiPort& ui, const char* name)
{
    EXPECT_TRUE(ui.LoadScript(std::string("dialog OpenConfig select=") + name + "\n"));
    app.OnOpenConfiguration();
    return app.FindOpenDocument(name);
}
