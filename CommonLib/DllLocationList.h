// The folders in which application DLLs are placed: two fixed folders under
// the product's program folder and the user's own folders, kept in the
// registry value "Dll location".
#pragma once

#include "Afx.h"

// The registry values read and written (full registry paths).
#define ZARN_BINDIR_VALUE_PATH "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\BinDir"
#define ZARN_DLL_LOCATION_VALUE_PATH "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Dll location"

class CDllLocationList {
public:
    // Reads both lists from the registry; writes nothing, never fails.
    CDllLocationList();
    virtual ~CDllLocationList();

    // Replace the user folders, clean them up and save; the result of Save.
    bool SetFolders(const CStringArray& folders);
    bool SetFolderText(const CString& folders); // folders separated by ";"

    // Writes "<program folder>\Application[;user folders...]" as REG_EXPAND_SZ.
    bool Save();

    // The program folder followed by "\Application", then the program folder.
    const CStringArray& GetFixedFolders() const { return m_arrFixedFolders; }
    const CStringArray& GetUserFolders() const { return m_arrUserFolders; }

    // A folder text without surrounding white space and without any trailing
    // run of backslashes and slashes (so "a\/" gives "a").
    static CString NormalizeFolder(const CString& folder);

private:
    // Normalises the user folders; drops empty ones and those equal to a
    // fixed folder (ignoring case). Duplicates stay.
    void FilterUserFolders();

    CStringArray m_arrFixedFolders;
    CStringArray m_arrUserFolders;
};
