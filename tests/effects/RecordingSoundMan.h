/*
 * Stands in for the sound manager so that effects can be tested without audio: it answers cue
 * queries from a list given at construction and records the calls that would make or change sound.
 * PlayCueAt issues a handle, logs the play and marks it alive; StopSound and End take it off the
 * alive list, while the play log keeps it. Tests read the public records directly and may move the
 * listener or end a sound between steps.
 */
#pragma once

#include "platform/Audio.h"
#include "sound/SoundManDX8.h"

#include <cstdint>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace effect_testing
{
// A silent sound manager that knows a few cues and writes down what the
// effects ask of it. Cue i of the list has id i; sounds stay alive until a
// test ends them.
class CRecordingSoundMan : public CSoundManDX8
{
public:
    struct Cue
    {
        std::string name;
        bool positional = false;
        bool looping = false;
        float range = 0.0f;
    };
    struct Play
    {
        int32_t cue;
        uint32_t emitter;
        CVector3 position;
        int32_t handle;
        int32_t player;
    };

    // The base class gets a null first argument and an empty device pointer, so there is no device
    // to play on.
    explicit CRecordingSoundMan(std::vector<Cue> cues)
        : CSoundManDX8(nullptr, std::unique_ptr<platform::AudioDevice>()), m_Cues(std::move(cues))
    {
        m_Listener.SetIdentity();
    }

    // Compares without regard to case and returns the first match, so a repeated name yields the
    // lower id. A null name fails the loop condition at once and gives -1.
    int32_t FindCue(const char* name) override
    {
        for (size_t i = 0; name && i < m_Cues.size(); ++i)
            if (strcasecmp(m_Cues[i].name.c_str(), name) == 0)
                return int32_t(i);
        return -1;
    }
    bool IsCue3D(int32_t cue) override { return Known(cue) && m_Cues[size_t(cue)].positional; }
    bool IsCueLooping(int32_t cue) override { return Known(cue) && m_Cues[size_t(cue)].looping; }
    float GetCueRange(int32_t cue) override
    {
        return Known(cue) ? m_Cues[size_t(cue)].range : 0.0f;
    }
    // An unknown cue returns -1 and leaves no trace in the records. The last two arguments are
    // ignored.
    int32_t PlayCueAt(int32_t cue, uint32_t emitter, const CVector3& position, int32_t player,
                      int32_t, int32_t) override
    {
        if (!Known(cue))
            return -1;
        // The handle is incremented before use, so the first sound gets 1 and a handle is not
        // issued twice; 0 is never a sound.
        m_Plays.push_back({cue, emitter, position, ++m_LastHandle, player});
        m_Alive.push_back(m_LastHandle);
        return m_LastHandle;
    }
    // Recorded as a play at the origin, with the owner in the player field.
    int32_t PlayCue(int32_t cue, uint32_t emitter, int32_t owner, int32_t a, int32_t b) override
    {
        return PlayCueAt(cue, emitter, {0.0f, 0.0f, 0.0f}, owner, a, b);
    }
    // The request is logged even if the sound has already ended, so repeated stops can be counted.
    void StopSound(int32_t handle) override
    {
        m_Stopped.push_back(handle);
        End(handle);
    }
    bool IsSoundAlive(int32_t handle) override
    {
        for (int32_t alive : m_Alive)
            if (alive == handle)
                return true;
        return false;
    }
    // Searches the play log rather than the alive list, so the cue of an ended sound can still be
    // asked for.
    int32_t GetSoundCue(int32_t handle) override
    {
        for (const Play& play : m_Plays)
            if (play.handle == handle)
                return play.cue;
        return -1;
    }
    int32_t GetSoundEmitter(int32_t handle) override
    {
        for (const Play& play : m_Plays)
            if (play.handle == handle)
                return int32_t(play.emitter);
        return -1;
    }
    void SetSoundVolume(int32_t handle, float volume) override
    {
        m_Volumes.push_back({handle, volume});
    }
    // The unnamed vector is dropped; the move goes into the same list as those of
    // SetEmitterPositionVelocity, in call order.
    void SetEmitterCone(uint32_t emitter, const CVector3& position, const CVector3&,
                        const CVector3& velocity) override
    {
        m_EmitterMoves.push_back({emitter, position, velocity});
    }
    void SetEmitterPositionVelocity(uint32_t emitter, const CVector3& position,
                                    const CVector3& velocity) override
    {
        m_EmitterMoves.push_back({emitter, position, velocity});
    }
    CXForm GetListener() override { return m_Listener; }

    // The sound ends by itself.
    void End(int32_t handle)
    {
        for (auto it = m_Alive.begin(); it != m_Alive.end(); ++it)
            if (*it == handle)
            {
                // Erasing invalidates the iterator, so the loop is left at once; handles are
                // unique, and one removal is enough.
                m_Alive.erase(it);
                return;
            }
    }
    std::vector<int32_t> PlayedCues() const
    {
        std::vector<int32_t> cues;
        for (const Play& play : m_Plays)
            cues.push_back(play.cue);
        return cues;
    }

    struct Volume
    {
        int32_t handle;
        float volume;
    };
    struct EmitterMove
    {
        uint32_t emitter;
        CVector3 position;
        CVector3 velocity;
    };
    std::vector<Cue> m_Cues;
    std::vector<Play> m_Plays;
    std::vector<int32_t> m_Alive;
    std::vector<int32_t> m_Stopped;
    std::vector<Volume> m_Volumes;
    std::vector<EmitterMove> m_EmitterMoves;
    CXForm m_Listener;
    int32_t m_LastHandle = 0;

private:
    // The sign is tested first, since a negative id cast to size_t would turn into a huge index.
    bool Known(int32_t cue) const { return cue >= 0 && size_t(cue) < m_Cues.size(); }
};
} // namespace effect_testing
