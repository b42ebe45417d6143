// unixODBC on the prefix: its ini files live in the prefix's ODBC folder (the
// host's /etc/odbc*.ini are never read or written), the product's drivers are
// entries there, and SQL Server instance names map to PostgreSQL addresses.
// Every program that links the ODBC layer reaches unixODBC's SQLAllocHandle,
// SQLAllocEnv, SQLConfigDataSource, SQLRemoveDSNFromIni and
// SQLGet/WritePrivateProfileString through wraps made at link time (--wrap,
// see CMakeLists.txt; defined in OdbcEnvironment.cpp), which call Prepare()
// before an environment is made or an installer call runs.
#pragma once

#include <string>

namespace OdbcEnvironment {

// The product's driver names.
constexpr const char* kSqlServerDriver = "SQL Server";
constexpr const char* kDb2Driver = "IBM DB2 ODBC DRIVER";
constexpr const char* kAccessDriver = "Microsoft Access Driver (*.mdb)";

// Points unixODBC at the prefix (ODBCSYSINI, ODBCINI), writes the product's
// driver entries into odbcinst.ini when they are missing and installs the
// registry view of the ini files. Cheap when nothing changed; called before
// every connection and installer call.
void Prepare();

std::string SystemIniPath(); // odbc.ini (system data sources)
std::string DriverIniPath(); // odbcinst.ini
std::string InstanceMapPath(); // instances.ini

// The instance map: a SQL Server instance text ("(local)", "HOST",
// "HOST\NAME", or "DB2" for the DB2 role) to the loopback address of the
// PostgreSQL server that stands in for it. Names ignore case.
bool LookupInstance(const std::string& instance, std::string& host, int& port);

// A connection string that names a data source of the prefix ("DSN=x;..."),
// with that data source's driver named in front of it. unixODBC keeps the
// driver it found for a data source name for some seconds, whatever the ini
// files say meanwhile, so that without it the name can reach another
// prefix's or an earlier driver. Other strings come back as they are.
std::string WithDriver(const std::string& connect);

// The connection string with its login as the driver must receive it to get
// it as typed: for psqlodbc a braced UID goes as pqopt={user='...'}.
std::string LoginAsTyped(const std::string& connect);

// WithDriver for a connection that only reads: the driver's option that
// hands rows over as they are read, instead of the whole result at once, is
// added (sqliteodbc steps the statement; psqlodbc reads through a cursor a
// block at a time). Memory then stays flat whatever the table's size.
std::string ForStreamingReads(const std::string& connect);

// The setup library named as Setup= of the product's drivers.
std::string SetupLibraryPath();

} // namespace OdbcEnvironment
