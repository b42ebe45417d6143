/*
 * Defines one property object per catalogue row by expanding ZARN_SETTINGS_CATALOGUE with
 * constructor-call macros, and caches the product mode. GetZarnMode reads ZarnMode on first use,
 * preferring a held value over Load(0), and keeps the result in an atomic.
 */
#include "SettingsCatalogue.h"

#include <atomic>

namespace ZarnSettings {

// Constructed in catalogue order, after the settings store holder.
#define ZARN_DEFINE_DWORD_SETTING(object, subKey, name, remote, def)                                                   \
    VantrellZarn::CZarnDwordProperty object(subKey, name, remote, def);
#define ZARN_DEFINE_STRING_SETTING(object, subKey, name, remote, def)                                                  \
    VantrellZarn::CZarnStringProperty object(subKey, name, remote, def);
ZARN_SETTINGS_CATALOGUE(ZARN_DEFINE_DWORD_SETTING, ZARN_DEFINE_STRING_SETTING)
#undef ZARN_DEFINE_DWORD_SETTING
#undef ZARN_DEFINE_STRING_SETTING

} // namespace ZarnSettings

namespace {
// -1 marks "not read yet". Threads racing on the first call may each read the setting, and the
// last store wins.
std::atomic<int> s_zarnMode{-1};
}

int GetZarnMode()
{
    int mode = s_zarnMode.load();
    if (mode == -1) {
        if (ZarnSettings::ZarnMode.IsHeld())
            mode = static_cast<int>(ZarnSettings::ZarnMode.GetHeld());
        else
            mode = static_cast<int>(ZarnSettings::ZarnMode.Load(0));
        s_zarnMode.store(mode);
    }
    return mode;
}

bool IsZarnMode0Or2()
{
    int mode = GetZarnMode();
    return mode == 0 || mode == 2;
}
