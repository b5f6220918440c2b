#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <set>
#include <vector>

class CPatchSquare;

// The patches an edit of the terrain changed, for relighting: each changed
// patch once (an entry may have no patch), with the box the edit touched
// beside it. The height layer fills one while it edits and hands it to the
// grid when it commits.
class PatchChangeSet
{
public:
    // Appends the entry unless the patch is already listed; a null patch is
    // always appended. True when the entry was appended.
    bool Add(CPatchSquare* patch, const CBox& box);
    void Clear();
    bool Contains(const CPatchSquare* patch) const;

    size_t GetCount() const { return m_Patches.size(); }
    CPatchSquare* GetPatch(size_t i) const { return m_Patches[i]; }
    const CBox& GetBox(size_t i) const { return m_Boxes[i]; }
    const std::vector<CPatchSquare*>& GetPatches() const { return m_Patches; }
    const std::vector<CBox>& GetBoxes() const { return m_Boxes; }

private:
    std::set<const CPatchSquare*> m_Set;
    std::vector<CPatchSquare*> m_Patches;
    std::vector<CBox> m_Boxes;
};
