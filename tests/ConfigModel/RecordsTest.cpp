// The configuration records: constructors, look-ups, ownership.
#include <gtest/gtest.h>

#include <climits>

#include "ConfigTypes.h"
#include "DeviceAssignmentList.h"
#include "DeviceList.h"
#include "Equipment.h"
#include "KeyReader.h"
#include "TambletList.h"

namespace {

// Builds a CStringArray from literals in order, so tests can pass array arguments inline.
CStringArray Names(std::initializer_list<const char*> names)
{
    CStringArray a;
    for (const char* n : names)
        a.Add(n);
    return a;
}

// Converts each element through str() into a std::vector, so EXPECT_EQ can compare whole arrays
// and print them on a mismatch.
std::vector<std::string> Vec(const CStringArray& a)
{
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i].str());
    return v;
}

// Counts live instances so that tests can see what an owning list deletes.
int g_liveDevices = 0;
// The constructor increments g_liveDevices and the destructor decrements it. Because the
// destructor overrides a virtual one, a delete through a CDevice pointer reaches it. The counter
// is global, so tests reset it to 0 before use.
class CCountedDevice : public CDevice {
public:
    explicit CCountedDevice(const char* name) : CDevice(name, 0, 7) { ++g_liveDevices; }
    ~CCountedDevice() override { --g_liveDevices; }
};

} // namespace

// The catalog constructor takes name, category, address, port and check value, and derives kind
// and connection from the category, compared case-sensitively. "Crypto" gives crypto over TCP/IP
// and "IpKeyReaders" gives key reader over TCP/IP. The other listed categories, "crypto" and the
// empty one among them, fall to key reader over PC/SC. Resource fields stay empty or zero, and
// IsKeyReader is 0 even for key-reader kinds.
TEST(DeviceRecord, CatalogConstructorTakesKindAndConnectionFromCategory)
{
    struct Case {
        const char* category;
        int kind;
        int connection;
    } cases[] = {
        {"Crypto", DEVICE_KIND_CRYPTO, CONNECTION_TCPIP},
        {"IpKeyReaders", DEVICE_KIND_KEY_READER, CONNECTION_TCPIP},
        {"PcScKeyReaders", DEVICE_KIND_KEY_READER, CONNECTION_PCSC},
        {"crypto", DEVICE_KIND_KEY_READER, CONNECTION_PCSC}, // categories compare exactly
        {"Anything", DEVICE_KIND_KEY_READER, CONNECTION_PCSC},
        {"", DEVICE_KIND_KEY_READER, CONNECTION_PCSC},
    };
    for (const Case& c : cases) {
        // Each row builds a fresh record, and streaming the category tags any failure with its
        // row.
        CDevice d("HSM1", c.category, "10.0.0.1", 1500, "0123");
        EXPECT_EQ(d.GetKind(), c.kind) << c.category;
        EXPECT_EQ(d.GetConnection(), c.connection) << c.category;
        EXPECT_EQ(d.GetDeviceName(), "HSM1");
        EXPECT_EQ(d.GetCategory(), c.category);
        EXPECT_EQ(d.GetAddress(), "10.0.0.1");
        EXPECT_EQ(d.GetPort(), 1500);
        EXPECT_EQ(d.GetLmkCheckValue(), "0123");
        EXPECT_TRUE(d.GetName().IsEmpty());
        EXPECT_EQ(d.GetMapping(), 0);
        EXPECT_EQ(d.GetSequence(), 0);
        EXPECT_EQ(d.GetAssignedDevices().GetSize(), 0);
        EXPECT_EQ(d.IsKeyReader(), 0);
    }
}

