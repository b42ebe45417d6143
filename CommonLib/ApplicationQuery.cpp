/*
 * Loads an application module, asks it about itself and keeps the answer in a configuration owned
 * by the query. The constructor loads the library, names the configuration after the file and runs
 * Query, which reads the interface version and then uses one of two configuration calls chosen by
 * it. Every call into the module goes through CallModule. Each failure path unloads the module
 * before throwing, since a constructor that throws never reaches the destructor.
 */
#include "ApplicationQuery.h"

#include "AppVersion.h"
#include "ModuleLoader.h"
#include "MswFile.h"
#include "ZarnErrors.h"

namespace VantrellZarn {

namespace {

const char kSourceFile[] = "CommonLib\\ApplicationQuery";

typedef void (*QueryAppVersionFn)(CString* version);
typedef void (*QueryAppConfig1xFn)(CStringArray* cryptoDevices, CStringArray* keyReaders, CStringArray* third,
                                   BOOL* final);
typedef void (*QueryAppConfig3xFn)(CApplicationConfiguration* configuration);

// A version 1.1 or 1.2 module counts as production only when it exports all five of these.
const char* const kProductionEntryPoints[] = {"InitProcess", "CardProcess", "PostProcess", "Initialization",
                                              "Diagnostic"};

CString UpToLastDot(const CString& fileName)
{
    const int dot = fileName.ReverseFind('.');
    return dot < 0 ? fileName : fileName.Left(dot);
}

} // namespace

CApplicationQuery::CApplicationQueryException::~CApplicationQueryException() = default;

CApplicationQuery::CLoadLibraryFailed::CLoadLibraryFailed(DWORD error) : m_dwError(error)
{
    m_strMessage = FormatString("LoadLibrary returned error %u", error);
}
CApplicationQuery::CLoadLibraryFailed::~CLoadLibraryFailed() = default;

CApplicationQuery::CUnknownVersion::CUnknownVersion(const CString& version)
{
    m_strMessage = FormatString("The application version \"%s\" is invalid.", version.GetString());
}
CApplicationQuery::CUnknownVersion::~CUnknownVersion() = default;

CApplicationQuery::CNoQueryConfig::CNoQueryConfig(const CString& fileName)
{
    m_strMessage = FormatString("Unable to find QueryAppConfig() in %s.", fileName.GetString());
}
CApplicationQuery::CNoQueryConfig::~CNoQueryConfig() = default;

CApplicationQuery::CApplicationQuery(LPCTSTR path) : m_hModule(nullptr), m_bNoQuery(false)
{
    m_pConfiguration = CRCPtr<CApplicationConfiguration>(new CApplicationConfiguration);

    m_hModule = LoadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_hModule)
        throw CLoadLibraryFailed(GetLastError());

    m_strFileName = MswFile::GetFileName(path ? path : "");
    // Example: "Pay.Module.dll" becomes "Pay.Module"; a name with no dot is kept whole.
    m_pConfiguration->m_strName = UpToLastDot(m_strFileName);

    Query();
}

CApplicationQuery::~CApplicationQuery()
{
    Unload();
    m_strFileName.Empty();
}

// Objects the module made (response fields and their holders, an exception it
// threw) run the module's code when they are destroyed: they go first, then
// the module. When a caller still holds the configuration or one of its
// fields, the module stays loaded, since their release would run its code.
void CApplicationQuery::Unload()
{
    // A use count above 1 means a caller took a copy through GetConfiguration or through a field
    // walk.
    bool heldElsewhere = m_pConfiguration.UseCount() > 1;
    if (const CApplicationConfiguration* config = m_pConfiguration.Get())
        for (const CRCPtr<CAppResponseField>& field : config->m_arrResponseFields.vec())
            heldElsewhere = heldElsewhere || field.UseCount() > 1;
    m_pConfiguration = CRCPtr<CApplicationConfiguration>();
    if (m_hModule) {
        if (!heldElsewhere)
            FreeLibrary(m_hModule);
        // The handle is forgotten even when the library stays loaded, so a second Unload does
        // nothing more.
        m_hModule = nullptr;
    }
}

