// db2cmd: DB2's command environment on the stand-in server. It runs a
// command script (the setup's createdb2_install.cmd) line by line: the few
// batch commands such a script uses (echo, rem, goto, labels, if errorlevel,
// exit /b, output to a file) and the DB2 commands "create database",
// "drop database", "update db cfg ... newlogpath", "connect to",
// "grant dbadm ... to user", "terminate", carried out on the PostgreSQL server that stands in for DB2.
// It reaches that server through the prefix's instance map ("DB2", else
// "(local)") as the server's administrator named by libpq's usual
// environment (PGUSER, PGPASSWORD or PGPASSFILE), who must be a superuser of
// that server (DB2's SYSADM): "create database ... on FOLDER" puts the
// database's data in FOLDER\<name>, a tablespace of the server.
//
#include "Db2Script.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MsiUndo.h"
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

// Words as the command line processor takes them: a part in double quotes
// belongs to its word whatever it holds, without the quotes.
std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> w;
    std::string x;
    bool quoted = false, any = false;
    for (const char c : s) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (any)
                w.push_back(x);
            x.clear();
            any = false;
        } else {
            x += c;
            any = true;
        }
    }
    if (any)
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

// A text as a PostgreSQL literal.
std::string Literal(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += '\'';
        q += c;
    }
    return q + "'";
}

// The user id of the process listening on a loopback port of this machine
// (from the kernel's socket tables); false when there is none to be seen.
bool LoopbackListenerUid(const std::string& host, int port, uid_t& uid)
{
    if (host != "localhost" && host != "::1" && host.rfind("127.", 0) != 0)
        return false;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(port));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            // sl local remote state queues timer retransmits uid ...
            const std::vector<std::string> f = Words(line);
            if (f.size() < 8 || f[3] != "0A")
                continue;
            const std::string& local = f[1];
            if (local.size() < 5 || local.compare(local.size() - 5, 5, wanted) != 0)
                continue;
            uid = static_cast<uid_t>(std::strtoul(f[7].c_str(), nullptr, 10));
            return true;
        }
    }
    return false;
}

