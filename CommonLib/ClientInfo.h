// The identity of a calling component: component number, machine and user.
#pragma once

#include "ComPackage.h"

enum ComponentNumber : DWORD {
    CN_APP_CONFIG = 26,
    CN_NET_CONFIG = 27,
    CN_LAST = 28,
};

// The component's text; numbers outside 1..27 as "Unknown (0x%08X)".
CString GetComponentName(LONG component);

class CClientInfo : public CComPackage {
public:
    CClientInfo();
    CClientInfo(const CClientInfo& other);
    CClientInfo& operator=(const CClientInfo& other);

    bool Write(CPackageStream& stream) override;
    bool Read(CPackageStream& stream) override;
    void Clear() override;
    CString ToString() const override;
    CRCPtr<CByteArray> ToByteArray() const override;

    // Machine name (upper case), its IPv4 address and the user name of this
    // computer; the component stays. Throws CRCPtr<CZarnException>.
    void FillFromLocalMachine();

    CString m_strMachineName;
    CString m_strMachineIP;
    CString m_strUserName;
    DWORD m_dwComponent;
};
