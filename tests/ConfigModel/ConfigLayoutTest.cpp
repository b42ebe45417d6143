// Both configuration layouts against the prefix's registry: golden dumps written
// out from the layout tables, loads of hand-built trees, name checks, and saves
// that fail half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include <functional>
#include <memory>

#include "ConfigLayout.h"
#include "ConfigLayoutV1.h"
#include "ConfigTypes.h"
#include "LayoutTestSupport.h"
#include "TestRegistry.h"
#include "TestPrefix.h"

namespace {

// Builds the array in brace order, so an empty list gives an empty array; `JoinDeviceNames` is
// checked on that case below.
CStringArray Names(std::initializer_list<const char*> names)
{
    CStringArray a;
    for (const char* n : names)
        a.Add(n);
    return a;
}

// Turns an MFC-style string array into a standard vector so that gtest can compare whole name
// lists with one `EXPECT_EQ` and print both sides when they differ.
std::vector<std::string> Vec(const CStringArray& a)
{
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i].str());
    return v;
}

// The records of one configuration, owned here.
struct Config {
    // The version picks the layout in `Save` and `Load`: 1 goes to `ConfigLayoutV1` and every
    // other value goes to `ConfigLayout`. That is why version 0 and version 7 both produce
    // resource-layout trees.
    explicit Config(const char* name, int version) : name(name), version(version) {}
    CString name;
    int version;
    CResponseFieldList fields;
    CTambletList equipment;
    CDeviceList resources;
    CCDeviceAssignmentList assignments;
    // The layouts reach this object's four lists through the returned reference bundle. After
    // `Load`, the tests read `fields`, `equipment`, `resources` and `assignments` straight from
    // the `Config`.
    ConfigurationRef Ref() { return ConfigurationRef{name, version, fields, equipment, resources, assignments}; }

    // Uses the three-argument equipment constructor with port "COM1". A version-1 save gives such
    // equipment no slot keys, only its own key. Equipment is appended, so the first one added is
    // the one `RemoveHead` takes.
    CEquipment* AddEquipment(const char* n)
    {
        CEquipment* e = new CEquipment(n, "COM1", "0");
        equipment.AddTail(e);
        return e;
    }
    // Looks a name up in any device list, global or local. The lookups match regardless of case:
    // "CRYPTO1" finds a resource stored as "crypto1". It gives nullptr when nothing matches, so
    // tests can expect absence with `EXPECT_EQ`.
    const CDevice* Resource(const CDeviceList& list, const char* n) const
    {
        POSITION pos = list.FindByName(n);
        return pos ? list.GetDeviceAt(pos) : nullptr;
    }
    // Same case-insensitive lookup over equipment, so "line1" finds equipment loaded as "LINE1".
    // Callers that dereference the result right away rely on the name being present.
    CEquipment* Equipment(const char* n)
    {
        POSITION pos = equipment.FindByName(n);
        return pos ? equipment.GetEquipmentAt(pos) : nullptr;
    }
};

// Every configuration lives under this key, with its name as the next path element. `Dump` and `K`
// both build paths from it.
const CString kRoot = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig";

class ConfigLayoutTest : public PrefixTest {
protected:
    // Returns the subtree as text in the format of the golden strings: one "[relative path]" line
    // per key and one indented "name = TYPE:value" line per value. Subkeys come in name order, not
    // in the order they were written; for example Crypto1, EZIRK and KEYA appear in that order
    // although KEYA was added before the virtual reader.
    std::string Dump(const char* name) { return ztest::DumpKey(kRoot + "\\" + name); }

    // A resource-layout configuration with every kind of entry.
    static void FillResourceConfig(Config& c)
    {
        // PAN has type 0 and Name has type 3. In the golden tree they are stored as Type 1 and
        // Type 0, and the sequence is kept unchanged.
        c.fields.AddTail(CResponseField("PAN", 0, 0));
        c.fields.AddTail(CResponseField("Name", 3, 1));
        // The second constructor argument becomes the stored Type and the fourth becomes Global.
        // So Crypto1 dumps as Global 1, Type 0, and its two device names are joined as
        // "HSM1;HSM2".
        c.resources.AddTail(new CDevice("Crypto1", 0, 0, 1, "", 0, 1, Names({"HSM1", "HSM2"})));
        c.resources.AddTail(new CDevice("KEYA", 1, 0, 0, "", 0, 2));
        // The virtual reader is stored under the key EZIRK, as the golden dump shows, and a load
        // turns that key back into this name.
        c.resources.AddTail(new CDevice(VIRTUAL_DEDICATED_READER, 1, 0, 0, "", 0, 3, Names({"R1"})));
        CEquipment* line1 = c.AddEquipment("Line1");
        // Resources inside an equipment have no Global value in the dump, only Type, Load
        // Balancing and Devices.
        line1->GetDeviceList().AddTail(new CDevice("KEYA", 1, 0, 0, "", 0, 4, Names({"R2"})));
        line1->GetDeviceList().AddTail(new CDevice(VIRTUAL_DEDICATED_READER, 1, 0, 0, "", 0, 5));
        // Line0 holds no resources, so it dumps as a bare key with no subkeys.
        c.AddEquipment("Line0");
    }

    // A version-1 configuration: one equipment with KEYA, KEYC, the virtual
    // reader and two devices, one with every slot and no devices.
    static void FillV1Config(Config& c)
    {
        // The five readers fill the slots 0 to 4 in order. The golden dump names them KEYA, KEYB,
        // KEYC, KEYD and EZIRK, so `a` carries R1;R2 to KEYA and `v` carries R3 to EZIRK.
        CKeyReader a, b, cc, d, v;
        a.SetAssignedDevices(Names({"R1", "R2"}));
        v.SetAssignedDevices(Names({"R3"}));
        CEquipment* line1 = new CEquipment("Line1", "COM2", a, b, cc, d, v);
        // Slots 1 and 3 (KEYB and KEYD) are marked not stored, so Line1 gets no keys for them.
        // Line1 ends up with KEYA, KEYC and EZIRK plus its two devices.
        line1->GetKeyReader(1)->SetStored(false);
        line1->GetKeyReader(3)->SetStored(false);
        // Version-1 device keys drop the "Crypto" prefix, so "Crypto12" is written as key "12"
        // under Line1 and again under Global with Global 0.
        line1->GetDeviceList().AddTail(new CDevice("Crypto12", 0, 0, 0, "", 0, 1, Names({"HSM1"})));
        line1->GetDeviceList().AddTail(new CDevice("Crypto3", 0, 0, 0, "", 0, 2));
        c.equipment.AddTail(line1);
        // The five-reader constructor leaves every slot stored, so Line2 writes all five slot
        // keys. It is the only source of the Global KEYB and KEYD keys.
        c.equipment.AddTail(
            new CEquipment("Line2", "COM1", CKeyReader(), CKeyReader(), CKeyReader(), CKeyReader(), CKeyReader()));
    }