// True when the folder holds nothing.
bool EmptyFolder(const std::string& native)
{
    DIR* d = ::opendir(native.c_str());
    if (!d)
        return false;
    bool empty = true;
    while (struct dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    ::closedir(d);
    return empty;
}

// Gives the folder (never what a link there points to) to the user.
bool HandOver(const std::string& native, uid_t uid, gid_t gid)
{
    const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool given = ::fchown(fd, uid, gid) == 0;
    ::close(fd);
    return given;
}

class Db2Server {
public:
    // The server's place, from the prefix's instance map.
    bool Locate(std::string& host, int& port) const
    {
        return OdbcEnvironment::LookupInstance("DB2", host, port)
            || OdbcEnvironment::LookupInstance("(local)", host, port);
    }

    // Runs SQL in a database of the server; false with DB2's message.
    bool Run(const std::string& database, const std::vector<std::string>& statements, std::string& message,
             std::string* firstValue = nullptr)
    {
        std::string host;
        int port = 0;
        if (!Locate(host, port)) {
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
            // The arguments are put in first, as cmd does: what they hold
            // is text, never expanded again.
            const std::string line = Trim(Expand(lines[pc]));
            if (line.empty() || line[0] == ':' || Lower(line) == "@echo off" || Lower(line.substr(0, 4)) == "rem "
                || Lower(line) == "rem")
                continue;
            bool ended = false;
            int code = 0;
            std::string target;
            for (const Segment& segment : Chain(line)) {
                if ((segment.when == Segment::IfDone && m_errorLevel != 0)
                    || (segment.when == Segment::IfFailed && m_errorLevel == 0))
                    continue;
                const std::string command = Trim(segment.text);
                if (command.empty())
                    continue;
                bool test = false;
                const bool jump = Jump(command, target, test);
                if (test && !jump)
                    continue;
                if (jump) {
                    if (target == ":eof" || target == "eof") {
                        ended = true;
                        code = m_errorLevel;
                        break;
                    }
                    const auto it = labels.find(Lower(target));
                    if (it == labels.end()) {
                        std::fprintf(stderr, "The system cannot find the batch label specified - %s\n",
                                     target.c_str());
                        return 1;
                    }
                    pc = it->second;
                    break;
                }
                if (Lower(command.substr(0, 7)) == "exit /b") {
                    const std::string exitCode = Trim(command.substr(7));
                    ended = true;
                    code = exitCode.empty() ? m_errorLevel : std::atoi(exitCode.c_str());
                    break;
                }
                Command(command);
            }
            if (ended)
                return code;
        }
        return m_errorLevel;
    }

private:
    // A command of a line and when it runs: "a & b" both, "a && b" b when a
    // succeeded, "a || b" b when a failed.
    struct Segment {
        enum When { Always, IfDone, IfFailed } when;
        std::string text;
    };

    // Splits a line at the &, && and || that stand outside quotes and are not
    // escaped with ^ (the carets stay for the command's own reading).
    static std::vector<Segment> Chain(const std::string& line)
    {
        std::vector<Segment> out{{Segment::Always, std::string()}};
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"')
                quoted = !quoted;
            if (!quoted && c == '^' && i + 1 < line.size()) {
                out.back().text += line.substr(i, 2);
                ++i;
                continue;
            }
            if (!quoted && c == '&') {
                const bool twice = i + 1 < line.size() && line[i + 1] == '&';
                out.push_back({twice ? Segment::IfDone : Segment::Always, std::string()});
                i += twice ? 1 : 0;
                continue;
            }
            if (!quoted && c == '|' && i + 1 < line.size() && line[i + 1] == '|') {
                out.push_back({Segment::IfFailed, std::string()});
                ++i;
                continue;
            }
            out.back().text += c;
        }
        return out;
    }

    // An argument as cmd holds it in %1: with the quotes it was given in.
    // The arguments come without them; one that needed them (a blank, a
    // character cmd reads, nothing at all) had them.
    static std::string AsGiven(const std::string& arg)
    {
        if (!arg.empty() && arg.find_first_of(" \t&|<>^,;=()%!\"") == std::string::npos)
            return arg;
        if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
            return arg;
        return "\"" + arg + "\"";
    }

    // Its %~1: surrounding quotes taken away.
    static std::string Unquoted(const std::string& arg)
    {
        if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
            return arg.substr(1, arg.size() - 2);
        if (!arg.empty() && arg.front() == '"')
            return arg.substr(1);
        return arg;
    }

    // %0..%9 as given, %~0..%~9 without their quotes, %ERRORLEVEL%, %% a
    // percent sign.
    std::string Expand(const std::string& line) const
    {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && i + 1 < line.size()) {
                if (line[i + 1] == '%') {
                    out += '%';
                    ++i;
                    continue;
                }
                size_t j = i + 1;
                const bool strip = line[j] == '~' && j + 1 < line.size();
                if (strip)
                    ++j;
                if (std::isdigit(static_cast<unsigned char>(line[j]))) {
                    const size_t n = static_cast<size_t>(line[j] - '0');
                    if (n < m_args.size())
                        out += strip ? Unquoted(m_args[n]) : AsGiven(m_args[n]);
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

    // A redirection of the command's output: "> FILE" or ">> FILE".
    struct Redirection {
        std::string file;
        bool append;
    };

    // Takes the redirections out of a command (those outside quotes, in
    // order) and the carets that escape a character; the rest is the command.
    static std::string TakeRedirections(const std::string& line, std::vector<Redirection>& redirections)
    {
        std::string rest;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
                rest += c;
                continue;
            }
            if (!quoted && c == '^' && i + 1 < line.size()) {
                rest += line[++i];
                continue;
            }
            if (quoted || (c != '>' && c != '<')) {
                rest += c;
                continue;
            }
            const bool input = c == '<';
            const bool append = !input && i + 1 < line.size() && line[i + 1] == '>';
            i += append ? 2 : 1;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            // The target: up to a blank or the next redirection, quotes grouping.
            std::string file;
            bool inQuotes = false;
            for (; i < line.size(); ++i) {
                const char d = line[i];
                if (d == '"') {
                    inQuotes = !inQuotes;
                    continue;
                }
                if (!inQuotes && (d == ' ' || d == '\t' || d == '>' || d == '<'))
                    break;
                if (!inQuotes && d == '^' && i + 1 < line.size())
                    ++i;
                file += line[i];
            }
            --i;
            if (!input)
                redirections.push_back({file, append});
            rest += ' ';
        }
        return rest;
    }

    // The words of a command, blanks inside quotes kept, the quotes taken away.
    static std::vector<std::string> Arguments(const std::string& text)
    {
        std::vector<std::string> words;
        std::string word;
        bool quoted = false, any = false;
        for (const char c : text) {
            if (c == '"') {
                quoted = !quoted;
                any = true;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) {
                if (any)
                    words.push_back(word);
                word.clear();
                any = false;
                continue;
            }
            word += c;
            any = true;
        }
        if (any)
            words.push_back(word);
        return words;
    }

    // The null device, in any case, with or without its colon.
    static bool IsNullDevice(const std::string& file)
    {
        const std::string lower = Lower(file);
        return lower == "nul" || lower == "nul:";
    }

    void Command(const std::string& line)
    {
        std::vector<Redirection> redirections;
        const std::string text = Trim(TakeRedirections(line, redirections));
        // Every target is made (or kept, for >>) in order; the last one gets the output.
        for (size_t k = 0; k + 1 < redirections.size(); ++k)
            if (!IsNullDevice(redirections[k].file) && !WriteFile(redirections[k].file, redirections[k].append, nullptr))
                return;
        std::string output;
        const std::string lower = Lower(text);
        if (text.empty()) {
            // Only a redirection: the file is made (or kept, for >>) and nothing is written.
            if (!redirections.empty() && !IsNullDevice(redirections.back().file))
                WriteFile(redirections.back().file, redirections.back().append, nullptr);
            return;
        } else if (lower.rfind("echo", 0) == 0 && (text.size() == 4 || text[4] == ' ')) {
            output = text.size() > 5 ? text.substr(5) : std::string();
        } else if (lower.rfind("db2 ", 0) == 0) {
            m_errorLevel = Db2(Arguments(text.substr(4)), output);
        } else {
            const std::vector<std::string> w = Words(text);
            output = "'" + (w.empty() ? text : w[0]) + "' is not recognized as an internal or external command.";
            m_errorLevel = 1;
        }
        if (redirections.empty()) {
            std::printf("%s\n", output.c_str());
            return;
        }
        if (IsNullDevice(redirections.back().file))
            return;
        WriteFile(redirections.back().file, redirections.back().append, &output);
    }

    // Output into a file; a symbolic link there is replaced by a regular
    // file, never written through, and the machine's own files are never
    // written. False (errorlevel 1) when the file cannot be written.
    bool WriteFile(const std::string& file, bool append, const std::string* text)
    {
        const std::string native = ZarnPrefix::ToNative(file);
        if (file.empty() || ZarnPrefix::IsOwnFile(native)) {
            std::fprintf(stderr, "%s\n",
                         file.empty() ? "The syntax of the command is incorrect."
                                      : ZarnPrefix::OwnFileRefusal(file).c_str());
            m_errorLevel = 1;
            return false;
        }
        struct stat st {};
        if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(native.c_str()) != 0) {
            std::fprintf(stderr, "The system cannot write the file %s\n", file.c_str());
            m_errorLevel = 1;
            return false;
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
        if (!ok) {
            std::fprintf(stderr, "The system cannot write the file %s\n", file.c_str());
            m_errorLevel = 1;
        }
        return ok;
    }

    // One DB2 command: its message, and the command line processor's
    // return code (0 done, 4 an error).
    int Db2(const std::vector<std::string>& w, std::string& message)
    {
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
        if ((is({"drop", "database"}) || is({"drop", "db"})) && lw.size() == 3)
            return DropDatabase(w[2], message);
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
        // ON path: the folder (or drive) the database's data goes to.
        std::string path;
        for (size_t i = 3; i + 1 < lw.size(); ++i)
            if (lw[i] == "on" && lw[i - 1] != "dbpath") {
                path = w[i + 1];
                break;
            }
        if (!path.empty() && !IsFolder(path.size() == 2 && path[1] == ':' ? path + "\\" : path)) {
            message = "SQL1052N  The database path \"" + path + "\" does not exist.";
            return 4;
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
        // Made under a name DB2 never gives (over 8 characters) and renamed
        // once whole: a db2cmd cut short never leaves a half-made database
        // under the real name. A leftover of one goes first.
        const std::string database = Quoted(name), building = Quoted(name + "$new");
        std::string ignored;
        m_server.Run("postgres", {"DROP DATABASE IF EXISTS " + building + " WITH (FORCE)"}, ignored);
        Storage storage;
        if (!path.empty() && !MakeStorage(name, path, storage, message))
            return 4;
        // Nothing stays of a creation that fails on the way.
        auto undo = [&](const std::string& made) {
            if (!made.empty())
                m_server.Run("postgres", {"DROP DATABASE IF EXISTS " + made}, ignored);
            if (storage.made)
                m_server.Run("postgres", {"DROP TABLESPACE IF EXISTS " + database}, ignored);
            if (storage.madeFolder)
                ::rmdir(storage.native.c_str());
        };
        if (!m_server.Run("postgres", {"CREATE DATABASE " + building + (storage.made ? " TABLESPACE " + database : "")},
                          message)) {
            undo("");
            return 4;
        }
        if (!m_server.Run(name + "$new",
                          {"CREATE SCHEMA stelmar", "CREATE DOMAIN stelmar.blob AS bytea",
                           "ALTER DATABASE " + building + " SET search_path = stelmar"},
                          message)
            || !m_server.Run("postgres", {"ALTER DATABASE " + building + " RENAME TO " + database}, message)) {
            undo(building);
            return 4;
        }
        // An install that is cut short before its set-up is through drops
        // the database again: its tables are made after this command. A drop
        // that finds it gone (a rollback killed after it) answers SQL1013N.
        if (!ZMsi::NoteUndo("db2cmd /c /w /i db2 drop database " + name, "SQL1013N")) {
            message = std::string("SQL0902C  A system error occurred: the install's undo note cannot be written (")
                + std::strerror(errno) + ").";
            undo(database);
            return 4;
        }
        message = "DB20000I  The CREATE DATABASE command completed successfully.";
        return 0;
    }

    // The database, and the tablespace and folder its "create database ...
    // on" made; a folder that was there before is kept.
    int DropDatabase(const std::string& name, std::string& message)
    {
        if (!Exists(name, message))
            return 4;
        std::string found;
        if (!m_server.Run("postgres",
                          {"SELECT d.datname || '|' || CASE WHEN t.spcname = d.datname THEN "
                           "pg_tablespace_location(t.oid) || '|' || coalesce(shobj_description(t.oid, "
                           "'pg_tablespace'), '') ELSE '|' END FROM pg_database d JOIN pg_tablespace t ON t.oid = "
                           "d.dattablespace WHERE lower(d.datname) = lower('"
                               + name + "')"},
                          message, &found))
            return 4;
        const size_t bar = found.find('|');
        const size_t bar2 = found.find('|', bar + 1);
        if (bar == std::string::npos || bar2 == std::string::npos) {
            message = "SQL1013N  The database alias name or database name \"" + name
                + "\" could not be found.  SQLSTATE=42705";
            return 4;
        }
        const std::string database = found.substr(0, bar);
        const std::string location = found.substr(bar + 1, bar2 - bar - 1);
        const bool madeFolder = found.substr(bar2 + 1) == kMadeFolder;
        std::string error;
        if (!m_server.Run("postgres", {"DROP DATABASE " + Quoted(database)}, error)) {
            // PostgreSQL's 55006: other sessions are connected to it.
            if (error.find("55006") != std::string::npos || error.find("being accessed") != std::string::npos)
                message = "SQL1035N  The operation failed because the specified database cannot be connected to "
                          "in the mode requested.  SQLSTATE=57019";
            else
                message = error;
            return 4;
        }
        if (!location.empty()) {
            std::string ignored;
            m_server.Run("postgres", {"DROP TABLESPACE IF EXISTS " + Quoted(database)}, ignored);
            if (madeFolder)
                ::rmdir(location.c_str()); // only when empty
        }
        message = "DB20000I  The DROP DATABASE command completed successfully.";
        return 0;
    }

    // The tablespace's note that its folder was made with it.
    static constexpr const char* kMadeFolder = "db2cmd made the folder";

    struct Storage {
        std::string native;
        bool madeFolder = false;
        bool made = false; // the tablespace
    };

    // The database's folder <path>\<name> as a tablespace of the server
    // named as the database. The server's own user must own the folder (the
    // server sets its mode): when that user is another one, db2cmd running as
    // root hands the folder over, anyone else gets the reason.
    bool MakeStorage(const std::string& name, const std::string& path, Storage& storage, std::string& message)
    {
        std::string superuser;
        if (!m_server.Run("postgres",
                          {"SELECT CASE WHEN rolsuper THEN '' ELSE rolname END FROM pg_roles WHERE rolname = "
                           "current_user"},
                          message, &superuser))
            return false;
        if (!superuser.empty()) {
            message = "SQL0552N  \"" + superuser
                + "\" does not have the privilege to perform operation \"CREATE DATABASE ON " + path
                + "\" (a superuser of the server is needed for a database in a folder of its own).  SQLSTATE=42502";
            return false;
        }
        std::string folder = path;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        folder += name;
        // The database's own folder, named exactly as the database: a folder
        // whose name only matches ignoring case is another one, never taken.
        std::string parent = ZarnPrefix::ToNative(path.size() == 2 && path[1] == ':' ? path + "\\" : path);
        while (parent.size() > 1 && parent.back() == '/')
            parent.pop_back();
        storage.native = (parent == "/" ? std::string() : parent) + "/" + name;
        if (ZarnPrefix::IsOwnFile(storage.native)) {
            message = "SQL0298N  Bad container path \"" + folder + "\": the folder " + storage.native
                + " lies among the machine's own files.";
            return false;
        }
        // A tablespace of this name without its database is a leftover of a
        // db2cmd cut short (its database went above): it goes before the
        // folder is looked at, and a folder it had made counts as made here.
        // One still in use is not dropped.
        std::string leftover, ignored;
        bool leftoverFolder = false;
        if (m_server.Run("postgres",
                         {"SELECT pg_tablespace_location(oid) || '|' || coalesce(shobj_description(oid, "
                          "'pg_tablespace'), '') FROM pg_tablespace WHERE spcname = "
                              + Literal(name)},
                         ignored, &leftover)
            && !leftover.empty() && m_server.Run("postgres", {"DROP TABLESPACE " + Quoted(name)}, ignored))
            leftoverFolder = leftover == storage.native + "|" + kMadeFolder;
        struct stat st {};
        if (::lstat(storage.native.c_str(), &st) != 0) {
            if (errno != ENOENT || ::mkdir(storage.native.c_str(), 0700) != 0) {
                message = "SQL0298N  Bad container path \"" + folder + "\": " + std::strerror(errno) + ".";
                return false;
            }
            storage.madeFolder = true;
            ::lstat(storage.native.c_str(), &st);
        } else if (!S_ISDIR(st.st_mode)) {
            message = "SQL0298N  Bad container path \"" + folder + "\": it is not a folder.";
            return false;
        } else if (!EmptyFolder(storage.native)) {
            // A folder that was there stays as it is, with what it holds.
            message = "SQL0298N  Bad container path \"" + folder + "\": the folder " + storage.native
                + " is there already and is not empty.";
            return false;
        } else {
            storage.madeFolder = leftoverFolder;
        }
        std::string host;
        int port = 0;
        uid_t server = 0;
        if (m_server.Locate(host, port) && LoopbackListenerUid(host, port, server) && server != st.st_uid) {
            const struct passwd* pw = ::getpwuid(server);
            const std::string user = pw ? pw->pw_name : "uid " + std::to_string(server);
            // Only a folder made here is handed over: one that was there stays its owner's.
            if (!storage.madeFolder || ::geteuid() != 0 || !pw || !HandOver(storage.native, server, pw->pw_gid)) {
                message = "SQL0298N  Bad container path \"" + folder + "\": the server runs as " + user
                    + ", who must own the folder " + storage.native
                    + (storage.madeFolder ? " (run the set-up as root, or give the folder to that user beforehand)."
                                          : " (give the empty folder to that user beforehand, or let the set-up "
                                            "make it).");
                if (storage.madeFolder)
                    ::rmdir(storage.native.c_str());
                return false;
            }
        }
        std::string error;
        if (!m_server.Run("postgres", {"CREATE TABLESPACE " + Quoted(name) + " LOCATION " + Literal(storage.native)},
                          error)) {
            const std::string failed = "SQL0901N  The SQL statement failed.  ";
            if (error.rfind(failed, 0) == 0)
                error.erase(0, failed.size());
            message = "SQL0298N  Bad container path \"" + folder + "\": the server cannot use the folder "
                + storage.native + ". " + error;
            if (storage.madeFolder)
                ::rmdir(storage.native.c_str());
            return false;
        }
        storage.made = true;
        if (storage.madeFolder)
            m_server.Run("postgres", {"COMMENT ON TABLESPACE " + Quoted(name) + " IS " + Literal(kMadeFolder)},
                         error);
        return true;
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

int RunCommand(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "" : " ") + w;
    OdbcEnvironment::Prepare();
    return RunScript({line}, {""});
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
