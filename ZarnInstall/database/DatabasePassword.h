// The password of the product's database login: the stored value (the
// Password setting, hex of a Triple DES cipher text) or the default.
#pragma once

#include "Afx.h"
#include "TripleDes.h"
#include "ZarnProperty.h"

namespace DatabasePasswordSettings {
// The default database password ("Hollowbriant"), a setting of the
// installation library.
extern VantrellZarn::CZarnStringProperty DefaultPassword;
// The cipher key as hex of its six scrambled 4-byte pieces, in order.
extern VantrellZarn::CZarnStringProperty KeyPieces;
} // namespace DatabasePasswordSettings

CString GetDatabasePassword();

// Builds the key from the stored pieces; returns 0.
int BuildDatabaseKey(TripleDesSchedule& encipher, TripleDesSchedule& decipher);
