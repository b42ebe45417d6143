// The database password: the getter's fall-backs.
#include "DatabasePassword.h"

#include <vector>

#include "MswBytes.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"

namespace {

// Renders n bytes as hex text through MswBytes, passing the count as the INT_PTR that call takes.
std::string HexOf(const BYTE* p, size_t n)
{
    return MswBytes::BytesToHexText(p, static_cast<INT_PTR>(n)).GetString();
}

// The enciphering side, as the product's tools build a stored value.
std::string Encipher(const std::vector<BYTE>& plain)
{
    // Only the enciphering schedule of the pair is used here.
    TripleDesSchedule enc, dec;
    BuildDatabaseKey(enc, dec);
    std::string hex;
    // Enciphers 8 bytes at a time, so plain must be a whole number of blocks, as Frame makes it;
    // each block's hex is followed by a space, so a 24-byte frame gives three space-separated
    // block texts.
    for (size_t i = 0; i < plain.size(); i += 8) {
        BYTE out[8];
        TripleDesBlock(enc, plain.data() + i, out);
        hex += HexOf(out, 8) + " ";
    }
    return hex;
}

// Lays out the marker, three zero bytes, a one-byte length, the password, then padding: "pw" gives
// 5 + 2 = 7 bytes and one padding byte makes 8, one block; "a longer password" gives 22 bytes,
// padded to 24. The do-while always adds at least one padding byte, so a 3-character password (8
// bytes) grows to 16.
std::vector<BYTE> Frame(const std::string& password, BYTE marker = kPasswordFrameMarker,
                        BYTE padding = kPasswordFramePadding)
{
    std::vector<BYTE> f;
    f.reserve(5 + password.size() + 8);
    for (BYTE b : {marker, BYTE(0), BYTE(0), BYTE(0), static_cast<BYTE>(password.size())})
        f.push_back(b);
    for (char c : password)
        f.push_back(static_cast<BYTE>(c));
    do
        f.push_back(padding);
    while (f.size() % 8 != 0);
    return f;
}

} // namespace

class DatabasePasswordTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The registry-backed store is what the Set calls below write to and the getter reads
        // from.
        InstallRegistrySettingsStore();
    }
    void TearDown() override
    {
        // The global store is replaced by an empty pointer before the prefix goes away.
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }
};

TEST_F(DatabasePasswordTest, StoredValuesAndTheirFallbacks)
{
    struct Case {
        const char* what;
        std::string stored; // "" leaves the setting absent
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"absent", "", "Hollowbriant"},
        {"the default text", "<default>", "Hollowbriant"},
        {"not hex", "0g", "Hollowbriant"},
        {"odd digit count", "123", "Hollowbriant"},
        {"too short", "01 02 03", "Hollowbriant"},
        {"not a multiple of 8", "01 02 03 04 05 06 07 08 09", "Hollowbriant"},
        {"two bytes in one block", Encipher(Frame("pw")), "pw"},
        {"several blocks", Encipher(Frame("a longer password")), "a longer password"},
        {"wrong padding", Encipher(Frame("pw", kPasswordFrameMarker, 0x00)), "Hollowbriant"},
        {"wrong marker", Encipher(Frame("pw", 0x00)), "Hollowbriant"},
    };
    for (const Case& c : cases) {
        // An empty stored value skips Set, so only the first case, run before any Set, really has
        // the setting absent.
        if (!c.stored.empty())
            ZarnSettings::Password.Set(c.stored.c_str());
        EXPECT_STREQ(GetDatabasePassword(), c.expected) << c.what;
    }
    // The default password is a setting of its own.
    ZarnSettings::Password.Set("<default>");
    DatabasePasswordSettings::DefaultPassword.Set("Site default");
    EXPECT_STREQ(GetDatabasePassword(), "Site default");
}
