/*
 * Holds one window's data: either the Device Catalog or an application configuration with its
 * name, layout version, response fields, equipment, resources and assignments. A new configuration
 * is registered by picking an application DLL. RunQuery checks that module's resource and response
 * field names before the document keeps them, and OnNewDocument drives this step. Loads and saves
 * go through LoadWith and SaveWith, using the layout functions that m_nVersion selects; version 1
 * uses the V1 layout. Save results reach the close question through g_bSaveSucceeded and
 * g_bCloseAccepted, so OnSave and SaveByVersion must set them before SaveModified reads them.
 */
#include "QUARVELDoc.h"

#include "AppState.h"
#include "AppVersion.h"
#include "ApplicationQuery.h"
#include "CommonDialogs.h"
#include "ConfigLayoutV1.h"
#include "ConfigTypes.h"
#include "KeyNameCheck.h"
#include "LeftView.h"
#include "QUARVELApp.h"
#include "WinReg.h"
#include "WindowsPath.h"
#include "ZarnErrors.h"
#include "dlgConfigName.h"

namespace {

// Shared by both collision checks in OnSave: one for the stored name, one for the name typed into
// the dialog.
CString AlreadyStoredMessage(const CString& name)
{
    return "The configuration '" + name + "' already exists \n please select a different name";
}

// The text an exception of the application query carries.
template <typename F>
bool RunQuery(F&& body, CString& loadError, CString& otherError, bool& unknownVersion)
{
    // Returns true only when body returns normally. Each caught kind fills exactly one
    // out-parameter and yields false. Handlers are tried in order, so the load-failure and
    // unknown-version kinds match before the general query exception. Exception types not listed
    // here leave the caller.
    try {
        body();
        return true;
    } catch (const VantrellZarn::CApplicationQuery::CLoadLibraryFailed& e) {
        loadError = e.m_strMessage;
    } catch (const VantrellZarn::CApplicationQuery::CUnknownVersion&) {
        unknownVersion = true;
    } catch (const VantrellZarn::CApplicationQuery::CApplicationQueryException& e) {
        otherError = e.m_strMessage;
    } catch (const CRCPtr<VantrellZarn::CZarnApiException>& e) {
        otherError = e->Describe();
    } catch (const CRCPtr<CZarnException>& e) {
        otherError = e->Describe();
    }
    return false;
}

} // namespace

// The equipment, resource and assignment lists are emptied with DeleteAll; the response field list
// is left to its own destructor.
CQUARVELDoc::~CQUARVELDoc()
{
    m_equipment.DeleteAll();
    m_resources.DeleteAll();
    m_assignments.DeleteAll();
}

