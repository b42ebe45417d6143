// Registers a system data source through the ODBC installer API. Kept apart
// from the tests: the ODBC headers and the platform's types do not mix.
#include <sql.h>

#include <odbcinst.h>

#include <string>
#include <vector>

namespace ztest {

bool AddSystemDataSource(const std::string& driver, const std::vector<std::string>& attributes, std::string* error)
{
    std::string block;
    for (const std::string& a : attributes)
        block += a + '\0';
    block += '\0';
    if (SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, driver.c_str(), block.c_str()))
        return true;
    DWORD code = 0;
    char message[512] = "";
    WORD length = 0;
    SQLInstallerError(1, &code, message, sizeof message, &length);
    if (error)
        *error = message;
    return false;
}

} // namespace ztest
