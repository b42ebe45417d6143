// db2cmd: DB2's command environment on the stand-in server. It runs a
// command script (the setup's createdb2_install.cmd) line by line: the few
// batch commands such a script uses (echo, rem, goto, labels, if errorlevel,
// exit /b, output to a file) and the DB2 commands "create database",
// "update db cfg ... newlogpath", "connect to", "grant dbadm ... to user",
// "terminate", carried out on the PostgreSQL server that stands in for DB2.
// It reaches that server through the prefix's instance map ("DB2", else
// "(local)") as the server's administrator named by libpq's usual
// environment (PGUSER, PGPASSWORD or PGPASSFILE).
//
#include "Db2Script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OdbcEnvironment.h"
#include "OdbcSession.h"
#include "ZarnPrefix.h"

namespace Db2Cmd {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::vector<std::string> Words(const std::string& s)
{
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string x; in >> x;)
        w.push_back(x);
    return w;
}

bool IsFolder(const std::string& windowsPath)
{
    struct stat st {};
    return ::stat(ZarnPrefix::ToNative(windowsPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name DB2 takes for a database: letters, digits, @ # $ _, at most 8.
bool ValidDatabaseName(const std::string& name)
{
    if (name.empty() || name.size() > 8 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '@' || c == '#' || c == '$' || c == '_'; });
}

// A role name as a PostgreSQL identifier in double quotes.
std::string Quoted(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

class Db2Server {
public:
    // Runs SQL in a database of the server; false with DB2's message.
    bool Run(const std::string& database, const std::vector<std::string>& statements, std::string& message,
             std::string* firstValue = nullptr)
    {
        std::string host;
        int port = 0;
        if (!OdbcEnvironment::LookupInstance("DB2", host, port)
            && !OdbcEnvironment::LookupInstance("(local)", host, port)) {
            message = "SQL1032N  No start database manager command was issued.  SQLSTATE=57019";
            return false;
        }
        OdbcSession::Connection c;
        std::string error;
        const std::string connection = "Driver={" + std::string(OdbcEnvironment::kDb2Driver) + "};Servername=" + host
            + ";Port=" + std::to_string(port) + ";Database=" + OdbcSession::Braced(database);
        if (!c.Open(connection, 15, error)) {
            message = "SQL30081N  A communication error has been detected.  " + error;
            return false;
        }
        for (const std::string& s : statements) {
            std::unique_ptr<OdbcSession::Result> result;
            if (!c.Execute(s, 0, nullptr, firstValue ? &result : nullptr, error)) {
                message = "SQL0901N  The SQL statement failed.  " + error;
                return false;
            }
            if (firstValue && result) {
                firstValue->clear();
                bool isNull = false;
                if (result->Fetch(error))
                    result->Get(0, *firstValue, isNull, error);
            }
        }
        return true;
    }
};

class Interpreter {
public:
    Interpreter(std::vector<std::string> args) : m_args(std::move(args)) {}

    int RunScript(const std::vector<std::string>& lines)
    {
        std::map<std::string, size_t> labels;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string l = Trim(lines[i]);
            if (!l.empty() && l[0] == ':' && l.size() > 1 && l[1] != ':')
                labels[Lower(Trim(l.substr(1)))] = i;
        }
        for (size_t pc = 0; pc < lines.size(); ++pc) {
            std::string line = Trim(Expand(lines[pc]));
            if (line.empty() || line[0] == ':' || Lower(line) == "@echo off" || Lower(line.substr(0, 4)) == "rem "
                || Lower(line) == "rem")
                continue;
            std::string target;
            bool test = false;
            const bool jump = Jump(line, target, test);
            if (test && !jump)
                continue;
            if (jump) {
                if (target == ":eof" || target == "eof")
                    return m_errorLevel;
                const auto it = labels.find(Lower(target));
                if (it == labels.end()) {
                    std::fprintf(stderr, "The system cannot find the batch label specified - %s\n", target.c_str());
                    return 1;
                }
                pc = it->second;
                continue;
            }
            if (Lower(line.substr(0, 7)) == "exit /b") {
                const std::string code = Trim(line.substr(7));
                return code.empty() ? m_errorLevel : std::atoi(code.c_str());
            }
            Command(line);
        }
        return m_errorLevel;
    }

private:
    // %1..%9 and %~1..%~9 (the same: the arguments come without quotes).
    std::string Expand(const std::string& line) const
    {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && i + 1 < line.size()) {
                size_t j = i + 1;
                if (line[j] == '~' && j + 1 < line.size())
                    ++j;
                if (std::isdigit(static_cast<unsigned char>(line[j])) && line[j] != '0') {
                    const size_t n = static_cast<size_t>(line[j] - '0');
                    if (n < m_args.size())
                        out += m_args[n];
                    i = j;
                    continue;
                }
                if (line.compare(i, 12, "%ERRORLEVEL%") == 0) {
                    out += std::to_string(m_errorLevel);
                    i += 11;
                    continue;
                }
            }
            out += line[i];
        }
        return out;
    }

    // "goto X", "if [not] errorlevel N goto X": true when the jump is taken;
    // test tells that the line was such a test.
    bool Jump(const std::string& line, std::string& target, bool& test)
    {
        std::vector<std::string> w = Words(line);
        if (w.size() == 2 && Lower(w[0]) == "goto") {
            target = w[1];
            return true;
        }
        if (w.size() >= 4 && Lower(w[0]) == "if") {
            size_t i = 1;
            const bool negate = Lower(w[i]) == "not";
            if (negate)
                ++i;
            if (i + 3 < w.size() && Lower(w[i]) == "errorlevel" && Lower(w[i + 2]) == "goto") {
                test = true;
                const bool holds = m_errorLevel >= std::atoi(w[i + 1].c_str());
                target = holds != negate ? w[i + 3] : std::string();
                return holds != negate;
            }
        }
        return false;
    }

    void Command(std::string line)
    {
        // Output to a file: "> FILE" or ">> FILE" at the end.
        std::string file;
        bool append = false;
        const size_t gt = line.find('>');
        if (gt != std::string::npos) {
            append = gt + 1 < line.size() && line[gt + 1] == '>';
            file = Trim(line.substr(gt + (append ? 2 : 1)));
            line = Trim(line.substr(0, gt));
        }
        std::string output;
        const std::string lower = Lower(line);
        if (line.empty()) {
            // Only a redirection: the file is made (or kept, for >>) and nothing is written.
            if (!file.empty())
                WriteFile(file, append, nullptr);
            return;
        } else if (lower.rfind("echo", 0) == 0 && (line.size() == 4 || line[4] == ' ')) {
            output = line.size() > 5 ? line.substr(5) : std::string();
        } else if (lower.rfind("db2 ", 0) == 0) {
            m_errorLevel = Db2(Trim(line.substr(4)), output);
        } else {
            const std::vector<std::string> w = Words(line);
            output = "'" + (w.empty() ? line : w[0]) + "' is not recognized as an internal or external command.";
            m_errorLevel = 1;
        }
        if (file.empty()) {
            std::printf("%s\n", output.c_str());
            return;
        }
        WriteFile(file, append, &output);
    }

    // Output into a file; a symbolic link there is replaced by a regular file, never written through.
    static void WriteFile(const std::string& file, bool append, const std::string* text)
    {
        const std::string native = ZarnPrefix::ToNative(file);
        struct stat st {};
        if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(native.c_str()) != 0) {
            std::fprintf(stderr, "The system cannot write the file %s\n", file.c_str());
            return;
        }
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                              0644);
        bool ok = fd >= 0;
        if (ok && text) {
            const std::string line = *text + "\r\n";
            size_t done = 0;
            while (ok && done < line.size()) {
                const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                done += ok ? static_cast<size_t>(n) : 0;
            }
        }
        if (fd >= 0 && ::close(fd) != 0)
            ok = false;
        if (!ok)
            std::fprintf(stderr, "The system cannot write the file %s\n", file.c_str());
    }

    // One DB2 command: its message, and the command line processor's
    // return code (0 done, 4 an error).
    int Db2(const std::string& command, std::string& message)
    {
        const std::vector<std::string> w = Words(command);
        std::vector<std::string> lw;
        for (const auto& x : w)
            lw.push_back(Lower(x));
        auto is = [&](std::initializer_list<const char*> words) {
            size_t i = 0;
            for (const char* word : words) {
                if (i >= lw.size() || lw[i] != word)
                    return false;
                ++i;
            }
            return true;
        };
        if ((is({"create", "database"}) || is({"create", "db"})) && lw.size() >= 3)
            return CreateDatabase(w[2], lw, w, message);
        if (is({"update", "db", "cfg", "for"}) && lw.size() >= 8 && lw[5] == "using" && lw[6] == "newlogpath") {
            if (!Exists(w[4], message))
                return 4;
            if (!IsFolder(w[7])) {
                message = "SQL5099N  The value \"" + w[7]
                    + "\" indicated by the database configuration parameter \"NEWLOGPATH\" is not valid, reason "
                      "code \"4\".";
                return 4;
            }
            message = "DB20000I  The UPDATE DATABASE CONFIGURATION command completed successfully.";
            return 0;
        }
        if (is({"connect", "to"}) && lw.size() >= 3) {
            if (!Exists(w[2], message))
                return 4;
            m_connected = w[2];
            message = "\r\n   Database Connection Information\r\n\r\n Local database alias   = " + w[2];
            return 0;
        }
        if (is({"grant", "dbadm", "on", "database", "to", "user"}) && lw.size() == 7)
            return GrantDbadm(w[6], message);
        if (is({"terminate"}) || is({"connect", "reset"})) {
            m_connected.clear();
            message = "DB20000I  The TERMINATE command completed successfully.";
            return 0;
        }
        message = "DB21034E  The command was processed as an SQL statement because it was not a valid Command Line "
                  "Processor command.  During SQL processing it returned:\r\nSQL0104N  An unexpected token \""
            + (w.empty() ? std::string() : w[0]) + "\" was found.  SQLSTATE=42601";
        return 4;
    }

    bool Exists(const std::string& name, std::string& message)
    {
        std::string found;
        if (!ValidDatabaseName(name)
            || !m_server.Run("postgres",
                             {"SELECT count(*) FROM pg_database WHERE lower(datname) = lower('" + name + "')"}, message,
                             &found)) {
            if (message.empty())
                message = "SQL1001N  \"" + name + "\" is not a valid database name.  SQLSTATE=2E000";
            return false;
        }
        if (found != "1") {
            message = "SQL1013N  The database alias name or database name \"" + name
                + "\" could not be found.  SQLSTATE=42705";
            return false;
        }
        return true;
    }

    int CreateDatabase(const std::string& name, const std::vector<std::string>& lw, const std::vector<std::string>& w,
                       std::string& message)
    {
        if (!ValidDatabaseName(name)) {
            message = "SQL1001N  \"" + name + "\" is not a valid database name.  SQLSTATE=2E000";
            return 4;
        }
        // ON path: the drive (and folder) of the database's storage.
        for (size_t i = 3; i + 1 < lw.size(); ++i)
            if (lw[i] == "on" && (i == 0 || lw[i - 1] != "dbpath")) {
                const std::string path = w[i + 1];
                if (!IsFolder(path.substr(0, 2) + "\\")) {
                    message = "SQL1052N  The database path \"" + path + "\" does not exist.";
                    return 4;
                }
                break;
            }
        std::string found;
        if (!m_server.Run("postgres", {"SELECT count(*) FROM pg_database WHERE lower(datname) = lower('" + name + "')"},
                          message, &found))
            return 4;
        if (found == "1") {
            message = "SQL1005N  The database alias \"" + name
                + "\" already exists in either the local database directory or system database directory.";
            return 4;
        }
        if (!m_server.Run("postgres", {"CREATE DATABASE " + Quoted(name)}, message)
            || !m_server.Run(name,
                             {"CREATE SCHEMA stelmar", "CREATE DOMAIN stelmar.blob AS bytea",
                              "ALTER DATABASE " + Quoted(name) + " SET search_path = stelmar"},
                             message))
            return 4;
        message = "DB20000I  The CREATE DATABASE command completed successfully.";
        return 0;
    }

    int GrantDbadm(const std::string& user, std::string& message)
    {
        if (m_connected.empty()) {
            message = "SQL1024N  A database connection does not exist.  SQLSTATE=08003";
            return 4;
        }
        std::string found;
        std::string escaped;
        for (char c : user) {
            if (c == '\'')
                escaped += '\'';
            escaped += c;
        }
        if (!m_server.Run("postgres", {"SELECT count(*) FROM pg_roles WHERE rolname = '" + escaped + "'"}, message,
                          &found))
            return 4;
        if (found != "1") {
            message = "SQL0569N  Authorization ID \"" + user + "\" does not identify a user, a group or a role.";
            return 4;
        }
        const std::string role = Quoted(user);
        if (!m_server.Run(m_connected,
                          {"GRANT ALL ON DATABASE " + Quoted(m_connected) + " TO " + role,
                           "GRANT ALL ON SCHEMA stelmar TO " + role, "GRANT USAGE ON DOMAIN stelmar.blob TO " + role},
                          message))
            return 4;
        message = "DB20000I  The SQL command completed successfully.";
        return 0;
    }

    std::vector<std::string> m_args;
    int m_errorLevel = 0;
    std::string m_connected;
    Db2Server m_server;
};

} // namespace

int RunScript(const std::vector<std::string>& lines, const std::vector<std::string>& args)
{
    Interpreter interpreter(args);
    return interpreter.RunScript(lines);
}

int RunFile(const std::string& script, const std::vector<std::string>& args)
{
    const std::string native = ZarnPrefix::ToNative(script);
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s is a folder, not a command script.\n", script.c_str());
        return 1;
    }
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "The system cannot find the file %s.\n", script.c_str());
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    if (in.bad()) {
        std::fprintf(stderr, "The system cannot read the file %s.\n", script.c_str());
        return 1;
    }
    OdbcEnvironment::Prepare();
    return RunScript(lines, args);
}

} // namespace Db2Cmd
