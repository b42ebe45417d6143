// The ODBC calls of OdbcInfo, kept apart from the class-library headers (the
// ODBC headers declare Windows type names of their own). Results are the ODBC
// return codes.
#pragma once

#include <map>
#include <string>

namespace OdbcInfoCalls {

constexpr short kSuccess = 0;
constexpr short kSuccessWithInfo = 1;
constexpr short kNoData = 100;
constexpr short kError = -1;
constexpr short kHandleEnv = 1;
constexpr short kHandleDbc = 2;
constexpr short kHandleStmt = 3;
constexpr int kFetchNext = 1;

short AllocEnvironment(void*& env);
short SetOdbc3(void* env);
short AllocConnection(void* env, void*& dbc);
short SetReadWrite(void* dbc);
// Without prompting: there is no window to prompt in.
short DriverConnect(void* dbc, const std::string& connection);
short AllocStatement(void* dbc, void*& stmt);
short ResetRowDescriptor(void* stmt);
// Name and description buffers of 32 characters each.
short DataSources(void* env, int direction, std::string& name);
short Tables(void* stmt);
// The tables' names as they were created, by their lower-case names, where
// the engine keeps them apart (the PostgreSQL stand-in: in the tables'
// comments); empty otherwise.
std::map<std::string, std::string> CreatedTableNames(void* dbc);
short Columns(void* stmt, const std::string* schema, const std::string& table);
short Fetch(void* stmt);
// The column as text into a buffer of size characters (one kept for the end).
short GetText(void* stmt, int column, int size, std::string& text);
// The first diagnostic record; its message read into 1024 characters.
short Diagnostic(short type, void* handle, std::string& state, std::string& message);
void Disconnect(void* dbc);
void FreeHandle(short type, void* handle);

} // namespace OdbcInfoCalls
