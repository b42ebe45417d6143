// reg: the platform's registry command, with the Windows command's syntax for
// query, add, delete, export, import, save and restore, on the registry of a
// prefix (--prefix DIR or ZARN_PREFIX).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "AfxException.h"
#include "AfxText.h"
#include "HiveFormat.h"
#include "RegKey.h"
#include "RegPath.h"
#include "RegText.h"
#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"
#include "DriveMap.h"

namespace {

// Printed to standard output by Run when the command, or the first argument after it, is a help
// switch; that case exits with status 0.
const char* const kUsage = "REG QUERY KEY [/v NAME | /ve] [/s]\n"
                           "REG ADD KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
                           "REG DELETE KEY [/v NAME | /ve | /va] [/f]\n"
                           "REG SAVE KEY FILE [/y]\n"
                           "REG RESTORE KEY FILE\n"
                           "REG EXPORT KEY FILE [/y]\n"
                           "REG IMPORT FILE\n"
                           "\n"
                           "  KEY   ROOT\\Subkey, ROOT one of HKLM, HKCU, HKCR, HKU, HKCC or their full names\n"
                           "  TYPE  REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ\n"
                           "  DATA  REG_DWORD: decimal, or hexadecimal after 0x; REG_BINARY: hex digits;\n"
                           "        REG_MULTI_SZ: parts separated by \\0\n"
                           "\n"
                           "Options: --prefix DIR selects the prefix (else ZARN_PREFIX).\n";

// Registry scripts larger than this are refused rather than read to the end.
constexpr size_t kMaxScriptBytes = 256u << 20;

// Writes "ERROR: " and the message to standard error and returns 1, so every command can end with
// return Fail(...) as its exit status.
int Fail(const std::string& message)
{
    std::cerr << "ERROR: " << message << "\n";
    return 1;
}

// The hint names the command when there is one: for "ADD" it prints Type "REG ADD /?", and for an
// empty command it prints Type "REG /?". Always exits with status 1.
int Usage(const std::string& command)
{
    std::cerr << "ERROR: Invalid syntax.\nType \"REG " << command << (command.empty() ? "" : " ")
              << "/?\" for usage.\n";
    return 1;
}

// Trailing CR and LF characters are stripped so the system message fits on one line of output.
// When no message text exists, a fallback is built from the number, for example "Error 1234.".
std::string ErrorText(LONG code)
{
    std::string text = Win32ErrorMessage(static_cast<DWORD>(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(code) + "." : text;
}

// A key as parsed from the command line: the root handle, the root's full name for messages, and
// the path below it. Full() joins them, giving "HKEY_LOCAL_MACHINE\SOFTWARE", or only the root
// name when sub is empty.
struct KeyName {
    HKEY root = nullptr;
    std::string rootName; // full name
    std::string sub; // may be empty
    std::string Full() const { return sub.empty() ? rootName : rootName + "\\" + sub; }
};

// One trailing backslash is dropped and two are refused, as Windows' reg does.
bool ParseKey(const std::string& text, KeyName* out)
{
    RegPath path;
    if (!ParseRegPath(text, REG_PATH_KEY | REG_PATH_SHORT_ROOTS, path))
        return false;
    out->root = path.root;
    out->rootName = path.rootName;
    out->sub = std::move(path.subKey.str());
    return true;
}

// Gives the display name of a type. Any type not listed here shows as REG_UNKNOWN. TypeFromName
// matches user text against these same strings.
const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
        return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
        return "REG_LINK";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "REG_UNKNOWN";
    }
}

// Only the five types that the usage lists can be chosen for add, compared without case, so
// "reg_dword" selects REG_DWORD. REG_QWORD is refused here even though TypeName knows it.
bool TypeFromName(const std::string& name, DWORD* type)
{
    for (DWORD t : {REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ})
        if (AfxText::EqualNoCase(name, TypeName(t))) {
            *type = t;
            return true;
        }
    return false;
}

// Formats data for query output. Strings stop at their first NUL. A REG_DWORD of exactly 4 bytes
// prints as hex, so 26 shows as 0x1a. In REG_MULTI_SZ, trailing NULs are dropped and inner ones
// are shown as \0, so "a",NUL,"b",NUL,NUL prints a\0b. Everything else, including a DWORD of the
// wrong size, prints as uppercase hex pairs: bytes 01 AB give "01AB".
std::string Printable(DWORD type, const std::string& data)
{
    // 32 bytes holds "0x", 16 hex digits and the terminator, which is the widest QWORD text.
    char buf[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const size_t z = data.find('\0');
        return z == std::string::npos ? data : data.substr(0, z);
    }
    case REG_DWORD:
        if (data.size() == 4) {
            DWORD v;
            // memcpy copies the bytes out, because a string's bytes need not be aligned for a
            // DWORD.
            std::memcpy(&v, data.data(), 4);
            std::snprintf(buf, sizeof buf, "0x%x", v);
            return buf;
        }
        break;
    case REG_QWORD:
        if (data.size() == 8) {
            unsigned long long v;
            std::memcpy(&v, data.data(), 8);
            std::snprintf(buf, sizeof buf, "0x%llx", v);
            return buf;
        }
        break;
    case REG_MULTI_SZ: {
        std::string s = data;
        while (!s.empty() && s.back() == '\0')
            s.pop_back();
        std::string out;
        for (char c : s)
            out += c == '\0' ? std::string("\\0") : std::string(1, c);
        return out;
    }
    default:
        break;
    }
    std::string out;
    for (unsigned char c : data) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// The prompt is flushed so it appears before input is read. Only an answer starting with y or Y is
// yes. An empty line or end of input counts as no, so a run without a terminal and without /f
// cancels.
bool Confirm(const std::string& question)
{
    std::cout << question << " (Yes/No)? " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// A cancel by the user still exits with status 0, after printing this message.
int Canceled()
{
    std::cout << "The operation was canceled by the user.\n";
    return 0;
}

int Done()
{
    std::cout << "The operation completed successfully.\n";
    return 0;
}

// Opens this process's token and enables one privilege in it. AdjustTokenPrivileges can return
// success without granting the privilege, reporting that through GetLastError, so ok also requires
// ERROR_SUCCESS there. Save and Restore do not check the result; the registry call that follows
// reports any refusal.
bool EnablePrivilege(const char* name)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool ok = LookupPrivilegeValue(nullptr, name, &tp.Privileges[0].Luid)
        && AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}

// Holds the switches of one command line. Each has a seen flag, and v, t and d also hold the word
// that followed them. args keeps the original order so that Export can check where /y stood.
struct Options {
    std::vector<std::string> args; // as given, after the command
    std::vector<std::string> positional;
    bool hasV = false, ve = false, va = false, s = false, f = false, y = false;
    std::string v, t, d;
    bool hasT = false, hasD = false;
};

// "/?" and "-?" must match exactly; /h and -h match in any case; "--help" is also accepted.
bool IsHelp(const std::string& a)
{
    return a == "/?" || a == "-?" || AfxText::EqualNoCase(a, "/h") || AfxText::EqualNoCase(a, "-h") || a == "--help";
}

// False for bad syntax: an unknown use of a switch, a switch given twice, or
// more than one of /v, /ve and /va.
bool ParseOptions(const std::vector<std::string>& args, Options* o)
{
    // The raw arguments are kept before parsing, for Export's check on the position of /y.
    o->args = args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        struct Switch {
            const char* name;
            bool* seen;
            std::string* argument;
        };
        // Each switch name is bound to its seen flag and, for /v, /t and /d, to the string that
        // receives the next argument.
        const Switch switches[] = {{"v", &o->hasV, &o->v}, {"ve", &o->ve, nullptr}, {"va", &o->va, nullptr},
                                   {"s", &o->s, nullptr},  {"f", &o->f, nullptr},   {"y", &o->y, nullptr},
                                   {"t", &o->hasT, &o->t}, {"d", &o->hasD, &o->d}};
        const Switch* sw = nullptr;
        // A switch must match a name exactly after its leading / or -, without case, so "/VE" and
        // "-ve" both count. A word like "/tmp/file" matches no name and becomes positional.
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-'))
            for (const Switch& s : switches)
                if (AfxText::EqualNoCase(std::string_view(a).substr(1), s.name))
                    sw = &s;
        // Anything else, "/tmp/file" included, is an argument.
        if (!sw) {
            o->positional.push_back(a);
            continue;
        }
        // Giving the same switch twice, such as "/f /F", is a syntax error.
        if (*sw->seen)
            return false;
        *sw->seen = true;
        if (sw->argument) {
            // A switch that needs an argument fails when it is last. Otherwise the next word is
            // taken whatever it looks like, so "/v /f" names a value "/f".
            if (i + 1 >= args.size())
                return false;
            *sw->argument = args[++i];
        }
    }
    // The bools are summed as integers, so two or more of /v, /ve and /va fail.
    return (o->hasV + o->ve + o->va) <= 1;
}