    // An `ASSERT` inside this helper only returns from the helper; the test goes on, and the
    // failure is still recorded. A successful save must also leave `message` empty.
    void Save(Config& c)
    {
        CString message;
        bool ok = c.version == 1 ? ConfigLayoutV1::SaveConfiguration(c.Ref(), message)
                                 : ConfigLayout::SaveConfiguration(c.Ref(), message);
        ASSERT_TRUE(ok) << message.GetString();
        EXPECT_TRUE(message.IsEmpty());
    }

    // Returns what the chosen layout returns. The tests show this is false whenever at least one
    // item was put into `skipped`, and that the rest is still loaded.
    bool Load(Config& c, CStringArray& skipped)
    {
        auto ref = c.Ref();
        return c.version == 1 ? ConfigLayoutV1::LoadConfiguration(ref, skipped)
                              : ConfigLayout::LoadConfiguration(ref, skipped);
    }

    // Builds the full registry path of a configuration the same way `Dump` does, so registry
    // writes in tests land in the tree that `Dump` reads.
    CString K(const char* name) { return kRoot + "\\" + name; }
    // Each helper asserts that its registry write worked. A failed setup therefore stops the
    // helper before the load under test sees a partial tree.
    void Dword(const CString& path, DWORD v) { ASSERT_TRUE(ztest::reg::SetDword(path, v)); }
    void Text(const CString& path, const char* v) { ASSERT_TRUE(ztest::reg::SetString(path, v, false)); }
    // One resource key of the resource layout.
    void Resource(const CString& key, int mapping, int kind, const char* devices, bool global = true)
    {
        // Local resources are written with `global` false, because the layout's own dumps show no
        // Global value under Local. The `mapping` argument is then ignored.
        if (global)
            Dword(key + "\\Global", mapping);
        Dword(key + "\\Type", kind);
        // Load Balancing is always written as 1, the same value every save in the goldens
        // produces.
        Dword(key + "\\Load Balancing", 1);
        Text(key + "\\Devices", devices);
    }
};

// Exact text of a resource-layout save of `FillResourceConfig`, compared whole. Any change in a
// value's name, type or text, or an extra key, fails the comparison. The version text is "3.3"
// even though the configuration's version is 7.
const char* const kResourceGolden = "[]\n"
                                    "  version = REG_SZ:\"3.3\"\n"
                                    "[Global]\n"
                                    "[Global\\Crypto1]\n"
                                    "  Global = REG_DWORD:1\n"
                                    "  Type = REG_DWORD:0\n"
                                    "  Load Balancing = REG_DWORD:1\n"
                                    "  Devices = REG_SZ:\"HSM1;HSM2\"\n"
                                    "[Global\\EZIRK]\n"
                                    "  Global = REG_DWORD:0\n"
                                    "  Type = REG_DWORD:1\n"
                                    "  Load Balancing = REG_DWORD:1\n"
                                    "  Devices = REG_SZ:\"R1\"\n"
                                    "[Global\\KEYA]\n"
                                    "  Global = REG_DWORD:0\n"
                                    "  Type = REG_DWORD:1\n"
                                    "  Load Balancing = REG_DWORD:1\n"
                                    "  Devices = REG_SZ:\"\"\n"
                                    "[Local]\n"
                                    "[Local\\Line0]\n"
                                    "[Local\\Line1]\n"
                                    "[Local\\Line1\\EZIRK]\n"
                                    "  Type = REG_DWORD:1\n"
                                    "  Load Balancing = REG_DWORD:1\n"
                                    "  Devices = REG_SZ:\"\"\n"
                                    "[Local\\Line1\\KEYA]\n"
                                    "  Type = REG_DWORD:1\n"
                                    "  Load Balancing = REG_DWORD:1\n"
                                    "  Devices = REG_SZ:\"R2\"\n"
                                    "[ResponseFields]\n"
                                    "[ResponseFields\\Name]\n"
                                    "  Type = REG_DWORD:0\n"
                                    "  Sequence = REG_DWORD:1\n"
                                    "[ResponseFields\\PAN]\n"
                                    "  Type = REG_DWORD:1\n"
                                    "  Sequence = REG_DWORD:0\n";

// Exact text of a version-1 save of `FillV1Config`. Each slot and device is written once under its
// equipment in Local and again under Global with Global 0. Devices use their number as key.
const char* const kV1Golden = "[]\n"
                              "  version = REG_SZ:\"1.0\"\n"
                              "[Global]\n"
                              "[Global\\12]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:0\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"HSM1\"\n"
                              "[Global\\3]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:0\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              // Line2's empty items are written last and win the shared Global keys.
                              "[Global\\EZIRK]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Global\\KEYA]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Global\\KEYB]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Global\\KEYC]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Global\\KEYD]\n"
                              "  Global = REG_DWORD:0\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local]\n"
                              "[Local\\Line1]\n"
                              "[Local\\Line1\\12]\n"
                              "  Type = REG_DWORD:0\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"HSM1\"\n"
                              "[Local\\Line1\\3]\n"
                              "  Type = REG_DWORD:0\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local\\Line1\\EZIRK]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"R3\"\n"
                              "[Local\\Line1\\KEYA]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"R1;R2\"\n"
                              "[Local\\Line1\\KEYC]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local\\Line2]\n"
                              "[Local\\Line2\\EZIRK]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local\\Line2\\KEYA]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local\\Line2\\KEYB]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local\\Line2\\KEYC]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n"
                              "[Local\\Line2\\KEYD]\n"
                              "  Type = REG_DWORD:1\n"
                              "  Load Balancing = REG_DWORD:1\n"
                              "  Devices = REG_SZ:\"\"\n";

} // namespace

TEST_F(ConfigLayoutTest, ResourceLayoutSaveWritesGoldenTree)
{
    // Version 7 sends `Save` to the resource layout.
    Config c("App1", 7);
    FillResourceConfig(c);
    Save(c);
    EXPECT_EQ(Dump("App1"), kResourceGolden);
}

TEST_F(ConfigLayoutTest, VersionOneSaveWritesGoldenTree)
{
    // The layout is called directly, because `Save` would send version 5 to the resource layout.
    Config c("Old1", 5); // the layout always writes "1.0"
    FillV1Config(c);
    CString message;
    ASSERT_TRUE(ConfigLayoutV1::SaveConfiguration(c.Ref(), message)) << message.GetString();
    EXPECT_EQ(Dump("Old1"), kV1Golden);
}

