/*
 * Checks the device name rules and how CApplicationConfiguration keeps names. Every accepted
 * crypto device or key reader goes into the map for its kind and into one shared map of all
 * resource names. A refused name throws an API exception and changes no map. The tests also check
 * the 1-based response field positions and show that Clear resets only the flags.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "ApplicationConfiguration.h"
#include "ZarnErrors.h"

using VantrellZarn::CZarnApiException;

namespace {

// 0 when the name is accepted, -1 when skipped, else the API code thrown.
long Validate(const char* name, CMapStringToPtr& names, bool permitReserved)
{
    // Maps the outcome to one number: 0 for accepted, -1 for skipped, otherwise the thrown error
    // code. Every thrown exception must name the configuration source file.
    try {
        return ValidateDeviceName(name, names, permitReserved) ? 0 : -1;
    } catch (const CRCPtr<CZarnApiException>& e) {
        EXPECT_EQ(e->m_strFile, "CommonLib\\ApplicationConfiguration");
        return static_cast<long>(e->m_dwErrorCode);
    }
}

// All rows share one map, so a row can fail only because an earlier row was accepted. "HSM1" is
// accepted first, so the later "HSM1" is a repeat and gets 0x2221. Likewise the second
// accepted-style "EZIRK" call gets 0x2221. "ZIRK" is reserved (0x2222) even when reserved names
// are permitted. "EZIRK" is refused as reserved unless they are permitted. Empty names are skipped
// with -1. Names compare with case, so lowercase variants pass.
TEST(ApplicationQueryConfiguration, DeviceNameRules)
{
    struct Case {
        const char* name;
        bool permitReserved;
        long result;
    } cases[] = {
        {"", false, -1},          {"", true, -1},         {"ZIRK", false, 0x2222}, {"ZIRK", true, 0x2222},
        {"EZIRK", false, 0x2222}, {"EZIRK", true, 0},     {"ezirk", false, 0}, // names compare exactly
        {"HSM1", false, 0},       {"HSM1", true, 0x2221}, {"hsm1", false, 0},      {"EZIRK", true, 0x2221},
    };
    CMapStringToPtr names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Validate(c.name, names, c.permitReserved), c.result);
    }
    // Only the four accepted names ended up in the map; skipped and refused names were never
    // stored.
    std::set<std::string> keys;
    for (POSITION pos = names.GetStartPosition(); pos;) {
        CString key;
        void* value;
        names.GetNextAssoc(pos, key, value);
        keys.insert(key.str());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"EZIRK", "ezirk", "HSM1", "hsm1"}));
}

// The empty crypto device name is skipped, which leaves 2 crypto devices. Together with the
// reader, the shared map holds 3 names.
TEST(ApplicationQueryConfiguration, AddsKeepTheKindsApart)
{
    CApplicationConfiguration config;
    config.AddCryptoDevice("HSM1");
    config.AddCryptoDevice("EZIRK", true);
    config.AddCryptoDevice("");
    config.AddKeyReader("Reader");
    void* value = nullptr;
    EXPECT_TRUE(config.m_mapCryptoDevices.Lookup("HSM1", value));
    EXPECT_TRUE(config.m_mapCryptoDevices.Lookup("EZIRK", value));
    EXPECT_FALSE(config.m_mapCryptoDevices.Lookup("Reader", value));
    EXPECT_TRUE(config.m_mapKeyReaders.Lookup("Reader", value));
    EXPECT_EQ(config.m_mapCryptoDevices.GetCount(), 2);
    EXPECT_EQ(config.m_mapAllResourceNames.GetCount(), 3);

    // A refused name changes nothing.
    EXPECT_THROW(config.AddKeyReader("HSM1"), CRCPtr<CZarnApiException>);
    // "EZIRK" is already taken as a crypto device, so it cannot also become a key reader. Kinds
    // share one name space.
    EXPECT_THROW(config.AddKeyReader("EZIRK"), CRCPtr<CZarnApiException>);
    // "ZIRK" is refused even with reserved names permitted.
    EXPECT_THROW(config.AddCryptoDevice("ZIRK", true), CRCPtr<CZarnApiException>);
    EXPECT_EQ(config.m_mapKeyReaders.GetCount(), 1);
    EXPECT_EQ(config.m_mapAllResourceNames.GetCount(), 3);

    // Every name once, then a null position.
    std::set<std::string> seen;
    // GetNextResourceName returns the key at pos and moves pos on, leaving it null after the last
    // name.
    POSITION pos = config.m_mapAllResourceNames.GetStartPosition();
    while (pos)
        seen.insert(config.GetNextResourceName(pos).str());
    EXPECT_EQ(seen, (std::set<std::string>{"HSM1", "EZIRK", "Reader"}));
}

// Positions are 1-based. The call returns the field at p and sets p to the next position, or to 0
// after the last field. On an empty array it gives an empty holder and sets p to 0.
TEST(ApplicationQueryConfiguration, ResponseFieldPositions)
{
    CApplicationConfiguration config;
    int p = 1;
    EXPECT_EQ(config.GetNextResponseField(p).Get(), nullptr);
    EXPECT_EQ(p, 0);

    config.m_arrResponseFields.Add(CRCPtr<CAppResponseField>(new CAppResponseField("A", 0)));
    config.m_arrResponseFields.Add(CRCPtr<CAppResponseField>(new CAppResponseField("B", 3)));

    struct Step {
        int from;
        const char* name; // null: empty holder
        int to;
    } steps[] = {{1, "A", 2}, {2, "B", 0}, {0, nullptr, 0}, {-1, nullptr, 0}, {3, nullptr, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        int pos = s.from;
        CRCPtr<CAppResponseField> field = config.GetNextResponseField(pos);
        if (s.name) {
            ASSERT_NE(field.Get(), nullptr);
            EXPECT_EQ(field->m_strName, s.name);
            // The returned holder shares the object stored in the array at index from - 1; it is
            // not a copy.
            EXPECT_TRUE(field.SharesWith(config.m_arrResponseFields[s.from - 1]));
        } else {
            EXPECT_EQ(field.Get(), nullptr);
        }
        EXPECT_EQ(pos, s.to);
    }
}

// Clear sets the production flag, the final flag and the reserved value back to their defaults. It
// leaves the name and the device maps as they were.
TEST(ApplicationQueryConfiguration, ClearResetsTheFlagsOnly)
{
    CApplicationConfiguration config;
    EXPECT_FALSE(config.m_bProduction);
    EXPECT_FALSE(config.m_bFinal);
    EXPECT_EQ(config.m_uReserved, 0u);
    config.m_strName = "App";
    config.AddCryptoDevice("HSM1");
    config.m_bProduction = true;
    config.m_bFinal = true;
    config.m_uReserved = 7;
    config.Clear();
    EXPECT_FALSE(config.m_bProduction);
    EXPECT_FALSE(config.m_bFinal);
    EXPECT_EQ(config.m_uReserved, 0u);
    EXPECT_EQ(config.GetName(), "App");
    EXPECT_EQ(config.m_mapCryptoDevices.GetCount(), 1);
}

} // namespace