// Makes two calls. The first passes no buffer and learns the type and size. The second fills a
// buffer of that size, and the string is then cut to the size that call reports. On any error the
// result is empty and *error holds the code.
std::string ReadValue(HKEY key, const std::string& name, DWORD* type, LONG* error)
{
    DWORD size = 0;
    *error = RegQueryValueEx(key, name.c_str(), nullptr, type, nullptr, &size);
    if (*error != ERROR_SUCCESS)
        return {};
    std::string data(size, '\0');
    *error = RegQueryValueEx(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return data;
}

// Standard output through one buffer: a query of a large tree writes in
// large pieces.
class Output {
public:
    // Flushing in the destructor writes whatever is still buffered on every return from a command.
    ~Output() { Flush(); }
    // Text gathers in memory and is written once 64 KiB have built up.
    Output& operator<<(std::string_view s)
    {
        m_buffer.append(s.data(), s.size());
        if (m_buffer.size() >= (1u << 16))
            Flush();
        return *this;
    }
    // fflush pushes the text to standard output at once. Query calls this before Fail, so printed
    // output comes ahead of the error on standard error.
    void Flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        std::fflush(stdout);
        m_buffer.clear();
    }

private:
    std::string m_buffer;
};

// Prints four spaces, then the name (or "(Default)" for the unnamed value), its type and its
// printable data, with four spaces between each field. For example: "    Count    REG_DWORD
// 0x3".
void PrintValue(Output& out, const std::string& name, DWORD type, const std::string& data)
{
    out << "    " << (name.empty() ? std::string_view("(Default)") : std::string_view(name)) << "    "
        << TypeName(type) << "    " << Printable(type, data) << "\n";
}

