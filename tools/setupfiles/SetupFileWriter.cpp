/*
 * Writes the setup's support files at build time. WriteText truncates the target and writes the
 * text, and it reports the stream's state after a flush. WriteDatabase runs the statements inside
 * one transaction on a temporary SQLite file beside the target, and renames that file into place
 * only when every statement and the commit succeed.
 */
#include "SetupFileWriter.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>

namespace SetupFiles {

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

bool WriteDatabase(const std::string& path, const std::vector<std::string>& statements)
{
    const std::string temp = path + ".tmp";
    // A temporary file left by an earlier run is removed first, so each run starts from an empty
    // database.
    std::remove(temp.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", temp.c_str());
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const std::string& s : statements) {
        char* error = nullptr;
        // After the first failure the remaining statements are skipped, but each error buffer is
        // still freed.
        if (ok && sqlite3_exec(db, s.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n  in: %s\n", path.c_str(), error ? error : "error", s.c_str());
            ok = false;
        }
        sqlite3_free(error);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace SetupFiles
