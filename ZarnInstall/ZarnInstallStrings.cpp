#include "ZarnInstallApp.h"

#include "AfxStringTable.h"
#include "Resource.h"

namespace {

const AfxStringEntry kStrings[] = {
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
};

} // namespace

void RegisterZarnInstallStrings()
{
    AfxAddStrings(nullptr, kStrings, sizeof kStrings / sizeof kStrings[0]);
}
