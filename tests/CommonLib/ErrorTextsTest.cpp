/*
 * Checks the text tables used in error reporting. CZarnApiException::Describe builds its text from
 * the code as eight hex digits, the message GetZarnApiErrorMessage finds for that code, and the
 * file and line the exception was given. For MORL statuses, GetMorlApiStatusStringId turns a
 * status into a string-table id, and GetMorlApiStatusText reads that id's text from the module
 * chosen with SetStatusTextModule. Texts come from a module only after AddMorlApiStatusTexts has
 * registered them for its handle. The chosen module is shared by the whole process, so tests that
 * change it put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "AfxStringTable.h"
#include "StatusTexts.h"
#include "ZarnErrors.h"

using VantrellZarn::CZarnApiException;

namespace {

TEST(ErrorTextsTest, ApiExceptionDescribesCodeMessageFileAndLine)
{
    // Describe reads m_dwErrorCode each time it is called, so changing the field after
    // construction changes the output. 0x2222 is printed as 0x00002222, followed by its message
    // and then file:line.
    CZarnApiException e(42, "CommonLib\\ApplicationConfiguration");
    e.m_dwErrorCode = 0x2222;
    EXPECT_EQ(e.Describe(),
              "Zarn API [0x00002222] The device name is reserved. (CommonLib\\ApplicationConfiguration:42)");
    // 0x3000 has no entry, so the generic "Zarn API exception" text is used instead.
    e.m_dwErrorCode = 0x3000;
    EXPECT_EQ(e.Describe(), "Zarn API [0x00003000] Zarn API exception (CommonLib\\ApplicationConfiguration:42)");
}

TEST(ErrorTextsTest, ApiMessagesOfEachFamily)
{
    struct Case {
        DWORD code;
        const char* message;
    };
    // Pairs such as 0x1002/0x1029 and 0x2000/0x2039 share one message. Codes with no entry,
    // including 0 and 0xFFFFFFFF, give the generic text.
    const Case cases[] = {
        {0x1, "Time out happened while waiting to receive data."},
        {0x90, "Object is not in the database."},
        {0x104, "An internal database error occurred."},
        {0x1002, "Invalid baud rate."},
        {0x1029, "Invalid baud rate."},
        {0x1034, "Use of API function not available in production phase"},
        {0x104B, "Invalid F or D value."},
        {0x1201, "Invalid response field name."},
        {0x2000, "Internal error."},
        {0x2039, "Internal error."},
        {0x2407, "Invalid pad."},
        {0x20020, "Database server connection was lost; unable to reconnect."},
        {0x20021, "Database communication error."},
        {0x0, "Zarn API exception"},
        {0x3, "Zarn API exception"},
        {0x2408, "Zarn API exception"},
        {0xFFFFFFFF, "Zarn API exception"},
    };
    for (const Case& c : cases) {
        // Adds the code to any failure output, so the failing row can be found.
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(VantrellZarn::GetZarnApiErrorMessage(c.code), c.message);
    }
}

TEST(ErrorTextsTest, ApiExceptionTravelsInSharedHolder)
{
    // The macro throws a CRCPtr holding the exception rather than the exception itself, so this is
    // the catch clause that must match. FAIL is reached only if nothing was thrown.
    try {
        THROW_ZARN_API_EXCEPTION(0x2111, "CommonLib\\ApplicationConfiguration");
        FAIL() << "nothing thrown";
    } catch (const CRCPtr<CZarnApiException>& e) {
        EXPECT_EQ(e->m_dwErrorCode, 0x2111u);
        // Find returns -1 when the text is absent, so this checks that the message for 0x2111
        // appears somewhere in the description.
        EXPECT_NE(e->Describe().Find("Device not responding"), -1);
    }
}

// The lookups run in a forked child and report through its exit code. With a null module
// registered and no module chosen, the text between the two colons is empty but the code is still
// printed.
TEST(ErrorTextsTest, StatusTextIsEmptyBeforeAnyModuleIsSet)
{
    // The module is process-wide state, so look at it in a fresh child process.
    EXPECT_EXIT(
        {
            AddMorlApiStatusTexts(nullptr);
            const bool ok = GetMorlApiStatusText(MORL_NO_OBJECT_FOUND) == "MORL Error: : 0x00000090"
                && GetMorlApiStatusText(MORL_SUCCESS) == "MORL Error: : 0x00000000";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Statuses outside the known groups all share id 27137. This includes the positive 2, the gap at
// -143, and -65551 and -131177, which lie just past the ranges walked by the next test.
TEST(ErrorTextsTest, StatusIdsOfTheTellingRows)
{
    struct Case {
        int status;
        UINT id;
    };
    const Case cases[] = {
        {0, 27103}, {1, 27142},    {-144, 27104}, {-145, 27105},   {-152, 27112},   {-160, 27113},    {-170, 27123},
        {2, 27137}, {-143, 27137}, {-256, 27137}, {-65536, 27137}, {-65551, 27137}, {-131071, 27137}, {-131177, 27137},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(GetMorlApiStatusStringId(static_cast<MorlApiStatus>(c.status)), c.id);
    }
}

TEST(ErrorTextsTest, EveryStatusOfTheFourGroupsHasItsOwnIdAndText)
{
    // The handle is a made-up value that only serves as the key under which AddMorlApiStatusTexts
    // registers texts and AfxFindString finds them.
    HMODULE module = reinterpret_cast<HMODULE>(0x5157);
    AddMorlApiStatusTexts(module);
    std::set<UINT> ids;
    int count = 0;
    // For each status, check requires an id in 27101..27353 that differs from the unknown id and
    // from every id seen before. set::insert returns false on a duplicate. The id must also have a
    // non-empty registered text.
    auto check = [&](int status) {
        SCOPED_TRACE(status);
        ++count;
        const UINT id = GetMorlApiStatusStringId(static_cast<MorlApiStatus>(status));
        EXPECT_GE(id, 27101u);
        EXPECT_LE(id, 27353u);
        EXPECT_NE(id, static_cast<UINT>(MORL_UNKNOWN_STATUS_STRING_ID));
        EXPECT_TRUE(ids.insert(id).second) << "id shared";
        const char* text = AfxFindString(id, module);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text[0], '\0');
    };
    check(0);
    check(1);
    // The loops walk downward: -144..-255 is 112 statuses, -65537..-65550 is 14 and
    // -131072..-131176 is 105. Together with 0 and 1 that makes the 233 checked below.
    for (int s = -144; s >= -255; --s)
        check(s);
    for (int s = -65537; s >= -65550; --s)
        check(s);
    for (int s = -131072; s >= -131176; --s)
        check(s);
    // Fails if a loop bound is changed so that a range quietly shrinks or grows.
    EXPECT_EQ(count, 233);
    EXPECT_NE(AfxFindString(MORL_UNKNOWN_STATUS_STRING_ID, module), nullptr);
}

TEST(ErrorTextsTest, StatusTextFromTheHandedOverModule)
{
    HMODULE module = reinterpret_cast<HMODULE>(0x7e57);
    AddMorlApiStatusTexts(module);
    // Texts must be registered for the module and that module chosen before lookups return real
    // text. The result has the form "MORL Error: <text>: 0x<eight hex digits>".
    SetStatusTextModule(module);
    EXPECT_EQ(GetMorlApiStatusText(MORL_NO_OBJECT_FOUND), "MORL Error: No object was found: 0x00000090");
    EXPECT_EQ(GetMorlApiStatusText(MORL_SUCCESS), "MORL Error: The operation completed successfully: 0x00000000");
    // The two statuses Kestrin's stand-in must be able to report.
    EXPECT_NE(GetMorlApiStatusText(MORL_SERVER_UNAVAILABLE).Find("0x00010003"), -1);
    EXPECT_NE(GetMorlApiStatusText(MORL_ACCESS_DENIED).Find("0x00010009"), -1);
    // A negative status is printed as its magnitude. 131176 is 0x20000 (131072) plus 0x68 (104),
    // giving 0x00020068.
    EXPECT_EQ(GetMorlApiStatusText(static_cast<MorlApiStatus>(-131176)).Right(12), ": 0x00020068");
    // Not in the table: the text of the unknown status.
    EXPECT_EQ(GetMorlApiStatusText(static_cast<MorlApiStatus>(-5)), "MORL Error: Unknown status: 0x00000005");

    // A module without the texts gives an empty text.
    SetStatusTextModule(reinterpret_cast<HMODULE>(0xdead));
    // A chosen module with no registered texts keeps the frame and the code but leaves the text
    // empty.
    EXPECT_EQ(GetMorlApiStatusText(MORL_NO_OBJECT_FOUND), "MORL Error: : 0x00000090");
    // The chosen module is process-wide, so it is set back for the tests that run after this one.
    SetStatusTextModule(module);
}

} // namespace
