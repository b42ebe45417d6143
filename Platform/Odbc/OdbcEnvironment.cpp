#include "OdbcEnvironment.h"

#include <stdlib.h>

#include <cstdint>
#include <mutex>

#include "OdbcIni.h"
#include "OdbcRegistryView.h"
#include "ZarnPrefix.h"

#ifndef ZARN_ODBC_SETUP_LIBRARY
#define ZARN_ODBC_SETUP_LIBRARY "libzarnodbcsetup.so"
#endif

namespace OdbcEnvironment {

namespace {

struct DriverEntry {
    const char* name;
    const char* description;
    const char* driver;
};

// psqlodbc's ANSI driver passes the system's UTF-8 bytes through unchanged.
const DriverEntry kDrivers[] = {
    {kSqlServerDriver, "SQL Server (PostgreSQL stand-in)", "psqlodbca.so"},
    {kDb2Driver, "IBM DB2 (PostgreSQL stand-in)", "psqlodbca.so"},
    {kAccessDriver, "Microsoft Access (SQLite stand-in)", "libsqlite3odbc.so"},
};

std::mutex g_lock;
uint64_t g_preparedGeneration = 0;

} // namespace

std::string SystemIniPath()
{
    return ZarnPrefix::OdbcFolder() + "/odbc.ini";
}

std::string DriverIniPath()
{
    return ZarnPrefix::OdbcFolder() + "/odbcinst.ini";
}

std::string InstanceMapPath()
{
    return ZarnPrefix::OdbcFolder() + "/instances.ini";
}

std::string SetupLibraryPath()
{
    const char* over = ::getenv("ZARN_ODBC_SETUP");
    return over && *over ? over : ZARN_ODBC_SETUP_LIBRARY;
}

void Prepare()
{
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string folder = ZarnPrefix::OdbcFolder();
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINI", SystemIniPath().c_str(), 1);
    if (g_preparedGeneration == ZarnPrefix::Generation() + 1)
        return;
    OdbcIni::File drivers = OdbcIni::Read(DriverIniPath());
    bool changed = false;
    for (const DriverEntry& d : kDrivers) {
        if (drivers.Find(d.name))
            continue;
        OdbcIni::Section& s = drivers.Add(d.name);
        s.Set("Description", d.description);
        s.Set("Driver", d.driver);
        s.Set("Setup", SetupLibraryPath());
        s.Set("DontDLClose", "1");
        s.Set("FileUsage", "1");
        changed = true;
    }
    if (changed)
        OdbcIni::Write(DriverIniPath(), drivers);
    OdbcRegistryView::Install();
    g_preparedGeneration = ZarnPrefix::Generation() + 1;
}

bool SetInstance(const std::string& instance, const std::string& host, int port)
{
    if (instance.empty() || host.empty() || port <= 0 || port > 65535)
        return false;
    OdbcIni::File map = OdbcIni::Read(InstanceMapPath());
    map.Add("Instances").Set(instance, host + ":" + std::to_string(port));
    return OdbcIni::Write(InstanceMapPath(), map);
}

bool LookupInstance(const std::string& instance, std::string& host, int& port)
{
    return OdbcIni::LookupInstance(InstanceMapPath(), instance, host, port);
}

} // namespace OdbcEnvironment
