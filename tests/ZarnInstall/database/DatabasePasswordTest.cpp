// The database password: DES and Triple DES against the published vectors,
// the frame rules, and the getter's fall-backs.
#include "DatabasePassword.h"

#include <vector>

#include "MswBytes.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"

namespace {

std::vector<BYTE> Hex(const char* hex)
{
    CByteArray bytes;
    EXPECT_TRUE(MswBytes::HexToBytes(bytes, hex));
    return std::vector<BYTE>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}

std::string HexOf(const BYTE* p, size_t n)
{
    return MswBytes::BytesToHexText(p, static_cast<INT_PTR>(n)).GetString();
}

// The enciphering side, as the product's tools build a stored value.
std::string Encipher(const std::vector<BYTE>& plain)
{
    TripleDesSchedule enc, dec;
    BuildDatabaseKey(enc, dec);
    std::string hex;
    for (size_t i = 0; i < plain.size(); i += 8) {
        BYTE out[8];
        TripleDesBlock(enc, plain.data() + i, out);
        hex += HexOf(out, 8) + " ";
    }
    return hex;
}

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

TEST(TripleDes, MatchesThePublishedVectors)
{
    // FIPS 46 worked example; three equal keys make Triple DES single DES.
    const auto k = Hex("133457799BBCDFF1");
    std::vector<BYTE> key;
    for (int i = 0; i < 3; ++i)
        key.insert(key.end(), k.begin(), k.end());
    TripleDesSchedule enc, dec;
    TripleDesSetKeys(key.data(), enc, dec);
    const auto plain = Hex("0123456789ABCDEF");
    BYTE out[8], back[8];
    TripleDesBlock(enc, plain.data(), out);
    EXPECT_EQ(HexOf(out, 8), "85 e8 13 54 0f 0a b4 05");
    TripleDesBlock(dec, out, back);
    EXPECT_EQ(HexOf(back, 8), "01 23 45 67 89 ab cd ef");

    // NIST SP 800-67 example, blocks 2 and 3.
    const auto key3 = Hex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
    TripleDesSetKeys(key3.data(), enc, dec);
    const std::string text = "The qufck brown fox jump";
    TripleDesBlock(enc, reinterpret_cast<const BYTE*>(text.data()) + 8, out);
    EXPECT_EQ(HexOf(out, 8), "cc e2 1c 81 12 25 6f e6");
    TripleDesBlock(enc, reinterpret_cast<const BYTE*>(text.data()) + 16, out);
    EXPECT_EQ(HexOf(out, 8), "68 d5 c0 5d d9 b6 b9 00");
}

TEST(TripleDes, FrameCodes)
{
    TripleDesSchedule enc, dec;
    BuildDatabaseKey(enc, dec);
    BYTE cipher[16] = {};
    BYTE out[16];
    DWORD length = 10;
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, nullptr, &length, out, 0), kTripleDesNoData);
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, cipher, nullptr, out, 0), kTripleDesNoLength);
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, cipher, &length, nullptr, 0), kTripleDesNoData);
    EXPECT_EQ(TripleDesDecryptFrame(dec, 12, cipher, &length, out, 0), kTripleDesBadFrame);
    length = 9;
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, cipher, &length, out, 0), kTripleDesBufferTooSmall);
    EXPECT_EQ(length, 10u);
}

class DatabasePasswordTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        InstallRegistrySettingsStore();
    }
    void TearDown() override
    {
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
        if (!c.stored.empty())
            ZarnSettings::Password.Set(c.stored.c_str());
        EXPECT_STREQ(GetDatabasePassword(), c.expected) << c.what;
    }
    // The default password is a setting of its own.
    ZarnSettings::Password.Set("<default>");
    DatabasePasswordSettings::DefaultPassword.Set("Site default");
    EXPECT_STREQ(GetDatabasePassword(), "Site default");
}