// Checks the argument order of the resource constructor: name, kind, connection, mapping, address,
// port, sequence. The catalog fields stay empty.
TEST(DeviceRecord, ResourceConstructors)
{
    CDevice plain("Crypto1", 0, 1, 1, "addr", 9, 4);
    EXPECT_EQ(plain.GetName(), "Crypto1");
    EXPECT_EQ(plain.GetKind(), 0);
    EXPECT_EQ(plain.GetConnection(), 1);
    EXPECT_EQ(plain.GetMapping(), 1);
    EXPECT_EQ(plain.GetAddress(), "addr");
    EXPECT_EQ(plain.GetPort(), 9);
    EXPECT_EQ(plain.GetSequence(), 4);
    EXPECT_TRUE(plain.GetCategory().IsEmpty());
    EXPECT_TRUE(plain.GetDeviceName().IsEmpty());
    EXPECT_EQ(plain.GetAssignedDevices().GetSize(), 0);

    CStringArray devices = Names({"HSM1", "HSM2"});
    CDevice withDevices("KEYA", 1, 0, 0, "", 0, 5, devices);
    // Changing the caller's array after construction must leave the record's list alone, which
    // shows the constructor copied it.
    devices[0] = "changed";
    EXPECT_EQ(Vec(withDevices.GetAssignedDevices()), (std::vector<std::string>{"HSM1", "HSM2"}));

    // In the three-argument form the last argument is the sequence. Kind 1 gives PC/SC with the
    // address "Not Assigned", and kind 0 gives TCP/IP.
    CDevice reader("Reader", 1, 3);
    EXPECT_EQ(reader.GetConnection(), CONNECTION_PCSC);
    EXPECT_EQ(reader.GetAddress(), "Not Assigned");
    EXPECT_EQ(reader.GetMapping(), 0);
    EXPECT_EQ(reader.GetPort(), 0);
    CDevice crypto("Crypto1", 0, 3);
    EXPECT_EQ(crypto.GetConnection(), CONNECTION_TCPIP);

    withDevices.SetAssignedDevices(Names({"X"}));
    EXPECT_EQ(Vec(withDevices.GetAssignedDevices()), (std::vector<std::string>{"X"}));
    // Passing the record's own array back to its setter must keep the contents, so the setter has
    // to cope with an argument that aliases its member.
    withDevices.SetAssignedDevices(withDevices.GetAssignedDevices());
    EXPECT_EQ(Vec(withDevices.GetAssignedDevices()), (std::vector<std::string>{"X"}));
}

// FindByName ignores case and returns the first match in list order. Here "keya" finds the KEYA
// record with sequence 1, not the later "keya" with sequence 3. FindByDeviceName searches the
// catalog device name the same way.
TEST(DeviceListRecord, FindsByNameIgnoringCaseFirstMatchFirst)
{
    CDeviceList list;
    list.AddTail(new CDevice("KEYA", 1, 1));
    list.AddTail(new CDevice("Crypto1", 0, 2));
    list.AddTail(new CDevice("keya", 1, 3));
    list.AddTail(new CDevice("HSM1", "Crypto", "1.2.3.4", 1, ""));

    POSITION pos = list.FindByName("keya");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(list.GetDeviceAt(pos)->GetSequence(), 1);
    EXPECT_EQ(list.FindByName("KEYB"), nullptr);

    pos = list.FindByDeviceName("hsm1");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(list.GetDeviceAt(pos)->GetDeviceName(), "HSM1");
    EXPECT_EQ(list.FindByDeviceName("HSM2"), nullptr);
}

// CopyCategory appends copies of the records whose category equals the given one exactly. HSM3,
// with category "crypto", is left out, so two records come back in catalog order.
TEST(DeviceListRecord, CopyCategoryMakesIndependentCatalogRecords)
{
    CDeviceList catalog;
    catalog.AddTail(new CDevice("HSM1", "Crypto", "1.1.1.1", 1500, "AB"));
    catalog.AddTail(new CDevice("R1", "IpKeyReaders", "2.2.2.2", 7000, ""));
    catalog.AddTail(new CDevice("HSM2", "Crypto", "3.3.3.3", 1501, "CD"));
    catalog.AddTail(new CDevice("HSM3", "crypto", "4.4.4.4", 1502, ""));

    CDeviceList crypto;
    catalog.CopyCategory("Crypto", crypto);
    ASSERT_EQ(crypto.GetCount(), 2);
    POSITION pos = crypto.GetHeadPosition();
    CDevice* first = crypto.GetNextDevice(pos);
    CDevice* second = crypto.GetNextDevice(pos);
    EXPECT_EQ(first->GetDeviceName(), "HSM1");
    EXPECT_EQ(first->GetLmkCheckValue(), "AB");
    EXPECT_EQ(first->GetPort(), 1500);
    EXPECT_EQ(second->GetDeviceName(), "HSM2");
    // The copy is a distinct object, and changing its address leaves the original untouched.
    // GetHead returns an untyped pointer, hence the cast.
    EXPECT_NE(first, catalog.GetHead());
    first->SetAddress("9.9.9.9");
    EXPECT_EQ(static_cast<CDevice*>(catalog.GetHead())->GetAddress(), "1.1.1.1");

    CDeviceList none;
    catalog.CopyCategory("PcScKeyReaders", none);
    EXPECT_TRUE(none.IsEmpty());
}