TEST_F(ConfigLayoutTest, VersionWithoutTextIsSavedAsOneZero)
{
    // With no fields, resources or equipment, only the version value is checked. Version 0 goes
    // through the resource layout by `Save`'s dispatch.
    Config c("App0", 0);
    Save(c);
    EXPECT_EQ(ztest::reg::GetStringValue(K("App0") + "\\version"), "1.0");
}

TEST_F(ConfigLayoutTest, RoundTripGivesTheSameTree)
{
    Config first("App1", 7);
    FillResourceConfig(first);
    // A load gives every equipment the virtual reader; Line0 has it from the start.
    first.Equipment("Line0")->GetDeviceList().AddTail(new CDevice(VIRTUAL_DEDICATED_READER, 1, 0, 0, "", 0, 6));
    // Without the extra reader on Line0, the reloaded configuration would hold one reader more
    // than the first save wrote. The second dump would then differ in `Local\Line0`.
    Save(first);
    const std::string saved = Dump("App1");

    EXPECT_EQ(ztest::reg::GetStringValue(K("App1") + "\\version"), "3.3");
    Config second("App1", 7);
    // Response fields are read by their own call before the configuration load; the second save
    // needs them to write `ResponseFields` again.
    ConfigLayout::LoadResponseFields("App1", second.fields);
    CStringArray skipped;
    EXPECT_TRUE(Load(second, skipped));
    EXPECT_EQ(skipped.GetSize(), 0);
    Save(second);
    // Byte-for-byte equality shows that the load restored every key and value the first save
    // wrote.
    EXPECT_EQ(Dump("App1"), saved);

    // The stored Type inverts the type: 0 and 3 go out as 1 and 0, and come back as 0 and 1.
    ASSERT_EQ(second.fields.GetCount(), 2);
    // Fields come back in key order, Name before PAN, not in the order they were first added. The
    // tail is therefore PAN.
    EXPECT_EQ(second.fields.GetHead().GetName(), "Name");
    EXPECT_EQ(second.fields.GetHead().GetType(), 1);
    EXPECT_EQ(second.fields.GetTail().GetType(), 0);

    Config v1("Old1", 1);
    FillV1Config(v1);
    Save(v1);
    EXPECT_EQ(ztest::reg::GetStringValue(K("Old1") + "\\version"), "1.0");
    // `skipped` is reused here without clearing; it is still empty from the first load.
    Config v1Again("Old1", 1);
    EXPECT_TRUE(Load(v1Again, skipped));
    Save(v1Again);
    // Reloading a version-1 tree and saving it again rebuilds the same golden. This includes the
    // Global keys that Line2's empty items overwrote.
    EXPECT_EQ(Dump("Old1"), kV1Golden);
}

TEST_F(ConfigLayoutTest, LoadOfEmptyKeyGivesOnlyTheVirtualReader)
{
    // The key exists but has no subkeys, so the load has only its own defaults to add.
    ztest::reg::CreateKey(K("Empty"));
    Config c("Empty", 7);
    CStringArray skipped;
    EXPECT_TRUE(Load(c, skipped));
    ASSERT_EQ(c.resources.GetCount(), 1);
    const CDevice* v = static_cast<const CDevice*>(c.resources.GetHead());
    EXPECT_EQ(v->GetName(), VIRTUAL_DEDICATED_READER);
    // The added reader has kind 1, the same Type the saves write for it.
    EXPECT_EQ(v->GetKind(), 1);
    EXPECT_EQ(v->GetAssignedDevices().GetSize(), 0);
    EXPECT_TRUE(c.equipment.IsEmpty());
    EXPECT_TRUE(c.assignments.IsEmpty()); // the added reader gets no assignment
}

TEST_F(ConfigLayoutTest, LoadTurnsEzirkBackAndKeepsExactNames)
{
    const CString k = K("App");
    // The EZIRK key must come back as the virtual reader with R1 and R2. The lowercase global
    // crypto1 keeps its exact spelling.
    Resource(k + "\\Global\\EZIRK", 0, 1, "R1;R2");
    Resource(k + "\\Global\\crypto1", 1, 0, "HSM1");
    Resource(k + "\\Local\\LINE1\\EZIRK", 0, 1, "R3", false);
    // This local key is written without a Global value, yet the test expects mapping 1 on it. That
    // value can only come from its global twin crypto1, which is matched regardless of case.
    Resource(k + "\\Local\\LINE1\\Crypto1", 0, 0, "HSM2", false); // finds its twin crypto1
    // An equipment key with no subkeys still becomes equipment, and it receives the added virtual
    // reader.
    ztest::reg::CreateKey(k + "\\Local\\Line2");

    Config c("App", 7);
    CStringArray skipped;
    // On failure, the number of skipped items is printed to help locate the bad key.
    EXPECT_TRUE(Load(c, skipped)) << Vec(skipped).size();

    int readers = 0;
    for (POSITION pos = c.resources.GetHeadPosition(); pos;)
        if (c.resources.GetNextDevice(pos)->GetName() == VIRTUAL_DEDICATED_READER)
            ++readers;
    // The EZIRK key already gave the reader, so the load must not add a second one to the global
    // list.
    EXPECT_EQ(readers, 1);
    const CDevice* v = c.Resource(c.resources, VIRTUAL_DEDICATED_READER);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Vec(v->GetAssignedDevices()), (std::vector<std::string>{"R1", "R2"}));
    const CDevice* crypto = c.Resource(c.resources, "CRYPTO1");
    ASSERT_NE(crypto, nullptr);
    EXPECT_EQ(crypto->GetName(), "crypto1");
    EXPECT_EQ(crypto->GetMapping(), 1);
    EXPECT_EQ(crypto->GetConnection(), 0);

    ASSERT_EQ(c.equipment.GetCount(), 2);
    CEquipment* line1 = c.Equipment("line1");
    ASSERT_NE(line1, nullptr);
    EXPECT_EQ(line1->GetName(), "LINE1");
    // The registry holds no port for equipment, so a loaded equipment reports "COM1".
    EXPECT_EQ(line1->GetPort(), "COM1");
    // LINE1 has two devices: the reader read from its EZIRK key and its Crypto1.
    EXPECT_EQ(line1->GetDeviceCount(), 2);
    EXPECT_EQ(line1->GetDeviceList().GetCount(), 2);
    const CDevice* local = c.Resource(line1->GetDeviceList(), "Crypto1");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetMapping(), 1);
    EXPECT_EQ(Vec(local->GetAssignedDevices()), (std::vector<std::string>{"HSM2"}));
    CEquipment* line2 = c.Equipment("Line2");
    ASSERT_NE(line2, nullptr);
    ASSERT_EQ(line2->GetDeviceList().GetCount(), 1); // only the added virtual reader

    // Assignments: one per resource read, with the in-memory names.
    bool found = false;
    // `found` is overwritten on each match, so the check relies on a single reader assignment for
    // LINE1.
    for (POSITION pos = c.assignments.GetHeadPosition(); pos;) {
        const CDeviceAssignment* a = c.assignments.GetNextAssignment(pos);
        if (a->GetEquipmentName() == "LINE1" && a->GetResourceName() == VIRTUAL_DEDICATED_READER)
            found = a->HasDevice("R3");
    }
    EXPECT_TRUE(found);

    // A key ezirk is not the reader's key: the name test is exact.
    Resource(K("Lower") + "\\Global\\ezirk", 0, 1, "R9");
    Config lower("Lower", 7);
    // "ezirk" loads as an ordinary resource, so the reader is still added. It goes after the
    // loaded resources, which puts it at the tail.
    EXPECT_TRUE(Load(lower, skipped));
    ASSERT_EQ(lower.resources.GetCount(), 2);
    EXPECT_EQ(static_cast<const CDevice*>(lower.resources.GetHead())->GetName(), "ezirk");
    EXPECT_EQ(static_cast<const CDevice*>(lower.resources.GetTail())->GetName(), VIRTUAL_DEDICATED_READER);
}

