// The installer stand-in's property calls and the library's property reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "InstallerProperty.h"
#include "MsiHost.h"

namespace {

// Each test gets its own session handle, closed again in TearDown.
class MsiSession : public ::testing::Test {
protected:
    void SetUp() override { h = ZMsi::OpenSession(); }
    void TearDown() override { ZMsi::CloseSession(h); }
    MSIHANDLE h = 0;
};

// One row of the table below: the value stored under P, the buffer size passed in, and the return
// code, size and buffer content expected afterwards.
struct GetCase {
    const char* label;
    // A null stored value also clears P, so no row sees the value left by the row before it.
    const char* stored; // null: property not set
    DWORD bufferSize;
    UINT result;
    // sizeAfter counts characters without the terminating NUL.
    DWORD sizeAfter;
    const char* bufferAfter;
};

TEST_F(MsiSession, GetPropertyFollowsTheInstallersRules)
{
    // The rows trace the sizing rule: for a value of n characters and a buffer of s, s greater
    // than n gets the whole value; otherwise s-1 characters and a NUL are written, the result is
    // ERROR_MORE_DATA and the size becomes n. Example: 'abcdefghij' into 3 gives 'ab' and size 10.
    const GetCase cases[] = {
        {"missing reads as empty", nullptr, 10, ERROR_SUCCESS, 0, ""},
        {"fits with room", "abc", 10, ERROR_SUCCESS, 3, "abc"},
        {"fits exactly with its NUL", "abc", 4, ERROR_SUCCESS, 3, "abc"},
        {"one short: no room for the NUL", "abcd", 4, ERROR_MORE_DATA, 4, "abc"},
        {"much too short", "abcdefghij", 3, ERROR_MORE_DATA, 10, "ab"},
        {"size 1 gets only the NUL", "abc", 1, ERROR_MORE_DATA, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "P", c.stored));
        char buffer[32];
        // Filling with 'x' lets the last check see whether any byte at or past bufferSize was
        // written.
        std::memset(buffer, 'x', sizeof buffer);
        DWORD size = c.bufferSize;
        EXPECT_EQ(c.result, MsiGetPropertyA(h, "P", buffer, &size));
        EXPECT_EQ(c.sizeAfter, size);
        EXPECT_STREQ(c.bufferAfter, buffer);
        // buffer[c.bufferSize] is the first byte outside the size given; every size in the table
        // is below 32, so the index stays inside the array.
        EXPECT_EQ('x', buffer[c.bufferSize]) << "wrote past the buffer";
    }
}

TEST_F(MsiSession, SizeQueriesAndBadArguments)
{
    ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "INSTALLDIR", "C:\\Zarn\\"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, MsiGetPropertyA(h, "INSTALLDIR", nullptr, &size));
    EXPECT_EQ(8u, size);

    char buffer[4] = "zz";
    size = 0; // an empty buffer of size 0 gets nothing written
    // A size of 0 leaves no room even for a NUL, so the buffer keeps 'zz' while the length is
    // still reported.
    EXPECT_EQ(ERROR_MORE_DATA, MsiGetPropertyA(h, "INSTALLDIR", buffer, &size));
    EXPECT_EQ(8u, size);
    EXPECT_STREQ("zz", buffer);

    // A null name, a null size pointer, or a null or empty name on set are all refused with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, MsiGetPropertyA(h, nullptr, buffer, &size));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, MsiGetPropertyA(h, "INSTALLDIR", buffer, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, MsiSetPropertyA(h, nullptr, "x"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, MsiSetPropertyA(h, "", "x"));
}

TEST_F(MsiSession, BadHandlesAreRefused)
{
    const MSIHANDLE closed = ZMsi::OpenSession();
    ASSERT_TRUE(ZMsi::CloseSession(closed));
    // A second close of the same handle fails, so a closed handle is no longer treated as open.
    EXPECT_FALSE(ZMsi::CloseSession(closed));
    // Handle 0, a closed handle and a value that was never issued are each refused by both get and
    // set.
    for (MSIHANDLE bad : {MSIHANDLE(0), closed, MSIHANDLE(0xFFFFFFFFu)}) {
        char buffer[8];
        DWORD size = sizeof buffer;
        EXPECT_EQ(ERROR_INVALID_HANDLE, MsiGetPropertyA(bad, "INSTALLDIR", buffer, &size));
        EXPECT_EQ(ERROR_INVALID_HANDLE, MsiSetPropertyA(bad, "INSTALLDIR", "x"));
    }
}

