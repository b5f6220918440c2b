#pragma once

#include "assets/MultiParamDef.h"

#include <cstdint>

// The offset of a member of a record held in another record, kept by one
// user (never shared between threads) for a read every tick, and worked out
// again only after a record's layout may have changed: every record that
// gains a member moves CMultiParamDef::GetLayoutVersion, and a record made
// anew gains its members.
class CKeptMemberOffset
{
public:
    // The offset, inside a value of outer, of inner's member innerMember in
    // the record that is outer's member outerMember.
    uint32_t Get(const CMultiParamDef& outer, uint32_t outerMember, const CMultiParamDef& inner,
                 uint32_t innerMember)
    {
        const uint64_t version = CMultiParamDef::GetLayoutVersion();
        if (version != m_Version || &outer != m_pOuter || &inner != m_pInner ||
            outerMember != m_OuterMember || innerMember != m_InnerMember)
        {
            m_Offset = outer.GetMemberOffset(outerMember) + inner.GetMemberOffset(innerMember);
            m_Version = version;
            m_pOuter = &outer;
            m_pInner = &inner;
            m_OuterMember = outerMember;
            m_InnerMember = innerMember;
        }
        return m_Offset;
    }

private:
    uint64_t m_Version = 0; // never a layout's: the first Get works it out
    const CMultiParamDef* m_pOuter = nullptr;
    const CMultiParamDef* m_pInner = nullptr;
    uint32_t m_OuterMember = 0;
    uint32_t m_InnerMember = 0;
    uint32_t m_Offset = 0;
};
