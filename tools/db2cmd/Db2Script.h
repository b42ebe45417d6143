// db2cmd's command script interpreter, apart from the program so that tests
// and the fuzz target run it in-process.
//
// A database that "create database" makes during an install is noted as the
// install's undo (MsiUndo.h): "db2 drop database NAME", whose "not found"
// (SQL1013N) means it is gone already.
#pragma once

#include <string>
#include <vector>

namespace Db2Cmd {

// Runs the lines of a command script; args[0] is the script, args[1..] its
// %1..%9. Returns the exit code.
int RunScript(const std::vector<std::string>& lines, const std::vector<std::string>& args);

// Runs one command line ("db2 drop database ZARN > db2drop.txt").
int RunCommand(const std::vector<std::string>& words);

// Reads the script (a Windows-form or native path) and runs it with args.
int RunFile(const std::string& script, const std::vector<std::string>& args);

} // namespace Db2Cmd
