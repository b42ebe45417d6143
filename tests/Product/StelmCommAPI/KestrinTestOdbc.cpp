/*
 * Joins the attributes into the null-separated, double-null-terminated block that
 * SQLConfigDataSource expects, and adds a system data source with them.
 */
#include <odbcinst.h>

#include <string>
#include <vector>

namespace ztest {

bool AddSystemDataSource(const std::string& driver, const std::vector<std::string>& attributes)
{
    std::string block;
    for (const std::string& a : attributes) {
        block += a;
        block.push_back('\0');
    }
    block.push_back('\0');
    return SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, driver.c_str(), block.c_str());
}

} // namespace ztest
