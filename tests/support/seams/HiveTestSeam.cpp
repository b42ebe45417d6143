/*
 * Builds empty hive files, decodes hive value data, and exposes a registry store connection's
 * database handle and read depth.
 */
#include "HiveTestSeam.h"

#include "AfxText.h"
#include "HiveFormat.h"
#include "RegStoreInternal.h"
#include "WinError.h"

namespace ZarnHive {

std::string EmptyHive(std::string_view rootName, std::string_view sd)
{
    Key root;
    // A root name that is empty or longer than 255 characters becomes ROOT; if the write still
    // fails, one more try is made with ROOT.
    root.name = rootName.empty() || rootName.size() > 255 ? std::string("ROOT") : std::string(rootName);
    std::string file;
    if (WriteHive(root, sd, &file) != ERROR_SUCCESS) {
        root.name = "ROOT";
        WriteHive(root, sd, &file);
    }
    return file;
}

std::string DataFromHive(DWORD type, std::string_view data)
{
    std::string out;
    if (IsStringType(type) && AfxText::Utf16LeToUtf8(data, &out))
        return out;
    return std::string(data);
}

} // namespace ZarnHive

namespace RegStore {

sqlite3* Db(Connection* c)
{
    return c->db;
}

int ReadDepth(Connection* c)
{
    return c->readDepth;
}

} // namespace RegStore
