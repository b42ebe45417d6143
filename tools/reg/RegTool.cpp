// reg: the platform's registry command, with the Windows command's syntax,
// on the registry of a prefix (--prefix DIR or ZARN_PREFIX).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include "AfxException.h"
#include "HiveFormat.h"
#include "RegText.h"
#include "WinReg.h"
#include "ZarnPrefix.h"
#include "DriveMap.h"

namespace {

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
                           "\n"
                           "Options: --prefix DIR selects the prefix (else ZARN_PREFIX).\n";

int Fail(const std::string& message)
{
    std::cerr << "ERROR: " << message << "\n";
    return 1;
}

int Usage(const std::string& command)
{
    std::cerr << "ERROR: Invalid syntax.\nType \"REG " << command << " /?\" for usage.\n";
    return 1;
}

struct Root {
    const char* full;
    const char* abbrev;
    HKEY key;
};

const Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},   {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},     {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

struct KeyName {
    HKEY root = nullptr;
    std::string rootName; // full name
    std::string sub; // may be empty
    std::string Full() const { return sub.empty() ? rootName : rootName + "\\" + sub; }
};

bool ParseKey(std::string text, KeyName* out)
{
    while (!text.empty() && text.back() == '\\')
        text.pop_back();
    const size_t j = text.find('\\');
    const std::string first = text.substr(0, j);
    for (const Root& r : kRoots) {
        if (strcasecmp(first.c_str(), r.full) == 0 || strcasecmp(first.c_str(), r.abbrev) == 0) {
            out->root = r.key;
            out->rootName = r.full;
            out->sub = j == std::string::npos ? std::string() : text.substr(j + 1);
            return true;
        }
    }
    return false;
}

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

bool TypeFromName(const std::string& name, DWORD* type)
{
    const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ};
    for (DWORD t : types)
        if (strcasecmp(name.c_str(), TypeName(t)) == 0) {
            *type = t;
            return true;
        }
    return false;
}

