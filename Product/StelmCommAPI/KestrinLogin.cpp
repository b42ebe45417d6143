/*
 * Builds the database login from registry values under the service's own key, each falling back to
 * a built-in default when it cannot be read, and turns a login into an ODBC connection string. The
 * password is deciphered with a key schedule made from stored key pieces or their default, and the
 * schedule is wiped right after use.
 */
#include "KestrinLogin.h"

#include "KestrinSettings.h"
#include "OdbcSession.h"
#include "TripleDes.h"

namespace KestrinLogin {

namespace {

const char kMorlKey[] = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\";

std::string MorlValuePath(const char* name)
{
    return std::string(kMorlKey) + name;
}

// Any failed read yields the default, whether the value is missing, denied or of another type.
std::string Served(const char* name, const char* otherwise)
{
    std::string value;
    if (KestrinSettings::Get(CString(MorlValuePath(name)), KestrinSettings::KIND_STRING, value) == MORL_SUCCESS)
        return value;
    return otherwise;
}

void Wipe(void* p, size_t n)
{
    // Volatile writes keep the compiler from dropping the clearing of schedules that are dead
    // afterwards.
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

std::string Password()
{
    const std::string fallback = Served(kDefaultPasswordValueName, kDefaultDatabasePassword);
    const std::string stored = Served("Password", kNoStoredPassword);
    // A stored value equal to the no-password marker counts as no stored password.
    if (stored == kNoStoredPassword)
        return fallback;
    TripleDesSchedule encipher, decipher;
    TripleDesKeyFromPieces(CString(Served(kKeyPiecesValueName, kDatabaseKeyPieces)), encipher, decipher);
    CString password;
    const StoredPasswordResult result = DecipherStoredPassword(CString(stored), decipher, password);
    Wipe(&encipher, sizeof encipher);
    Wipe(&decipher, sizeof decipher);
    return result == STORED_PASSWORD_OK ? password.str() : fallback;
}

} // namespace

Login Configured()
{
    Login login;
    login.dataSource = Served("OdbcDSN", "Stelmar20_SQL");
    login.userName = Served("UserName", "Stelmar");
    if (!login.userName.empty())
        login.password = Password();
    return login;
}

std::string ConnectionString(const Login& login)
{
    std::string connect = "DSN=" + OdbcSession::Braced(login.dataSource) + ";";
    if (!login.userName.empty()) {
        connect += "UID=" + OdbcSession::Braced(login.userName) + ";";
        connect += "PWD=" + OdbcSession::Braced(login.password) + ";";
    }
    return connect;
}

} // namespace KestrinLogin