TEST_F(ConfigLayoutTest, LoadSkipsOnlyUnreadableResources)
{
    const CString k = K("App");
    // Each key below tests one rule: B has no Load Balancing, C has Type stored as text, D has
    // mapping 1 and an empty Devices, Extra has no global twin, and Z's global twin is written
    // after its local use.
    Resource(k + "\\Global\\A", 0, 1, "R1");
    Resource(k + "\\Global\\B", 0, 1, "R2");
    ztest::reg::DeleteValue(k + "\\Global\\B\\Load Balancing");
    Resource(k + "\\Global\\C", 0, 1, "R3");
    Text(k + "\\Global\\C\\Type", "1"); // wrong type
    Resource(k + "\\Global\\D", 1, 0, "");
    Resource(k + "\\Local\\Line1\\A", 0, 1, "R4", false);
    Resource(k + "\\Local\\Line1\\Extra", 0, 1, "R5", false); // no Global twin
    Resource(k + "\\Local\\Line1\\Z", 0, 1, "R6", false);
    Resource(k + "\\Global\\Z", 0, 1, "");
    // A second list naming the same twins is judged by them alike.
    Resource(k + "\\Local\\Line2\\Extra", 0, 1, "R7", false);
    Resource(k + "\\Local\\Line2\\Z", 0, 1, "R8", false);

    Config c("App", 7);
    CStringArray skipped;
    // The load reports failure because items were skipped, but it keeps everything readable.
    EXPECT_FALSE(Load(c, skipped));
    EXPECT_EQ(Vec(skipped),
              (std::vector<std::string>{"Global\\B", "Global\\C", "Local\\Line1\\Extra", "Local\\Line2\\Extra"}));
    EXPECT_NE(c.Resource(c.resources, "A"), nullptr);
    EXPECT_NE(c.Resource(c.resources, "D"), nullptr);
    // Z is written globally only after the local Z keys, so the order of registry writes does not
    // affect twin matching.
    EXPECT_NE(c.Resource(c.resources, "Z"), nullptr);
    EXPECT_EQ(c.Resource(c.resources, "B"), nullptr);
    ASSERT_EQ(c.equipment.GetCount(), 2);
    const CDeviceList& local = c.Equipment("Line1")->GetDeviceList();
    EXPECT_NE(c.Resource(local, "A"), nullptr);
    EXPECT_NE(c.Resource(local, "Z"), nullptr);
    // Line1 had no EZIRK key, yet it still receives the reader.
    EXPECT_NE(c.Resource(local, VIRTUAL_DEDICATED_READER), nullptr);
    EXPECT_EQ(c.Resource(local, "Extra"), nullptr);
    const CDeviceList& second = c.Equipment("Line2")->GetDeviceList();
    EXPECT_NE(c.Resource(second, "Z"), nullptr);
    // Line2's Extra is refused for the same missing twin, while its Z is kept.
    EXPECT_EQ(c.Resource(second, "Extra"), nullptr);
}

TEST(DeviceNames, SplitAndJoin)
{
    // Traced cases show that a semicolon separates names only when a name sits before it. A
    // semicolon at the start of the text, or right after another semicolon, begins one name that
    // keeps all the rest of the text. For example, "A;B;;C;D" gives A, B and ";C;D". A single
    // trailing semicolon adds nothing, and empty text gives no names.
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"HSM1", {"HSM1"}},
        {"HSM1;HSM2", {"HSM1", "HSM2"}},
        {"HSM1;", {"HSM1"}},
        {";HSM1", {";HSM1"}},
        {"A;;B", {"A", ";B"}},
        {"A;B;;C;D", {"A", "B", ";C;D"}},
        {";", {";"}},
    };
    for (const Case& c : cases) {
        CStringArray names;
        ConfigLayout::SplitDeviceNames(c.text, names);
        EXPECT_EQ(Vec(names), c.names) << c.text;
    }
    // Joining puts one semicolon between names, and an empty array gives empty text.
    EXPECT_EQ(ConfigLayout::JoinDeviceNames(Names({})), "");
    EXPECT_EQ(ConfigLayout::JoinDeviceNames(Names({"A", "B"})), "A;B");
}