std::string Printable(DWORD type, const std::string& data)
{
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

bool Confirm(const std::string& question)
{
    std::cout << question << " (Yes/No)? " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

std::string ErrorText(LONG code)
{
    std::string text = Win32ErrorMessage(static_cast<DWORD>(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(code) + "." : text;
}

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

struct Options {
    std::vector<std::string> positional;
    bool hasV = false, ve = false, va = false, s = false, f = false, y = false;
    std::string v, t, d, sep = "\\0";
    bool hasT = false, hasD = false;
};

bool ParseOptions(const std::vector<std::string>& args, Options* o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        static const char* const kSwitches[] = {"v", "ve", "va", "s", "f", "y", "t", "d"};
        bool isSwitch = false;
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-'))
            for (const char* sw : kSwitches)
                isSwitch |= strcasecmp(a.c_str() + 1, sw) == 0;
        // Anything else, "/tmp/file" included, is an argument.
        if (isSwitch) {
            const std::string opt = a.substr(1);
            auto next = [&](std::string* out) {
                if (i + 1 >= args.size())
                    return false;
                *out = args[++i];
                return true;
            };
            if (strcasecmp(opt.c_str(), "v") == 0) {
                if (!next(&o->v))
                    return false;
                o->hasV = true;
            } else if (strcasecmp(opt.c_str(), "ve") == 0) {
                o->ve = true;
            } else if (strcasecmp(opt.c_str(), "va") == 0) {
                o->va = true;
            } else if (strcasecmp(opt.c_str(), "s") == 0) {
                o->s = true;
            } else if (strcasecmp(opt.c_str(), "f") == 0) {
                o->f = true;
            } else if (strcasecmp(opt.c_str(), "y") == 0) {
                o->y = true;
            } else if (strcasecmp(opt.c_str(), "t") == 0) {
                if (!next(&o->t))
                    return false;
                o->hasT = true;
            } else if (strcasecmp(opt.c_str(), "d") == 0) {
                if (!next(&o->d))
                    return false;
                o->hasD = true;
            } else {
                return false;
            }
        } else {
            o->positional.push_back(a);
        }
    }
    return (o->hasV + o->ve + o->va) <= 1;
}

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

void PrintValue(const std::string& name, DWORD type, const std::string& data)
{
    std::cout << "    " << (name.empty() ? "(Default)" : name) << "    " << TypeName(type) << "    "
              << Printable(type, data) << "\n";
}

// Prints a key's values (all, or only one), then its subkeys (names, or whole with /s).
void QueryKey(HKEY key, const std::string& full, const Options& o, int* matches)
{
    std::cout << "\n" << full << "\n";
    if (o.hasV || o.ve) {
        DWORD type = 0;
        LONG e;
        const std::string name = o.ve ? std::string() : o.v;
        const std::string data = ReadValue(key, name, &type, &e);
        if (e == ERROR_SUCCESS) {
            PrintValue(name, type, data);
            ++*matches;
        }
    } else {
        for (DWORD i = 0;; ++i) {
            std::vector<char> name(16384);
            DWORD cch = static_cast<DWORD>(name.size());
            if (RegEnumValue(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            DWORD type = 0;
            LONG e;
            const std::string n(name.data(), cch);
            const std::string data = ReadValue(key, n, &type, &e);
            if (e == ERROR_SUCCESS)
                PrintValue(n, type, data);
            ++*matches;
        }
    }
    std::vector<std::string> subs;
    for (DWORD i = 0;; ++i) {
        char sub[256];
        DWORD cch = sizeof sub;
        if (RegEnumKeyEx(key, i, sub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subs.emplace_back(sub, cch);
    }
    if (!o.s) {
        if (!o.hasV && !o.ve) {
            if (!subs.empty())
                std::cout << "\n";
            for (const std::string& sub : subs)
                std::cout << full << "\\" << sub << "\n";
        }
        return;
    }
    for (const std::string& sub : subs) {
        HKEY child;
        if (RegOpenKeyEx(key, sub.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS) {
            QueryKey(child, full + "\\" + sub, o, matches);
            RegCloseKey(child);
        }
    }
}

int Query(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 1 || o.va || o.hasT || o.hasD || o.f || o.y)
        return Usage("QUERY");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG QUERY /?\" for usage.");
    HKEY key;
    if (RegOpenKeyEx(k.root, k.sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Fail("The system was unable to find the specified registry key or value.");
    int matches = 0;
    QueryKey(key, k.Full(), o, &matches);
    RegCloseKey(key);
    if ((o.hasV || o.ve) && matches == 0)
        return Fail("The system was unable to find the specified registry key or value.");
    if (o.s && (o.hasV || o.ve))
        std::cout << "End of search: " << matches << " match(es) found.\n";
    return 0;
}

bool MakeData(DWORD type, const Options& o, std::string* data, std::string* error)
{
    const std::string& d = o.d;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        *data = d + '\0';
        return true;
    case REG_DWORD: {
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(d.c_str(), &end, 0);
        if (d.empty() || *end || errno || v > 0xFFFFFFFFull || d[0] == '-') {
            *error = "Invalid data for REG_DWORD: " + d;
            return false;
        }
        const DWORD dw = static_cast<DWORD>(v);
        data->assign(reinterpret_cast<const char*>(&dw), 4);
        return true;
    }
    case REG_BINARY: {
        if (d.size() % 2 || d.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            *error = "Invalid data for REG_BINARY: " + d;
            return false;
        }
        data->clear();
        for (size_t i = 0; i < d.size(); i += 2)
            *data += static_cast<char>(std::stoi(d.substr(i, 2), nullptr, 16));
        return true;
    }
    case REG_MULTI_SZ: {
        data->clear();
        size_t i = 0;
        while (i <= d.size() && !d.empty()) {
            const size_t j = d.find(o.sep, i);
            *data += d.substr(i, j == std::string::npos ? std::string::npos : j - i) + '\0';
            if (j == std::string::npos)
                break;
            i = j + o.sep.size();
        }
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
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG ADD /?\" for usage.");
    DWORD type = REG_SZ;
    if (o.hasT && !TypeFromName(o.t, &type))
        return Fail("Invalid type: " + o.t + ".\nType \"REG ADD /?\" for usage.");
    std::string data, error;
    if ((o.hasV || o.ve || o.hasD || o.hasT) && !MakeData(type, o, &data, &error))
        return Fail(error);
    HKEY key;
    LONG e = RegCreateKeyEx(k.root, k.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    if (o.hasV || o.ve || o.hasD || o.hasT) {
        const std::string name = o.hasV ? o.v : std::string();
        DWORD oldType;
        LONG exists;
        ReadValue(key, name, &oldType, &exists);
        if (exists == ERROR_SUCCESS && !o.f
            && !Confirm("Value " + (name.empty() ? std::string("(Default)") : name) + " exists, overwrite")) {
            RegCloseKey(key);
            std::cout << "The operation was canceled by the user.\n";
            return 0;
        }
        e = RegSetValueEx(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int Delete(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 1 || o.s || o.hasT || o.hasD || o.y)
        return Usage("DELETE");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG DELETE /?\" for usage.");
    HKEY key;
    if (RegOpenKeyEx(k.root, k.sub.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return Fail("The system was unable to find the specified registry key or value.");
    LONG e = ERROR_SUCCESS;
    if (o.hasV || o.ve) {
        const std::string name = o.ve ? std::string() : o.v;
        if (!o.f && !Confirm("Delete the registry value " + (name.empty() ? std::string("(Default)") : name))) {
            RegCloseKey(key);
            std::cout << "The operation was canceled by the user.\n";
            return 0;
        }
        e = RegDeleteValue(key, name.c_str());
        if (e == ERROR_FILE_NOT_FOUND) {
            RegCloseKey(key);
            return Fail("The system was unable to find the specified registry key or value.");
        }
    } else if (o.va) {
        if (!o.f && !Confirm("Delete all values under the registry key " + k.Full())) {
            RegCloseKey(key);
            std::cout << "The operation was canceled by the user.\n";
            return 0;
        }
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            std::vector<char> name(16384);
            DWORD cch = static_cast<DWORD>(name.size());
            if (RegEnumValue(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name.data(), cch);
        }
        for (const std::string& n : names)
            if (e == ERROR_SUCCESS)
                e = RegDeleteValue(key, n.c_str());
    } else {
        if (k.sub.empty()) {
            RegCloseKey(key);
            return Fail("Invalid key name.\nType \"REG DELETE /?\" for usage.");
        }
        if (!o.f && !Confirm("Permanently delete the registry key " + k.Full())) {
            RegCloseKey(key);
            std::cout << "The operation was canceled by the user.\n";
            return 0;
        }
        e = static_cast<LONG>(SHDeleteKey(k.root, k.sub.c_str()));
    }
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    std::cout << "The operation completed successfully.\n";
    return 0;
}

bool FileExists(const std::string& native)
{
    struct stat st;
    return ::lstat(native.c_str(), &st) == 0;
}

// Asks before a file is replaced, unless /y; false when the user says no.
bool MayOverwrite(const std::string& native, const std::string& shown, bool yes)
{
    if (!FileExists(native) || yes)
        return true;
    return Confirm("File " + shown + " already exists. Overwrite");
}

int Save(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 2 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f)
        return Usage("SAVE");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG SAVE /?\" for usage.");
    const std::string native = ZarnPrefix::ToNative(o.positional[1]);
    HKEY key;
    if (RegOpenKeyEx(k.root, k.sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Fail("The system was unable to find the specified registry key or value.");
    if (!MayOverwrite(native, o.positional[1], o.y)) {
        RegCloseKey(key);
        std::cout << "The operation was canceled by the user.\n";
        return 0;
    }
    EnablePrivilege(SE_BACKUP_NAME);
    // Save beside the old file first, so that a failed save loses nothing.
    const std::string temp = native + ".reg-save-tmp";
    ::unlink(temp.c_str());
    LONG e = RegSaveKey(key, temp.c_str(), nullptr);
    RegCloseKey(key);
    if (e == ERROR_SUCCESS && ::rename(temp.c_str(), native.c_str()) != 0)
        e = static_cast<LONG>(Win32ErrorFromErrno(errno));
    if (e != ERROR_SUCCESS) {
        ::unlink(temp.c_str());
        return Fail(ErrorText(e));
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int Restore(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 2 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f || o.y)
        return Usage("RESTORE");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG RESTORE /?\" for usage.");
    HKEY key;
    if (RegOpenKeyEx(k.root, k.sub.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return Fail("The system was unable to find the specified registry key or value.");
    EnablePrivilege(SE_RESTORE_NAME);
    const LONG e = RegRestoreKey(key, o.positional[1].c_str(), 0);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int Export(const Options& o)
{
    KeyName k;
    if (o.positional.size() != 2 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f)
        return Usage("EXPORT");
    if (!ParseKey(o.positional[0], &k))
        return Fail("Invalid key name.\nType \"REG EXPORT /?\" for usage.");
    HKEY key;
    if (RegOpenKeyEx(k.root, k.sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Fail("The system was unable to find the specified registry key or value.");
    std::string text;
    const LONG e = RegText::Export(key, k.Full(), &text);
    RegCloseKey(key);
    if (e != ERROR_SUCCESS)
        return Fail(ErrorText(e));
    const std::string native = ZarnPrefix::ToNative(o.positional[1]);
    if (!MayOverwrite(native, o.positional[1], o.y)) {
        std::cout << "The operation was canceled by the user.\n";
        return 0;
    }
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        return Fail("Error opening the file. There may be a disk or file system error.");
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int Import(const Options& o)
{
    if (o.positional.size() != 1 || o.hasV || o.ve || o.va || o.s || o.hasT || o.hasD || o.f || o.y)
        return Usage("IMPORT");
    std::ifstream in(ZarnPrefix::ToNative(o.positional[0]), std::ios::binary);
    if (!in)
        return Fail("Error opening the file. There may be a disk or file system error.");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::vector<RegText::Section> sections;
    std::string error;
    if (!RegText::Parse(buffer.str(), &sections, &error))
        return Fail(error);
    // Check every key name before anything is written.
    std::vector<KeyName> keys;
    for (const RegText::Section& s : sections) {
        KeyName k;
        if (!ParseKey(s.key, &k))
            return Fail("Invalid key name: " + s.key);
        keys.push_back(k);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
        const RegText::Section& s = sections[i];
        const KeyName& k = keys[i];
        LONG e;
        if (s.remove) {
            e = k.sub.empty() ? ERROR_ACCESS_DENIED : static_cast<LONG>(SHDeleteKey(k.root, k.sub.c_str()));
            if (e == ERROR_FILE_NOT_FOUND)
                e = ERROR_SUCCESS;
            if (e != ERROR_SUCCESS)
                return Fail(ErrorText(e));
            continue;
        }
        HKEY key;
        e = RegCreateKeyEx(k.root, k.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (e != ERROR_SUCCESS)
            return Fail(ErrorText(e) + " (" + s.key + ")");
        for (const RegText::Value& v : s.values) {
            if (v.remove) {
                RegDeleteValue(key, v.name.c_str());
                continue;
            }
            e = RegSetValueEx(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                              static_cast<DWORD>(v.data.size()));
            if (e != ERROR_SUCCESS)
                break;
        }
        RegCloseKey(key);
        if (e != ERROR_SUCCESS)
            return Fail(ErrorText(e));
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnRegistry::UseRegistryDriveMap();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--prefix") {
            if (i + 1 >= argc)
                return Fail("--prefix needs a folder.");
            ZarnPrefix::SetRoot(argv[++i]);
            ::setenv("ZARN_PREFIX", argv[i], 1);
        } else if (a.rfind("--prefix=", 0) == 0) {
            ZarnPrefix::SetRoot(a.substr(9));
            ::setenv("ZARN_PREFIX", a.substr(9).c_str(), 1);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty())
        return Usage("");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "/?" || command == "-?" || command == "--help"
        || (!args.empty() && (args[0] == "/?" || args[0] == "-?"))) {
        std::cout << kUsage;
        return 0;
    }
    Options o;
    std::string upper = command;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!ParseOptions(args, &o))
        return Usage(upper);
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
    if (upper == "IMPORT")
        return Import(o);
    return Fail("Invalid syntax.\nType \"REG /?\" for usage.");
}