// One key as Windows prints it: its name and values when it has values or is
// below the key queried, then a blank line; without /s the names of its
// subkeys and a blank line after them.
LONG PrintKey(Output& out, HKEY key, const std::string& full, bool below, bool recurse)
{
    std::string name, data;
    DWORD type = 0;
    // A key below the queried one always gets its name printed, even when it has no values.
    if (below)
        out << full << "\n";
    DWORD i = 0;
    for (;; ++i) {
        const LONG e = RegText::ValueAt(key, i, &name, &type, &data);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        // The queried key's own name is printed only before its first value, so a key with no
        // values prints no heading.
        if (i == 0 && !below)
            out << full << "\n";
        PrintValue(out, name, type, data);
    }
    // i counts the values printed. A blank line closes the block when there were values or when a
    // name was printed.
    if (i || below)
        out << "\n";
    // During a recursive walk, WalkTree visits each subkey itself, so subkey names are not listed
    // here.
    if (recurse)
        return ERROR_SUCCESS;
    std::vector<std::string> subs;
    const LONG e = RegText::SubkeyNames(key, &subs);
    if (e != ERROR_SUCCESS)
        return e;
    // Without /s, each direct subkey is printed as a full path, for example
    // "HKEY_CURRENT_USER\Software\Sub".
    for (const std::string& sub : subs)
        out << full << "\\" << sub << "\n";
    if (!subs.empty())
        out << "\n";
    return ERROR_SUCCESS;
}

// Builds the message for a key too deep to hold. For example, sub "A\B" reports 2 levels against
// kMaxKeyDepth.
std::string TooDeep(const KeyName& k)
{
    return "The key is " + std::to_string(RegText::KeyDepth(k.sub)) + " levels deep; the registry holds keys at most "
        + std::to_string(RegText::kMaxKeyDepth) + " levels below " + k.rootName + ".";
}

// A single message for a missing key and for a missing value, used by query, delete, save, restore
// and export.
const char* const kNotFound = "The system was unable to find the specified registry key or value.";

