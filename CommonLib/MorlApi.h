// The Kestrin client library. When the setting morl names this machine, this
// stand-in serves the calls itself: the remote settings are the values at
// their registry paths in the prefix's registry (where the installer's
// registry settings store writes them), and the general key objects are read
// from the product database through ODBC. When it names another machine, the
// prefix's host map (hosts.ini) gives that machine's address and the calls go
// to its Zarn MORL service (KestrinRemote.h), which serves them the same way.
#pragma once

#include "Afx.h"
#include "ClientInfo.h"
#include "ComPackage.h"
#include "GeneralObj.h"
#include "StatusTexts.h"
#include "ZarnProperty.h"

class CMorlApi {
public:
    CMorlApi();
    ~CMorlApi();
    CMorlApi(const CMorlApi&) = delete;
    CMorlApi& operator=(const CMorlApi&) = delete;

    // Readies the client for this process. The Kestrin server is the one the
    // local setting morl names (empty: this machine); a machine the host map
    // does not hold, or whose service does not answer, gives
    // MORL_SERVER_UNAVAILABLE, a registry the service may not use MORL_ACCESS_DENIED.
    static MorlApiStatus MorlInitialize(CString clientName);
    static MorlApiStatus MorlTerminate(CString clientName);

    // The general key objects that match the filter; MORL_NO_OBJECT_FOUND when
    // none does. The flag is not used by this client.
    MorlApiStatus ObjGeneralGetObjects(const CClientInfo& client, const CGeneralObj& filter, bool flag,
                                       CComPackageArray<CGeneralObj, 7, 0>& objects);

    // Remote settings, found by the setting's registry path. A value that is
    // not stored gives MORL_SETTING_MISSING and leaves the out value alone.
    MorlApiStatus GetDwordPropertyValue(const CClientInfo& client, const VantrellZarn::CZarnDwordProperty& setting,
                                        unsigned long& value);
    MorlApiStatus GetStringPropertyValue(const CClientInfo& client, const VantrellZarn::CZarnStringProperty& setting,
                                         CString& value);
    MorlApiStatus GetBinaryPropertyValue(const CClientInfo& client, const VantrellZarn::CZarnBinaryProperty& setting,
                                         CByteArray& value);
    MorlApiStatus SetDwordPropertyValue(const CClientInfo& client, const VantrellZarn::CZarnDwordProperty& setting,
                                        unsigned long value);
    MorlApiStatus SetStringPropertyValue(const CClientInfo& client, const VantrellZarn::CZarnStringProperty& setting,
                                         CString value);
    MorlApiStatus SetBinaryPropertyValue(const CClientInfo& client, const VantrellZarn::CZarnBinaryProperty& setting,
                                         const CByteArray& value);
};
