// Undoing what an install's programs make outside the machine the setup host
// keeps a journal of (a database on a server). While an install runs, the
// host names a file of its own in the variable below; a program the install
// runs that makes such a thing notes there the command line that undoes it.
// If the install is cut short before the action that ran the program
// returns, the host's rollback runs those command lines, the last first; once
// the action returns, its notes go (an action undoes its own failures).
//
// The notes own one undo only: what a program made outside the prefix, when
// the install is killed before its action returns. The prefix's state is the
// host's journal's to put back (InstallJournal.h), an action's own failure
// the action's (SqlDatabaseInstall.h, Db2Setup.h). The programs that note:
// db2cmd (Db2Script.h), the database it creates; the SQL-DMO stand-in
// (SqlDmo.h), a database it is building, undone by the sqldmo tool.
//
// A note is a line: the command line, a tab, and the start of what the
// command answers when it finds nothing left to undo (empty: none), which the
// rollback takes for done. A line without a tab is of the first format: a
// command line alone, db2cmd's, whose answer the host knows.
#pragma once

#include <string>

namespace ZMsi {

constexpr char kUndoVariable[] = "ZARN_SETUP_UNDO";

// Appends the command line and its answer, on disk before it returns. True
// outside an install; false when the note could not be written (EINVAL for a
// tab or a line break in either).
bool NoteUndo(const std::string& commandLine, const std::string& alreadyUndone = std::string());

} // namespace ZMsi