TEST_F(ConfigLayoutTest, VersionOneLoadReadsSlotsAndDevices)
{
    const CString e = K("Old") + "\\Local\\Line1";
    // Only slot 1 (KEYB) and device 3 exist under Line1; there is no EZIRK key.
    Resource(e + "\\KEYB", 0, 1, "R1", false);
    Resource(e + "\\3", 0, 0, "HSM1;HSM2", false);

    Config c("Old", 1);
    CStringArray skipped;
    EXPECT_TRUE(Load(c, skipped));
    ASSERT_EQ(c.equipment.GetCount(), 1);
    CEquipment* line1 = c.Equipment("Line1");
    // The KEYB key makes slot 1 stored and gives it R1.
    EXPECT_TRUE(line1->GetKeyReader(1)->IsStored());
    EXPECT_EQ(Vec(line1->GetKeyReader(1)->GetAssignedDevices()), (std::vector<std::string>{"R1"}));
    // Slot 4 had no key, but the load adds the reader, so it counts as stored with no devices.
    EXPECT_TRUE(line1->GetKeyReader(4)->IsStored());
    EXPECT_EQ(line1->GetKeyReader(4)->GetAssignedDevices().GetSize(), 0);
    for (int slot : {0, 2, 3}) {
        EXPECT_FALSE(line1->GetKeyReader(slot)->IsStored()) << slot;
        // Slots without a key stay not stored and still report their slot name.
        EXPECT_EQ(line1->GetKeyReader(slot)->GetName(), CEquipment::SlotName(slot));
    }
    EXPECT_EQ(line1->GetDeviceCount(), 1);
    ASSERT_EQ(line1->GetDeviceList().GetCount(), 1);
    const CDevice* d = static_cast<const CDevice*>(line1->GetDeviceList().GetHead());
    EXPECT_EQ(d->GetName(), "Crypto3");
    // Device key "3" becomes "Crypto3", and sequences are given by position from 1, not taken from
    // the key.
    EXPECT_EQ(d->GetSequence(), 1);
    EXPECT_EQ(Vec(d->GetAssignedDevices()), (std::vector<std::string>{"HSM1", "HSM2"}));
    // One assignment for each item read from the registry: KEYB and Crypto3.
    EXPECT_EQ(c.assignments.GetCount(), 2); // KEYB and Crypto3; none for the added reader

    // Saved again, the slots the registry did not hold stay out.
    Save(c);
    CStringArray keys;
    ztest::reg::ListSubkeys(keys, e);
    // After the resave, EZIRK appears because the load stored slot 4. Slots 0, 2 and 3 are still
    // absent.
    EXPECT_EQ(Vec(keys), (std::vector<std::string>{"3", "EZIRK", "KEYB"}));
}

TEST_F(ConfigLayoutTest, VersionOneLoadSkipsBadItemsOnly)
{
    const CString e = K("Old") + "\\Local\\Line1";
    Resource(e + "\\KEYA", 0, 0, "R1", false); // a slot of type 0
    Resource(e + "\\KEYC", 0, 1, "R2", false);
    // Keys 5 and 9 are valid, while key 7 is made unreadable by deleting its Devices value below.
    Resource(e + "\\5", 0, 0, "HSM5", false);
    Resource(e + "\\7", 0, 0, "HSM7", false);
    ztest::reg::DeleteValue(e + "\\7\\Devices");
    Resource(e + "\\9", 0, 0, "HSM9", false);
    const CString e2 = K("Old") + "\\Local\\Line2";
    Resource(e2 + "\\keya", 0, 1, "R3", false); // not a slot key: a device of type 1
    Resource(e2 + "\\4", 0, 0, "HSM4", false);

    Config c("Old", 1);
    CStringArray skipped;
    EXPECT_FALSE(Load(c, skipped));
    EXPECT_EQ(Vec(skipped), (std::vector<std::string>{"Local\\Line1\\KEYA", "Local\\Line1\\7", "Local\\Line2\\keya"}));
    CEquipment* line1 = c.Equipment("Line1");
    // Slot 0 stays not stored because its KEYA key was skipped for having Type 0.
    EXPECT_FALSE(line1->GetKeyReader(0)->IsStored());
    EXPECT_TRUE(line1->GetKeyReader(2)->IsStored());
    EXPECT_TRUE(line1->GetKeyReader(4)->IsStored());
    EXPECT_EQ(line1->GetDeviceCount(), 2);
    ASSERT_EQ(line1->GetDeviceList().GetCount(), 2);
    POSITION pos = line1->GetDeviceList().GetHeadPosition();
    const CDevice* d5 = line1->GetDeviceList().GetNextDevice(pos);
    const CDevice* d9 = line1->GetDeviceList().GetNextDevice(pos);
    EXPECT_EQ(d5->GetName(), "Crypto5");
    // Crypto5 and Crypto9 get sequences 1 and 2. The skipped key 7 takes no number.
    EXPECT_EQ(d5->GetSequence(), 1);
    EXPECT_EQ(d9->GetName(), "Crypto9");
    EXPECT_EQ(d9->GetSequence(), 2);
    CEquipment* line2 = c.Equipment("Line2");
    EXPECT_FALSE(line2->GetKeyReader(0)->IsStored());
    EXPECT_EQ(line2->GetDeviceCount(), 1);
    // Line2 keeps its valid device 4 even though its keya key was skipped.
    EXPECT_EQ(static_cast<const CDevice*>(line2->GetDeviceList().GetHead())->GetName(), "Crypto4");
}

TEST_F(ConfigLayoutTest, SaveReplacesTheWholeKey)
{
    Config c("App1", 7);
    FillResourceConfig(c);
    Save(c);
    // This value belongs to no item. It must vanish after the next save, which shows the save
    // removes the whole configuration key before writing.
    Text(K("App1") + "\\Other", "kept by nobody");
    // `RemoveHead` returns Line1, the first equipment added. Once it is out of the list, the test
    // frees it.
    delete static_cast<CEquipment*>(c.equipment.RemoveHead()); // Line1 goes
    Save(c);
    EXPECT_FALSE(ztest::reg::KeyExists(K("App1") + "\\Local\\Line1"));
    EXPECT_TRUE(ztest::reg::KeyExists(K("App1") + "\\Local\\Line0"));
    CString other;
    EXPECT_FALSE(ztest::reg::GetString(other, K("App1") + "\\Other"));
}

