#pragma once

#include "assets/KeptMemberOffset.h"
#include "effects/ParticleConstantsParamDef.h"

class CVectorParamDef;

// The "ParticleSystem" definition: material, spawn, range and emitter
// settings and the list of modules. Reading a definition (text or binary)
// derives its particle record size from the modules and sorts the modules
// by type, which is also the order a system runs them in; writing derives
// the reciprocals it stores.
class CParticleSystemParamDef : public CParticleConstantsParamDef
{
public:
    enum Member : uint32_t
    {
        kName,
        kMaterialSettings,
        kSpawnSettings,
        kRangeSettings,
        kEmitterReference,
        kParticleStateSize,
        kModules,
    };
    enum MaterialMember : uint32_t
    {
        kSourceBitmap,
        kTextureBlendMode,
        kLightOnCreation,
        kColorRange1,
        kColorRange2,
        kInterpolateColorsLinear,
        kAnimateTextures,
        kAnimateTexturesPingPong,
        kNumTextureAnimationLoops,
        kSortAsCluster,
        kDisableSortWithinCluster,
    };
    enum SpawnMember : uint32_t
    {
        kParticleSize,
        kSizeVariance,
        kLifeSpan,
        kLifeVariance,
        kMaxParticlesHighDetail,
        kMaxParticlesLowDetail,
        kZeroGenerateRatePixelSize,
        kFullGenerateRatePixelSize,
        kOneOverDeltaPixels,
        kMaxScreenPercent,
        kKeepEmitterPrimed,
    };
    enum RangeMember : uint32_t
    {
        kRange,
        kClipParticlesWithinRange,
        kWrapParticlesWithinRange,
        kVisCheckOnCreation,
        kVisCheckExtraRange,
    };
    enum EmitterMember : uint32_t
    {
        kIsGlobal,
        kTagRender,
        kTickGeneratorsSeparate,
        kShadeWithEmitterColor,
        kScaleInitialSizeByEmitter,
        kAddEmitterVelocity,
        kEmitScalarReference,
        kOneOverEmitScalarReference,
        kMinEmitScalar,
        kMaxEmitScalar,
    };

    CParticleSystemParamDef();

    void InitValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;

    // Sets the record size from the typed modules (0 without any) and sorts
    // the modules by type index, untyped ones last.
    void DeriveAfterRead(void* value) const;
    // The reciprocals a written definition stores.
    void DeriveBeforeWrite(void* value) const;

    // Address of a member of one of the nested records.
    void* MaterialField(void* value, MaterialMember member) const;
    void* SpawnField(void* value, SpawnMember member) const;
    void* RangeField(void* value, RangeMember member) const;
    void* EmitterField(void* value, EmitterMember member) const;
    const void* MaterialField(const void* value, MaterialMember m) const
    {
        return MaterialField(const_cast<void*>(value), m);
    }
    const void* SpawnField(const void* value, SpawnMember m) const
    {
        return SpawnField(const_cast<void*>(value), m);
    }
    const void* RangeField(const void* value, RangeMember m) const
    {
        return RangeField(const_cast<void*>(value), m);
    }
    const void* EmitterField(const void* value, EmitterMember m) const
    {
        return EmitterField(const_cast<void*>(value), m);
    }
    // As EmitterField, through an offset its one user keeps between reads.
    const void* EmitterField(const void* value, EmitterMember member, CKeptMemberOffset& kept) const
    {
        return ParamOffset(value, kept.Get(*this, kEmitterReference, *m_pEmitter, member));
    }

    // The module list: each element is a module type index (-1 for none)
    // and the address of its constants (null for none).
    uint32_t GetModuleCount(const void* value) const;
    int32_t GetModuleType(const void* value, uint32_t index) const;
    void* GetModuleConstants(const void* value, uint32_t index) const;
    // Appends a module of the type with its default constants.
    void AddModule(void* value, int32_t typeIndex) const;
    int32_t GetStateSize(const void* value) const
    {
        return LoadParticleInt(value, Offset(kParticleStateSize));
    }
    const char* GetName(const void* value) const;

private:
    CParticleConstantsParamDef* m_pMaterial = nullptr;
    CParticleConstantsParamDef* m_pSpawn = nullptr;
    CParticleConstantsParamDef* m_pRange = nullptr;
    CParticleConstantsParamDef* m_pEmitter = nullptr;
    CVectorParamDef* m_pModules = nullptr;
};
