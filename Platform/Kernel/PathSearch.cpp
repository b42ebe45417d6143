/*
 * Splits a PATH value into absolute folders and finds the first regular file of a name in a list
 * of folders. Every candidate is passed through the prefix's ToNative before it is checked on the
 * host file system.
 */
#include "PathSearch.h"

#include <sys/stat.h>

#include "ZarnPrefix.h"

namespace ZarnPath {

std::vector<std::string> PathFolders(const char* pathValue)
{
    std::vector<std::string> folders;
    if (!pathValue)
        return folders;
    const std::string path = pathValue;
    size_t start = 0;
    // Using <= also handles the entry after the last ':'. For example, "/a::b:" keeps "/a" and
    // drops "", "b" and the final empty entry.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::string FindInFolders(const std::vector<std::string>& folders, const std::string& name)
{
    for (const std::string& folder : folders) {
        // An empty folder is skipped; otherwise "/" + name would search the root.
        if (folder.empty())
            continue;
        const std::string candidate = ZarnPrefix::ToNative(folder + "/" + name);
        struct stat st;
        // S_ISREG rejects a directory or device that has the same name.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    return std::string();
}

} // namespace ZarnPath
