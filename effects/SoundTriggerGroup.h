#pragma once

#include "mesh/AttachObject.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class CBipedAnimController;
class CKeySequenceXForm;
class CSoundMan;
struct CAnimationSequence;
struct CSoundTriggerFileRecord;
class CVector3;
class CXForm;

// Fires the ".sndt" cues of one mesh instance while the instance's
// operation stack plays their animations: each record's cue plays when its
// animation's local time crosses the record's time. On a creature the
// sequence its biped controller shows (its walk, say) stands for each
// sequence the stack plays. Entries whose animation stopped keep their
// sounds until they end; looping sounds and those that end with their
// animation stop with it, or when the group is destroyed.
class CSoundTriggerGroup : public CAttachObject
{
public:
    // One record's state in the group.
    struct TriggerEntry
    {
        explicit TriggerEntry(const CSoundTriggerFileRecord* record) : m_pRecord(record) {}

        CSoundTriggerGroup* m_pGroup = nullptr;
        float m_PreviousTime = -1.0f;
        const CSoundTriggerFileRecord* m_pRecord;
        std::vector<int32_t> m_Playing; // sound handles
        uint32_t m_EmitterKey = 0xFFFFFFFFu;
    };

    // How long the group's mesh may go undrawn before its sounds stop.
    static constexpr double kUnrenderedSeconds = 1.0;

    CSoundTriggerGroup() = default;
    ~CSoundTriggerGroup() override;

    void Init(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t attachIndex,
              CAttachObjectSourceData* data) override;
    void Tick(float dt) override;
    void Render(CRenderContext& context) override;
    void CollectTriggerIDs(std::set<uint32_t>& ids) override;
    // Takes ownership; the lists are rebuilt at the next tick.
    void AddEntry(TriggerEntry* entry);

    const std::vector<std::unique_ptr<TriggerEntry>>& GetEntries() const { return m_AllEntries; }
    size_t GetActiveCount() const { return m_Active.size(); }
    size_t GetFinishingCount() const { return m_Finishing.size(); }

    // The group for an instance whose mesh node has ".sndt" records: one
    // entry per record. The carrier calls it through its maker hook.
    static CAttachObject* Create(CAttachObjectCarrier& carrier, CMeshInstance& instance);

private:
    // A sequence the stack plays, with its play time.
    struct Playing
    {
        const CAnimationSequence* m_pSequence;
        float m_Time;
    };
    void CollectPlaying(std::vector<Playing>& out) const;
    // The creature controller's current sequence; null on other carriers.
    const CKeySequenceXForm* ShownSequence() const;
    void RebuildLists();
    void UpdateEntry(TriggerEntry& entry, CSoundMan& sounds, const CVector3& listener);
    bool Crosses(TriggerEntry& entry, const CAnimationSequence& sequence, float t) const;
    bool ShouldEndWithAnimation(const TriggerEntry& entry) const;
    void GetRecordWorldMatrix(const CSoundTriggerFileRecord& record, CXForm& out) const;
    static void StopAll(TriggerEntry& entry, CSoundMan* sounds);

    std::list<TriggerEntry*> m_Active;
    std::list<TriggerEntry*> m_Finishing;
    std::vector<std::unique_ptr<TriggerEntry>> m_AllEntries;
    double m_LastRenderTime = 0.0;
    CAttachObjectCarrier* m_pCarrier = nullptr;
    CMeshInstance* m_pInstance = nullptr;
    uint32_t m_AnimationStamp = 0;
    // What the creature's controller showed at that rebuild.
    const CKeySequenceXForm* m_pStampSequence = nullptr;
    // The carrier's biped controller when it is a creature, taken each tick.
    const CBipedAnimController* m_pController = nullptr;
};