int Query(const Options& o)
{
    KeyName k;
    // Query takes one key, and only /v, /ve and /s. Any other switch is a syntax error.
    if (o.positional.size() != 1 || o.va || o.hasT || o.hasD || o.f || o.y)
        return Usage("QUERY");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG QUERY /?\" for usage.");
    // The whole walk reads one state of the registry, in one transaction.
    CRegReadTransaction snapshot;
    CRegKeyHandle key;
    if (key.Open(k.root, k.sub.c_str(), KEY_READ) != ERROR_SUCCESS)
        return Fail(kNotFound);
    Output out;
    LONG e = ERROR_SUCCESS;
    // With no value named, the key is printed, or with /s its whole tree.
    if (!o.hasV && !o.ve) {
        out << "\n";
        if (!o.s) {
            e = PrintKey(out, key.Get(), k.Full(), false, false);
        } else {
            const std::string top = k.Full();
            e = RegText::WalkTree(key.Get(), top, [&](HKEY sub, const std::string& full) {
                // Every key below the top has a longer full name (top, a backslash and more), so a
                // length check tells the queried key from the keys under it.
                return PrintKey(out, sub, full, full.size() != top.size(), true);
            });
        }
        // The part already printed is flushed first, so it appears before the error.
        if (e != ERROR_SUCCESS) {
            out.Flush();
            return Fail(ErrorText(e));
        }
        return 0;
    }
    // matches counts the keys that hold the named value; /ve looks for the empty name.
    int matches = 0;
    const std::string name = o.ve ? std::string() : o.v;
    // Returning success for a key without the value lets the walk go on to the remaining keys.
    auto visit = [&](HKEY sub, const std::string& full) {
        DWORD type = 0;
        LONG error;
        const std::string data = ReadValue(sub, name, &type, &error);
        if (error == ERROR_SUCCESS) {
            ++matches;
            out << "\n" << full << "\n";
            PrintValue(out, name, type, data);
        }
        return ERROR_SUCCESS;
    };
    if (o.s)
        e = RegText::WalkTree(key.Get(), k.Full(), visit);
    else
        visit(key.Get(), k.Full());
    // Without /s, /ve on a key whose default value is unset still prints a line reading "(value
    // not set)", and it counts as a match.
    if (matches == 0 && o.ve && !o.s) {
        // Every key has a default value, set or not.
        out << "\n" << k.Full() << "\n    (Default)    REG_SZ    (value not set)\n";
        ++matches;
    }
    if (matches == 0) {
        out.Flush();
        return Fail(kNotFound);
    }
    out << "\n";
    // Only a search with /s ends with the match count line.
    if (o.s)
        out << "End of search: " << std::to_string(matches) << " match(es) found.\n";
    return 0;
}

// Accepts decimal, or hex after 0x or 0X. "0x" alone has no digits after the prefix, so it is read
// as decimal and refused. Signs and spaces are refused. "0x1F" gives 31.
bool ParseDword(const std::string& d, DWORD* out)
{
    const bool hex = d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X');
    const std::string digits = hex ? d.substr(2) : d;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    unsigned long long v = 0;
    for (char c : digits) {
        v = v * (hex ? 16 : 10)
            + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                        ? c - '0'
                                        : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        // Checked after each digit, so v never exceeds 0xFFFFFFFF before it is multiplied again.
        // "4294967296" fails here.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    *out = static_cast<DWORD>(v);
    return true;
}

// Builds the bytes that RegSetValueEx stores for the chosen type. On a false result, *error holds
// a message naming the bad data.
bool MakeData(DWORD type, const Options& o, std::string* data, std::string* error)
{
    const std::string& d = o.d;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        *data = d + '\0';
        return true;
    case REG_DWORD: {
        // Windows wants the number: no /d is an error.
        DWORD dw = 0;
        if (!o.hasD || !ParseDword(d, &dw)) {
            *error = "Invalid data for REG_DWORD: " + (o.hasD ? d : std::string("no /d given"));
            return false;
        }
        // The four bytes of the number are stored as they sit in memory.
        data->assign(reinterpret_cast<const char*>(&dw), 4);
        return true;
    }
    case REG_BINARY: {
        // An odd count of digits: the first one alone is the first byte.
        if (d.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            *error = "Invalid data for REG_BINARY: " + d;
            return false;
        }
        data->clear();
        size_t i = 0;
        if (d.size() % 2)
            *data += static_cast<char>(std::stoi(d.substr(i++, 1), nullptr, 16));
        for (; i < d.size(); i += 2)
            *data += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
        return true;
    }
    case REG_MULTI_SZ: {
        // Parts separated by \0. An empty part would end the list early, so
        // one is refused unless it is the only one ("\0") or follows the
        // last ("a\0"), which Windows takes as the list's end.
        data->clear();
        // For example, "a\0b" builds 'a', NUL, 'b'. Because the result does not end in NUL, two
        // NULs are appended, giving a, NUL, b, NUL, NUL. Likewise "a\0" becomes a, NUL, NUL, and
        // no /d at all gives a single NUL.
        for (size_t i = 0; i < d.size(); ++i) {
            if (d[i] == '\\' && i + 1 < d.size() && d[i + 1] == '0') {
                *data += '\0';
                ++i;
            } else {
                *data += d[i];
            }
            const size_t n = data->size();
            // A NUL next to a NUL means an empty part in the middle; for "a\0\0b" this triggers
            // when data is a, NUL, NUL. The n == 2 case catches a leading empty part, as in "\0a",
            // where data is NUL, 'a'.
            if (n >= 2 && (*data)[n - 2] == '\0' && ((*data)[n - 1] == '\0' || n == 2)) {
                *error = "Invalid data for REG_MULTI_SZ: an empty string in " + d;
                return false;
            }
        }
        const bool open = !data->empty() && data->back() != '\0';
        *data += '\0';
        if (open)
            *data += '\0';
        return true;
    }
    }
    return false;
}

