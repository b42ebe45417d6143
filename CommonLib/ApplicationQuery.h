// Asks a smart-card application module which interface version it implements,
// which resources and response fields it uses and whether it is a production
// application. The module stays loaded for the life of the query object.
#pragma once

#include <functional>

#include "Afx.h"
#include "ApplicationConfiguration.h"
#include "ZarnException.h"

namespace VantrellZarn {

class CApplicationQuery {
public:
    class CApplicationQueryException {
    public:
        virtual ~CApplicationQueryException() = 0;
        CString m_strMessage;

    protected:
        CApplicationQueryException() = default;
        CApplicationQueryException(const CApplicationQueryException&) = default;
        CApplicationQueryException& operator=(const CApplicationQueryException&) = default;
    };

    // "LoadLibrary returned error %u"
    class CLoadLibraryFailed : public CApplicationQueryException {
    public:
        explicit CLoadLibraryFailed(DWORD error);
        ~CLoadLibraryFailed() override;
        DWORD m_dwError;
    };

    // "The application version \"%s\" is invalid."
    class CUnknownVersion : public CApplicationQueryException {
    public:
        explicit CUnknownVersion(const CString& version);
        ~CUnknownVersion() override;
    };

    // "Unable to find QueryAppConfig() in %s."
    class CNoQueryConfig : public CApplicationQueryException {
    public:
        explicit CNoQueryConfig(const CString& fileName);
        ~CNoQueryConfig() override;
    };

    // Loads the module at the (Windows-form) path and reads everything it
    // reports. Throws one of the nested exceptions, or
    // CRCPtr<CZarnApiException> for a refused resource name; the module is
    // unloaded before anything leaves.
    explicit CApplicationQuery(LPCTSTR path);
    virtual ~CApplicationQuery();

    CApplicationQuery(const CApplicationQuery&) = delete;
    CApplicationQuery& operator=(const CApplicationQuery&) = delete;

    // A holder of the configuration or of a field that outlives the query
    // keeps the module loaded for the rest of the process: let such holders
    // go before the query is destroyed.
    const CRCPtr<CApplicationConfiguration>& GetConfiguration() const { return m_pConfiguration; }
    const CString& GetFileName() const { return m_strFileName; }
    bool IsNoQuery() const { return m_bNoQuery; }

private:
    void Query();
    void CallModule(const std::function<void()>& call);
    void Unload();

    CRCPtr<CApplicationConfiguration> m_pConfiguration;
    CString m_strFileName;
    HMODULE m_hModule;
    bool m_bNoQuery;
};

} // namespace VantrellZarn
