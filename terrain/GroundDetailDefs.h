#pragma once

#include "assets/MultiParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/math/Color.h"

#include <cstdint>
#include <string>
#include <vector>

class CParamManager;

// The parameter records that configure the grass: "GroundDetailConst" with
// its art ("DetailObjectConst"), the art offered per ground type
// ("DetailMapping" with its "DetailMappingEntry" list) and the vectors over
// them. The parameter editor edits them with the same definitions.

// One kind of quad art; its value shows as its Name.
class CDetailObjectDef : public CMultiParamDef
{
public:
    enum Member : uint32_t
    {
        kName,
        kSourceTexture,
        kMinSize,
        kMaxSize,
        kAspectRatio,
        kColorRange1,
        kColorRange2,
        kPivotX,
        kPivotY,
        kGroundNormalWeight,
        kWarpScalar,
        kBlendThreshold,
        kMinNormalZ,
        kMaxNormalZ,
        kScaleWeightFalloff,
        kScaleSlopeFalloff,
    };

    explicit CDetailObjectDef(CParamManager& manager);
    void InitValue(void* value) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
};

// What grows on one ground type; a record class of its own.
class CMappingDef : public CMultiParamDef
{
public:
    CMappingDef(CParamManager& manager, CParamDef* entriesDef);
};

// The per-ground-type mappings, labelled with the loaded level's ground
// type names while a level's terrain is loaded.
class CMappingVectorParamDef : public CVectorParamDef
{
public:
    explicit CMappingVectorParamDef(CParamDef* elementDef) : CVectorParamDef(elementDef) {}
    void AppendMemberLabel(const void* value, uint32_t index, std::string& text) const override;

    // The level installs these while its terrain is loaded (nulls remove
    // them): the number of ground types, and the name of type i.
    using TypeCountFunction = int32_t (*)();
    using TypeNameFunction = const char* (*)(int32_t type);
    static void SetLookupFunctions(TypeCountFunction count, TypeNameFunction name);
};

// The "GroundDetailConst" definition of the manager, created and registered
// with its nested types the first time; the world's manager without an
// argument (null when there is none).
CMultiParamDef* GetGroundDetailConstDef(CParamManager& manager);
CMultiParamDef* GetGroundDetailConstDef();

// Member indices of "GroundDetailConst".
enum GroundDetailMember : uint32_t
{
    kGDDetailObjects,
    kGDDetailMapping,
    kGDSectionSize,
    kGDNumSectionsPerSideHighDetail,
    kGDNumSectionsPerSideLowDetail,
    kGDMaxQuadsHighDetail,
    kGDMaxQuadsLowDetail,
    kGDTextureSize,
    kGDPackedEntriesX,
    kGDPackedEntriesY,
    kGDWavespeed,
    kGDDefaultPeriod,
    kGDMaxAmplitudeOverPeriod,
    kGDUseSoftAlpha,
    kGDFadePercentBegin,
    kGDFadePercentEnd,
    kGDHardEdgeThreshold,
};

// A "GroundDetailConst" value read into plain fields, as the ground detail
// uses it.
struct GroundDetailObject
{
    std::string m_Name;
    std::string m_SourceTexture;
    float m_MinSize = 0.8f, m_MaxSize = 1.6f, m_AspectRatio = 1.0f;
    CColor m_ColorRange1{255, 255, 255, 255}, m_ColorRange2{255, 255, 255, 255};
    float m_PivotX = 0.5f, m_PivotY = 0.0f;
    float m_GroundNormalWeight = 1.0f, m_WarpScalar = 1.0f, m_BlendThreshold = 0.25f;
    float m_MinNormalZ = 0.6f, m_MaxNormalZ = 0.8f;
    bool m_bScaleWeightFalloff = true, m_bScaleSlopeFalloff = true;
};

struct GroundDetailEntry
{
    int32_t m_ObjectType = 0;
    float m_Percent = 0.0f;
    float m_SizeScalar = 0.0f;
};

struct GroundDetailMapping
{
    float m_Density = 0.0f;
    std::vector<GroundDetailEntry> m_Entries;
};

struct GroundDetailConst
{
    std::vector<GroundDetailObject> m_DetailObjects;
    std::vector<GroundDetailMapping> m_DetailMapping;
    float m_SectionSize = 0.0f;
    int32_t m_NumSectionsPerSideHighDetail = 0, m_NumSectionsPerSideLowDetail = 0;
    int32_t m_MaxQuadsHighDetail = 0, m_MaxQuadsLowDetail = 0;
    int32_t m_TextureSize = 0, m_PackedEntriesX = 0, m_PackedEntriesY = 0;
    float m_Wavespeed = 0.0f, m_DefaultPeriod = 0.0f, m_MaxAmplitudeOverPeriod = 0.0f;
    bool m_bUseSoftAlpha = false;
    float m_FadePercentBegin = 0.0f, m_FadePercentEnd = 0.0f;
    int32_t m_HardEdgeThreshold = 0;
};

// Reads a value of the definition (as GetGroundDetailConstDef gives it).
GroundDetailConst ReadGroundDetailConst(const CMultiParamDef& def, const void* value);
