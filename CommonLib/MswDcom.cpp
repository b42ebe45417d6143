/*
 * Tests whether an account, or the running process, has administrator rights, and opens this
 * machine to remote DCOM calls. Both tests prefix the server through PrefixedServer and read the
 * account's level-2 record through UserPrivilege. A failure is shown through ShowAdminFailure only
 * when showErrors is set, and false is returned. EnableDcom writes four Ole registry values, then
 * runs each command from DcomFirewallCommands in turn.
 */
#include "MswDcom.h"

#include "LmAccess.h"
#include "MswNet.h"
#include "MswNetAccounts.h"
#include "MswProcess.h"
#include "MswRegistry.h"
#include "MswString.h"
#include "UiPort.h"
#include "ZarnAccounts.h"

#ifndef CREATE_NO_WINDOW
// Fallback value for the hidden-console creation flag, used only when the headers do not define
// it.
#define CREATE_NO_WINDOW 0x08000000u
#endif

namespace MswNet {

namespace {

// A system-modal box with no owner window, so it appears even when no window of this process
// exists.
void ShowAdminFailure(const CString& server, const CString& userName, NET_API_STATUS status)
{
    CString text =
        MswString::Format("Could not determine if user is an administrator:\n\nServer:\t'%s'\nName:\t'%s'\nError:\t%s",
                          server.GetString(), userName.GetString(), MswString::FormatSystemError(status).GetString());
    MessageBox(nullptr, text, "MswNet", MB_SYSTEMMODAL);
}

// The account's info at level 2; its status, and the privilege level on success.
NET_API_STATUS UserPrivilege(const CString& prefixed, const CString& userName, DWORD& privilege)
{
    // The widened texts are checked against the same limits as the account functions; a text that
    // is too long gives ERROR_INVALID_PARAMETER and NetUserGetInfo is never called.
    std::wstring wserver = ZarnAccounts::Widen(prefixed), wname = ZarnAccounts::Widen(userName);
    if (wserver.size() > static_cast<size_t>(kMaxServer) || wname.size() > static_cast<size_t>(kMaxName))
        return ERROR_INVALID_PARAMETER;
    LPBYTE buffer = nullptr;
    // An empty server text is passed as null, which asks the local machine.
    NET_API_STATUS status = NetUserGetInfo(wserver.empty() ? nullptr : wserver.c_str(), wname.c_str(), 2, &buffer);
    if (status == NERR_Success && buffer)
        privilege = reinterpret_cast<USER_INFO_2*>(buffer)->usri2_priv;
    // The buffer is freed whenever the call handed one back, even with a failure status.
    if (buffer)
        NetApiBufferFree(buffer);
    return status;
}

} // namespace

bool IsUserAdministrator(const CString& server, const CString& userName, bool showErrors)
{
    const CString prefixed = Internal::PrefixedServer(server);
    DWORD privilege = USER_PRIV_GUEST;
    NET_API_STATUS status = UserPrivilege(prefixed, userName, privilege);
    if (status != NERR_Success) {
        if (showErrors)
            ShowAdminFailure(prefixed, userName, status);
        return false;
    }
    // Only USER_PRIV_ADMIN gives true; a user or guest level gives false.
    return privilege == USER_PRIV_ADMIN;
}

bool IsCurrentUserAdministrator(const CString& server, bool showErrors)
{
    const CString prefixed = Internal::PrefixedServer(server);
    const CString userName = MswNet::GetUserName(false);
    std::wstring wserver = ZarnAccounts::Widen(prefixed);
    NET_API_STATUS status = NERR_Success;
    // The checks run in order: length, then the server must be this machine, and only then
    // ProcessIsAdministrator. A remote server is reported as NERR_InvalidComputer without any
    // lookup.
    if (wserver.size() > static_cast<size_t>(kMaxServer))
        status = ERROR_INVALID_PARAMETER;
    else if (!ZarnAccounts::IsLocalServer(wserver.c_str()))
        status = NERR_InvalidComputer;
    else if (ZarnAccounts::ProcessIsAdministrator(userName))
        return true;
    else {
        // Not an administrator; an account that cannot be read is reported.
        DWORD privilege = USER_PRIV_GUEST;
        // The privilege read here is ignored; the lookup only decides whether false is a plain
        // answer or a failure to report.
        status = UserPrivilege(prefixed, userName, privilege);
        if (status == NERR_Success)
            return false;
    }
    if (showErrors)
        ShowAdminFailure(prefixed, userName, status);
    return false;
}

namespace Internal {

void DcomFirewallCommands(const CString& kestrinFolder, CStringArray& commands)
{
    // The array is emptied first, so it holds only this call's commands; a folder with a quote
    // gets just the port opening.
    commands.RemoveAll();
    // A quote in the folder would end the quoted path early and let the rest
    // of the folder name become arguments of netsh.
    if (kestrinFolder.Find('"') < 0)
        commands.Add("netsh firewall add allowedprogram \"" + kestrinFolder
                     + "\\ZarnMorlService.exe\" \"Zarn MORL Service\" ENABLE");
    commands.Add("netsh firewall add portopening TCP 135 DCOM");
}

} // namespace Internal

bool EnableDcom(const CString& kestrinFolder)
{
    // The results of these registry writes are not checked.
    MswRegistry::SetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\EnableDCOM", "Y", false);
    MswRegistry::SetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\EnableRemoteConnect", "Y", false);
    MswRegistry::SetDword("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\ActivationFailureLoggingLevel", 1);
    MswRegistry::SetDword("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\CallFailureLoggingLevel", 1);
    CStringArray commands;
    Internal::DcomFirewallCommands(kestrinFolder, commands);
    // Each command is waited for before the next starts, with no console window; exit codes are
    // not collected.
    for (INT_PTR i = 0; i < commands.GetSize(); ++i)
        MswProcess::Run(commands[i], true, nullptr, nullptr, false, CREATE_NO_WINDOW);
    return true;
}

} // namespace MswNet