// DeleteAll deletes each element and empties the list, which stays usable. The list's destructor
// deletes what remains, here "c".
TEST(DeviceListRecord, DestroyingAndDeleteAllDeleteEveryElement)
{
    g_liveDevices = 0;
    {
        CDeviceList list;
        list.AddTail(new CCountedDevice("a"));
        list.AddTail(new CCountedDevice("b"));
        EXPECT_EQ(g_liveDevices, 2);
        list.DeleteAll();
        EXPECT_EQ(g_liveDevices, 0);
        EXPECT_TRUE(list.IsEmpty());
        list.AddTail(new CCountedDevice("c"));
    }
    EXPECT_EQ(g_liveDevices, 0);

    {
        // CEquipment deletes the devices in its own list. A CTambletList deletes its equipment,
        // and with it that equipment's devices, which is how the count falls from 2 to 0.
        CEquipment equipment("Line1", "COM1", "0");
        equipment.GetDeviceList().AddTail(new CCountedDevice("d"));
        CTambletList list;
        list.AddTail(new CEquipment("Line2", "COM1", "0"));
        static_cast<CEquipment*>(list.GetHead())->GetDeviceList().AddTail(new CCountedDevice("e"));
        EXPECT_EQ(g_liveDevices, 2);
    }
    EXPECT_EQ(g_liveDevices, 0);
}

// HasDevice matches case-sensitively, and an empty name doesn't match when it isn't in the list.
TEST(AssignmentRecords, HasDeviceComparesExactly)
{
    CDeviceAssignment a("Line1", "KEYA", Names({"HSM1", "R1"}));
    EXPECT_TRUE(a.HasDevice("HSM1"));
    EXPECT_FALSE(a.HasDevice("hsm1"));
    EXPECT_FALSE(a.HasDevice(""));
    EXPECT_EQ(a.GetEquipmentName(), "Line1");
    EXPECT_EQ(a.GetResourceName(), "KEYA");
}

// SetAssignment replaces the devices of the entry whose equipment and resource names both match
// exactly, keeping its position; otherwise it appends. An empty equipment name counts as a
// separate pair.
TEST(AssignmentRecords, SetAssignmentReplacesExactPairOrAppends)
{
    CCDeviceAssignmentList list;
    EXPECT_TRUE(list.Add("Line1", "KEYA", Names({"R1"})));
    EXPECT_TRUE(list.Add("", "KEYA", Names({"R2"})));

    EXPECT_TRUE(list.SetAssignment("Line1", "KEYA", Names({"R3", "R4"})));
    ASSERT_EQ(list.GetCount(), 2);
    POSITION pos = list.GetHeadPosition();
    EXPECT_EQ(Vec(list.GetNextAssignment(pos)->GetDevices()), (std::vector<std::string>{"R3", "R4"}));
    EXPECT_EQ(Vec(list.GetNextAssignment(pos)->GetDevices()), (std::vector<std::string>{"R2"}));

    // Names differing only in case are another pair to the assignment list.
    EXPECT_TRUE(list.SetAssignment("line1", "KEYA", Names({"R5"})));
    EXPECT_TRUE(list.SetAssignment("Line1", "keya", Names({"R6"})));
    // The two case variants each appended, so the count goes from 2 to 4 and the newest pair is at
    // the tail.
    ASSERT_EQ(list.GetCount(), 4);
    pos = list.GetTailPosition();
    const CDeviceAssignment* last = static_cast<const CDeviceAssignment*>(list.GetAt(pos));
    EXPECT_EQ(last->GetEquipmentName(), "Line1");
    EXPECT_EQ(last->GetResourceName(), "keya");
}

// A default CKeyReader has an empty name and IsKeyReader 1, unlike CDevice. The copy constructor
// and assignment both carry the name, the assigned devices and the stored flag.
TEST(KeyReaderRecord, CopiesEveryField)
{
    CKeyReader empty;
    EXPECT_TRUE(empty.GetName().IsEmpty());
    EXPECT_EQ(empty.IsKeyReader(), 1);

    CKeyReader a("KEYA");
    a.SetAssignedDevices(Names({"R1", "R2"}));
    a.SetStored(false);
    CKeyReader b(a);
    CKeyReader c;
    c = a;
    for (const CKeyReader* k : {&b, &c}) {
        EXPECT_EQ(k->GetName(), "KEYA");
        EXPECT_EQ(Vec(k->GetAssignedDevices()), (std::vector<std::string>{"R1", "R2"}));
        EXPECT_FALSE(k->IsStored());
    }
    // Changing a's array after copying leaves b alone, so the array was deep-copied.
    a.GetAssignedDevices()[0] = "changed";
    EXPECT_EQ(b.GetAssignedDevices()[0], "R1");
}

