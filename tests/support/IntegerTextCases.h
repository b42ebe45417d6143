// The texts an integer field of a dialog is given, and what the class
// library's exchange reads from each: every dialog with such a field is
// checked against the same table.
#pragma once

#include <climits>

namespace ztest {

struct IntegerTextCase {
    const char* text;
    bool accepted;
    int value; // when accepted
};

inline constexpr IntegerTextCase kIntegerTextCases[] = {
    {"64", true, 64},
    {"0", true, 0},
    {"00012", true, 12},
    {"2000", true, 2000},
    {" +01500\t", true, 1500},
    {" 12 ", true, 12},
    {"\t7\t", true, 7},
    {"+7", true, 7},
    {"-5", true, -5},
    {"\n5", true, 5}, // white space other than blanks is skipped before the number only
    {"2147483647", true, INT_MAX},
    {"-2147483648", true, INT_MIN},
    {"", false, 0},
    {"   ", false, 0},
    {"-0", false, 0}, // a signed zero reads as no number
    {"+0", false, 0},
    {"abc", false, 0},
    {"12abc", false, 0},
    {"1 2", false, 0},
    {"- 5", false, 0},
    {"0x10", false, 0},
    {"1e3", false, 0},
    {"12.5", false, 0},
    {"5\n", false, 0},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999", false, 0},
};

} // namespace ztest