TEST_F(ConfigLayoutTest, BadNamesAreRefusedBeforeAnyWrite)
{
    Config old("App1", 7);
    FillResourceConfig(old);
    Save(old);
    const std::string before = Dump("App1");

    // Each case spoils a fresh copy of the saved configuration. The save must fail with a message
    // and leave the earlier tree unchanged. Cases with a null message only require some text.
    struct Case {
        const char* what;
        std::function<void(Config&)> spoil;
        const char* message;
    } cases[] = {
        {"equipment slash", [](Config& c) { c.AddEquipment("Line/2"); },
         "Error: The configuration contains an invalid equipment name: \"Line/2\"\nNames must not be empty, \".\" or "
         "\"..\", and backslashes and slashes are not allowed."},
        {"equipment dotdot", [](Config& c) { c.AddEquipment(".."); }, nullptr},
        {"equipment empty", [](Config& c) { c.AddEquipment(""); }, nullptr},
        {"global backslash", [](Config& c) { c.resources.AddTail(new CDevice("A\\B", 0, 9)); },
         "Error: The configuration contains an invalid resource name: \"A\\B\"\nNames must not be empty, \".\" or "
         "\"..\", and backslashes and slashes are not allowed."},
        {"local dot", [](Config& c) { c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice(".", 0, 9)); },
         nullptr},
        {"long resource", [](Config& c) { c.resources.AddTail(new CDevice(CString('x', 256), 0, 9)); }, nullptr},
        {"device semicolon",
         [](Config& c) { c.resources.AddTail(new CDevice("X", 0, 0, 0, "", 0, 9, Names({"A;B"}))); },
         "Error: The configuration contains an invalid device name: \"A;B\"\nSemicolons are not allowed."},
        {"field", [](Config& c) { c.fields.AddTail(CResponseField("a/b", 0, 9)); }, nullptr},
    };
    for (const Case& bad : cases) {
        Config c("App1", 7);
        FillResourceConfig(c);
        bad.spoil(c);
        CString message;
        EXPECT_FALSE(ConfigLayout::SaveConfiguration(c.Ref(), message)) << bad.what;
        EXPECT_FALSE(message.IsEmpty()) << bad.what;
        if (bad.message) {
            EXPECT_EQ(message, bad.message) << bad.what;
        }
        EXPECT_EQ(Dump("App1"), before) << bad.what;
    }

    // 255 characters are accepted.
    Config c("App1", 7);
    c.resources.AddTail(new CDevice(CString('x', 255), 0, 9));
    CString message;
    // A 255-character resource name saves without error. This replaces the App1 tree, so `before`
    // no longer applies below.
    EXPECT_TRUE(ConfigLayout::SaveConfiguration(c.Ref(), message)) << message.GetString();
    Config longName("App1", 7);
    longName.resources.AddTail(new CDevice(CString('y', 256), 0, 9));
    EXPECT_FALSE(ConfigLayout::SaveConfiguration(longName.Ref(), message));
    // A 256-character resource name gets its own message, which names the length limit and repeats
    // the full name.
    EXPECT_EQ(message,
              "Error: The configuration contains a resource name greater than 255 characters: " + CString('y', 256));

    // A configuration name containing a backslash is refused by both layouts.
    Config badConfig("Bad\\Name", 7);
    EXPECT_FALSE(ConfigLayout::SaveConfiguration(badConfig.Ref(), message));
    EXPECT_FALSE(ConfigLayoutV1::SaveConfiguration(badConfig.Ref(), message));
}

TEST_F(ConfigLayoutTest, VersionOneBadDeviceNamesAreRefused)
{
    // Each name fails the version-1 rule that a device name is "Crypto" followed by a number. This
    // covers "Crypto" with nothing after it, another prefix, slot names and a slash.
    for (const char* name : {"Crypto", "HSM1", "CryptoKEYA", "CryptoEZIRK", "Crypto1/2"}) {
        Config c("Old1", 1);
        FillV1Config(c);
        c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice(name, 0, 0, 0, "", 0, 9));
        CString message;
        EXPECT_FALSE(ConfigLayoutV1::SaveConfiguration(c.Ref(), message)) << name;
        EXPECT_EQ(message,
                  CString("Error: The configuration contains an invalid device name: \"") + name
                      + "\"\nDevice names are \"Crypto\" followed by a number.");
        // The configuration key is never created, so the refusal comes before the first registry
        // write.
        EXPECT_FALSE(ztest::reg::KeyExists(K("Old1")));
    }
}

TEST_F(ConfigLayoutTest, FailedSaveLeavesTheFormerConfigurationWhole)
{
    // Runs the same check on the resource layout (version 7) and on the version-1 layout.
    for (int layout : {7, 1}) {
        const char* name = layout == 1 ? "Old1" : "App1";
        Config old(name, layout);
        if (layout == 1)
            FillV1Config(old);
        else
            FillResourceConfig(old);
        Save(old);
        const std::string before = Dump(name);

        Config changed(name, layout);
        if (layout == 1) {
            FillV1Config(changed);
            // Line9 makes the changed configuration differ from the saved one. A failure that let
            // part of the new tree through would then show in the dump.
            changed.equipment.AddTail(
                new CEquipment("Line9", "COM1", CKeyReader(), CKeyReader(), CKeyReader(), CKeyReader(), CKeyReader()));
        } else {
            FillResourceConfig(changed);
            changed.AddEquipment("Line9");
        }

        MswRegistryTestSeam counting;
        // The limit is far above any save used here, so this pass only counts the writes.
        counting.failFromWrite = 1000000;
        CString message;
        ASSERT_TRUE(layout == 1 ? ConfigLayoutV1::SaveConfiguration(changed.Ref(), message)
                                : ConfigLayout::SaveConfiguration(changed.Ref(), message));
        const int total = counting.writes;
        const std::string after = Dump(name);
        ASSERT_NE(after, before);
        // Restores the former configuration, because the counting save just replaced it.
        Save(old);

        for (int failAt = 1; failAt <= total + 1; ++failAt) {
            MswRegistryTestSeam failing;
            // Passes 1 to total fail at that write. The last pass lets every write through and
            // fails the commit instead.
            failing.failFromWrite = failAt <= total ? failAt : 0;
            failing.failCommit = failAt > total;
            bool ok = layout == 1 ? ConfigLayoutV1::SaveConfiguration(changed.Ref(), message)
                                  : ConfigLayout::SaveConfiguration(changed.Ref(), message);
            EXPECT_FALSE(ok) << layout << " " << failAt;
            EXPECT_FALSE(message.IsEmpty());
            CString expected = "Unable to set Registry entry";
            // Write 1 deletes the configuration key and write 2 opens or creates it; the two
            // layouts spell that message differently. Later writes and the commit report the
            // set-entry message, which is checked only for the commit.
            if (failAt == 1)
                expected = "Unable to delete registry entry " + K(name);
            else if (failAt == 2)
                expected = CString(layout == 1 ? "Unable to open or Create Registry entry "
                                               : "Unable to open or create registry entry ")
                    + K(name);
            if (failAt <= 2 || failAt == total + 1) {
                EXPECT_EQ(message, expected) << failAt;
            }
            // Whatever step fails, the tree must match the earlier save exactly.
            ASSERT_EQ(Dump(name), before) << layout << " " << failAt;
        }
    }
}