int Add(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 1 || o.va || o.s || o.y)
        return Usage("ADD");
    // Adding at a root itself is refused; the key must have a path below the root.
    if (!ParseKey(o.positional[0], &k) || k.sub.empty())
        return Fail("Invalid key name.\nType \"REG ADD /?\" for usage.");
    // The depth is checked before any prompt or write happens.
    if (RegText::KeyDepth(k.sub) > RegText::kMaxKeyDepth)
        return Fail(TooDeep(k));
    DWORD type = REG_SZ;
    if (o.hasT && !TypeFromName(o.t, &type))
        return Fail("Invalid type: " + o.t + ".\nType \"REG ADD /?\" for usage.");
    std::string data, error;
    // The data is checked before the overwrite prompt, so bad /d text never asks anything.
    if (!MakeData(type, o, &data, &error))
        return Fail(error);
    // Without /v the value written is the key's default one.
    const std::string name = o.hasV ? o.v : std::string();
    {
        // Asked before anything is written, outside the transaction.
        CRegKeyHandle existing;
        DWORD oldType;
        // exists first holds the result of opening the key, then the result of reading the value.
        // The prompt appears only when both succeed and /f is absent.
        LONG exists = existing.Open(k.root, k.sub.c_str(), KEY_READ);
        if (exists == ERROR_SUCCESS)
            ReadValue(existing.Get(), name, &oldType, &exists);
        if (exists == ERROR_SUCCESS && !o.f
            && !Confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite"))
            return Canceled();
    }
    // The key and its value land together: a value that cannot be written
    // leaves no key made for it.
    CRegTransaction tx;
    if (tx.Status() != ERROR_SUCCESS)
        return Fail(ErrorText(tx.Status()));
    CRegKeyHandle key;
    LONG e = key.Create(k.root, k.sub.c_str(), KEY_ALL_ACCESS);
    // For keys more than 64 levels deep, the depth is added to the error text.
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e) + (RegText::KeyDepth(k.sub) > 64 ? " (a key " + std::to_string(RegText::KeyDepth(k.sub)) + " levels deep)" : std::string()));
    e = RegSetValueEx(key.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                      static_cast<DWORD>(data.size()));
    // The commit happens only after the value has been written.
    if (e == ERROR_SUCCESS)
        e = tx.Commit();
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    return Done();
}

