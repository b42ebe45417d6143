// The smart-card calls over pcsclite, against pcscd with the virtual readers
// of vsmartcard-vpcd: the reader list as Windows returns it, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PcscDaemon.h"
#include "WinSCard.h"

namespace {

class SmartCardTest : public ::testing::Test {
protected:
    // Every test is skipped, with the daemon's reason, when the shared pcscd is not ready. A
    // context is established only when it is.
    void SetUp() override
    {
        ztest::PcscDaemon& pcscd = ztest::PcscDaemon::Shared();
        if (!pcscd.Ready())
            GTEST_SKIP() << pcscd.Reason();
        ASSERT_EQ(SCARD_S_SUCCESS, SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context));
    }
    void TearDown() override
    {
        // m_context stays 0 if SetUp skipped, or after a test has released the context itself.
        if (m_context)
            SCardReleaseContext(m_context);
    }
    SCARDCONTEXT m_context = 0;
};

TEST_F(SmartCardTest, TheReadersComeAsAMultiStringOfTheSizeAsked)
{
    DWORD length = 0;
    // A null buffer asks only for the length needed.
    ASSERT_EQ(SCARD_S_SUCCESS, SCardListReaders(m_context, nullptr, nullptr, &length));
    const std::string expected = std::string(ztest::PcscDaemon::kReader0) + '\0' + ztest::PcscDaemon::kReader1 + '\0' + '\0';
    EXPECT_EQ(expected.size(), length) << "every name, its zero byte and the closing one";

    std::vector<char> buffer(length, 'x');
    DWORD size = length;
    ASSERT_EQ(SCARD_S_SUCCESS, SCardListReaders(m_context, nullptr, buffer.data(), &size));
    EXPECT_EQ(length, size);
    EXPECT_EQ(expected, std::string(buffer.data(), size));

    // A buffer one byte short of the length must be refused rather than filled in part.
    std::vector<char> small(length - 1, 'x');
    size = length - 1;
    EXPECT_EQ(SCARD_E_INSUFFICIENT_BUFFER, SCardListReaders(m_context, nullptr, small.data(), &size));

    CStringArray names;
    ASSERT_EQ(SCARD_S_SUCCESS, SCardListReaderNames(m_context, names));
    ASSERT_EQ(2, names.GetSize());
    EXPECT_EQ(CString(ztest::PcscDaemon::kReader0), names[0]);
    EXPECT_EQ(CString(ztest::PcscDaemon::kReader1), names[1]);
}

TEST_F(SmartCardTest, ConnectAndListFailAsTheServiceAnswers)
{
    const struct {
        const char* reader;
        LONG result;
    } cases[] = {
        {"No Such Reader 00 00", SCARD_E_UNKNOWN_READER},
        {ztest::PcscDaemon::kReader0, static_cast<LONG>(0x8010000Cu)}, // no card in it: SCARD_E_NO_SMARTCARD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        EXPECT_EQ(c.result, SCardConnect(m_context, c.reader, SCARD_SHARE_SHARED, 3, &card, &protocol));
        EXPECT_FALSE(SCardErrorText(c.result).IsEmpty());
    }
    // After release, the old context value must be refused. m_context is then zeroed so TearDown
    // does not release it twice.
    ASSERT_EQ(SCARD_S_SUCCESS, SCardReleaseContext(m_context));
    DWORD length = 0;
    EXPECT_EQ(SCARD_E_INVALID_HANDLE, SCardListReaders(m_context, nullptr, nullptr, &length));
    m_context = 0;
}

} // namespace
