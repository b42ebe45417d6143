/*
 * Runs unixODBC installer requests against the prefix's ini files. Each function calls
 * OdbcEnvironment::Prepare first so the installer works on the prefix's files, then reduces the
 * installer's BOOL to bool, with the first installer message as the error text.
 */
#include "OdbcInstaller.h"

#include <odbcinst.h>

#include "OdbcEnvironment.h"

namespace OdbcInstaller {

bool ConfigDataSource(int request, const std::string& driver, const std::string& block, std::string& error)
{
    OdbcEnvironment::Prepare();
    std::string attributes = block;
    attributes.append(2, '\0'); // the list's end, also for an empty block
    error.clear();
    if (SQLConfigDataSource(nullptr, static_cast<WORD>(request), driver.c_str(), attributes.c_str()))
        return true;
    DWORD code = 0;
    char message[1025] = "";
    WORD length = 0;
    // Record 1 is the first error the failed call left; the buffer is one byte longer than the
    // size passed.
    const RETCODE rc = SQLInstallerError(1, &code, message, 1024, &length);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        error = message;
    return false;
}

bool RemoveSystemDataSource(const std::string& dataSource)
{
    OdbcEnvironment::Prepare();
    UWORD previous = ODBC_BOTH_DSN;
    SQLGetConfigMode(&previous);
    SQLSetConfigMode(ODBC_SYSTEM_DSN);
    const BOOL removed = SQLRemoveDSNFromIni(dataSource.c_str());
    // The caller's mode is restored, so later installer calls see it again.
    SQLSetConfigMode(previous);
    return removed != 0;
}

} // namespace OdbcInstaller