int Delete(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 1 || o.s || o.hasT || o.hasD || o.y)
        return Usage("DELETE");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG DELETE /?\" for usage.");
    CRegKeyHandle key;
    if (key.Open(k.root, k.sub.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return Fail(kNotFound);
    LONG e = ERROR_SUCCESS;
    // /v or /ve deletes one value. A value that is absent gives the same not-found message as a
    // missing key.
    if (o.hasV || o.ve) {
        const std::string name = o.ve ? std::string() : o.v;
        if (!o.f && !Confirm("Delete the registry value " + (name.empty() ? std::string("(Default)") : name)))
            return Canceled();
        e = RegDeleteValue(key.Get(), name.c_str());
        if (e == ERROR_FILE_NOT_FOUND)
            return Fail(kNotFound);
    } else if (o.va) {
        if (!o.f && !Confirm("Delete all values under the registry key " + k.Full()))
            return Canceled();
        std::vector<std::string> names;
        // 16384 characters holds the longest value name the registry allows, plus the terminator.
        // Enumeration stops at the first result other than success, including ERROR_NO_MORE_ITEMS.
        std::vector<char> name(16384);
        for (DWORD i = 0;; ++i) {
            DWORD cch = static_cast<DWORD>(name.size());
            if (RegEnumValue(key.Get(), i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // All names are gathered before any is deleted, because deleting during an enumeration
            // by index would shift the later values down and skip some.
            names.emplace_back(name.data(), cch);
        }
        CRegTransaction tx;
        e = tx.Status();
        // e carries the first failure, and each later deletion is skipped once one fails.
        for (const std::string& n : names)
            if (e == ERROR_SUCCESS)
                e = RegDeleteValue(key.Get(), n.c_str());
        if (e == ERROR_SUCCESS)
            e = tx.Commit();
    } else {
        // Without /v, /ve or /va the whole key is deleted, and a root cannot be.
        if (k.sub.empty())
            return Fail("Invalid key name.\nType \"REG DELETE /?\" for usage.");
        if (!o.f && !Confirm("Permanently delete the registry key " + k.Full()))
            return Canceled();
        // The handle is closed before SHDeleteKey removes the key and its subtree by path.
        key.Close();
        e = static_cast<LONG>(SHDeleteKey(k.root, k.sub.c_str()));
    }
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    return Done();
}

// Asks before a file is replaced, unless /y; false when the user says no.
bool MayOverwrite(const std::string& native, const std::string& shown, bool yes, bool* exists)
{
    // lstat counts a symbolic link, even a dangling one, as an existing file without following it.
    struct stat st;
    *exists = ::lstat(native.c_str(), &st) == 0;
    if (!*exists || yes)
        return true;
    return Confirm("File " + shown + " already exists. Overwrite");
}

// A name beside target for a file that replaces it once whole.
std::string TempBeside(const std::string& target)
{
    // The temporary name sits in the target's own directory, so the later rename stays within one
    // file system. For example, "/d/x.reg" gives "/d/.x.reg.<random><pid>.tmp".
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device rd;
    return dir + "." + base + "." + std::to_string(rd()) + std::to_string(getpid()) + ".tmp";
}

// Writes target whole or not at all; an old file stays until the new one is
// complete, and a link at target is replaced, never followed.
LONG ReplaceWhole(const std::string& target, bool exists, const std::function<LONG(const std::string&)>& write)
{
    // With no file at target, the write goes straight to it.
    if (!exists)
        return write(target);
    const std::string temp = TempBeside(target);
    LONG e = write(temp);
    // rename swaps the new file in at once and replaces a link at target rather than following it.
    // A rename failure is mapped from errno to a Win32 code.
    if (e == ERROR_SUCCESS && ::rename(temp.c_str(), target.c_str()) != 0)
        e = static_cast<LONG>(Win32ErrorFromErrno(errno));
    // After a failed write or rename the temporary file is removed, and the old target is left as
    // it was.
    if (e != ERROR_SUCCESS)
        ::unlink(temp.c_str());
    return e;
}

int Save(const Options& o)
{
    KeyName k;
    // Save takes exactly a key and a file, plus /y and nothing else.
    if (o.positional.size() != 2 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f)
        return Usage("SAVE");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG SAVE /?\" for usage.");
    const std::string native = ZarnPrefix::ToNative(o.positional[1]);
    // Files that the prefix itself uses are refused as targets.
    if (ZarnPrefix::IsOwnFile(native))
        return Fail(ZarnPrefix::OwnFileRefusal(o.positional[1]));
    CRegKeyHandle key;
    if (key.Open(k.root, k.sub.c_str(), KEY_READ) != ERROR_SUCCESS)
        return Fail(kNotFound);
    bool exists;
    // The key is opened before this prompt, so a missing key fails without asking anything.
    if (!MayOverwrite(native, o.positional[1], o.y, &exists))
        return Canceled();
    // The hive holds one state of the tree, read in one snapshot.
    CRegReadTransaction snapshot;
    EnablePrivilege(SE_BACKUP_NAME);
    const LONG e = ReplaceWhole(native, exists,
                                [&](const std::string& path) { return RegSaveKey(key.Get(), path.c_str(), nullptr); });
    if (e != ERROR_SUCCESS) {
        // When the hive layer recorded a problem, its text is added after the system message.
        const std::string& problem = ZarnHive::LastRestoreProblem();
        return Fail(ErrorText(e) + (problem.empty() ? std::string() : "\nIn the tree, " + problem + "."));
    }
    return Done();
}

int Restore(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 2 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f || o.y)
        return Usage("RESTORE");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG RESTORE /?\" for usage.");
    CRegKeyHandle key;
    if (key.Open(k.root, k.sub.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return Fail(kNotFound);
    EnablePrivilege(SE_RESTORE_NAME);
    // Restore writes over the opened key from the file, converted to a native path. It asks
    // nothing first.
    const LONG e = RegRestoreKey(key.Get(), ZarnPrefix::ToNative(o.positional[1]).c_str(), 0);
    if (e != ERROR_SUCCESS) {
        const std::string& problem = ZarnHive::LastRestoreProblem();
        return Fail(ErrorText(e) + (problem.empty() ? std::string() : "\nIn the hive, " + problem + "."));
    }
    return Done();
}

int Export(const Options& o)
{
    KeyName k;
    // Windows takes /y only after the key and the file.
    if (o.positional.size() != 2 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f
        || (o.y && (o.args.size() != 3 || !AfxText::EqualNoCase(std::string_view(o.args[2]).substr(1), "y"))))
        return Usage("EXPORT");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG EXPORT /?\" for usage.");
    CRegKeyHandle key;
    if (key.Open(k.root, k.sub.c_str(), KEY_READ) != ERROR_SUCCESS)
        return Fail(kNotFound);
    // The text goes to an unnamed file beside the target as it is made, and
    // gets the target's name once the export is whole and allowed.
    const std::string native = ZarnPrefix::ToNative(o.positional[1]);
    if (ZarnPrefix::IsOwnFile(native))
        return Fail(ZarnPrefix::OwnFileRefusal(o.positional[1]));
    ZarnHive::WholeFile file;
    LONG e = file.Open(native);
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    std::string problem;
    // problem is filled when a name cannot be written to a .reg line; in that case it replaces the
    // system message.
    e = RegText::Export(key.Get(), k.Full(), [&](std::string_view piece) { return file.Write(piece); }, &problem);
    if (e != ERROR_SUCCESS)
        return Fail(problem.empty() ? ErrorText(e) : problem);
    bool exists;
    // The overwrite question comes only after the whole export succeeded, so a failed export never
    // prompts.
    if (!MayOverwrite(native, o.positional[1], o.y, &exists))
        return Canceled();
    // Link gives the finished unnamed file a name, either the target's own or a temporary one that
    // rename then moves over the target.
    e = ReplaceWhole(native, exists, [&](const std::string& path) { return file.Link(path); });
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    return Done();
}

// The file's bytes, bounded: a device or a huge file is not read to its end.
bool ReadScript(const std::string& path, std::string* bytes, std::string* error)
{
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal when it is opened.
    // Read errors get the same message as open errors.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "Error opening the file. There may be a disk or file system error.";
        return false;
    }
    bool ok = true;
    bool checked = false;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = "Error opening the file. There may be a disk or file system error.";
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes->append(buf, static_cast<size_t>(n));
        // Once 4 KiB have arrived, that prefix alone is parsed, so a file that is not a registry
        // script fails early. A shorter file is parsed whole by Import instead.
        if (!checked && bytes->size() >= 4096) {
            // The header comes first: anything else is refused before the rest is read.
            checked = true;
            std::vector<RegText::Section> s;
            std::vector<RegText::Warning> w;
            ok = RegText::Parse(std::string_view(*bytes).substr(0, 4096), &s, &w, error);
        }
        // The size limit is checked after each read, so at most one buffer beyond kMaxScriptBytes
        // is ever held.
        if (ok && bytes->size() > kMaxScriptBytes) {
            *error = "The file is too large for a registry script.";
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

int Import(const Options& o)
{
    if (o.positional.size() != 1 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f || o.y)
        return Usage("IMPORT");
    std::string bytes, error;
    if (!ReadScript(ZarnPrefix::ToNative(o.positional[0]), &bytes, &error))
        return Fail(error);
    std::vector<RegText::Section> sections;
    std::vector<RegText::Warning> warnings;
    // The whole text is parsed before anything is written.
    if (!RegText::Parse(bytes, &sections, &warnings, &error))
        return Fail(error);
    for (const RegText::Warning& w : warnings) {
        // Lines longer than 120 characters are shown as their first 117 characters followed by
        // "...".
        std::string text = w.text.size() > 120 ? w.text.substr(0, 117) + "..." : w.text;
        std::cerr << "WARNING: Line " << w.line << " skipped (" << w.reason << "): " << text << "\n";
    }
    // The whole file lands together, or nothing of it does.
    CRegTransaction tx;
    if (tx.Status() != ERROR_SUCCESS)
        return Fail(ErrorText(tx.Status()));
    // Sections are applied in file order, so a later section sees the effects of earlier ones.
    for (const RegText::Section& s : sections) {
        LONG e;
        if (s.remove) {
            // "[-ROOT]" on a hive's root is refused. A key to delete that is already missing is
            // not an error.
            e = s.sub.empty() ? ERROR_ACCESS_DENIED : static_cast<LONG>(SHDeleteKey(s.root, s.sub.c_str()));
            if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
                return Fail(ErrorText(e) + " (line " + std::to_string(s.line) + ": [-" + s.key + "])");
            continue;
        }
        // As for add: no value is written at a hive's root, and the file
        // fails whole.
        if (s.sub.empty())
            for (const RegText::Value& v : s.values)
                if (!v.remove)
                    return Fail("Values cannot be written at a hive's root (line " + std::to_string(s.line) + ": ["
                                + s.key + "], value " + (v.name.empty() ? std::string("@") : "\"" + v.name + "\"")
                                + ").");
        CRegKeyHandle key;
        // A root section opens the hive with an empty path; any other section creates its key, or
        // opens it if it exists.
        e = s.sub.empty() ? key.Open(s.root, "", KEY_ALL_ACCESS) : key.Create(s.root, s.sub.c_str(), KEY_ALL_ACCESS);
        if (e != ERROR_SUCCESS)
            return Fail(ErrorText(e) + " (line " + std::to_string(s.line) + ": [" + s.key + "])");
        for (const RegText::Value& v : s.values) {
            if (v.remove) {
                // Removing a value that is absent counts as success.
                e = RegDeleteValue(key.Get(), v.name.c_str());
                if (e == ERROR_FILE_NOT_FOUND)
                    e = ERROR_SUCCESS;
            } else if (v.wide) {
                // String bytes as the file holds them, which the registry keeps as they are.
                std::u32string name;
                // The UTF-8 name is decoded to code points, and each one is stored as one element
                // of the wide name.
                AfxText::Utf8ToUtf32(v.name, &name);
                const std::wstring wide(name.begin(), name.end());
                e = RegSetValueExW(key.Get(), wide.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                   static_cast<DWORD>(v.data.size()));
            } else {
                e = RegSetValueEx(key.Get(), v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                  static_cast<DWORD>(v.data.size()));
            }
            // The first failing value ends the import and names the key and the value.
            if (e != ERROR_SUCCESS)
                return Fail(ErrorText(e) + " (" + s.key + (v.name.empty() ? "" : ", value " + v.name) + ")");
        }
    }
    // Nothing written by this import becomes visible until this commit succeeds.
    const LONG e = tx.Commit();
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    return Done();
}

// A prefix that cannot be laid out or whose registry cannot be opened is
// reported before any command runs.
bool PrefixUsable(std::string* problem)
{
    // Root() may throw when the prefix cannot be laid out; the message is kept for the user.
    std::string root;
    try {
        root = ZarnPrefix::Root();
    } catch (const std::exception& e) {
        *problem = "The prefix cannot be used: " + std::string(e.what()) + ".";
        return false;
    }
    CRegKeyHandle probe;
    // Only errors other than a missing key count, so an empty registry without HKLM\SOFTWARE still
    // passes.
    const LONG e = probe.Open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ);
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND) {
        *problem = "The registry of the prefix " + root + " cannot be opened: " + ErrorText(e);
        return false;
    }
    return true;
}

