// Writes the SDK setup's files into the build's setup folder: the card
// simulator's template database, DefaultVeskSimulator.mdb (a SQLite file in
// the current layout, its 21 module parameter rows in), and the application
// wizard's two files (stand-ins: Visual Studio 6.0 does not run here).
#include <cstdio>
#include <string>

#include "SetupFileWriter.h"

namespace {

std::string Statements()
{
    std::string sql =
        "CREATE TABLE [VeskContactlesConfiguration] ([nConfigId] LONG NOT NULL CONSTRAINT KEYSPRIMARY PRIMARY KEY, "
        "[strConfigName] TEXT(50) NOT NULL, [strCouplerIP] TEXT(20) NOT NULL);"
        "CREATE TABLE [VeskJobCardDetails] ([nJobId] LONG NOT NULL, [nCardId] LONG NOT NULL, [nStation] LONG, "
        "[strCardName] TEXT(50), [nStatus] LONG, [strDescription] TEXT(255), [nRealCardId] LONG NOT NULL);"
        "CREATE TABLE [VeskDravikConfiguration] ([nId] LONG NOT NULL, [strSCDiag] TEXT(255));"
        "INSERT INTO [VeskDravikConfiguration] VALUES (1, '');"
        "CREATE TABLE [VeskModuleParameters] ([nParamId] LONG NOT NULL, [nModuleId] LONG NOT NULL, "
        "[strParamName] TEXT(50) NOT NULL);";
    int id = 100;
    for (const char* kind : {"CONTACTLESS", "QUORRAVIN_CONTACT", "QUORRAVIN_DUALCONTACT"})
        for (int station = 1; station <= 7; ++station)
            sql += "INSERT INTO [VeskModuleParameters] VALUES (" + std::to_string(id++) + ", 1, 'SCM1_STATION"
                + std::to_string(station) + "_" + kind + "');";
    return sql;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = SetupFiles::WriteDatabase(folder + "/DefaultVeskSimulator.mdb", {Statements()})
        && SetupFiles::WriteText(folder + "/ZarnAppWizard3_1.awx", "Zarn application wizard 3.1 (stand-in)\n")
        && SetupFiles::WriteText(folder + "/ZARNAPPWIZARD3_1.hlp", "Zarn application wizard 3.1: help (stand-in)\n");
    return ok ? 0 : 1;
}