TEST_F(ConfigLayoutTest, VersionOneEquipmentWithoutItemsKeepsItsKey)
{
    Config c("Old1", 1);
    // The dump has only the version and the bare equipment key, because no slot is stored.
    c.AddEquipment("Empty"); // general constructor: no slot belongs to the configuration
    Save(c);
    EXPECT_EQ(Dump("Old1"), "[]\n  version = REG_SZ:\"1.0\"\n[Local]\n[Local\\Empty]\n");
    Config again("Old1", 1);
    CStringArray skipped;
    EXPECT_TRUE(Load(again, skipped));
    ASSERT_EQ(again.equipment.GetCount(), 1);
    // After the load, slot 4 is stored because the reader is added to every equipment.
    EXPECT_TRUE(again.Equipment("Empty")->GetKeyReader(4)->IsStored());
}

TEST_F(ConfigLayoutTest, ItemsThatWouldShareAKeyFailTheSaveBeforeAnyWrite)
{
    Config old("App1", 7);
    FillResourceConfig(old);
    Save(old);
    const std::string before = Dump("App1");

    struct Case {
        const char* what;
        std::function<void(Config&)> spoil;
        const char* first;
        const char* second;
    } cases[] = {
        {"global resources", [](Config& c) { c.resources.AddTail(new CDevice("keya", 1, 9)); }, "KEYA", "keya"},
        {"ezirk beside the virtual reader", [](Config& c) { c.resources.AddTail(new CDevice("ezirk", 0, 9)); },
         VIRTUAL_DEDICATED_READER, "ezirk"},
        {"local resources",
         [](Config& c) { c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice("EZIRK", 0, 9)); },
         VIRTUAL_DEDICATED_READER, "EZIRK"},
        {"equipment", [](Config& c) { c.AddEquipment("LINE1"); }, "Line1", "LINE1"},
        {"response fields", [](Config& c) { c.fields.AddTail(CResponseField("pan", 0, 9)); }, "PAN", "pan"},
        {"non-ASCII letters",
         [](Config& c) {
             // Case folding also covers non-ASCII letters, so these two names would share a key.
             c.resources.AddTail(new CDevice("Ключ", 0, 9));
             c.resources.AddTail(new CDevice("КЛЮЧ", 0, 9));
         },
         "Ключ", "КЛЮЧ"},
    };
    for (const Case& bad : cases) {
        Config c("App1", 7);
        FillResourceConfig(c);
        bad.spoil(c);
        // With the counting seam in place, zero writes proves the refusal happens before the
        // registry is touched.
        MswRegistryTestSeam counting;
        CString message;
        EXPECT_FALSE(ConfigLayout::SaveConfiguration(c.Ref(), message)) << bad.what;
        EXPECT_EQ(counting.writes, 0) << bad.what;
        // The message must name both items, quoted, with the one already in the configuration
        // first.
        EXPECT_NE(message.Find(CString("\"") + bad.first + "\" and \"" + bad.second + "\""), -1)
            << bad.what << ": " << message.GetString();
        EXPECT_EQ(Dump("App1"), before) << bad.what;
    }

    // The same names in different lists are different keys.
    Config c("App1", 7);
    FillResourceConfig(c);
    // Crypto1 used as a global resource, as a Line0 resource and as a response field gives three
    // different keys, so the save must succeed.
    c.Equipment("Line0")->GetDeviceList().AddTail(new CDevice("Crypto1", 0, 9));
    c.fields.AddTail(CResponseField("Crypto1", 0, 9));
    Save(c);
}

TEST_F(ConfigLayoutTest, VersionOneItemsThatWouldShareAKeyFailTheSave)
{
    Config old("Old1", 1);
    FillV1Config(old);
    Save(old);
    const std::string before = Dump("Old1");
    struct Case {
        const char* what;
        std::function<void(Config&)> spoil;
        const char* first;
        const char* second;
    } cases[] = {
        {"devices differing in case",
         [](Config& c) {
             // "Crypto1a" and "Crypto1A" must be refused with a message naming both.
             c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice("Crypto1a", 0, 0, 0, "", 0, 9));
             c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice("Crypto1A", 0, 0, 0, "", 0, 9));
         },
         "Crypto1a", "Crypto1A"},
        {"a device on a stored slot's key",
         [](Config& c) { c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice("Cryptokeya", 0, 0, 0, "", 0, 9)); },
         "KEYA", "Cryptokeya"},
        {"equipment", [](Config& c) { c.AddEquipment("line2"); }, "Line2", "line2"},
    };
    for (const Case& bad : cases) {
        Config c("Old1", 1);
        FillV1Config(c);
        bad.spoil(c);
        CString message;
        EXPECT_FALSE(ConfigLayoutV1::SaveConfiguration(c.Ref(), message)) << bad.what;
        EXPECT_NE(message.Find(CString("\"") + bad.first + "\" and \"" + bad.second + "\""), -1)
            << bad.what << ": " << message.GetString();
        EXPECT_EQ(Dump("Old1"), before) << bad.what;
    }
    // The same key in two equipment is the layout's own sharing of Global.
    Config c("Old1", 1);
    FillV1Config(c);
    // Crypto12 in both Line1 and Line2 writes Global\12 twice, and the layout allows this.
    c.Equipment("Line2")->GetDeviceList().AddTail(new CDevice("Crypto12", 0, 0, 0, "", 0, 9));
    Save(c);
}

TEST_F(ConfigLayoutTest, VersionOneDeviceNamesThatWouldNotReadBackAreRefused)
{
    // Device names that a load would not turn back into the same name are refused, including a
    // lowercase "crypto" prefix. The key is never created.
    for (const char* name : {"HSMxxx3", "crypto3", "CRYPTO3", "Device12"}) {
        Config c("Old1", 1);
        FillV1Config(c);
        c.Equipment("Line1")->GetDeviceList().AddTail(new CDevice(name, 0, 0, 0, "", 0, 9));
        CString message;
        EXPECT_FALSE(ConfigLayoutV1::SaveConfiguration(c.Ref(), message)) << name;
        EXPECT_EQ(message,
                  CString("Error: The configuration contains an invalid device name: \"") + name
                      + "\"\nDevice names are \"Crypto\" followed by a number.");
        EXPECT_FALSE(ztest::reg::KeyExists(K("Old1")));
    }
}

