/*
 * Wraps NetLocalGroupAdd, NetLocalGroupDel, NetUserAdd, NetUserDel and NetLocalGroupAddMembers.
 * Each function prefixes the server, widens every text into a Wide and makes the call only when
 * all texts fit. Otherwise the status stays ERROR_INVALID_PARAMETER. The statuses that mean the
 * work is already done are then turned into NERR_Success, and a failure is shown only when
 * showErrors is set.
 */
#include "MswNetAccounts.h"

#include <algorithm>
#include <string>

#include "MswNet.h"
#include "MswString.h"
#include "UiPort.h"
#include "ZarnAccounts.h"

namespace MswNet {

namespace {

// A text in the wide form of the system calls, with its length check.
struct Wide {
    std::wstring text;
    bool fits;
    // fits is computed once, from the widened length in characters, against the limit given here.
    Wide(const CString& s, int limit) : text(ZarnAccounts::Widen(s)), fits(text.size() <= static_cast<size_t>(limit)) {}
    // A writable pointer, because the info structures take LPWSTR. It stays valid only while this
    // Wide lives, so each Wide is a local that outlives its call.
    LPWSTR Get() { return text.data(); }
    // An empty server text becomes null, which the network calls take as the local machine.
    LPCWSTR Server() const { return text.empty() ? nullptr : text.c_str(); }
};

void Show(const CString& text)
{
    // Shown system-modal with no owner window.
    MessageBox(nullptr, text, "MswNet", MB_SYSTEMMODAL);
}

CString Error(NET_API_STATUS status)
{
    return MswString::FormatSystemError(status);
}

} // namespace

namespace Internal {

CString PrefixedServer(const CString& server)
{
    // "PC1" becomes "\\PC1"; an empty server stays empty rather than becoming "\\".
    return server.IsEmpty() ? CString() : CString("\\\\") + server;
}

} // namespace Internal

NET_API_STATUS AddLocalGroup(const CString& server, const CString& groupName, const CString& comment, bool showErrors)
{
    const CString prefixed = Internal::PrefixedServer(server);
    // The comment is held to the name limit too.
    Wide wserver(prefixed, kMaxServer), wname(groupName, kMaxName), wcomment(comment, kMaxName);
    NET_API_STATUS status = ERROR_INVALID_PARAMETER;
    if (wserver.fits && wname.fits && wcomment.fits) {
        LOCALGROUP_INFO_1 info{wname.Get(), wcomment.Get()};
        DWORD parmErr = 0;
        // parmErr is filled by the call but never read.
        status = NetLocalGroupAdd(wserver.Server(), 1, reinterpret_cast<LPBYTE>(&info), &parmErr);
    }
    // Both the alias and the group forms of "exists" count as success.
    if (status == ERROR_ALIAS_EXISTS || status == NERR_GroupExists)
        status = NERR_Success;
    if (status != NERR_Success && showErrors)
        Show(MswString::Format(
            "Unable to add network group:\n\nServer:\t\t'%s'\nName:\t\t'%s'\nComment:\t'%s'\nError:\t\t%s",
            prefixed.GetString(), groupName.GetString(), comment.GetString(), Error(status).GetString()));
    return status;
}

NET_API_STATUS DeleteLocalGroup(const CString& server, const CString& groupName, bool showErrors)
{
    const CString prefixed = Internal::PrefixedServer(server);
    Wide wserver(prefixed, kMaxServer), wname(groupName, kMaxName);
    // Both the alias and the group forms of "not found" are turned into success below.
    NET_API_STATUS status = ERROR_INVALID_PARAMETER;
    if (wserver.fits && wname.fits)
        status = NetLocalGroupDel(wserver.Server(), wname.Get());
    if (status == ERROR_NO_SUCH_ALIAS || status == NERR_GroupNotFound)
        status = NERR_Success;
    if (status != NERR_Success && showErrors)
        Show(MswString::Format("Unable to remove the user group:\n\nServer:\t'%s'\nName:\t'%s'\nError:\t%s",
                               prefixed.GetString(), groupName.GetString(), Error(status).GetString()));
    return status;
}

NET_API_STATUS AddUser(const CString& server, const CString& userName, const CString& password, const CString& comment,
                       bool showErrors, DWORD flags, DWORD privilege, const CString& homeFolder)
{
    const CString prefixed = Internal::PrefixedServer(server);
    Wide wserver(prefixed, kMaxServer), wname(userName, kMaxNewUser), wpassword(password, kMaxNewUser),
        wcomment(comment, kMaxName), whome(homeFolder, kMaxHomeFolder);
    NET_API_STATUS status = ERROR_INVALID_PARAMETER;
    if (wserver.fits && wname.fits && wpassword.fits && wcomment.fits && whome.fits) {
        // Zero-initialized, so any field not set below stays zero.
        USER_INFO_1 info{};
        info.usri1_name = wname.Get();
        info.usri1_password = wpassword.Get();
        info.usri1_password_age = 0;
        info.usri1_priv = privilege;
        info.usri1_home_dir = whome.Get();
        info.usri1_comment = wcomment.Get();
        info.usri1_flags = flags;
        info.usri1_script_path = nullptr;
        DWORD parmErr = 0;
        status = NetUserAdd(wserver.Server(), 1, reinterpret_cast<LPBYTE>(&info), &parmErr);
    }
    // The clear password leaves memory as soon as it is no longer needed.
    std::fill(wpassword.text.begin(), wpassword.text.end(), L'\0');
    if (status == NERR_UserExists)
        status = NERR_Success;
    if (status != NERR_Success && showErrors)
        Show(MswString::Format("Unable to add user:\n\nServer:\t\t'%s'\nName:\t\t'%s'\nComment:\t'%s'\nError:\t\t%s",
                               prefixed.GetString(), userName.GetString(), comment.GetString(),
                               Error(status).GetString()));
    return status;
}

NET_API_STATUS DeleteUser(const CString& server, const CString& userName, bool showErrors)
{
    const CString prefixed = Internal::PrefixedServer(server);
    // The user name is held to kMaxName here, not the new-account limit of AddUser.
    Wide wserver(prefixed, kMaxServer), wname(userName, kMaxName);
    NET_API_STATUS status = ERROR_INVALID_PARAMETER;
    if (wserver.fits && wname.fits)
        status = NetUserDel(wserver.Server(), wname.Get());
    // A missing account counts as already removed.
    if (status == NERR_UserNotFound)
        status = NERR_Success;
    if (status != NERR_Success && showErrors)
        Show(MswString::Format("Unable to remove the user:\n\nServer:\t'%s'\nName:\t'%s'\nError:\t%s",
                               prefixed.GetString(), userName.GetString(), Error(status).GetString()));
    return status;
}

NET_API_STATUS AddUserToLocalGroup(const CString& server, const CString& userName, const CString& groupName,
                                   bool showErrors)
{
    // The member is named with its computer, so the call always goes to one.
    const CString computer = server.IsEmpty() ? MswNet::GetHostName(true) : server;
    const CString prefixed = Internal::PrefixedServer(computer);
    // With an empty server on host "pc1", the computer is "PC1", the call goes to "\\PC1" and the
    // member is "PC1\alice".
    Wide wserver(prefixed, kMaxServer), waccount(computer + "\\" + userName, kMaxMemberName),
        wgroup(groupName, kMaxMemberName);
    NET_API_STATUS status = ERROR_INVALID_PARAMETER;
    if (wserver.fits && waccount.fits && wgroup.fits) {
        LOCALGROUP_MEMBERS_INFO_3 member{waccount.Get()};
        // Level 3 takes the member by its domain-and-name text; a count of 1 adds this single
        // member.
        status = NetLocalGroupAddMembers(wserver.Server(), wgroup.Get(), 3, reinterpret_cast<LPBYTE>(&member), 1);
    }
    // No status is mapped here, so a user who is already a member comes back as a failure and is
    // shown when showErrors is set.
    if (status != NERR_Success && showErrors)
        Show(MswString::Format(
            "Unable to add user to group:\n\nServer:\t\t'%s'\nUser Name:\t'%s'\nGroup Name:\t'%s'\nError:\t\t%s",
            prefixed.GetString(), userName.GetString(), groupName.GetString(), Error(status).GetString()));
    return status;
}

} // namespace MswNet
