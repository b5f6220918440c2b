#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CParticleSystem;
class CRenderContext;

// The level's table of contact effects and its free-running particle
// systems. Bodies ask the table which effect two touching contact materials
// raise; the engine's own level leaves both empty, a game's level fills them.
class CLevelEffectSet
{
public:
    static constexpr int kMaterialCount = 26;
    static constexpr int kKindCount = 3;

    struct Entry
    {
        uint32_t m_Mask;
        int32_t m_Value;
    };

    CLevelEffectSet() = default;
    ~CLevelEffectSet();
    CLevelEffectSet(const CLevelEffectSet&) = delete;
    CLevelEffectSet& operator=(const CLevelEffectSet&) = delete;

    // The value for the unordered pair of materials: the first entry of row
    // min(a, b), column kind, whose mask holds bit max(a, b); -1 when none
    // does or an argument lies outside the table.
    int32_t Find(int a, int b, int kind) const;
    // Appends an entry to row material, column kind; false outside the table.
    bool AddEntry(int material, int kind, uint32_t mask, int32_t value);

    // Takes ownership.
    void AddParticleSystem(CParticleSystem* system) { m_Systems.push_back(system); }
    size_t GetParticleSystemCount() const { return m_Systems.size(); }
    void Tick(float dt);
    void Render(CRenderContext& context);

private:
    std::vector<Entry> m_Table[kMaterialCount][kKindCount];
    std::vector<CParticleSystem*> m_Systems; // owned
};
