// The ODBC installer calls on the prefix's ini files, kept apart from the
// class-library headers (the ODBC headers declare Windows type names of
// their own).
#pragma once

#include <string>

namespace OdbcInstaller {

// SQLConfigDataSource's requests.
constexpr int kAddSystemDsn = 4; // ODBC_ADD_SYS_DSN
constexpr int kConfigSystemDsn = 5; // ODBC_CONFIG_SYS_DSN

// block: "KEY=value" entries, each ended by a zero byte, the list by another.
// On failure error holds the installer's first message (at most 1024 bytes).
bool ConfigDataSource(int request, const std::string& driver, const std::string& block, std::string& error);

// Removes a system data source; unixODBC's default mode would look at the
// user's data sources only and still report success.
bool RemoveSystemDataSource(const std::string& dataSource);

} // namespace OdbcInstaller