// Runs one call into the module. When it throws, what the exception says is
// copied into an object of our own, the module's exception is destroyed while
// the module is still loaded, the module is unloaded, and the copy is thrown.
void CApplicationQuery::CallModule(const std::function<void()>& call)
{
    std::function<void()> rethrow;
    try {
        call();
    } catch (const CRCPtr<CZarnApiException>& e) {
        // A null holder gets an exception located here with code 0x2000, the same code the other
        // fallbacks use.
        CRCPtr<CZarnApiException> copy(e.Get() ? new CZarnApiException(e->m_nLine, e->m_strFile.GetString())
                                               : new CZarnApiException(__LINE__, kSourceFile));
        copy->m_dwErrorCode = e.Get() ? e->m_dwErrorCode : 0x2000;
        // The copy is thrown from a lambda after the catch block has ended, which lets the
        // module's exception object be destroyed first.
        rethrow = [copy] { throw copy; };
    } catch (const CRCPtr<CZarnException>& e) {
        if (e.Get()) {
            CRCPtr<CZarnException> copy(new CZarnException(e->m_dwCode, e->m_nLine, e->m_strFile.GetString()));
            rethrow = [copy] { throw copy; };
        } else {
            CRCPtr<CZarnApiException> copy(new CZarnApiException(__LINE__, kSourceFile));
            copy->m_dwErrorCode = 0x2000;
            rethrow = [copy] { throw copy; };
        }
    } catch (...) {
        // A type of the module's own: nothing of it can be kept.
        CRCPtr<CZarnApiException> copy(new CZarnApiException(__LINE__, kSourceFile));
        copy->m_dwErrorCode = 0x2000;
        rethrow = [copy] { throw copy; };
    }
    if (rethrow) {
        Unload();
        rethrow();
    }
}

void CApplicationQuery::Query()
{
    CApplicationConfiguration& config = *m_pConfiguration;

    // A module without QueryAppVersion is taken as version 1, text "1.0".
    int version = 1;
    if (auto queryVersion = ProcAs<QueryAppVersionFn>(GetProcAddress(m_hModule, "QueryAppVersion"))) {
        CString text;
        CallModule([&] { queryVersion(&text); });
        bool valid = false;
        version = ParseApplicationVersion(text, &valid);
        // An unknown text such as "2.0" parses to 0, which is invalid.
        if (!valid) {
            Unload();
            throw CUnknownVersion(text);
        }
    }
    config.m_strVersion = GetApplicationVersionName(version);

    // Version 1 modules are not queried further; they report no resources and no production flag.
    if (version == 1) {
        m_bNoQuery = true;
        config.m_bProduction = false;
        config.m_bFinal = false;
        return;
    }

    m_bNoQuery = false;
    FARPROC queryConfig = GetProcAddress(m_hModule, "QueryAppConfig");
    if (!queryConfig) {
        Unload();
        throw CNoQueryConfig(m_strFileName);
    }

    // Numbers 2 and 3 are the texts "1.1" and "1.2". The module fills three string arrays and a
    // flag, and the resources are added here.
    if (version <= 3) {
        CStringArray cryptoDevices, keyReaders, third;
        BOOL final = FALSE;
        CallModule([&] { ProcAs<QueryAppConfig1xFn>(queryConfig)(&cryptoDevices, &keyReaders, &third, &final); });
        // The adds run inside CallModule so that a refused name, thrown as
        // CRCPtr<CZarnApiException>, also unloads the module before it leaves.
        CallModule([&] {
            for (INT_PTR i = 0; i < cryptoDevices.GetSize(); ++i)
                config.AddCryptoDevice(cryptoDevices[i], false);
            for (INT_PTR i = 0; i < keyReaders.GetSize(); ++i)
                config.AddKeyReader(keyReaders[i]);
        });
        bool production = true;
        for (const char* name : kProductionEntryPoints)
            if (!GetProcAddress(m_hModule, name))
                production = false;
        // The lookup's result is not used: whether this entry point exists does not affect the
        // production flag.
        GetProcAddress(m_hModule, "JobTerminate"); // known, not required
        config.m_bProduction = production;
        config.m_bFinal = final != FALSE;
        return;
    }

    // Numbers 4 to 7 are the 3.x texts: the module fills the configuration itself through its own
    // build of the class.
    CApplicationConfiguration* target = m_pConfiguration.Get();
    CallModule([&] { ProcAs<QueryAppConfig3xFn>(queryConfig)(target); });
}

} // namespace VantrellZarn