// The five-reader constructor names its slots by position, KEYA to KEYD and then "Virtual
// Dedicated Reader", whatever names the readers had. It keeps only their assigned devices, marks
// each slot as stored, and leaves the device count at 0.
TEST(EquipmentRecord, VersionOneConstructorKeepsSlotNamesAndDevices)
{
    CKeyReader k1("x"), k2("y"), k3("KEYA"), k4(""), k5("whatever");
    k1.SetAssignedDevices(Names({"R1"}));
    k5.SetAssignedDevices(Names({"V1", "V2"}));
    CEquipment e("Line1", "COM3", k1, k2, k3, k4, k5);
    const char* slots[] = {"KEYA", "KEYB", "KEYC", "KEYD", "Virtual Dedicated Reader"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.GetKeyReader(i)->GetName(), slots[i]);
        EXPECT_TRUE(e.GetKeyReader(i)->IsStored());
    }
    EXPECT_EQ(Vec(e.GetKeyReader(0)->GetAssignedDevices()), (std::vector<std::string>{"R1"}));
    EXPECT_EQ(Vec(e.GetKeyReader(4)->GetAssignedDevices()), (std::vector<std::string>{"V1", "V2"}));
    EXPECT_EQ(e.GetDeviceCount(), 0);
    EXPECT_EQ(e.GetPort(), "COM3");

    CKeyReader other("KEYD");
    other.SetAssignedDevices(Names({"R9"}));
    // SetKeyReader copies the devices but keeps the slot name "KEYB", not "KEYD".
    e.SetKeyReader(1, other);
    EXPECT_EQ(e.GetKeyReader(1)->GetName(), "KEYB");
    EXPECT_EQ(Vec(e.GetKeyReader(1)->GetAssignedDevices()), (std::vector<std::string>{"R9"}));
    // Valid slot indexes run from 0 to 4. Any index outside that range throws std::out_of_range,
    // for both get and set.
    EXPECT_THROW(e.GetKeyReader(5), std::out_of_range);
    EXPECT_THROW(e.SetKeyReader(-1, other), std::out_of_range);
}

// The general constructor reads the count from the leading decimal digits of its text: "7abc"
// gives 7, text with no digits gives 0, and an overflow clamps to INT_MAX. Its slots are named but
// unstored and have no devices.
TEST(EquipmentRecord, GeneralConstructorReadsLeadingNumber)
{
    struct Case {
        const char* text;
        int count;
    } cases[] = {{"0", 0}, {"12", 12}, {"7abc", 7}, {"abc", 0}, {"", 0}, {"99999999999", INT_MAX}};
    for (const Case& c : cases) {
        CEquipment e("Line1", "COM1", c.text);
        EXPECT_EQ(e.GetDeviceCount(), c.count) << c.text;
        EXPECT_EQ(e.GetKeyReader(4)->GetName(), "Virtual Dedicated Reader");
        EXPECT_FALSE(e.GetKeyReader(0)->IsStored());
        EXPECT_EQ(e.GetKeyReader(0)->GetAssignedDevices().GetSize(), 0);
    }
}

// IsReservedResourceName needs an exact match with one of six names; a difference in case or a
// trailing space isn't reserved.
TEST(EquipmentRecord, ReservedNamesCompareExactly)
{
    for (const char* name : {"KEYA", "KEYB", "KEYC", "KEYD", "EZIRK", "Virtual Dedicated Reader"})
        EXPECT_TRUE(IsReservedResourceName(name)) << name;
    for (const char* name :
         {"keya", "KEYE", "ezirk", "virtual dedicated reader", "Virtual Dedicated Reader ", "", "Crypto1"})
        EXPECT_FALSE(IsReservedResourceName(name)) << name;
}

TEST(EquipmentRecord, TambletListFindsIgnoringCase)
{
    CTambletList list;
    list.AddTail(new CEquipment("Line1", "COM1", "0"));
    list.AddTail(new CEquipment("LINE1", "COM2", "0"));
    // The search ignores case and takes the first match, so "LINE1" finds the COM1 entry that was
    // added first.
    POSITION pos = list.FindByName("LINE1");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(list.GetEquipmentAt(pos)->GetPort(), "COM1");
    EXPECT_EQ(list.FindByName("Line2"), nullptr);
}
