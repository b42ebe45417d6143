/*
 * Finds, checks and lays out the folder that holds the emulated machine, and maps paths between
 * its Windows drives and native paths. Root picks the folder once per setting from ZARN_PREFIX,
 * XDG_DATA_HOME, HOME or a private folder under /tmp. LayOut then refuses anything that is not
 * missing, empty or already a prefix before it creates folders and the mark file. SetRoot resets
 * that choice and bumps a generation counter that other code uses to drop cached state. ToNative
 * and ToWindows convert paths through DriveMap, which adds C: (the prefix's drive_c) and Z: (/) to
 * whatever a provider supplies. IsOwnFile tells whether a native path lies in the prefix but
 * outside every drive folder.
 */
#include "ZarnPrefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace ZarnPrefix {
namespace {

// The shared state under lock: the chosen root, whether it has been laid out since it was set, and
// the drive map provider. When laidOut is false, the next Root call inspects and lays out the
// folder again.
struct State {
    std::mutex lock;
    std::string root;
    bool laidOut = false;
    DriveMapProvider provider;
};

State& GetState()
{
    static State* state = new State; // lives to the end: static destructors may still map paths
    return *state;
}

// Starts at 1 and only grows, by one on each SetRoot.
std::atomic<uint64_t> g_generation{1};

std::string UserName()
{
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    // Falls back to user<uid> when the account has no password entry, so the Temp folder still
    // gets a name.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result)
        return pw.pw_name;
    return "user" + std::to_string(geteuid());
}

void MakeFolder(const std::string& path, mode_t mode)
{
    // Creates each leading part of the path in turn, from slash to slash: for /a/b it makes /a,
    // then /a/b. An existing folder is accepted, and mode applies only to folders this call
    // creates.
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create folder " + partial);
    }
}

} // namespace

std::string PrivateFallbackFolder(const std::string& folder)
{
    // Refuses a folder that is a link (lstat does not follow it), not a folder, or owned by
    // another user. A folder that others can reach is made 0700 first.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create folder " + folder);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error(folder + " is not a folder");
    // Anyone may create a name in /tmp: use it only when it is ours alone.
    if (st.st_uid != geteuid())
        throw std::runtime_error("the folder " + folder + " belongs to another user");
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make folder " + folder + " private");
    return folder;
}