int Run(std::vector<std::string> args)
{
    // With no command at all, the usage hint names no command.
    if (args.empty())
        return Usage("");
    const std::string command = args[0];
    args.erase(args.begin());
    // A help switch, as the command or as its first argument, prints the usage before any other
    // check runs.
    if (IsHelp(command) || (!args.empty() && IsHelp(args[0]))) {
        std::cout << kUsage;
        return 0;
    }
    Options o;
    // Commands are matched in upper case, so "query" and "Query" both work.
    std::string upper = AfxText::UpperCase(command);
    static const char* const kCommands[] = {"QUERY", "ADD", "DELETE", "SAVE", "RESTORE", "EXPORT", "IMPORT"};
    if (std::find(std::begin(kCommands), std::end(kCommands), upper) == std::end(kCommands))
        return Fail("Invalid syntax.\nType \"REG /?\" for usage.");
    // Syntax is checked before the prefix, so a bad command line fails without touching the
    // registry.
    if (!ParseOptions(args, &o))
        return Usage(upper);
    std::string problem;
    if (!PrefixUsable(&problem))
        return Fail(problem);
    if (upper == "QUERY")
        return Query(o);
    if (upper == "ADD")
        return Add(o);
    if (upper == "DELETE")
        return Delete(o);
    if (upper == "SAVE")
        return Save(o);
    if (upper == "RESTORE")
        return Restore(o);
    if (upper == "EXPORT")
        return Export(o);
    // Every other name was ruled out above, so only IMPORT is left.
    return Import(o);
}

} // namespace

int main(int argc, char** argv)
{
    // A walk of a large key lists it whole and reads the store's pages into
    // its cache: the heap grows in large steps, not a page fault at a time.
    mallopt(M_TOP_PAD, 16 << 20);
    ZarnRegistry::UseRegistryDriveMap();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // "--prefix DIR" and "--prefix=DIR" are taken anywhere on the line and removed from the
        // command's arguments. ZARN_PREFIX is also set, so code reading the environment sees the
        // same prefix.
        if (a == "--prefix") {
            if (i + 1 >= argc)
                return Fail("--prefix needs a folder.");
            ZarnPrefix::SetRoot(argv[++i]);
            ::setenv("ZARN_PREFIX", argv[i], 1);
        } else if (a.rfind("--prefix=", 0) == 0) {
            // 9 is the length of "--prefix=".
            ZarnPrefix::SetRoot(a.substr(9));
            ::setenv("ZARN_PREFIX", a.substr(9).c_str(), 1);
        } else {
            args.push_back(a);
        }
    }
    // Any exception escaping a command is reported as an ERROR line with exit status 1.
    try {
        return Run(std::move(args));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
