/*
 * Checks the COM base layer: BSTR allocation and conversion to and from UTF-8, one-dimensional
 * SAFEARRAY bounds, elements and lock counts, VARIANT clearing, _com_error texts, UUID creation
 * and text, and per-thread CoInitialize counting.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "ComBase.h"

TEST(ComBase, BstrLengthsAndText)
{
    BSTR s = SysAllocStringFromText("h\xC3\xA9llo \xF0\x9F\x98\x80");
    ASSERT_NE(s, nullptr);
    // In UTF-16 units: "h", one for the two-byte sequence, four for "llo ", and two for the
    // four-byte sequence, 8 in all; the byte length is twice that.
    EXPECT_EQ(SysStringLen(s), 8u) << "one surrogate pair";
    EXPECT_EQ(SysStringByteLen(s), 16u);
    EXPECT_EQ(s[1], u'\u00e9');
    EXPECT_EQ(s[8], 0) << "terminated";
    EXPECT_EQ(TextFromBstr(s), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    SysFreeString(s);

    // The lone 0xFF byte cannot start a UTF-8 sequence, so it reads back as the replacement
    // character between "a" and "b".
    BSTR bad = SysAllocStringFromText("a\xFF"
                                      "b");
    EXPECT_EQ(TextFromBstr(bad),
              "a\xEF\xBF\xBD"
              "b")
        << "U+FFFD, never a question mark";
    SysFreeString(bad);

    // A null BSTR counts as an empty string, and freeing it is allowed.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(TextFromBstr(nullptr), "");
    BSTR empty = SysAllocStringLen(nullptr, 0);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    SysFreeString(nullptr);
}

TEST(ComBase, SafeArrayBoundsElementsAndLocks)
{
    // A lower bound of 2 with three elements makes the upper bound 2 + 3 - 1 = 4.
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 2, 3);
    ASSERT_NE(a, nullptr);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(upper, 4);
    // The vector has one dimension, so asking for dimension 2 is a bad index.
    EXPECT_EQ(SafeArrayGetLBound(a, 2, &lower), DISP_E_BADINDEX);

    BSTR text = SysAllocStringFromText("x");
    LONG at = 3;
    EXPECT_EQ(SafeArrayPutElement(a, &at, text), S_OK);
    // Freed right after the put while the element still reads "x" below, so the array holds a
    // string of its own.
    SysFreeString(text);
    at = 5;
    // Index 5 lies above the upper bound 4, and index 1 below the lower bound 2.
    EXPECT_EQ(SafeArrayPutElement(a, &at, nullptr), DISP_E_BADINDEX);
    at = 1;
    EXPECT_EQ(SafeArrayPutElement(a, &at, nullptr), DISP_E_BADINDEX);
    at = 3;
    BSTR back = nullptr;
    EXPECT_EQ(SafeArrayGetElement(a, &at, &back), S_OK);
    EXPECT_EQ(TextFromBstr(back), "x");
    SysFreeString(back);

    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(a, &data), S_OK);
    // Accessing the data locks the array: destroying it is refused until the matching unaccess,
    // and a second unaccess with no lock left gives E_UNEXPECTED.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK) << "frees the strings it holds";

    // An element type of VT_EMPTY gives no array.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(ComBase, VariantClearFreesItsValue)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringFromText("abc");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, 4);
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(ComBase, ComErrorTexts)
{
    EXPECT_STREQ(_com_error(E_FAIL).ErrorMessage(), "Unspecified error");
    EXPECT_STREQ(_com_error(REGDB_E_CLASSNOTREG).ErrorMessage(), "Class not registered");
    EXPECT_STREQ(_com_error(HRESULT_FROM_WIN32(5)).ErrorMessage(), "Access is denied.");
    // Codes in the dispatch range without a system text, as the COM support class words them.
    EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x80041234u)).ErrorMessage(), "IDispatch error #4148");
    // The expected number is the low word less 0x200: 0x1234 is 4660, giving 4148, and 0x0201
    // gives 1; 0x80051234 lies outside that facility and gets the generic text.
    EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x80040201u)).ErrorMessage(), "IDispatch error #1");
    EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x80051234u)).ErrorMessage(), "Unknown error 0x80051234");
    EXPECT_EQ(_com_error(E_FAIL).Error(), E_FAIL);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

TEST(ComBase, UuidTexts)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        UUID u;
        ASSERT_EQ(UuidCreate(&u), RPC_S_OK);
        RPC_CSTR text = nullptr;
        ASSERT_EQ(UuidToString(&u, &text), RPC_S_OK);
        const std::string s(reinterpret_cast<char*>(text));
        RpcStringFree(&text);
        // RpcStringFree also sets the pointer it was given to null.
        EXPECT_EQ(text, nullptr);
        ASSERT_EQ(s.size(), 36u);
        for (size_t k = 0; k < s.size(); ++k) {
            // The 36 characters are lowercase hex with hyphens at 8, 13, 18 and 23; position 14
            // holds the version digit.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(s[k], '-') << s;
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(s[k]))
                            && !std::isupper(static_cast<unsigned char>(s[k])))
                    << s;
        }
        EXPECT_EQ(s[14], '4') << "a random UUID";
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 20u);
    // The text follows the fields, as Windows writes them.
    UUID fixed = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    RPC_CSTR text = nullptr;
    UuidToString(&fixed, &text);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "01234567-89ab-cdef-0123-456789abcdef");
    RpcStringFree(&text);
}

TEST(ComBase, CoInitializeCountsPerThread)
{
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A second initialization on the same thread returns S_FALSE and needs its own CoUninitialize;
    // once both are undone, CoInitialize starts afresh with S_OK.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}
