/*
 * Checks the chain of stamp links that hangs off a bounded object, and its flags and box. Links
 * live outside the object and are chained through their own pointers, so the object's destruction
 * has to reset those still attached.
 */
#include "core/math/BoundedObject.h"
#include "tests/core/math/MathExpect.h"

#include <gtest/gtest.h>

TEST(BoundedObject, DestructionDetachesEveryStampLink)
{
    CStampLink links[3];
    CStampLink outsider;
    {
        CBoundedObject object;
        for (CStampLink& link : links)
        {
            object.AttachStampLink(link);
            // Any value other than -1 will do; it makes the reset at destruction visible.
            link.m_Value = 7;
        }
        // Moving a link within the chain leaves the others linked.
        object.AttachStampLink(links[1]);
        int count = 0;
        for (CStampLink* l = object.GetFirstStampLink(); l; l = l->m_pNext)
            ++count;
        EXPECT_EQ(count, 3);
        // Attaching puts a link at the head, even one that was already in the chain, and the count
        // stays 3.
        EXPECT_EQ(object.GetFirstStampLink(), &links[1]);

        CBoundedObject other;
        other.AttachStampLink(outsider);
        outsider.Detach();
        EXPECT_EQ(other.GetFirstStampLink(), nullptr);
        outsider.m_Value = 3;
    }
    for (const CStampLink& link : links)
    {
        EXPECT_EQ(link.m_Value, -1);
        EXPECT_FALSE(link.IsAttached());
        EXPECT_EQ(link.m_pNext, nullptr);
    }
    EXPECT_EQ(outsider.m_Value, 3) << "a detached link keeps its value";
}

TEST(BoundedObject, FlagsAndBounds)
{
    CBoundedObject object;
    EXPECT_EQ(object.GetFlags(), 0u);
    EXPECT_EQ(object.GetOwner(), nullptr);
    object.SetFlagBits(kBoundedLight | kBoundedOwnedElsewhere, true);
    object.SetRenderFlags(true, false);
    EXPECT_EQ(object.GetFlags(), kBoundedLight | kBoundedOwnedElsewhere | kBoundedRenderable);
    // Both render bits are written at once: the first is cleared, the second set, and the other
    // flags stay.
    object.SetRenderFlags(false, true);
    object.SetFlagBits(kBoundedLight, false);
    EXPECT_EQ(object.GetFlags(), kBoundedOwnedElsewhere | kBoundedShadowCaster);

    CBox box;
    box.FromCorners(V(1, 2, 3), V(4, 5, 6));
    object.SetBounds(box);
    EXPECT_VEC3_NEAR(object.GetBounds().max, V(4, 5, 6), 0.0f);
}
