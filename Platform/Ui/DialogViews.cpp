/*
 * Keeps one view per dialog name in a map guarded by a lock. Registering a name again replaces its
 * view, and a null name is looked up as the empty name.
 */
#include "DialogViews.h"

#include <map>
#include <mutex>
#include <string>

namespace UiDialogViews {

namespace {

std::mutex g_lock;

std::map<std::string, View>& Views()
{
    static std::map<std::string, View> views;
    return views;
}

} // namespace

void Register(const char* dialogName, View view)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Views()[dialogName] = std::move(view);
}

const View* Find(const char* dialogName)
{
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Views().find(dialogName ? dialogName : "");
    return it == Views().end() ? nullptr : &it->second;
}

} // namespace UiDialogViews
