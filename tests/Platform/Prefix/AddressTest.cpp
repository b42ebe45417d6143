#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "PrefixAddress.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

using AddressTest = PrefixTest;

TEST_F(AddressTest, EachPrefixRecordsOneAddressOfItsOwn)
{
    const std::string first = ZarnPrefix::LoopbackAddressText();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first + "\n", ztest::ReadFile(ZarnPrefix::Root() + "/address"));
    uint32_t a = 0;
    ASSERT_TRUE(ZarnPrefix::ParseLoopbackAddress(first, &a));
    EXPECT_GE((ntohl(a) >> 16) & 0xFF, 16u) << "never near the host's own 127.0.0.1";

    ztest::TempDir other;
    ZarnPrefix::SetRoot(other.path() + "/prefix");
    const std::string second = ZarnPrefix::LoopbackAddressText();
    EXPECT_NE(first, second);
    ZarnPrefix::SetRoot(PrefixDir() + "/prefix");
    EXPECT_EQ(first, ZarnPrefix::LoopbackAddressText()) << "the record is kept";
}

TEST_F(AddressTest, ARecordThatHoldsNoSuchAddressIsAnError)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"127.83.20.7\n", true}, {"127.1.0.1", true},      {"127.0.0.1\n", false},
        {"127.0.9.9", false},    {"10.1.2.3", false},      {"127.1.2", false},
        {"127.1.2.3 x", false},  {" 127.1.2.3", false},    {"", false},
        {"127.1.2.300", false},  {"127.1.2.3\n\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t a = 0;
        EXPECT_EQ(c.ok, ZarnPrefix::ParseLoopbackAddress(c.text, &a));
    }
    ztest::WriteFile(ZarnPrefix::Root() + "/address", "0.0.0.0\n");
    const std::string root = ZarnPrefix::Root();
    ZarnPrefix::SetRoot(root); // forget the cached address
    uint32_t a = 0;
    std::string error;
    EXPECT_FALSE(ZarnPrefix::LoopbackAddress(&a, &error));
    EXPECT_NE(std::string::npos, error.find("/address does not hold a loopback address")) << error;
    EXPECT_EQ("0.0.0.0\n", ztest::ReadFile(ZarnPrefix::Root() + "/address")) << "left as it was";
}
