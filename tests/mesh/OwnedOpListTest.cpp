/*
 * Puts a COwnedOpList and a std::vector through the same scripted inserts and erases and compares
 * contents, size, emptiness and indexing after each step. The vector is the reference, so a
 * failure names the first step at which the two part.
 */
#include "mesh/OwnedOpList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
CXFormControlOp* FakeOp(uintptr_t n)
{
    // No object stands behind these addresses, so nothing in the test may dereference them;
    // counting n from 1 keeps them distinct and non-null.
    return reinterpret_cast<CXFormControlOp*>(n * 16);
}

std::vector<CXFormControlOp*> Contents(const COwnedOpList& list)
{
    return {list.begin(), list.end()};
}
} // namespace

// Inserts and erases anywhere keep the order a vector would, across the
// step from the one kept inside the list to a larger store.
TEST(OwnedOpList, KeepsTheOrderOfAVector)
{
    // The script peaks at five entries, appends by giving a position equal to the size, empties
    // the list and then fills it once more.
    struct Step
    {
        bool insert;
        size_t at;
    } const steps[] = {
        {true, 0},  {true, 0},  {true, 1},  {true, 3},  {false, 1}, {true, 2},
        {false, 0}, {false, 2}, {true, 0},  {true, 3},  {true, 2},  {false, 4},
        {false, 0}, {false, 0}, {false, 0}, {false, 0}, {true, 0},  {false, 0},
    };
    COwnedOpList list;
    std::vector<CXFormControlOp*> expected;
    uintptr_t next = 1;
    for (const Step& s : steps)
    {
        if (s.insert)
        {
            list.insert(list.begin() + s.at, FakeOp(next));
            expected.insert(expected.begin() + std::ptrdiff_t(s.at), FakeOp(next));
            ++next;
        }
        else
        {
            list.erase(list.begin() + s.at);
            expected.erase(expected.begin() + std::ptrdiff_t(s.at));
        }
        ASSERT_EQ(Contents(list), expected)
            << "after " << (s.insert ? "insert" : "erase") << " at " << s.at;
        ASSERT_EQ(list.size(), expected.size());
        ASSERT_EQ(list.empty(), expected.empty());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(list[i], expected[i]);
    }
    list.insert(list.end(), FakeOp(99));
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
}
