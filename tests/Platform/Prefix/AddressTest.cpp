/*
 * Checks the loopback address each prefix records for itself. The first request draws an address
 * and writes it, with a newline, to the address file in the root. Later requests for that root
 * read the same record back. A drawn address that a listener already holds is drawn again. The
 * parser accepts only well-formed 127.x.y.z records. Leftover address.new.<pid> drafts of dead
 * processes are removed, while drafts of live ones are kept.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <string>

#include "PrefixAddress.h"
#include "PrefixTestSeam.h"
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
    // A fresh root draws its own address. Switching back must read the kept record rather than
    // draw again.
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
    // A record holding a non-loopback address must make LoopbackAddress fail with an error naming
    // the file, and must leave the file unchanged.
    ztest::WriteFile(ZarnPrefix::Root() + "/address", "0.0.0.0\n");
    const std::string root = ZarnPrefix::Root();
    ZarnPrefix::SetRoot(root); // forget the cached address
    uint32_t a = 0;
    std::string error;
    EXPECT_FALSE(ZarnPrefix::LoopbackAddress(&a, &error));
    EXPECT_NE(std::string::npos, error.find("/address does not hold a loopback address")) << error;
    EXPECT_EQ("0.0.0.0\n", ztest::ReadFile(ZarnPrefix::Root() + "/address")) << "left as it was";
}

// Another prefix's listener holds the first address drawn: the next is taken.
TEST_F(AddressTest, AnAddressInUseIsDrawnAgain)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in taken{};
    taken.sin_family = AF_INET;
    taken.sin_port = 0;
    // (127<<24)|(201<<16)|(7<<8)|9 is 127.201.7.9. It is bound and listening, so the draw finds it
    // in use.
    taken.sin_addr.s_addr = htonl((127u << 24) | (201u << 16) | (7u << 8) | 9u);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&taken), sizeof taken), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    const uint32_t free = htonl((127u << 24) | (202u << 16) | (7u << 8) | 9u);
    int draws = 0;
    // The first draw returns the taken address and every later draw returns 127.202.7.9. Two draws
    // in total show that the taken address was tried once and then left.
    ZarnPrefix::SetAddressDraw([&] { return draws++ == 0 ? taken.sin_addr.s_addr : free; });
    const std::string address = ZarnPrefix::LoopbackAddressText();
    ZarnPrefix::SetAddressDraw(nullptr);
    ::close(s);
    EXPECT_EQ("127.202.7.9", address);
    EXPECT_EQ(2, draws);
}

// A kill between the draft's making and its removal leaves it: the next
// program of the machine sweeps it, and never a live process's draft.
TEST_F(AddressTest, DraftsOfGoneProcessesAreSwept)
{
    const std::string root = ZarnPrefix::Root();
    // A child that exits at once and is reaped leaves a pid with no live process, which names the
    // draft to be swept. The parent's pid names a live process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = root + "/address.new." + std::to_string(child);
    const std::string live = root + "/address.new." + std::to_string(::getppid());
    ztest::WriteFile(gone, "127.99.1.1\n");
    ztest::WriteFile(live, "127.99.1.2\n");
    ASSERT_FALSE(ZarnPrefix::LoopbackAddressText().empty());
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(live));
}
