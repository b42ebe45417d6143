/*
 * Gives the database login password. An unset Password setting yields the DefaultPassword setting,
 * while a set one is deciphered with a Triple DES key built from the KeyPieces setting. Any
 * outcome but a clean decipher is logged and falls back to the default.
 */
#include "DatabasePassword.h"

#include "DatabaseLog.h"
#include "SettingsCatalogue.h"

namespace DatabasePasswordSettings {
VantrellZarn::CZarnStringProperty DefaultPassword(2, kDefaultPasswordValueName, false, kDefaultDatabasePassword);
// Scrambled with a running byte that starts at 0x3C and grows by 0x1D.
VantrellZarn::CZarnStringProperty KeyPieces(2, kKeyPiecesValueName, false, kDatabaseKeyPieces);
} // namespace DatabasePasswordSettings

namespace {

// The volatile pointer keeps the compiler from dropping the stores to objects that are about to go
// out of scope.
void Wipe(void* p, size_t n)
{
    volatile BYTE* b = static_cast<volatile BYTE*>(p);
    while (n--)
        *b++ = 0;
}

} // namespace

int BuildDatabaseKey(TripleDesSchedule& encipher, TripleDesSchedule& decipher)
{
    // A bad key setting is only logged; the result is 0 in every case.
    if (!TripleDesKeyFromPieces(DatabasePasswordSettings::KeyPieces.Reload(), encipher, decipher))
        DatabaseLog("The database key setting is not 24 bytes of hex; stored passwords cannot be read");
    return 0;
}

CString GetDatabasePassword()
{
    const CString fallback = DatabasePasswordSettings::DefaultPassword.Reload();
    VantrellZarn::CZarnStringProperty& stored = ZarnSettings::Password;
    const CString text = stored.Load(stored.GetDefault());
    // An absent setting and one holding the property's default both return the fallback without
    // deciphering.
    if (text == stored.GetDefault())
        return fallback;
    TripleDesSchedule encipher, decipher;
    BuildDatabaseKey(encipher, decipher);
    CString password;
    const StoredPasswordResult result = DecipherStoredPassword(text, decipher, password);
    // The key schedules are zeroed before any result is returned.
    Wipe(&encipher, sizeof encipher);
    Wipe(&decipher, sizeof decipher);
    switch (result) {
    case STORED_PASSWORD_OK:
        return password;
    case STORED_PASSWORD_NOT_HEX:
        DatabaseLog("The stored database password is not hex text; the default password is used");
        break;
    case STORED_PASSWORD_TOO_SHORT:
        // An empty or too short value would decipher to an empty password.
        DatabaseLog("The stored database password is empty or too short; the default password is used");
        break;
    case STORED_PASSWORD_UNREADABLE:
        DatabaseLog("The stored database password cannot be deciphered; the default password is used");
        break;
    }
    return fallback;
}
