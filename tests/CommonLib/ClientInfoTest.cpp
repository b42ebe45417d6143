/*
 * Checks CClientInfo: its component names, its serialized byte forms and text forms, and a failed
 * read. It also checks that assignment leaves the package version alone. Filling from the local
 * machine is tested with fake host, user and address sources installed for the length of a scope,
 * and once against the real machine.
 */
#include <gtest/gtest.h>

#include "ClientInfo.h"
#include "MswNet.h"
#include "MswRegistryTestSeam.h"
#include "PackageTestBytes.h"

using namespace ptest;

namespace {

// Builds fake sources: the host and user lookups return fixed texts. Address resolution either
// fails or writes 10.1.2.3.
MswNet::NetSources FakeSources(const char* host, const char* user, bool resolves)
{
    MswNet::NetSources s;
    const CString h(host), u(user);
    s.hostName = [h] { return h; };
    s.userName = [u] { return u; };
    s.resolve = [resolves](const CString&, BYTE a[4]) {
        if (!resolves)
            return false;
        a[0] = 10, a[1] = 1, a[2] = 2, a[3] = 3;
        return true;
    };
    return s;
}

} // namespace

TEST(ClientInfo, ComponentNames)
{
    EXPECT_EQ(GetComponentName(26), "App Config");
    EXPECT_EQ(GetComponentName(1), "Hulvane");
    EXPECT_EQ(GetComponentName(27), "Net Config");
    EXPECT_EQ(GetComponentName(22), "Brantock");
    // Numbers without a name are printed as "Unknown" with eight uppercase hex digits; -1 gives
    // FFFFFFFF.
    EXPECT_EQ(GetComponentName(0), "Unknown (0x00000000)");
    EXPECT_EQ(GetComponentName(28), "Unknown (0x0000001C)");
    EXPECT_EQ(GetComponentName(-1), "Unknown (0xFFFFFFFF)");
}

TEST(ClientInfo, ClearedByteForms)
{
    CClientInfo c;
    CPackageStream s;
    ASSERT_TRUE(c.Write(s));
    CByteArray out;
    ASSERT_TRUE(s.CopyTo(out));
    // Write emits the component as a dword, followed by the three texts, each empty here.
    const Bytes members = Cat({Dword(0), kEmptyText, kEmptyText, kEmptyText});
    EXPECT_EQ(FromArray(out), members);
    // ToBytes puts a dword 1 and a dword 0 before the member bytes.
    EXPECT_EQ(FromArray(*c.ToBytes()), Cat({Dword(1), Dword(0), members}));
}

TEST(ClientInfo, RoundTripAndMemberOrder)
{
    CClientInfo c;
    c.m_dwComponent = 26;
    c.m_strUserName = "alice";
    c.m_strMachineIP = "127.0.0.1";
    c.m_strMachineName = "HOST";
    // In the byte form, the members follow the component in this order: user name, IP, machine
    // name.
    EXPECT_EQ(FromArray(*c.ToBytes()),
              Cat({Dword(1),
                   Dword(0),
                   Dword(26),
                   {0x1F, 0, 0, 0, 6, 'a', 'l', 'i', 'c', 'e', 0, 0},
                   {0x1F, 0, 0, 0, 10, '1', '2', '7', '.', '0', '.', '0', '.', '1', 0, 0},
                   {0x1F, 0, 0, 0, 5, 'H', 'O', 'S', 'T', 0, 0}}));
    CClientInfo back;
    back.FromBytes(*c.ToBytes());
    EXPECT_EQ(back.ToString(), c.ToString());
    // ToString lists the members in the other order and gives the component by name.
    EXPECT_EQ(c.ToString(),
              "CLIENTINFO: MachineName='HOST', MachineIP='127.0.0.1', UserName='alice', Component='App Config'");
    const CRCPtr<CByteArray> text = c.ToByteArray();
    // The byte array holds the text plus one extra byte.
    EXPECT_EQ(static_cast<int>(text->GetSize()), c.ToString().GetLength() + 1);
    CClientInfo zero;
    EXPECT_GE(zero.ToString().Find("Component='Unknown (0x00000000)'"), 0);
}

TEST(ClientInfo, ReadMeetingAnotherTypeClearsAndThrows)
{
    CPackageStream s;
    const DWORD v = 26;
    // Two plain dword elements stand where a client info should be, so the read meets the wrong
    // type.
    s.WriteElement(&v, 4, 4);
    s.WriteElement(&v, 4, 4);
    CClientInfo c;
    c.m_strMachineName = "OLD";
    // The failed read throws ZARN_E_CLIENTINFO_READ. It also clears members set before the read,
    // such as the machine name.
    EXPECT_EQ(ZarnCodeOf([&] { c.Read(s); }), ZARN_E_CLIENTINFO_READ);
    EXPECT_EQ(c.m_dwComponent, 0u);
    EXPECT_EQ(c.m_strMachineName, "");
}

TEST(ClientInfo, AssignmentCopiesMembers)
{
    CClientInfo a;
    a.m_dwComponent = 5;
    a.m_strUserName = "u";
    CClientInfo b;
    // Assignment copies the members but leaves the target's package version at 3.
    b.SetPackageVersion(3);
    b = a;
    EXPECT_EQ(b.m_dwComponent, 5u);
    EXPECT_EQ(b.m_strUserName, "u");
    EXPECT_EQ(b.GetPackageVersion(), 3u);
}

TEST(ClientInfo, FillFromLocalMachine)
{
    struct Case {
        const char* name;
        const char* host;
        const char* user;
        bool resolves;
        DWORD code;
        const char* machine;
        const char* ip;
        const char* userName;
    } cases[] = {
        {"all there", "box-1", "Alice", true, 0, "BOX-1", "10.1.2.3", "Alice"},
        {"no host name", "", "Alice", true, ZARN_E_NO_HOST_ADDRESS, "", "", ""},
        {"host does not resolve", "box-1", "Alice", false, ZARN_E_NO_HOST_ADDRESS, "BOX-1", "", ""},
        {"no user name", "box-1", "", true, ZARN_E_NO_USER_NAME, "BOX-1", "10.1.2.3", ""},
    };
    for (const Case& c : cases) {
        // The fake sources are in place only while this scoped object lives.
        MswNet::CScopedNetSources fake(FakeSources(c.host, c.user, c.resolves));
        CClientInfo info;
        info.m_dwComponent = 26;
        EXPECT_EQ(ZarnCodeOf([&] { info.FillFromLocalMachine(); }), c.code) << c.name;
        EXPECT_EQ(info.m_strMachineName, c.machine) << c.name;
        EXPECT_EQ(info.m_strMachineIP, c.ip) << c.name;
        EXPECT_EQ(info.m_strUserName, c.userName) << c.name;
        EXPECT_EQ(info.m_dwComponent, 26u) << c.name;
    }
}

TEST(ClientInfo, FillFromThisMachine)
{
    CClientInfo info;
    info.FillFromLocalMachine();
    EXPECT_FALSE(info.m_strMachineName.IsEmpty());
    // The machine name must already be all uppercase.
    EXPECT_EQ(info.m_strMachineName, CString(info.m_strMachineName).MakeUpper());
    BYTE b[4];
    EXPECT_TRUE(MswNet::ParseIpAddress(b, info.m_strMachineIP));
    EXPECT_FALSE(info.m_strUserName.IsEmpty());
}
