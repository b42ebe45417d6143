/*
 * Sets the create and list results, and a function that is called before a rename, on the shared
 * seam.
 */
#include "SqlDmoTestSeam.h"

namespace SQLDMO::Test {

void SetCreateResult(HRESULT hr)
{
    SqlDmoTestSeam::Get().createResult = hr;
}

void SetListResult(HRESULT hr)
{
    SqlDmoTestSeam::Get().listResult = hr;
}

void SetBeforeRename(void (*call)())
{
    SqlDmoTestSeam::Get().beforeRename = call;
}

} // namespace SQLDMO::Test
