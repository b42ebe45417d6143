// The Kestrin client library's class as the program calls it: the caller's
// identity, the general key objects and the setting objects of this library,
// handed to the client stand-in (Product/StelmCommAPI, KestrinClient.h) in
// the stand-in's own types.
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