TEST_F(ConfigLayoutTest, StoredNamesASaveWouldRefuseAreSkippedAndTheConfigurationStaysSavable)
{
    const CString k = K("App");
    // "A;;B" splits into A and ";B". Only ";B" is refused, with its path and text, while A is
    // kept.
    Resource(k + "\\Global\\A", 0, 1, "A;;B");
    Resource(k + "\\Global\\Slash/Name", 0, 1, "");
    Resource(k + "\\Global\\EZIRK", 0, 1, "R1");
    // Both this key and EZIRK stand for the reader, so the load keeps EZIRK and skips this one.
    Resource(k + "\\Global\\" + VIRTUAL_DEDICATED_READER, 0, 1, "R9"); // would share EZIRK's key
    Resource(k + "\\Local\\Line1\\A", 0, 1, ";X", false);
    ztest::reg::CreateKey(k + "\\Local\\Bad/Line");
    // The field a/b has a slash, so reading the fields drops it. Because that call has no skipped
    // list, the only sign is the field count of 1.
    Dword(k + "\\ResponseFields\\a/b\\Type", 0);
    Dword(k + "\\ResponseFields\\PAN\\Type", 0);

    Config c("App", 7);
    ConfigLayout::LoadResponseFields("App", c.fields);
    CStringArray skipped;
    Load(c, skipped);
    EXPECT_EQ(Vec(skipped),
              (std::vector<std::string>{"Global\\A\\Devices: ;B", "Global\\Slash/Name",
                                        "Global\\" + std::string(VIRTUAL_DEDICATED_READER), "Local\\Bad/Line",
                                        "Local\\Line1\\A\\Devices: ;X"}));
    const CDevice* a = c.Resource(c.resources, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Vec(a->GetAssignedDevices()), (std::vector<std::string>{"A"}));
    ASSERT_EQ(c.fields.GetCount(), 1);
    EXPECT_EQ(c.fields.GetHead().GetName(), "PAN");

    // What was loaded saves again.
    CString message;
    // Every name a save would refuse was dropped by the load, so the loaded configuration saves.
    EXPECT_TRUE(ConfigLayout::SaveConfiguration(c.Ref(), message)) << message.GetString();

    // The version-1 layout keeps the rest of an item too.
    const CString e = K("Old") + "\\Local\\Line1";
    // "R1;;R2" gives R1 and ";R2", and "H;;" gives H and ";". In each case only the piece holding
    // a semicolon is skipped.
    Resource(e + "\\KEYA", 0, 1, "R1;;R2", false);
    Resource(e + "\\3", 0, 0, "H;;", false);
    Config v1("Old", 1);
    skipped.RemoveAll();
    Load(v1, skipped);
    EXPECT_EQ(Vec(skipped),
              (std::vector<std::string>{"Local\\Line1\\KEYA\\Devices: ;R2", "Local\\Line1\\3\\Devices: ;"}));
    EXPECT_TRUE(ConfigLayoutV1::SaveConfiguration(v1.Ref(), message)) << message.GetString();
}

TEST_F(ConfigLayoutTest, LoadsAndSavesGoThroughKeysOpenedOnce)
{
    Config c("App1", 7);
    FillResourceConfig(c);
    MswRegistryTestSeam counting;
    // The limit is never reached, so this seam only counts writes and read snapshots.
    counting.failFromWrite = 1000000;
    CString message;
    ASSERT_TRUE(ConfigLayout::SaveConfiguration(c.Ref(), message));
    // Keys: App1, ResponseFields + 2, Global + 3, Local + 2 equipment + 2
    // resources; values: version, 2 x 2 fields, 3 x 4 global, 2 x 3 local.
    EXPECT_EQ(counting.writes, 13 + 1 + 4 + 12 + 6);

    Config loaded("App1", 7);
    CStringArray skipped;
    auto ref = loaded.Ref();
    EXPECT_TRUE(ConfigLayout::LoadConfiguration(ref, skipped));
    // The whole load reads through one snapshot.
    EXPECT_EQ(counting.readSnapshots, 1);
}

// A load reads one snapshot: with another process saving the same
// configuration over and over, every load sees one save whole.
TEST_F(ConfigLayoutTest, ALoadBesideASavingProcessSeesOneSaveWhole)
{
    // Each save marks every resource with "S" and its run number as the only device name. A load
    // that mixed two saves would therefore show two marks.
    auto fill = [](Config& c, DWORD n) {
        const CString mark = FormatString("S%u", static_cast<unsigned>(n));
        for (int r = 0; r < 10; ++r)
            c.resources.AddTail(new CDevice(FormatString("R%d", r), 0, 0, 1, "", 0, r, Names({mark})));
        for (int e = 0; e < 5; ++e) {
            CEquipment* equipment = c.AddEquipment(FormatString("Line%d", e));
            for (int r = 0; r < 10; ++r)
                equipment->GetDeviceList().AddTail(
                    new CDevice(FormatString("R%d", r), 0, 0, 1, "", 0, r, Names({mark})));
        }
    };
    {
        Config first("Busy", 7);
        fill(first, 1);
        Save(first);
    }
    // The child process saves in an endless loop with a new mark each time, while the parent
    // loads.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        for (DWORD n = 2;; ++n) {
            Config c("Busy", 7);
            fill(c, n);
            CString message;
            if (!ConfigLayout::SaveConfiguration(c.Ref(), message))
                _exit(1);
        }
    }
    // The destructor kills and reaps the saver on every way out of the test, including a failed
    // `ASSERT`.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    } reaper{saver};
    std::set<std::string> loadsSeen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // At least 40 loads are run, and more until three different marks have been seen, all within
    // 30 seconds.
    for (int load = 0; (load < 40 || loadsSeen.size() < 3) && std::chrono::steady_clock::now() < until; ++load) {
        int status = 0;
        // `WNOHANG` returns 0 while the child still runs; any other value means the saver has
        // exited.
        ASSERT_EQ(waitpid(saver, &status, WNOHANG), 0) << "the saver failed";
        Config c("Busy", 7);
        CStringArray skipped;
        ASSERT_TRUE(Load(c, skipped)) << "load " << load;
        std::set<std::string> marks;
        auto collect = [&](const CDeviceList& list) {
            for (POSITION pos = list.GetHeadPosition(); pos;) {
                const CDevice* d = list.GetNextDevice(pos);
                if (d->GetName() != VIRTUAL_DEDICATED_READER)
                    marks.insert(d->GetAssignedDevices().GetSize() ? d->GetAssignedDevices()[0].str() : "");
            }
        };
        collect(c.resources);
        for (POSITION pos = c.equipment.GetHeadPosition(); pos;)
            collect(c.equipment.GetNextEquipment(pos)->GetDeviceList());
        // A single mark across every list means the load saw exactly one save.
        ASSERT_EQ(marks.size(), 1u) << "load " << load << " mixed saves";
        ASSERT_EQ(c.equipment.GetCount(), 5);
        // Ten marked resources plus the reader the load adds.
        ASSERT_EQ(c.resources.GetCount(), 11);
        loadsSeen.insert(*marks.begin());
    }
    // Seeing more than one distinct mark shows that saves finished while the loads were running.
    EXPECT_GT(loadsSeen.size(), 1u) << "the saver never saved while the loads ran";
}
