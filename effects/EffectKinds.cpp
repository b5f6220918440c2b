/*
 * Connects the effect classes to the mesh, carrier and cut-scene code through a table of makers
 * and three hooks, so that those parts can create effects by kind name. Registering and
 * unregistering mirror each other, and an entry added to one needs its counterpart in the other.
 */
#include "effects/EffectKinds.h"

#include "ai/CutScene.h"
#include "effects/AdPanelConstants.h"
#include "effects/GlowEmitter.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/SoundTriggerFile.h"
#include "effects/SoundTriggerGroup.h"
#include "effects/SpriteEmitterInfo.h"
#include "effects/TriggeredSoundConstants.h"
#include "effects/TriggeredTextConstants.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/ShadedMesh.h"

namespace
{
// Gives each class a plain function of one common signature, which the kind table can hold as a
// pointer.
template <class T>
CAttachObjectSourceData* MakeEffectKind()
{
    return new T();
}
} // namespace

void RegisterEffectKinds()
{
    RegisterAttachObjectKind("text", MakeEffectKind<CTriggeredTextConstants>);
    RegisterAttachObjectKind("sprite", MakeEffectKind<CSpriteEmitterInfo>);
    RegisterAttachObjectKind("particlesystem", MakeEffectKind<CParticleEmitterInfo>);
    RegisterAttachObjectKind("sound", MakeEffectKind<CTriggeredSoundConstants>);
    RegisterAttachObjectKind("advertisement", MakeEffectKind<CAdPanelConstants>);
    CShadedMesh::SetSoundTriggerReader(ReadSoundTriggerFile);
    CAttachObjectCarrier::SetSoundTriggerGroupMaker(CSoundTriggerGroup::Create);
    CCutScene::SetGlowFadeHook(SetGlowFadeRate);
}

void UnregisterEffectKinds()
{
    // A null maker withdraws a kind. The names must match those registered above, or a kind stays
    // in the table.
    for (const char* kind : {"text", "sprite", "particlesystem", "sound", "advertisement"})
        RegisterAttachObjectKind(kind, nullptr);
    CShadedMesh::SetSoundTriggerReader(nullptr);
    CAttachObjectCarrier::SetSoundTriggerGroupMaker(nullptr);
    CCutScene::SetGlowFadeHook(nullptr);
}
