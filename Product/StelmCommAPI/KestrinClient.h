// The Kestrin client library at its own interface. When the server named is
// this machine, it serves the calls itself: the remote settings are the
// values at their registry paths in the prefix's registry (where the
// installer's registry settings store writes them), and the general key
// objects are read from the product database through ODBC. When it names
// another machine, the prefix's host map (hosts.ini) gives that machine's
// address and the calls go to its Zarn MORL service (KestrinRemote.h), which
// serves them the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KestrinSettings.h"
#include "MorlStatus.h"

namespace Kestrin {

// The identity of a calling component, carried with every call.
struct Identity {
    uint32_t component = 0;
    std::string machineName;
    std::string machineIp;
    std::string userName;
};

// Query bytes of a key object: each names the member a condition compares.
enum Selector : uint8_t {
    SELECT_KEYINJ = 2,
    SELECT_KEYCHK = 3,
    SELECT_KEYHOLD = 5,
    SELECT_KEYGEN = 6,
    SELECT_ENTDATE = 7,
    SELECT_KEYVER = 8,
    SELECT_EXPDATE = 9,
    SELECT_COMMENT = 10,
    SELECT_KEYIDENT = 11,
    SELECT_KEYXFORM = 13,
    SELECT_ZARNVERSION = 160,
    SELECT_KEKCV = 161,
    SELECT_KEYPATH = 162,
};

// One general key object: a row of the product database's GENERALKEY table,
// and the query bytes of a filter.
struct KeyObject {
    long long keyNum = 0;
    std::string keyInj;
    std::string keyChk;
    std::string keyBlob;
    std::string keyHold;
    std::string keyGen;
    std::string entDate;
    std::string keyVer;
    std::string expDate;
    std::string comment;
    std::string keyIdent;
    std::string keyXform;
    uint32_t zarnVersion = 0;
    uint32_t recordVersion = 0;
    std::string kekcv;
    std::string keyPath;
    std::string query;
};

// Readies the client for this process; server is the machine the client
// setting names (empty: this machine). A machine the host map does not hold,
// or whose service does not answer, gives MORL_SERVER_UNAVAILABLE, a registry
// the service may not use MORL_ACCESS_DENIED. The caller's identity is asked
// for only when a call goes to another machine.
MorlApiStatus Initialize(const std::string& clientName, const std::string& server,
                         const std::function<Identity()>& caller);
MorlApiStatus Terminate(const std::string& clientName, const std::function<Identity()>& caller);

// The general key objects that match the filter; MORL_NO_OBJECT_FOUND when none does.
MorlApiStatus GetObjects(const Identity& caller, const KeyObject& filter, std::vector<KeyObject>& objects);

// A remote setting by its registry path. A value that is not stored gives
// MORL_SETTING_MISSING and leaves the out value alone.
MorlApiStatus GetSetting(const Identity& caller, const std::string& valuePath, KestrinSettings::Kind kind,
                         std::string& value);
MorlApiStatus SetSetting(const Identity& caller, const std::string& valuePath, KestrinSettings::Kind kind,
                         const std::string& value);

} // namespace Kestrin
