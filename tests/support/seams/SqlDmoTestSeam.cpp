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

} // namespace SQLDMO::Test