namespace {

std::string DefaultRoot()
{
    // ZARN_PREFIX is used as given. Otherwise the prefix is zarn/prefix under the XDG data folder,
    // or under HOME's .local/share: HOME=/home/u gives /home/u/.local/share/zarn/prefix.
    if (const char* p = std::getenv("ZARN_PREFIX"); p && *p)
        return p;
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        return PrivateFallbackFolder("/tmp/zarn-" + std::to_string(geteuid())) + "/prefix";
    return base + "/zarn/prefix";
}

const char kMarkName[] = ".zarn-prefix";

[[noreturn]] void Refuse(const std::string& root, const std::string& why)
{
    throw std::runtime_error("the prefix " + root + " " + why);
}

bool ReadHead(const std::string& path, std::string& head, size_t limit)
{
    // Reads up to limit bytes of a regular file owned by this user. A link, another file type or
    // another owner's file gives false, as if the file were absent. O_NONBLOCK keeps open from
    // waiting on a FIFO before fstat can refuse it. A read error ends with the bytes read so far,
    // and the result is still true.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return false;
    }
    head.assign(std::min<size_t>(limit, static_cast<size_t>(st.st_size)), '\0');
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = read(fd, &head[got], head.size() - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    close(fd);
    return true;
}

// A prefix made before the mark existed: its registry store, recognised by
// the store's own table in the database or its write-ahead log.
bool HasRegistryStore(const std::string& root)
{
    std::string head, wal;
    // The first 16 bytes must be SQLite's file header. The table's name is then searched for in
    // the first megabyte of the database, then of its write-ahead log, where a table that has not
    // been checkpointed yet is still recorded.
    if (!ReadHead(root + "/registry.db", head, 1 << 20) || head.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0)
        return false;
    if (head.find("reg_keys(") != std::string::npos)
        return true;
    return ReadHead(root + "/registry.db-wal", wal, 1 << 20) && wal.find("reg_keys(") != std::string::npos;
}

bool HasMark(const std::string& root)
{
    std::string mark;
    // Any readable regular file of this user under the mark's name counts; its contents are not
    // checked.
    return ReadHead(root + "/" + kMarkName, mark, 64);
}

void WriteMark(const std::string& root)
{
    // O_EXCL makes creation fail when the mark already exists, so only one of two processes laying
    // out the same folder writes it. The other accepts the existing mark.
    const int fd = open((root + "/" + kMarkName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST && HasMark(root))
            return; // another process of the prefix made it first
        throw std::runtime_error("cannot mark the prefix " + root);
    }
    static const char text[] = "Zarn emulated machine\n";
    const bool ok = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
    close(fd);
    if (!ok)
        throw std::runtime_error("cannot mark the prefix " + root);
}

std::string Resolved(const std::string& path)
{
    // When the path cannot be resolved, for instance because it does not exist, it is returned as
    // given.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out = real;
    std::free(real);
    return out;
}

// The user's home, by the account and by HOME: never a machine's folder,
// however empty it is.
bool IsHomeFolder(const std::string& root)
{
    // Both sides are resolved, so a link to the home folder or a path with extra slashes still
    // matches.
    const std::string folder = Resolved(root);
    std::vector<std::string> homes;
    if (const char* h = std::getenv("HOME"); h && *h)
        homes.push_back(h);
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        homes.push_back(result->pw_dir);
    for (const std::string& home : homes)
        if (Resolved(home) == folder)
            return true;
    return false;
}

enum class FolderState { Missing, Empty, Prefix };

// What root is, refusing (before anything changes) everything that may not
// become a prefix: a file, a link to anything but a folder of this user, a
// folder of another user, a folder that holds something else.
FolderState Inspect(const std::string& root)
{
    struct stat st;
    // Any lstat error other than a missing path refuses the folder, such as permission denied on a
    // parent folder.
    if (lstat(root.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return FolderState::Missing;
        Refuse(root, "cannot be used: " + std::string(std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode)) {
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Refuse(root, "is a symbolic link to something that is not a folder");
        if (st.st_uid != geteuid())
            Refuse(root, "is a symbolic link to a folder of another user");
    } else if (!S_ISDIR(st.st_mode)) {
        Refuse(root, "is not a folder");
    } else if (st.st_uid != geteuid()) {
        Refuse(root, "is a folder of another user");
    }
    if (IsHomeFolder(root))
        Refuse(root, "is a home folder");
    // A marked folder is a prefix whatever else it holds. The emptiness check and the registry
    // test apply only to unmarked folders.
    if (HasMark(root))
        return FolderState::Prefix;
    DIR* d = opendir(root.c_str());
    if (!d)
        Refuse(root, "cannot be read: " + std::string(std::strerror(errno)));
    bool empty = true;
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(d);
    if (empty)
        return FolderState::Empty;
    // An unmarked folder that holds files is accepted only as an older prefix with a registry
    // store, and LayOut then writes its mark.
    if (HasRegistryStore(root))
        return FolderState::Prefix;
    Refuse(root, "is a folder that holds other files and is not a prefix");
}

void LayOut(const std::string& root)
{
    // Inspect throws for a refused folder before anything changes, so the creating and marking
    // below happen only in a folder that is missing, empty or already a prefix.
    FolderState state = Inspect(root);
    if (state == FolderState::Missing) {
        // The machine's state is the user's alone.
        MakeFolder(root, 0700);
        state = Inspect(root); // another process may have made it meanwhile
        if (state == FolderState::Missing)
            Refuse(root, "cannot be created");
    }
    // Only an empty folder is marked at this point. The permission tightening after it applies to
    // new and older prefixes alike.
    if (state == FolderState::Empty)
        WriteMark(root);
    struct stat st;
    if (stat(root.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        chmod(root.c_str(), 0700);
    // An older prefix recognised by its registry store is marked now, so later runs recognise it
    // by the mark alone.
    if (state == FolderState::Prefix && !HasMark(root))
        WriteMark(root);
    // The standard folders are made on every layout, and existing ones are kept. The user's Temp
    // is forced to 0700 even when it already existed.
    MakeFolder(root + "/drive_c/windows/system32", 0755);
    MakeFolder(root + "/drive_c/Program Files", 0755);
    MakeFolder(root + "/odbc", 0755);
    const std::string temp = root + "/drive_c/users/" + UserName() + "/Temp";
    MakeFolder(temp, 0700);
    chmod(temp.c_str(), 0700);
}

bool Exists(const std::string& p)
{
    // Uses lstat, so a dangling link counts as existing and is not replaced by a case-insensitive
    // match.
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// The entry of folder whose name matches name ignoring case, or "" if none.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    // An empty folder name means the current folder. Among several entries that match ignoring
    // case, which one is found depends on readdir order.
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return {};
    std::string found;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

bool IsSep(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

const std::string& Root()
{
    // Lays out at most once per root, under the lock. laidOut is set only after LayOut succeeds,
    // so a refused folder throws again on every call until SetRoot changes the root.
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.root.empty())
        s.root = DefaultRoot();
    if (!s.laidOut) {
        LayOut(s.root);
        s.laidOut = true;
    }
    return s.root;
}

bool Usable(std::string* problem)
{
    // Reports whether Root works, turning its exception into the problem text.
    try {
        Root();
        return true;
    } catch (const std::exception& e) {
        if (problem)
            *problem = e.what();
        return false;
    }
}

void SetRoot(const std::string& folder)
{
    // Only records the folder; nothing is checked or created until the next Root call. The
    // generation is bumped after the lock is released.
    State& s = GetState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.root = folder;
        s.laidOut = false;
    }
    g_generation.fetch_add(1);
}

uint64_t Generation()
{
    return g_generation.load();
}

void SetDriveMapProvider(DriveMapProvider provider)
{
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.provider = std::move(provider);
}

std::map<char, std::string> DriveMap()
{
    // The provider is copied under the lock and called after the lock is released, so it may
    // itself call functions that take the state lock. A provider's own C: or Z: entries win over
    // the defaults. Without a C: entry, Root is needed and throws when the prefix cannot be used.
    DriveMapProvider provider;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> guard(s.lock);
        provider = s.provider;
    }
    std::map<char, std::string> map;
    if (provider)
        map = provider();
    if (!map.count('C'))
        map['C'] = Root() + "/drive_c";
    if (!map.count('Z'))
        map['Z'] = "/";
    return map;
}

namespace {

// The components of a Windows path below its root, as Windows resolves them:
// "." dropped, ".." taking the one before it and never climbing above the root.
std::vector<std::string> ResolvedComponents(std::string_view rest, bool rooted, bool* climbed)
{
    // Runs of separators count as one. A rooted "\a\.\b\..\..\..\c" gives [c], because a ".." at
    // the root is dropped, while an unrooted "..\x" gives [.., x]. climbed is set by every "..",
    // even one that only removed a name.
    std::vector<std::string> names;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSep(rest[i]))
            ++i;
        size_t j = i;
        while (j < rest.size() && !IsSep(rest[j]))
            ++j;
        if (j == i)
            break;
        const std::string_view comp = rest.substr(i, j - i);
        i = j;
        if (comp == ".")
            continue;
        if (comp == "..") {
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!rooted)
                names.emplace_back(comp); // a relative path's own climb, resolved by the caller
            if (climbed)
                *climbed = true;
            continue;
        }
        names.emplace_back(comp);
    }
    return names;
}

// The native path of names below base, each component matched ignoring case
// when it does not exist as written.
std::string MapComponents(const std::string& base, const std::vector<std::string>& names)
{
    // Each name is first tried as written, then by a case-insensitive search in the folder built
    // so far. With no match the name stays as written, so a path to a file not yet made still
    // maps. With base /p/drive_c and an existing windows folder, [Windows] gives
    // /p/drive_c/windows.
    std::string out = base;
    for (const std::string& comp : names) {
        std::string candidate;
        if (out.empty())
            candidate = comp;
        else if (out == "/")
            candidate = "/" + comp;
        else
            candidate = out + "/" + comp;
        if (comp != ".." && !Exists(candidate)) {
            const std::string match = FindNoCase(out.empty() ? "." : out, comp);
            if (!match.empty())
                candidate = out.empty() ? match : (out == "/" ? "/" + match : out + "/" + match);
        }
        out = candidate;
    }
    return out;
}

std::string RealPathOr(const std::string& path)
{
    return Resolved(path);
}

// A native path as Windows names it: under the mapped drive whose folder
// holds it most closely (the folders' links resolved when asked), else on Z:.
std::string WindowsFormOf(const std::string& p, bool resolveDriveFolders)
{
    // The longest drive folder that equals p or holds it at a slash boundary wins, and on equal
    // lengths the earlier letter stays. A drive whose folder is / is skipped, so Z: comes only
    // from the fallback. With C: at /p/drive_c, /p/drive_c/a/b gives C:\a\b, /p/drive_c gives C:\,
    // and /etc/x gives Z:\etc\x.
    std::string bestRoot;
    char bestLetter = 'Z';
    for (const auto& [letter, folder] : DriveMap()) {
        std::string f = resolveDriveFolders ? RealPathOr(folder) : folder;
        while (f.size() > 1 && f.back() == '/')
            f.pop_back();
        if (f == "/")
            continue;
        if ((p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/'))
            && f.size() > bestRoot.size()) {
            bestRoot = f;
            bestLetter = letter;
        }
    }
    std::string rest = bestRoot.empty() ? p : p.substr(bestRoot.size());
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    if (rest.empty() || rest[0] != '\\')
        rest.insert(rest.begin(), '\\');
    return std::string(1, bestLetter) + ":" + rest;
}

// The current folder as Windows would name it: under the mapped drive that
// holds it (links in the drives' folders resolved), else on Z:.
std::string CurrentFolderWindows()
{
    char here[4096];
    // Without a current folder, paths are taken from the root of Z:.
    if (!::getcwd(here, sizeof here))
        return "Z:\\";
    return WindowsFormOf(here, true);
}

} // namespace

std::string ToNative(std::string_view path)
{
    if (path.empty())
        return {};
    // A native absolute path is returned unchanged, without any mapping.
    if (path[0] == '/')
        return std::string(path);

    std::string base;
    std::string_view rest = path;
    bool rooted = true;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        auto map = DriveMap();
        auto it = map.find(letter);
        // An unmapped drive goes nowhere that exists.
        base = it != map.end() ? it->second : Root() + "/unmapped_" + std::string(1, letter);
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        rest = path.substr(2);
    } else if (IsSep(path[0])) {
        base = DriveMap()['C'];
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
    } else {
        rooted = false;
    }

    bool climbed = false;
    std::vector<std::string> names = ResolvedComponents(rest, rooted, &climbed);
    if (!rooted && climbed) {
        // A relative path that climbs is taken from the current folder, as
        // Windows takes it: never above its drive's root.
        std::string full = CurrentFolderWindows();
        full += '\\';
        full.append(rest.data(), rest.size());
        return ToNative(full);
    }
    std::string out = MapComponents(base, names);
    if (out.empty() && !base.empty())
        out = base;
    // A trailing separator means a folder; keep it.
    if (!rest.empty() && IsSep(rest.back()) && !out.empty() && out.back() != '/')
        out += '/';
    return out;
}

bool IsOwnFile(std::string_view nativePath)
{
    // The path need not exist. A relative path is taken from the current folder, the deepest
    // existing folder on it is resolved through links, and the remaining names are appended as
    // written. With the prefix at /p, /p/registry.db is the machine's own file, while /p/drive_c/x
    // is not.
    if (nativePath.empty())
        return false;
    std::string path(nativePath);
    if (path[0] != '/') {
        char here[4096];
        if (!::getcwd(here, sizeof here))
            return false;
        path = std::string(here) + "/" + path;
    }
    std::string root;
    try {
        // A prefix that cannot be used owns nothing, so no path is refused as the machine's own.
        root = RealPathOr(Root());
    } catch (const std::exception&) {
        return false;
    }
    // The nearest folder on the way that exists, resolved; the names after it
    // as written ("." and ".." resolved).
    std::vector<std::string> tail;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    for (;;) {
        struct stat st;
        if (folder == "/" || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            break;
        const size_t slash = folder.rfind('/');
        tail.insert(tail.begin(), folder.substr(slash + 1));
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    std::string resolved = RealPathOr(folder);
    for (const std::string& name : tail) {
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            const size_t slash = resolved.rfind('/');
            // A ".." in the unresolved tail removes one name from the resolved part, stopping at
            // /.
            resolved = slash == 0 || slash == std::string::npos ? "/" : resolved.substr(0, slash);
            continue;
        }
        resolved += (resolved == "/" ? "" : "/") + name;
    }
    const auto within = [](const std::string& p, const std::string& f) {
        return f == "/" || p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
    };
    if (!within(resolved, root))
        return false;
    for (const auto& [letter, drive] : DriveMap()) {
        (void)letter;
        std::string d = RealPathOr(drive);
        while (d.size() > 1 && d.back() == '/')
            d.pop_back();
        // A drive folder equal to the prefix would cover everything, so it is skipped. A drive
        // folder outside the prefix, such as Z: at /, exempts nothing.
        if (d != root && within(d, root) && within(resolved, d))
            return false;
    }
    return true;
}

std::string OwnFileRefusal(std::string_view shown)
{
    return "Access is denied: " + std::string(shown) + " is a file of the machine itself (its registry, journal or "
           "install records) and is not written.";
}

std::string ToWindows(std::string_view nativePath)
{
    // Drive folders are compared as written, without resolving links, unlike CurrentFolderWindows.
    // A path reached through a link to a drive folder can therefore come out on Z:.
    return WindowsFormOf(std::string(nativePath), false);
}

std::string TempFolderNative()
{
    // Made again on each call, so a Temp removed while running is recreated with mode 0700.
    const std::string temp = Root() + "/drive_c/users/" + UserName() + "/Temp";
    MakeFolder(temp, 0700);
    chmod(temp.c_str(), 0700);
    return temp;
}

std::string TempFolderWindows()
{
    // Called only so that the folder exists. The Windows text is built directly from the user name
    // and ends with a backslash.
    TempFolderNative();
    return "C:\\users\\" + UserName() + "\\Temp\\";
}

std::string OdbcFolder()
{
    // Root lays out the prefix first, including this folder. The folder is made again here in case
    // it was removed since.
    const std::string folder = Root() + "/odbc";
    MakeFolder(folder, 0755);
    return folder;
}

} // namespace ZarnPrefix