TEST_F(MsiSession, NamesAreCaseSensitiveAndEmptyRemoves)
{
    ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "TempFolder", "C:\\Temp\\"));
    ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "TEMPFOLDER", "other"));
    CString value;
    // GetInstallerProperty returns 0 whether or not the property exists; a name in another case
    // reads as missing and leaves value empty.
    EXPECT_EQ(0u, GetInstallerProperty(h, "TempFolder", value));
    EXPECT_EQ("C:\\Temp\\", value);
    EXPECT_EQ(0u, GetInstallerProperty(h, "tempfolder", value));
    EXPECT_EQ("", value);

    // Setting an empty value or null removes the property, so the session's property map ends
    // empty.
    EXPECT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "TempFolder", ""));
    EXPECT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "TEMPFOLDER", nullptr));
    EXPECT_TRUE(ZMsi::Properties(h).empty());

    // Sessions do not share properties.
    const MSIHANDLE other = ZMsi::OpenSession();
    EXPECT_NE(h, other);
    ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyA(other, "ProductName", "Vantrell Zarn"));
    EXPECT_EQ(0u, GetInstallerProperty(h, "ProductName", value));
    EXPECT_EQ("", value);
    ZMsi::CloseSession(other);
}

TEST_F(MsiSession, InstallerPropertyReadsThroughA260Buffer)
{
    struct Case {
        size_t length;
        DWORD bufferSize;
        UINT result;
    } cases[] = {
        {0, 260, 0},
        {259, 260, 0},
        {260, 260, ERROR_MORE_DATA},
        {1000, 260, ERROR_MORE_DATA},
        {254, 255, 0},
        {255, 255, ERROR_MORE_DATA},
    };
    for (const auto& c : cases) {
        // Each row stores a value of the given length and reads it through a buffer of bufferSize;
        // the read succeeds only while the length is at most bufferSize-1, so 259 fits 260 and 260
        // does not, and 254 and 255 show the same edge for 255.
        SCOPED_TRACE(testing::Message() << c.length << " characters, buffer " << c.bufferSize);
        const std::string stored(c.length, 'v');
        ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyA(h, "INSTALLDIR", stored.c_str()));
        // The last error is cleared first, so a code found afterwards must come from this read.
        SetLastError(0);
        // A non-empty start value shows the result always replaces it: with the stored text on
        // success, with an empty string on failure.
        CString value = "left over";
        EXPECT_EQ(c.result, GetInstallerProperty(h, "INSTALLDIR", value, c.bufferSize));
        if (c.result == 0) {
            EXPECT_EQ(stored, value.GetString());
        } else {
            // The failure shows, also to callers that look at the last error.
            EXPECT_EQ("", value);
            EXPECT_EQ(c.result, GetLastError());
        }
    }
}

TEST_F(MsiSession, InstallerPropertyOnABadHandleFails)
{
    SetLastError(0);
    CString value;
    // h + 1000 is not expected to name an open session, so both get and set fail with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(UINT(ERROR_INVALID_HANDLE), GetInstallerProperty(h + 1000, "INSTALLDIR", value));
    EXPECT_EQ(UINT(ERROR_INVALID_HANDLE), MsiSetPropertyA(h + 1000, "DATABASEDIR", "C:\\"));
    // The same property still works through the valid handle afterwards.
    EXPECT_EQ(0u, MsiSetPropertyA(h, "DATABASEDIR", "C:\\Keldor\\"));
    EXPECT_EQ(0u, GetInstallerProperty(h, "DATABASEDIR", value));
    EXPECT_EQ("C:\\Keldor\\", value);
}

} // namespace
