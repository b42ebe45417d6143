/*
 * Checks the Afx.h collections: CStringList walked by POSITION handles in both directions, the
 * bounds-checked CByteArray and CStringArray, and CMapStringToPtr, whose keys match
 * case-sensitively and whose iteration follows the order the keys were added in.
 */
#include <gtest/gtest.h>

#include "Afx.h"

TEST(CStringList, InsertAndRemoveKeepOrder)
{
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    // c is the handle of "d"; inserting before and after it gives a, b, c, d, e.
    POSITION c = list.AddTail("d");
    list.InsertBefore(c, "c");
    list.InsertAfter(c, "e");
    std::string seen;
    for (POSITION p = list.GetHeadPosition(); p;)
        seen += list.GetNext(p);
    EXPECT_EQ(seen, "abcde");
    EXPECT_EQ(list.GetCount(), 5);
    // Removing "c", then the head "a" and the tail "e", leaves b, d, so FindIndex(1) below reaches
    // "d".
    list.RemoveAt(list.Find("c"));
    EXPECT_EQ(list.RemoveHead(), "a");
    EXPECT_EQ(list.RemoveTail(), "e");
    EXPECT_EQ(list.GetHead(), "b");
    EXPECT_EQ(list.GetTail(), "d");
    EXPECT_EQ(list.Find("zz"), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), "d");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    // Reading the head of an empty list throws out_of_range rather than returning a default.
    EXPECT_THROW(list.GetHead(), std::out_of_range);
}

TEST(CStringList, IterateBackwards)
{
    CStringList list;
    for (const char* s : {"1", "2", "3"})
        list.AddTail(s);
    std::string seen;
    for (POSITION p = list.GetTailPosition(); p;)
        seen += list.GetPrev(p);
    EXPECT_EQ(seen, "321");
}

TEST(CArray, BoundsAreChecked)
{
    CByteArray bytes;
    bytes.Add(1);
    bytes.Add(2);
    // Inserts two copies of 9 at index 1, giving 1, 9, 9, 2; removing two from index 0 then leaves
    // 9, 2.
    bytes.InsertAt(1, 9, 2);
    ASSERT_EQ(bytes.GetSize(), 4);
    EXPECT_EQ(bytes[1], 9);
    EXPECT_EQ(bytes[3], 2);
    bytes.RemoveAt(0, 2);
    EXPECT_EQ(bytes.GetSize(), 2);
    EXPECT_THROW(bytes.GetAt(2), std::out_of_range);
    EXPECT_THROW(bytes.SetAt(-1, 0), std::out_of_range);
    // A range that runs past the end throws as a whole instead of being clamped as CString does.
    EXPECT_THROW(bytes.RemoveAt(1, 5), std::out_of_range);
    // SetAtGrow writes past the end by growing the array to index + 1 elements, here 6.
    bytes.SetAtGrow(5, 7);
    EXPECT_EQ(bytes.GetSize(), 6);
    EXPECT_EQ(bytes[5], 7);
}

TEST(CStringArray, CopyAndAppend)
{
    CStringArray a, b;
    a.Add("x");
    b.Add("y");
    b.Add("z");
    a.Append(b);
    CStringArray c;
    c.Copy(a);
    ASSERT_EQ(c.GetSize(), 3);
    EXPECT_EQ(c[2], "z");
    // The upper bound is the size less one.
    EXPECT_EQ(c.GetUpperBound(), 2);
}

TEST(CMapStringToPtr, LookupIterateRemove)
{
    int one = 1, two = 2;
    CMapStringToPtr map;
    map.SetAt("one", &one);
    map["two"] = &two;
    void* v = nullptr;
    ASSERT_TRUE(map.Lookup("two", v));
    EXPECT_EQ(v, &two);
    // Keys are matched case-sensitively.
    EXPECT_FALSE(map.Lookup("TWO", v));
    int seen = 0;
    for (POSITION p = map.GetStartPosition(); p;) {
        CString key;
        map.GetNextAssoc(p, key, v);
        seen += *static_cast<int*>(v);
    }
    EXPECT_EQ(seen, 3);
    // "a-last" would sort before the others, so the order checked below shows the map is not
    // sorted.
    map.SetAt("a-last", &one);
    std::string order;
    for (POSITION p = map.GetStartPosition(); p;) {
        CString key;
        map.GetNextAssoc(p, key, v);
        order += key.GetString();
        order += ',';
    }
    EXPECT_EQ(order, "one,two,a-last,"); // the order keys were added in
    EXPECT_TRUE(map.RemoveKey("a-last"));
    EXPECT_TRUE(map.RemoveKey("one"));
    EXPECT_FALSE(map.RemoveKey("one"));
    EXPECT_EQ(map.GetCount(), 1);
}
