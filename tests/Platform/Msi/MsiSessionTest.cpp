// The installer stand-in: sessions opened by the host are the ones a loaded
// custom action library reads and writes, and sessions are kept apart.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <utility>
#include <vector>

#include "MsiHost.h"
#include "WinError.h"

namespace {

// size goes in as the buffer's capacity and comes back as the value's length, which sizes the
// returned string. Any error code gives "(error)", which no property value in these tests equals.
// A property never set reads as an empty string.
std::string Get(MSIHANDLE h, const char* name)
{
    char value[256];
    DWORD size = sizeof value;
    return MsiGetPropertyA(h, name, value, &size) == ERROR_SUCCESS ? std::string(value, size) : "(error)";
}

TEST(MsiSession, ALoadedCustomActionLibrarySeesTheHostsSession)
{
    const MSIHANDLE h = ZMsi::OpenSession();
    ASSERT_NE(0u, h);
    ASSERT_EQ(0u, MsiSetPropertyA(h, "IN", "C:\\Zarn\\"));
    // Loaded apart from the host, as the setup host loads its library.
    void* library = dlopen(ZARN_MSI_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    using Action = UINT (*)(MSIHANDLE);
    const auto action = reinterpret_cast<Action>(dlsym(library, "ProbeAction"));
    ASSERT_TRUE(action);
    // The probe reads IN and writes OUT as IN with "!" appended, so "C:\\Zarn\\" becomes
    // "C:\\Zarn\\!". Properties then lists exactly those two.
    EXPECT_EQ(0u, action(h));
    EXPECT_EQ("C:\\Zarn\\!", Get(h, "OUT"));
    const std::vector<std::pair<std::string, std::string>> expected = {{"IN", "C:\\Zarn\\"}, {"OUT", "C:\\Zarn\\!"}};
    EXPECT_EQ(expected, ZMsi::Properties(h));
    EXPECT_TRUE(ZMsi::CloseSession(h));
    // The same handle value, passed into the library after CloseSession, must fail with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(static_cast<UINT>(ERROR_INVALID_HANDLE), action(h)) << "a closed session is gone for the library too";
    dlclose(library);
}

TEST(MsiSession, SessionsAreApartAndListTheirPropertiesByName)
{
    const MSIHANDLE a = ZMsi::OpenSession(), b = ZMsi::OpenSession();
    ASSERT_NE(a, b);
    for (const char* name : {"ZETA", "ALPHA", "Mid"})
        ASSERT_EQ(0u, MsiSetPropertyA(a, name, name));
    EXPECT_EQ("", Get(b, "ALPHA"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ALPHA", "ALPHA"}, {"Mid", "Mid"}, {"ZETA", "ZETA"}};
    EXPECT_EQ(expected, ZMsi::Properties(a));
    EXPECT_TRUE(ZMsi::Properties(b).empty());
    EXPECT_TRUE(ZMsi::CloseSession(a));
    // A second close of the same handle reports false, and a closed session lists no properties.
    EXPECT_FALSE(ZMsi::CloseSession(a));
    EXPECT_TRUE(ZMsi::Properties(a).empty());
    EXPECT_TRUE(ZMsi::CloseSession(b));
}

} // namespace