// A key that exists but cannot be opened with KEY_ALL_ACCESS counts as absent here.
bool CQUARVELDoc::ConfigurationExists(const CString& name)
{
    CRegKeyHandle key;
    const CString path = CString(ConfigLayout::ROOT_KEY) + "\\AppConfig\\" + name;
    return key.Open(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

// Load and save functions reach the document's name, version and four lists only through this
// value.
ConfigurationRef CQUARVELDoc::Records()
{
    return ConfigurationRef{m_strName, m_nVersion, m_responseFields, m_equipment, m_resources, m_assignments};
}

BOOL CQUARVELDoc::OnNewDocument()
{
    // g_bNewCreated is cleared on every failing path and set to 1 before any branch below.
    if (!CDocument::OnNewDocument()) {
        g_bNewCreated = 0;
        return FALSE;
    }
    g_bNewCreated = 1;
    CQUARVELApp* app = QuarvelApp();
    // The flag is set only when the application exists, so the catalog branch below can call app
    // without a null check.
    m_bDeviceCatalog = app && app->IsCreatingDeviceCatalog() ? 1 : 0;

    if (g_bNextIsNew == 0) {
        // Open or a reload: the creator sets name, title and version.
        m_strName.Empty();
    } else if (m_bDeviceCatalog) {
        // The catalog gets a fixed name and no application dialog. The application flag is cleared
        // so that the next new document is a configuration again.
        m_bNew = 1;
        g_bNextIsNew = 1;
        m_strName = "Device Catalog";
        SetTitle(m_strName);
        ++g_nOpenWindows;
        app->SetCreatingDeviceCatalog(false);
        return TRUE;
    } else if (!RegisterApplication()) {
        g_bNewCreated = 0;
        return FALSE;
    }
    // Every path that reaches here, including an open whose name was emptied, marks the document
    // new and counts one more open window.
    m_bNew = 1;
    g_bNextIsNew = 1;
    SetTitle(m_strName);
    ++g_nOpenWindows;
    return TRUE;
}

BOOL CQUARVELDoc::RegisterApplication()
{
    CQUARVELApp* app = QuarvelApp();
    const CString folder = WithBackslash(app ? app->GetInstallDir() : CString()) + "bin\\Application";

    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Zarn Application (*.dll)|*.dll||");
    dialog.m_title = "Select Zarn Application";
    dialog.m_initialDir = folder;
    // Cancelling fails registration and puts g_nConfigVersion back to 1; the other failures below
    // leave that global unchanged.
    if (dialog.DoModal() != IDOK) {
        g_nConfigVersion = 1;
        return FALSE;
    }
    const CString path = dialog.GetPathName();
    CString fileName = dialog.GetFileName();
    // Names such as App_D.dll are refused. The match must start after the first character, so a
    // file named exactly _D.dll is not refused.
    if (fileName.Find("_D.dll") > 0) {
        AfxMessageBox("Zarn App Config can not register application in debug mode. Please use release version to "
                      "register.");
        return FALSE;
    }
    const int dot = fileName.ReverseFind('.');
    // The configuration name is the file name without its last extension: MyApp.dll gives MyApp. A
    // name whose only dot is its first character keeps the whole name.
    m_strName = dot > 0 ? fileName.Left(dot) : fileName;

    CString message;
    if (!CheckKeyName("configuration", m_strName, message)) {
        AfxMessageBox(message);
        return FALSE;
    }
    // Refusing a stored name here keeps a registration from taking over an existing configuration.
    if (ConfigurationExists(m_strName)) {
        AfxMessageBox("A configuration already exists for the \"" + m_strName
                      + "\" application. \nPlease use File|Open to select that configuration for editing");
        return FALSE;
    }

    CString versionText;
    CString loadError, otherError;
    bool unknownVersion = false;
    CStringArray crypto, readers;
    bool badName = false;
    // The lambda writes what it gathers into locals; the document takes the resource names only
    // after every check has passed.
    const bool queried = RunQuery(
        [&] {
            VantrellZarn::CApplicationQuery query(path);
            // Every holder of the module's objects goes before the query unloads it.
            const CRCPtr<CApplicationConfiguration> holder = query.GetConfiguration();
            const CApplicationConfiguration* config = holder.Get();
            // A missing configuration leaves queried true and versionText empty. That empty text
            // is not 1.0, so the else branch below gives version 1 and adds the virtual reader.
            if (!config)
                return;
            for (POSITION p = config->m_mapAllResourceNames.GetStartPosition(); p;) {
                CString name;
                void* unused = nullptr;
                config->m_mapAllResourceNames.GetNextAssoc(p, name, unused);
                // Resource names are checked in the map's order. The first bad one shows a
                // message, sets badName and ends the query with nothing kept.
                if (name.Find('\\') >= 0) {
                    AfxMessageBox("Error: The Application contains an invalid resource name: " + name
                                  + "\nBackslashes are not allowed.");
                    badName = true;
                    return;
                }
                if (name.GetLength() > 255) {
                    AfxMessageBox("Error: The Application contains a resource name greater than 255 characters: "
                                  + name);
                    badName = true;
                    return;
                }
                CString keyMessage;
                if (!CheckKeyName("resource", name, keyMessage)) {
                    AfxMessageBox(keyMessage);
                    badName = true;
                    return;
                }
                void* found = nullptr;
                const bool isCrypto = config->m_mapCryptoDevices.Lookup(name, found);
                // Names that are neither crypto devices nor key readers are checked only for their
                // own form, not for collisions.
                if (!isCrypto && !config->m_mapKeyReaders.Lookup(name, found))
                    continue;
                // Crypto devices and key readers become keys of one parent.
                CStringArray siblings;
                siblings.Append(crypto);
                siblings.Append(readers);
                // Both lists are offered as siblings, so a crypto device Rdr and a later key
                // reader Rdr collide.
                if (!CheckNewKeyName("resource", name, siblings, keyMessage)) {
                    AfxMessageBox(keyMessage);
                    badName = true;
                    return;
                }
                (isCrypto ? crypto : readers).Add(name);
            }
            CStringArray fields;
            // The loop ends on a null field or once p is 0. A repeated field name stops
            // registration.
            for (int p = 1; p != 0;) {
                const CRCPtr<CAppResponseField> field = config->GetNextResponseField(p);
                if (!field.Get())
                    break;
                CString fieldMessage;
                if (!CheckNewKeyName("response field", field->m_strName, fields, fieldMessage)) {
                    AfxMessageBox(fieldMessage);
                    badName = true;
                    return;
                }
                fields.Add(field->m_strName);
            }
            // Fields are appended only after all of them have passed the duplicate check.
            AddResponseFields(*config);
            versionText = config->GetVersion();
        },
        loadError, otherError, unknownVersion);

    // Each check failure has already shown its own message.
    if (badName) {
        m_responseFields.RemoveAll();
        return FALSE;
    }
    if (!queried) {
        // A load failure, or a failure that set nothing, is reported as a load error. An unknown
        // version with no other error falls through: versionText becomes 1.0, so the version is 1
        // and no virtual reader is added.
        if (!loadError.IsEmpty() || (!unknownVersion && otherError.IsEmpty())) {
            AfxMessageBox("Error: Unable to load the application.\nDetails: " + loadError
                          + "\nDLL dependencies may be missing.");
            return FALSE;
        }
        if (!otherError.IsEmpty()) {
            // A module whose query fails is not registered.
            AfxMessageBox("Error: Unable to query the application.\nDetails: " + otherError);
            m_responseFields.RemoveAll();
            return FALSE;
        }
        versionText = "1.0";
    }
    // The names are kept only now, so every failing path above leaves both arrays unchanged.
    m_cryptoNames.Copy(crypto);
    m_keyReaderNames.Copy(readers);

    int version = 1;
    if (versionText == "1.0") {
        AfxMessageBox("The application you selected doesn't contain version information. Zarn App Config continues "
                      "as if it is Zarn 1.0 application.");
    } else {
        // Any version text other than 1.0 adds the virtual dedicated reader to the key readers,
        // after checking that no module resource already uses its key.
        version = versionText.IsEmpty() ? 1 : ParseApplicationVersion(versionText);
        // The virtual reader is stored as "EZIRK": a resource of the module on
        // that key would share it.
        CStringArray siblings;
        siblings.Append(m_cryptoNames);
        siblings.Append(m_keyReaderNames);
        CString message;
        if (!CheckNewKeyName("resource", VIRTUAL_DEDICATED_READER, siblings, message)) {
            AfxMessageBox(message);
            m_responseFields.RemoveAll();
            m_cryptoNames.RemoveAll();
            m_keyReaderNames.RemoveAll();
            return FALSE;
        }
        m_keyReaderNames.Add(VIRTUAL_DEDICATED_READER);
    }
    m_nVersion = version;
    g_nConfigVersion = version;
    return TRUE;
}

void CQUARVELDoc::LoadResponseFields()
{
    // Does nothing for an unnamed configuration; otherwise it appends to the list as it stands.
    if (!m_strName.IsEmpty())
        ConfigLayout::LoadResponseFields(m_strName, m_responseFields);
}

void CQUARVELDoc::AddResponseFields(const CApplicationConfiguration& config)
{
    // Sequence numbers follow the application's order: three fields get 0, 1 and 2, whatever the
    // list already holds.
    int sequence = 0;
    int p = 1;
    while (p != 0) {
        const CRCPtr<CAppResponseField> field = config.GetNextResponseField(p);
        if (!field.Get())
            break;
        m_responseFields.AddTail(CResponseField(field->m_strName, field->m_nType, sequence++));
    }
}

void CQUARVELDoc::WarnSkipped(const CStringArray& skipped)
{
    // Shows one message box listing all skipped entries, one per line, and nothing when none were
    // skipped.
    if (skipped.IsEmpty())
        return;
    CString text = "These entries of the configuration '" + m_strName
        + "' could not be read and will be dropped when it is saved:";
    for (const CString& s : skipped.vec())
        text += "\n" + s;
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// Only a configuration key that is missing or cannot be read fails the load;
// entries that were skipped are shown once and the rest is kept.
BOOL CQUARVELDoc::LoadWith(LoadFunction load)
{
    if (!LayoutRegistry::KeyExists(ConfigLayout::ConfigurationKey(m_strName)))
        return FALSE;
    ConfigurationRef records = Records();
    CStringArray skipped;
    load(records, skipped);
    // A loaded configuration is no longer new, so OnSave skips the name collision check for it.
    m_bNew = 0;
    // The tree shows what was read, in the order it was read.
    if (auto* tree = dynamic_cast<CLeftView*>(m_pTreeView))
        tree->BuildConfigurationTree();
    WarnSkipped(skipped);
    return TRUE;
}

BOOL CQUARVELDoc::SaveWith(SaveFunction save)
{
    CString message;
    // The save function fills message only for the failure box; success shows nothing.
    if (save(Records(), message))
        return TRUE;
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return FALSE;
}

BOOL CQUARVELDoc::LoadConfigurationV1()
{
    // Only the version-1 load sets the title here; LoadConfiguration does not.
    SetTitle(m_strName);
    return LoadWith(ConfigLayoutV1::LoadConfiguration);
}

BOOL CQUARVELDoc::LoadConfiguration()
{
    return LoadWith(ConfigLayout::LoadConfiguration);
}
BOOL CQUARVELDoc::SaveConfigurationV1()
{
    return SaveWith(ConfigLayoutV1::SaveConfiguration);
}
BOOL CQUARVELDoc::SaveConfiguration()
{
    return SaveWith(ConfigLayout::SaveConfiguration);
}

// A failed save leaves the configuration stored before it whole (the layouts
// save in one transaction), so nothing is deleted afterwards.
bool CQUARVELDoc::SaveByVersion()
{
    // Set before saving so that SaveModified, which reads it after OnSave, sees 0 only when this
    // save or an earlier step of OnSave failed.
    g_bSaveSucceeded = 1;
    // Version 1 saves in the V1 layout; any other version saves in the current layout.
    const BOOL saved = m_nVersion == 1 ? SaveConfigurationV1() : SaveConfiguration();
    if (!saved) {
        g_bSaveSucceeded = 0;
        return false;
    }
    SetModifiedFlag(FALSE);
    return true;
}

void CQUARVELDoc::OnSave()
{
    // The catalog window saves through the application, not through a configuration key.
    if (m_bDeviceCatalog) {
        CQUARVELApp* app = QuarvelApp();
        if (app && app->SaveDeviceCatalog())
            SetModifiedFlag(FALSE);
        return;
    }
    if (m_bNew) {
        // Example: if a new configuration named App is already stored, the user is asked for
        // another name. App2 is then checked against the key-name rules and the stored names
        // before it replaces m_strName.
        if (ConfigurationExists(m_strName)) {
            AfxMessageBox(AlreadyStoredMessage(m_strName));
            // Cleared first so that a cancelled or refused rename makes SaveModified refuse the
            // close.
            g_bSaveSucceeded = 0;
            CdlgConfigName dialog("Save As", m_strName);
            if (dialog.DoModal() != IDOK)
                return;
            const CString newName = dialog.m_strConfigName;
            CString message;
            if (!CheckKeyName("configuration", newName, message)) {
                AfxMessageBox(message);
                return;
            }
            if (ConfigurationExists(newName)) {
                AfxMessageBox(AlreadyStoredMessage(newName));
                return;
            }
            m_strName = newName;
        }
        if (!SaveByVersion())
            return;
        // The title and the tree root change only after the save succeeds.
        SetTitle(m_strName);
        if (auto* tree = dynamic_cast<CLeftView*>(m_pTreeView))
            tree->SetRootText(m_strName);
        // Later saves of this document go straight to SaveByVersion.
        m_bNew = 0;
        return;
    }
    SaveByVersion();
}

void CQUARVELDoc::OnSaveConfiguration()
{
    // Only a new configuration needs OnSave's name collision check.
    if (m_bNew)
        OnSave();
    else
        SaveByVersion();
}

BOOL CQUARVELDoc::SaveModified()
{
    // An unmodified document closes without a question.
    if (!IsModified())
        return TRUE;
    const int answer = AfxMessageBox(FormatString("Do you want to save the changes to %s?", m_strName.GetString()),
                                     MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
        if (m_bDeviceCatalog) {
            CQUARVELApp* app = QuarvelApp();
            if (!app || !app->SaveDeviceCatalog())
                return FALSE;
            SetModifiedFlag(FALSE);
            return TRUE;
        }
        g_bCloseAccepted = 1;
        // For a new configuration, both save paths reach OnSave's collision check. The close is
        // allowed only if g_bSaveSucceeded is still 1 afterwards.
        if (m_nVersion == 1)
            OnSave();
        else
            OnSaveConfiguration();
        return g_bSaveSucceeded == 1 ? TRUE : FALSE;
    }
    if (answer == IDNO) {
        // No closes without saving and marks the save as successful for later readers of
        // g_bSaveSucceeded.
        g_bCloseAccepted = 1;
        g_bSaveSucceeded = 1;
        return TRUE;
    }
    // Cancel, or any other answer, refuses the close.
    g_bCloseAccepted = 0;
    ++g_nOpenWindows;
    return FALSE;
}
