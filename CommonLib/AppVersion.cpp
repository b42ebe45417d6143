/*
 * Maps version texts to numbers and back through one table whose row index is the number. Row 0,
 * the unknown entry, is marked invalid, so a text that matches no row parses to 0 and reports
 * invalid.
 */
#include "AppVersion.h"

namespace {

struct VersionRow {
    const char* text;
    bool valid;
};

// There are no versions 2.x: 1.2 is followed by 3.0.
const VersionRow kVersions[] = {
    {"", false},   {"1.0", true}, {"1.1", true}, {"1.2", true},
    {"3.0", true}, {"3.1", true}, {"3.2", true}, {"3.3", true},
};
const int kVersionCount = static_cast<int>(sizeof kVersions / sizeof kVersions[0]);

} // namespace

int ParseApplicationVersion(const CString& text, bool* valid)
{
    int version = APP_VERSION_UNKNOWN;
    if (text.IsEmpty()) {
        version = APP_VERSION_FIRST;
    } else {
        // Starting at 1 keeps row 0's empty text out of the search.
        for (int i = APP_VERSION_FIRST; i < kVersionCount; ++i) {
            if (text == kVersions[i].text) {
                version = i;
                break;
            }
        }
    }
    if (valid)
        *valid = IsApplicationVersionValid(version);
    return version;
}

CString GetApplicationVersionName(int version)
{
    // Row 0 has no name, so 0 gives an empty text like any out-of-range number.
    if (version < APP_VERSION_FIRST || version >= kVersionCount)
        return CString();
    return CString(kVersions[version].text);
}

bool IsApplicationVersionValid(int version)
{
    if (version < 0 || version >= kVersionCount)
        return false;
    return kVersions[version].valid;
}
