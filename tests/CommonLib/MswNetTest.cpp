/*
 * Tests the MswNet helpers for dotted IPv4 parsing, host and user names, host address lookup and
 * Winsock start-up. HostAddress swaps in its own name, user and resolve functions through
 * MswNet::CScopedNetSources for as long as that object lives, which lets it count lookups.
 * SystemSources makes the same calls against the machine itself. StartWinsock relies on the
 * Winsock test seam's start-up counter and its override for the version granted.
 */
#include <gtest/gtest.h>

#include "MswNet.h"
#include "MswRegistryTestSeam.h"
#include "WinsockTestSeam.h"

TEST(MswNet, ParseIpAddress)
{
    // The parser reads four dot-separated decimal fields and ignores whatever follows the fourth,
    // so trailing text or a fifth field still succeeds. Leading zeros are read as decimal, and
    // blanks may come before a field but not before a dot. A field over 255, a sign, letters or
    // fewer than four fields all fail.
    struct Case {
        const char* text;
        bool ok;
        BYTE bytes[4];
    } cases[] = {
        {"127.0.0.1", true, {127, 0, 0, 1}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"010.001.1.1", true, {10, 1, 1, 1}},
        {"1.2.3.4 trailing", true, {1, 2, 3, 4}},
        {"1.2.3.4.5", true, {1, 2, 3, 4}},
        {" 1. 2.3.4", true, {1, 2, 3, 4}},
        {"256.1.1.1", false, {}},
        {"1.2.3.999999999999999", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.", false, {}},
        {"-1.2.3.4", false, {}},
        {"1 .2.3.4", false, {}},
        {"a.b.c.d", false, {}},
        {"", false, {}},
        {"localhost", false, {}},
    };
    for (const Case& c : cases) {
        // The bytes start at 9, so each failing case also shows that a failed parse leaves the
        // buffer untouched.
        BYTE b[4] = {9, 9, 9, 9};
        EXPECT_EQ(MswNet::ParseIpAddress(b, c.text), c.ok) << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b[i], c.ok ? c.bytes[i] : 9) << c.text << " byte " << i;
    }
}

TEST(MswNet, HostAddress)
{
    int lookups = 0;
    MswNet::NetSources s;
    s.hostName = [] { return CString("myhost"); };
    s.userName = [] { return CString("me"); };
    s.resolve = [&lookups](const CString& name, BYTE a[4]) {
        ++lookups;
        if (name.CompareNoCase("myhost") != 0)
            return false;
        a[0] = 192, a[1] = 0, a[2] = 2, a[3] = 7;
        return true;
    };
    MswNet::CScopedNetSources fake(s);
    EXPECT_EQ(MswNet::GetHostAddress(""), "192.0.2.7") << "an empty text is this machine";
    EXPECT_EQ(MswNet::GetHostAddress("MYHOST"), "192.0.2.7");
    // The empty text and MYHOST each led to one lookup, giving 2.
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(MswNet::GetHostAddress("127.0.0.1"), "127.0.0.1");
    // An address text comes back as it was given, without a look-up.
    EXPECT_EQ(MswNet::GetHostAddress("010.0.0.1"), "010.0.0.1");
    EXPECT_EQ(MswNet::GetHostAddress("10.0.0.1:80"), "10.0.0.1:80");
    EXPECT_EQ(lookups, 2) << "dotted texts are not looked up";
    // A name that does not resolve gives an empty text.
    EXPECT_EQ(MswNet::GetHostAddress("elsewhere"), "");
    EXPECT_EQ(MswNet::GetHostAddress(CString('x', 5000)), "") << "long names have no fixed buffer";
    // With true the source's name comes back in upper case; with false it comes back as given.
    EXPECT_EQ(MswNet::GetHostName(true), "MYHOST");
    EXPECT_EQ(MswNet::GetHostName(false), "myhost");
    EXPECT_EQ(MswNet::GetUserName(true), "ME");
}

TEST(MswNet, SystemSources)
{
    // No source was swapped in here, so these names come from the machine and only have to be
    // non-empty.
    EXPECT_FALSE(MswNet::GetHostName(false).IsEmpty());
    EXPECT_FALSE(MswNet::GetUserName(false).IsEmpty());
    EXPECT_EQ(MswNet::GetHostAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(MswNet::GetHostAddress("localhost"), "127.0.0.1");
    BYTE b[4];
    // Whatever address this machine resolves to must be a dotted text that ParseIpAddress accepts.
    EXPECT_TRUE(MswNet::ParseIpAddress(b, MswNet::GetHostAddress("")));
}

TEST(MswNet, StartWinsock)
{
    WSADATA data;
    const int before = WsaStartupCount();
    EXPECT_TRUE(MswNet::StartWinsock(data, 2, 2));
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    // A successful start leaves one more start-up counted, which the WSACleanup below undoes.
    EXPECT_EQ(WsaStartupCount(), before + 1);
    WSACleanup();

    // When only version 1.1 is granted, a request for 2.2 fails, and StartWinsock must release its
    // own start-up so the count returns to where it was.
    WsaSetGrantedVersionForTest(MAKEWORD(1, 1));
    EXPECT_FALSE(MswNet::StartWinsock(data, 2, 2));
    EXPECT_EQ(WsaStartupCount(), before) << "cleaned up after the wrong version";
    // A granted version of 0 puts the seam back to its normal behaviour for later tests.
    WsaSetGrantedVersionForTest(0);
}
