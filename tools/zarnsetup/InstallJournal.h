// What an installation changed on the machine, and how to undo it.
//
// Before an install the host takes a picture of the machine (registry values,
// the files of drive C: with their digests and a copy of each, the ODBC ini
// files, the services that run) into a journal in the prefix. A failed
// install is rolled back from it, and a journal left by an install that was
// killed is rolled back by the next run of the host before anything else.
// After a successful install the difference becomes the install record that
// uninstall and repair read.
//
// Undoing a failed install has three owners, one for each thing:
// - this journal: the prefix's state (registry, files of drive C:, data
//   sources, services) as the install leaves it when it stops or is killed,
//   and the install's programs still at work;
// - an action: its own failure while it runs (SqlDatabaseInstall.h,
//   Db2Setup.h); what it undid is as the journal has it, and counts as done;
// - undo notes (MsiUndo.h): what a program made outside the prefix (a
//   database on a server), when the install is killed before the action that
//   ran the program returns. The rollback runs them; once the action returns
//   they go, since that action owns its failure. A note says what its command
//   answers when nothing is left to undo; such an answer counts as done.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "OdbcIni.h"

namespace ZarnSetup {

struct RegData {
    unsigned long type = 0;
    std::string data;
    bool operator==(const RegData& o) const { return type == o.type && data == o.data; }
    bool operator!=(const RegData& o) const { return !(*this == o); }
};

// A value's identity: its key's full path, a NUL, its name.
std::string ValueId(const std::string& key, const std::string& name);

struct MachineState {
    std::set<std::string> keys; // full key paths ("HKEY_LOCAL_MACHINE\SOFTWARE\...")
    std::map<std::string, RegData> values; // ValueId -> data
    std::map<std::string, std::string> files; // below the prefix ("drive_c/...") -> digest
    std::set<std::string> folders; // below the prefix
    std::map<std::string, std::string> odbc; // ini file name -> content
    std::set<std::string> running; // service names
};

// The files an installation leaves whatever becomes of it (the product's
// database, as the setup script's [keep] section names it): those whose name
// matches one of the patterns, and SQLite's files beside one (-journal, -wal,
// -shm), unless the script copies a file of that name itself (a template).
struct KeptFiles {
    std::vector<std::string> patterns; // * and ? within a name, case ignored
    std::set<std::string> mediaNames; // the names of the files the script copies
    bool Keeps(const std::string& name) const;
};

// The machine now, but for the files it keeps.
MachineState TakeMachineState(const KeptFiles& kept);

// SHA-256 of a file in hex; empty when it cannot be read.
std::string FileDigest(const std::string& path);

// The system's text of an error code ("There is not enough space on the disk.").
std::string SystemErrorText(long code);
// Why a copy of from into the folder toFolder failed, as the system says it.
std::string CopyFailure(const std::error_code& ec, const std::string& from, const std::string& toFolder);

// The folder in the prefix that holds the journal and the record.
std::string InstallFolder();

// The journal of an install about to start: the state, a copy of each file,
// the files it keeps, the install's id, which the environment of this process
// then passes to the programs it starts (see MsiUndo.h). False with a message
// when it cannot be written (nothing has been changed then).
bool WriteJournal(const MachineState& state, const KeptFiles& kept, std::string& error);
bool JournalExists();

// Undoes what was done since the journal was written, in reverse order
// (services stopped, data sources, registry values, files), says each step on
// out and removes the journal. False when something could not be put back
// (the journal stays for the next run).
bool RollBack(FILE* out, FILE* err);
// The install went through: the journal and its copies go.
void FinishJournal();
// An action of the install returned: the undo notes of what its programs
// made go (an action undoes its own failures).
void ActionReturned();

// ---- The install record ----

struct RecordFile {
    std::string path; // below the prefix
    std::string digest;
};

struct InstallRecord {
    std::string edition; // the script's name ("access")
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<RecordFile> files;
    std::vector<std::string> folders; // made by the install, below the prefix
    std::vector<std::pair<std::string, RegData>> values; // ValueId, the SHA-256 of the data written
    std::vector<std::string> hostValues; // the script's own registry values (full paths)
    std::vector<std::string> services, groups, dataSources, firewallRules;
    // The uninstall's steps as the setup script gave them at the install, so
    // that the uninstall needs nothing else; how many of them an uninstall
    // cut short had done.
    std::vector<std::string> uninstallSteps;
    size_t uninstallDone = 0;
};

// The difference between before and after, merged into an earlier record.
InstallRecord MakeRecord(const MachineState& before, const MachineState& after, const InstallRecord* earlier);
bool WriteRecord(const InstallRecord& record, std::string& error);
// The record of an edition (the setup script's name), in the prefix's install folder.
bool ReadRecord(const std::string& edition, InstallRecord& record);
bool RemoveRecord(const std::string& edition);
// The editions that have a record in the prefix.
std::vector<std::string> RecordedEditions();

// Names of the data sources of an odbc.ini file.
std::set<std::string> DataSourceNames(const OdbcIni::File& ini);
// An entry of a data source's section; empty when absent.
std::string DataSourceEntry(const OdbcIni::File& ini, const std::string& dataSource, const std::string& entry);

// ---- Data sources an uninstall leaves ----
// The uninstall keeps the product database and so the data sources its
// install registered for a file in the installation's folder. Each is noted
// with that folder: an install of the edition to the same folder takes the
// data source up again, an install to another folder registers its own.
struct LeftDataSource {
    std::string name;
    std::string installDir;
};
std::vector<LeftDataSource> ReadLeftDataSources(const std::string& edition);
// An empty list removes the note.
bool WriteLeftDataSources(const std::string& edition, const std::vector<LeftDataSource>& left);

} // namespace ZarnSetup
