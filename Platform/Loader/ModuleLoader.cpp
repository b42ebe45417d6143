/*
 * Emulates LoadLibraryEx, GetProcAddress and FreeLibrary on top of dlopen. LoadLibraryEx turns a
 * Windows-style name into a native path, or searches folders for a bare name. LoadNative then
 * checks that the file is a loadable ELF shared object before opening it. A table keyed by dlopen
 * handle and guarded by one recursive mutex counts references and holds the dependency handles
 * loaded from the module's own folder. ReleaseHandle drops one reference and, on the last,
 * releases those dependencies; GetProcAddress and FreeLibrary accept only handles found in the
 * table.
 */
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "PathSearch.h"
#include "ProcessApi.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

// refs counts the LoadNative successes still held for the handle, and deps are released when refs
// falls to 0.
struct Entry {
    int refs = 0;
    std::vector<void*> deps; // loaded from the module's folder for it
};

std::recursive_mutex& TableLock()
{
    // The lock and table are allocated once and never destroyed, so they stay usable during static
    // destruction. The mutex is recursive because LoadNative calls itself for dependencies while
    // holding it.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::unordered_map<void*, Entry>& Table()
{
    static auto* table = new std::unordered_map<void*, Entry>;
    return *table;
}

bool IsWindowsSep(char c)
{
    // ':' counts as a separator, so "C:foo" has the file part "foo".
    return c == '\\' || c == '/' || c == ':';
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes sure dlopen takes the text as a path, never as a name to search for.
std::string AsPath(std::string native)
{
    // Without a '/', dlopen would search the library paths; the "./" prefix ties the name to the
    // current folder.
    if (native.find('/') == std::string::npos)
        native = "./" + native;
    return native;
}

// Checks that the file is an ELF shared object this process can load.
DWORD CheckModuleFile(const std::string& native)
{
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_MOD_NOT_FOUND : ERROR_ACCESS_DENIED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    ElfW(Ehdr) header;
    ssize_t n = read(fd, &header, sizeof header);
    close(fd);
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return ERROR_BAD_EXE_FORMAT;
#if __SIZEOF_POINTER__ == 8
    const unsigned char wantClass = ELFCLASS64;
#else
    const unsigned char wantClass = ELFCLASS32;
#endif
    // The class must match this process's pointer width and the type must be ET_DYN; anything else
    // gets ERROR_BAD_EXE_FORMAT before dlopen sees it.
    if (header.e_ident[EI_CLASS] != wantClass || header.e_type != ET_DYN)
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

// The DT_NEEDED names of an ELF file of this process's class; empty when the
// file cannot be read as one.
std::vector<std::string> NeededNames(const std::string& native)
{
    std::vector<std::string> names;
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return names;
    struct stat st;
    std::vector<unsigned char> data;
    // Files up to 256 MiB are read whole. A short pread ends the loop and the data is trimmed to
    // what arrived, so the bounds checks below use the real size.
    if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < (256 << 20)) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            ssize_t n = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        data.resize(got);
    }
    close(fd);
    if (data.size() < sizeof(ElfW(Ehdr)))
        return names;

    // Checks off first so that data.size()-off cannot wrap; every table read below goes through
    // this check.
    auto fits = [&](uint64_t off, uint64_t len) { return off <= data.size() && len <= data.size() - off; };
    ElfW(Ehdr) eh;
    std::memcpy(&eh, data.data(), sizeof eh);
    // A program-header size different from this class's struct means the layout is not the one the
    // memcpy assumes.
    if (eh.e_phentsize != sizeof(ElfW(Phdr)) || !fits(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(ElfW(Phdr))))
        return names;
    std::vector<ElfW(Phdr)> ph(eh.e_phnum);
    std::memcpy(ph.data(), data.data() + eh.e_phoff, ph.size() * sizeof(ElfW(Phdr)));

    // Virtual address to file offset through the loadable segments.
    auto toOffset = [&](uint64_t addr, uint64_t& off) {
        for (const auto& p : ph)
            if (p.p_type == PT_LOAD && addr >= p.p_vaddr && addr - p.p_vaddr < p.p_filesz) {
                off = p.p_offset + (addr - p.p_vaddr);
                return true;
            }
        return false;
    };

    for (const auto& p : ph) {
        if (p.p_type != PT_DYNAMIC || !fits(p.p_offset, p.p_filesz))
            continue;
        std::vector<uint64_t> needed;
        uint64_t strtab = 0, strsz = 0;
        bool haveStrtab = false;
        // Only the first PT_DYNAMIC segment is read. DT_NEEDED values are offsets into a string
        // table that may appear later in the same scan, so they are resolved after the scan ends.
        for (uint64_t at = 0; at + sizeof(ElfW(Dyn)) <= p.p_filesz; at += sizeof(ElfW(Dyn))) {
            ElfW(Dyn) d;
            std::memcpy(&d, data.data() + p.p_offset + at, sizeof d);
            if (d.d_tag == DT_NULL)
                break;
            if (d.d_tag == DT_NEEDED)
                needed.push_back(d.d_un.d_val);
            else if (d.d_tag == DT_STRTAB) {
                strtab = d.d_un.d_ptr;
                haveStrtab = true;
            } else if (d.d_tag == DT_STRSZ)
                strsz = d.d_un.d_val;
        }
        uint64_t strOff = 0;
        if (!haveStrtab || !toOffset(strtab, strOff) || !fits(strOff, strsz))
            return names;
        for (uint64_t n : needed) {
            if (n >= strsz)
                continue;
            const char* s = reinterpret_cast<const char*>(data.data() + strOff + n);
            size_t len = strnlen(s, strsz - n);
            // A name is kept only when its terminator lies inside the string table.
            if (len < strsz - n)
                names.emplace_back(s, len);
        }
        break;
    }
    return names;
}

DWORD ErrorFromDlerror(const char* text)
{
    // Maps dlerror text by substring; anything unrecognised, including a null text, becomes
    // ERROR_MOD_NOT_FOUND.
    std::string t = text ? text : "";
    if (t.find("undefined symbol") != std::string::npos)
        return ERROR_PROC_NOT_FOUND;
    if (t.find("cannot open shared object file") != std::string::npos)
        return ERROR_MOD_NOT_FOUND;
    if (t.find("ELF") != std::string::npos || t.find("file too short") != std::string::npos)
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_MOD_NOT_FOUND;
}

void* LoadNative(const std::string& native, bool depsFromFolder, int depth);

void ReleaseHandle(void* handle)
{
    std::vector<void*> deps;
    {
        std::lock_guard<std::recursive_mutex> lock(TableLock());
        auto it = Table().find(handle);
        if (it == Table().end())
            return;
        if (--it->second.refs == 0) {
            deps = std::move(it->second.deps);
            Table().erase(it);
        }
        // Each table reference pairs with one dlopen reference, including the one kept from an
        // RTLD_NOLOAD hit, so every release calls dlclose once.
        dlclose(handle);
    }
    // Dependencies are released after the lock scope ends, each going through this same path.
    for (void* d : deps)
        ReleaseHandle(d);
}

void* LoadNative(const std::string& native, bool depsFromFolder, int depth)
{
    DWORD check = CheckModuleFile(native);
    if (check != ERROR_SUCCESS) {
        SetLastError(check);
        return nullptr;
    }
    const std::string path = AsPath(native);

    std::lock_guard<std::recursive_mutex> lock(TableLock());
    // RTLD_NOLOAD returns a handle only when the library is already loaded; if the table knows
    // that handle, the reference the probe took stands for the new one.
    if (void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        auto it = Table().find(loaded);
        if (it != Table().end()) {
            ++it->second.refs;
            return loaded;
        }
        // The library is loaded but not through this table (for example as another library's
        // dependency), so the probe reference is dropped and the module is loaded as a new entry.
        dlclose(loaded);
    }

    // The module's own folder comes first for the modules it needs: load those
    // found there, so that the dynamic loader takes them by their names.
    std::vector<void*> deps;
    // Folder-local dependencies are followed at most 8 levels deep, and names containing '/' are
    // left to the dynamic loader.
    if (depsFromFolder && depth < 8) {
        // AsPath guarantees a '/', so find_last_of always finds one; for "./a.so" the folder is
        // ".".
        const std::string folder = path.substr(0, path.find_last_of('/'));
        for (const std::string& name : NeededNames(native)) {
            if (name.find('/') != std::string::npos)
                continue;
            const std::string candidate = folder + "/" + name;
            if (!IsRegularFile(candidate))
                continue;
            // A dependency that fails to load is skipped, and the final dlopen may still find it
            // elsewhere.
            if (void* d = LoadNative(candidate, true, depth + 1))
                deps.push_back(d);
        }
    }

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const DWORD error = ErrorFromDlerror(dlerror());
        for (void* d : deps)
            ReleaseHandle(d);
        SetLastError(error);
        return nullptr;
    }
    // refs 0 means a new entry, which takes the dependency handles. If the handle was already
    // counted (a dependency cycle can add it during the recursion), the new dependency references
    // are released instead.
    Entry& entry = Table()[handle];
    if (entry.refs == 0)
        entry.deps = std::move(deps);
    else
        for (void* d : deps)
            ReleaseHandle(d);
    ++entry.refs;
    return handle;
}

} // namespace

HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE, DWORD flags)
{
    std::string name = fileName ? fileName : "";
    if (name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // fileStart ends just past the last '\\', '/' or ':'.
    size_t fileStart = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (IsWindowsSep(name[i]))
            fileStart = i + 1;
    const bool hasFolder = fileStart > 0;
    const std::string filePart = name.substr(fileStart);
    if (filePart.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A trailing dot means "no extension"; no dot at all means ".dll".
    if (filePart.back() == '.')
        name.pop_back();
    else if (filePart.find('.') == std::string::npos)
        name += ".dll";

    if (hasFolder) {
        // Only with LOAD_WITH_ALTERED_SEARCH_PATH are the module's needed libraries looked for in
        // its own folder first; the file handle argument is ignored.
        const bool altered = (flags & LOAD_WITH_ALTERED_SEARCH_PATH) != 0;
        return LoadNative(ZarnPrefix::ToNative(name), altered, 0);
    }

    // A bare name: the program's folder, the current folder, then PATH.
    std::vector<std::string> folders{ZarnProcess::ProgramFolder(), "."};
    for (std::string& folder : ZarnPath::PathFolders(std::getenv("PATH")))
        folders.push_back(std::move(folder));
    const std::string found = ZarnPath::FindInFolders(folders, name);
    // A load by bare name never preloads dependencies from the found module's folder.
    if (!found.empty())
        return LoadNative(found, false, 0);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    {
        std::lock_guard<std::recursive_mutex> lock(TableLock());
        // Only handles returned by LoadLibraryEx and not yet fully freed pass this check.
        if (!module || Table().find(module) == Table().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    // Ordinals (values below 64K) are not exported by our modules.
    if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // Clears any pending dlerror text left from earlier calls.
    dlerror();
    void* sym = dlsym(module, procName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // dlsym also searches the module's dependencies; only the module's own
    // exports count.
    struct link_map* own = nullptr;
    struct link_map* found = nullptr;
    Dl_info info;
    // Compares the module's link map with that of the object that holds the symbol. Example: for a
    // module that needs libc, GetProcAddress(module, "printf") finds libc's printf, whose link map
    // differs, so the call fails.
    if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0
        || !dladdr1(sym, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) || found != own) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module)
{
    {
        std::lock_guard<std::recursive_mutex> lock(TableLock());
        if (!module || Table().find(module) == Table().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // ReleaseHandle looks the entry up again under the lock and returns quietly if another thread
    // freed it in between.
    ReleaseHandle(module);
    return TRUE;
}
