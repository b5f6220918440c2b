#include "assets/KeptMemberOffset.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

using namespace param_test;

namespace
{
class KeptMemberOffsets : public ParamTest
{
};

// Outer holds a record before the one asked into and the one asked into:
// a member gained by either record moves the member asked for, and the kept
// offset follows, as every record's own offsets do.
TEST_F(KeptMemberOffsets, FollowEveryMemberARecordGains)
{
    CMultiParamDef* before = Record("Before", {{"Integer", "A"}});
    CMultiParamDef* inner = Record("Asked", {{"Integer", "First"}, {"Number", "Second"}});
    CMultiParamDef* outer =
        Record("Holder", {{"Integer", "Count"}, {"Before", "Ahead"}, {"Asked", "Target"}});
    CKeptMemberOffset kept;
    EXPECT_EQ(kept.Get(*outer, 2, *inner, 1), 12u);
    EXPECT_EQ(kept.Get(*outer, 2, *inner, 1), 12u);
    const struct
    {
        CMultiParamDef* grown;
        const char* type;
        uint32_t offset;
    } cases[] = {
        {before, "Integer", 16u},  // the record ahead grows
        {inner, "3DVector", 16u},  // a member after the one asked for
        {before, "3DVector", 28u}, // ahead again, by three words
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.grown->GetTypeName());
        c.grown->AddMember(Def(c.type), "Grown", nullptr, 0);
        EXPECT_EQ(kept.Get(*outer, 2, *inner, 1), c.offset);
        EXPECT_EQ(kept.Get(*outer, 2, *inner, 1),
                  outer->GetMemberOffset(2) + inner->GetMemberOffset(1));
    }
}

// One kept offset asked about other members or records answers for them.
TEST_F(KeptMemberOffsets, AnswerForTheMembersAsked)
{
    CMultiParamDef* inner = Record("Pair", {{"Integer", "First"}, {"Number", "Second"}});
    CMultiParamDef* outer = Record("Pairs", {{"Pair", "One"}, {"Integer", "Gap"}, {"Pair", "Two"}});
    CMultiParamDef* other = Record("Single", {{"Integer", "Id"}, {"Pair", "Inside"}});
    CKeptMemberOffset kept;
    EXPECT_EQ(kept.Get(*outer, 0, *inner, 1), 4u);
    EXPECT_EQ(kept.Get(*outer, 2, *inner, 1), 16u);
    EXPECT_EQ(kept.Get(*outer, 2, *inner, 0), 12u);
    EXPECT_EQ(kept.Get(*other, 1, *inner, 1), 8u);
}
} // namespace
