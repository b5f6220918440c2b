/*
 * Describes the grass configuration as parameter records and copies a stored record into plain
 * structs. GetGroundDetailConstDef looks the definition up in a manager or builds it from the
 * innermost record outwards, so that each definition receives its nested ones as constructor
 * arguments. ReadGroundDetailConst then walks a value by the offsets those definitions give.
 * Members are addressed by index, so the order of the AddMember calls, the enums in the header and
 * the literal indices in the reader must stay in step. The level's ground type names reach the
 * editor labels through two global function pointers.
 */
#include "terrain/GroundDetailDefs.h"

#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"

#include <atomic>

namespace
{
// Looks the type up first and registers the whole basic set only when this one is missing, so the
// record constructors also work on a manager that has no basic types yet. The result is null if
// the name is unknown even after that.
CParamDef* BasicType(CParamManager& manager, const char* name)
{
    if (!manager.FindParamDef(name))
        manager.RegisterBasicTypes();
    return manager.FindParamDef(name);
}

// Both pointers start null, which makes AppendMemberLabel fall back to the plain vector labels
// until SetLookupFunctions is called.
std::atomic<CMappingVectorParamDef::TypeCountFunction> g_TypeCount{nullptr};
std::atomic<CMappingVectorParamDef::TypeNameFunction> g_TypeName{nullptr};

// The reader takes these members by the bare indices 0, 1 and 2, so a new member belongs at the
// end.
class CDetailMappingEntryDef : public CMultiParamDef
{
public:
    explicit CDetailMappingEntryDef(CParamManager& manager) : CMultiParamDef("DetailMappingEntry")
    {
        AddMember(BasicType(manager, "Integer"), "ObjectType", "Texture Art for this entry", 0);
        AddMember(BasicType(manager, "Number"), "Percent", "Percent of density for this entry", 0);
        AddMember(BasicType(manager, "Number"), "SizeScalar",
                  "Size scalar (on top of object definition)", 0);
    }
};

// The seventeen members are added in the order of GroundDetailMember. A member inserted in the
// middle without its enumerator would shift the index of each one after it, and the reader would
// load the wrong fields.
class CGroundDetailConstDef : public CMultiParamDef
{
public:
    CGroundDetailConstDef(CParamManager& manager, CParamDef* objects, CParamDef* mappings)
        : CMultiParamDef("GroundDetailConst")
    {
        CParamDef* number = BasicType(manager, "Number");
        CParamDef* integer = BasicType(manager, "Integer");
        AddMember(objects, "DetailObjects", "Art for detail objects.", 0);
        AddMember(mappings, "DetailMapping", "Mapping of art to ground types.", 0);
        AddMember(number, "SectionSize", "Size of each region", 0);
        AddMember(integer, "NumSectionsPerSideHighDetail", "Num sections per side of the grid.", 0);
        AddMember(integer, "NumSectionsPerSideLowDetail", "Num sections per side of the grid.", 0);
        AddMember(integer, "MaxQuadsHighDetail", "Max quads per section high detail", 0);
        AddMember(integer, "MaxQuadsLowDetail", "Max quads per section high detail", 0);
        AddMember(integer, "TextureSize", "Max packed texture size", 0);
        AddMember(integer, "PackedEntriesX", "Num Packed Entries in X", 0);
        AddMember(integer, "PackedEntriesY", "Num Packed Entries in Y", 0);
        AddMember(number, "Wavespeed", "Wind Wave propagation speed", 0);
        AddMember(number, "DefaultPeriod", "Wind Wave period", 0);
        AddMember(number, "MaxAmplitudeOverPeriod", "Wind Wave Amplitude Ratio", 0);
        AddMember(BasicType(manager, "Boolean"), "UseSoftAlpha",
                  "True to use soft alpha, otherwise use hard edge.", 0);
        AddMember(number, "FadePercentBegin", "Distance Percent to start fading out.", 0);
        AddMember(number, "FadePercentEnd", "Distance Percent to completely fade out.", 0);
        AddMember(integer, "HardEdgeThreshold", "Hard edge alpha threshold.", 0);
    }
};

// T has to match how the member is stored: float for a Number, int32_t for an Integer or Boolean,
// uint32_t for a Color. The index is not checked here, so callers compare the definition's member
// count first.
template <class T>
T Member(const CMultiParamDef& def, const void* value, uint32_t index)
{
    return ParamLoad<T>(ParamOffset(value, def.GetMemberOffset(index)));
}

const CParamDef* MemberDef(const CMultiParamDef& def, uint32_t index)
{
    return def.GetMember(index).m_pDef;
}
} // namespace

// ---------------------------------------------------------------------------

CDetailObjectDef::CDetailObjectDef(CParamManager& manager) : CMultiParamDef("DetailObjectConst")
{
    CParamDef* number = BasicType(manager, "Number");
    CParamDef* color = BasicType(manager, "Color");
    CParamDef* boolean = BasicType(manager, "Boolean");
    const char* slopeHelp = "Limits generation on steep slopes (.707 is 45 degrees, 1.0 is flat)";
    const char* pivotHelp = "Pivot origin of the quad (between 0 and 1)";
    AddMember(BasicType(manager, "String"), "Name", "Name of object", 0);
    AddMember(BasicType(manager, "TGAFile"), "SourceTexture", "Texture filename of source", 0);
    AddMember(number, "MinSize", "Min size range of the quad", 0);
    AddMember(number, "MaxSize", "Max size range of the quad", 0);
    AddMember(number, "AspectRatio", "Aspect ratio of the quad (height/width)", 0);
    AddMember(color, "ColorRange1", "Color range 1", 0);
    AddMember(color, "ColorRange2", "Color range 2", 0);
    AddMember(number, "PivotX", pivotHelp, 0);
    AddMember(number, "PivotY", pivotHelp, 0);
    AddMember(number, "GroundNormalWeight", "1 to use ground normal, or 0 to use world up", 0);
    AddMember(number, "WarpScalar", "(0 to 1) How mush bend occurs with the wind", 0);
    AddMember(number, "BlendThreshold",
              "Threshold to use blends in the terrain to determine type. Blend percent must be at "
              "this level or higher to use.",
              0);
    AddMember(number, "MinNormalZ", slopeHelp, 0);
    AddMember(number, "MaxNormalZ", slopeHelp, 0);
    AddMember(boolean, "ScaleWeightFalloff", "True to scale size during falloff blends", 0);
    AddMember(boolean, "ScaleSlopeFalloff", "True to scale size during slope blends", 0);
}

// The base class initialises all members first, and the defaults then overwrite the numbers,
// colours and flags. Name and SourceTexture keep what the base gave them. The same defaults appear
// in GroundDetailObject, so change both together.
void CDetailObjectDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    // The stored width follows the argument's type, which is why the floats carry an f suffix, the
    // colours are unsigned words and the booleans are spelled int32_t. A plain 1.0 would store a
    // double over the neighbouring member.
    auto set = [&](uint32_t index, auto v) { ParamStore(GetMemberData(value, index), v); };
    set(kMinSize, 0.8f);
    set(kMaxSize, 1.6f);
    set(kAspectRatio, 1.0f);
    set(kColorRange1, 0xFFFFFFFFu);
    set(kColorRange2, 0xFFFFFFFFu);
    set(kPivotX, 0.5f);
    set(kPivotY, 0.0f);
    set(kGroundNormalWeight, 1.0f);
    set(kWarpScalar, 1.0f);
    set(kBlendThreshold, 0.25f);
    set(kMinNormalZ, 0.6f);
    set(kMaxNormalZ, 0.8f);
    set(kScaleWeightFalloff, int32_t{1});
    set(kScaleSlopeFalloff, int32_t{1});
}

// Shows the object by its Name member alone, so a list of objects reads as a list of names.
void CDetailObjectDef::AppendDisplayText(const void* value, std::string& text) const
{
    text += CStringParamDef::GetText(ParamOffset(value, GetMemberOffset(kName)));
}

// Density is member 0 and the entry list member 1; the reader relies on those two positions.
CMappingDef::CMappingDef(CParamManager& manager, CParamDef* entriesDef)
    : CMultiParamDef("DetailMapping")
{
    AddMember(BasicType(manager, "Number"), "Density", "Max Quads per Square Meter.", 0);
    AddMember(entriesDef, "ObjectEntries", "List of art for this mapping", 0);
}

void CMappingVectorParamDef::SetLookupFunctions(TypeCountFunction count, TypeNameFunction name)
{
    g_TypeCount = count;
    g_TypeName = name;
}

// Element i of the vector belongs to ground type i. With 4 types, index 3 is labelled with the
// name of type 3, as in "Elem3 = <Grass> mapping", while index 4 gives "Out of Range". A missing
// function or a negative count falls back to the base label.
void CMappingVectorParamDef::AppendMemberLabel(const void* value, uint32_t index,
                                               std::string& text) const
{
    // Each pointer is loaded once into a local, so the one tested for null is also the one called,
    // even if SetLookupFunctions runs in between.
    const TypeCountFunction count = g_TypeCount;
    const TypeNameFunction name = g_TypeName;
    const int32_t types = count ? count() : -1;
    if (types < 0 || !name)
    {
        CVectorParamDef::AppendMemberLabel(value, index, text);
        return;
    }
    // Both sides are widened to 64 bits so that the unsigned index and the signed count compare by
    // value.
    if (int64_t(index) >= int64_t(types))
    {
        text += "Out of Range";
        return;
    }
    // A null name is shown as empty brackets, because a null must not reach the %s below.
    const char* typeName = name(int32_t(index));
    AppendParamFormat(text, "Elem%u = <%s> mapping", index, typeName ? typeName : "");
}

CMultiParamDef* GetGroundDetailConstDef(CParamManager& manager)
{
    // An existing definition is reused, so repeated calls build nothing new. The cast gives null
    // when the name belongs to a definition that is not a multi-member record.
    if (CParamDef* existing = manager.FindParamDef("GroundDetailConst"))
        return dynamic_cast<CMultiParamDef*>(existing);
    // Registered in dependency order; a name that is already taken keeps its
    // definition and the new one is dropped.
    auto registerDef = [&](CParamDef* def) -> CParamDef*
    {
        // The name is copied before registration because def may be deleted on the next lines, and
        // the lookup still needs it.
        const std::string name = def->GetTypeName();
        if (!manager.RegisterParamDef(def))
            delete def;
        // Returns whatever the manager now holds under the name, which is the older definition
        // when the new one was refused. The outer records are therefore built on the registered
        // definition and not on a deleted one.
        return manager.FindParamDef(name.c_str());
    };
    // Each vector needs its element definition, and the outer record needs both vectors, hence
    // this order.
    CParamDef* entry = registerDef(new CDetailMappingEntryDef(manager));
    CParamDef* entries = registerDef(new CVectorParamDef(entry));
    CParamDef* mapping = registerDef(new CMappingDef(manager, entries));
    CParamDef* mappings = registerDef(new CMappingVectorParamDef(mapping));
    CParamDef* object = registerDef(new CDetailObjectDef(manager));
    CParamDef* objects = registerDef(new CVectorParamDef(object));
    return dynamic_cast<CMultiParamDef*>(
        registerDef(new CGroundDetailConstDef(manager, objects, mappings)));
}

CMultiParamDef* GetGroundDetailConstDef()
{
    CParamManager* manager = GetParamManager();
    return manager ? GetGroundDetailConstDef(*manager) : nullptr;
}

// Returns a default GroundDetailConst when the value is null or the definition has fewer than
// seventeen members. If only a nested definition is unsuitable, its list stays empty and the
// remaining fields are still read.
GroundDetailConst ReadGroundDetailConst(const CMultiParamDef& def, const void* value)
{
    GroundDetailConst out;
    if (!value || def.GetNumMembers(value) <= kGDHardEdgeThreshold)
        return out;
    // Nested definitions are found through the outer record, since an already registered name may
    // have supplied a different one. The casts and count checks below guard the fixed member
    // indices.
    const auto* objects = dynamic_cast<const CVectorParamDef*>(MemberDef(def, kGDDetailObjects));
    const auto* mappings = dynamic_cast<const CVectorParamDef*>(MemberDef(def, kGDDetailMapping));
    const void* objectsValue = ParamOffset(value, def.GetMemberOffset(kGDDetailObjects));
    const void* mappingsValue = ParamOffset(value, def.GetMemberOffset(kGDDetailMapping));
    if (objects)
        if (const auto* od = dynamic_cast<const CMultiParamDef*>(objects->GetElementDef());
            od && od->GetNumMembers(nullptr) > CDetailObjectDef::kScaleSlopeFalloff)
            for (uint32_t i = 0; i < CVectorParamDef::GetCount(objectsValue); ++i)
            {
                const void* o = objects->GetElement(objectsValue, i);
                GroundDetailObject obj;
                using D = CDetailObjectDef;
                obj.m_Name =
                    CStringParamDef::GetText(ParamOffset(o, od->GetMemberOffset(D::kName)));
                obj.m_SourceTexture = CStringParamDef::GetText(
                    ParamOffset(o, od->GetMemberOffset(D::kSourceTexture)));
                obj.m_MinSize = Member<float>(*od, o, D::kMinSize);
                obj.m_MaxSize = Member<float>(*od, o, D::kMaxSize);
                obj.m_AspectRatio = Member<float>(*od, o, D::kAspectRatio);
                // A colour is stored as one packed 32-bit word and has to be unpacked into its
                // channels.
                obj.m_ColorRange1 = CColor::FromWord(Member<uint32_t>(*od, o, D::kColorRange1));
                obj.m_ColorRange2 = CColor::FromWord(Member<uint32_t>(*od, o, D::kColorRange2));
                obj.m_PivotX = Member<float>(*od, o, D::kPivotX);
                obj.m_PivotY = Member<float>(*od, o, D::kPivotY);
                obj.m_GroundNormalWeight = Member<float>(*od, o, D::kGroundNormalWeight);
                obj.m_WarpScalar = Member<float>(*od, o, D::kWarpScalar);
                obj.m_BlendThreshold = Member<float>(*od, o, D::kBlendThreshold);
                obj.m_MinNormalZ = Member<float>(*od, o, D::kMinNormalZ);
                obj.m_MaxNormalZ = Member<float>(*od, o, D::kMaxNormalZ);
                // Booleans occupy an int32_t in the record, and any nonzero value counts as true.
                obj.m_bScaleWeightFalloff = Member<int32_t>(*od, o, D::kScaleWeightFalloff) != 0;
                obj.m_bScaleSlopeFalloff = Member<int32_t>(*od, o, D::kScaleSlopeFalloff) != 0;
                out.m_DetailObjects.push_back(std::move(obj));
            }
    if (mappings)
        if (const auto* md = dynamic_cast<const CMultiParamDef*>(mappings->GetElementDef());
            md && md->GetNumMembers(nullptr) >= 2)
        {
            const auto* entries = dynamic_cast<const CVectorParamDef*>(MemberDef(*md, 1));
            const auto* ed =
                entries ? dynamic_cast<const CMultiParamDef*>(entries->GetElementDef()) : nullptr;
            // An entry definition too short for indices 0 to 2 is treated as absent: the mappings
            // keep their density but get no entries.
            if (ed && ed->GetNumMembers(nullptr) < 3)
                ed = nullptr;
            for (uint32_t i = 0; i < CVectorParamDef::GetCount(mappingsValue); ++i)
            {
                const void* m = mappings->GetElement(mappingsValue, i);
                GroundDetailMapping mapping;
                mapping.m_Density = Member<float>(*md, m, 0);
                const void* entriesValue = ParamOffset(m, md->GetMemberOffset(1));
                if (ed)
                    for (uint32_t k = 0; k < CVectorParamDef::GetCount(entriesValue); ++k)
                    {
                        const void* e = entries->GetElement(entriesValue, k);
                        // The braces follow the field order of GroundDetailEntry: object type,
                        // percent, size scalar. The object type is copied as stored, without
                        // comparing it to the number of objects.
                        mapping.m_Entries.push_back({Member<int32_t>(*ed, e, 0),
                                                     Member<float>(*ed, e, 1),
                                                     Member<float>(*ed, e, 2)});
                    }
                // Pushed even when it has no entries, because the position in the list is the
                // ground type; skipping one would move the later mappings onto the wrong types.
                out.m_DetailMapping.push_back(std::move(mapping));
            }
        }
    // The scalars are copied exactly as stored, with no clamping, so zero or negative sizes and
    // counts reach the caller unchanged.
    out.m_SectionSize = Member<float>(def, value, kGDSectionSize);
    out.m_NumSectionsPerSideHighDetail =
        Member<int32_t>(def, value, kGDNumSectionsPerSideHighDetail);
    out.m_NumSectionsPerSideLowDetail = Member<int32_t>(def, value, kGDNumSectionsPerSideLowDetail);
    out.m_MaxQuadsHighDetail = Member<int32_t>(def, value, kGDMaxQuadsHighDetail);
    out.m_MaxQuadsLowDetail = Member<int32_t>(def, value, kGDMaxQuadsLowDetail);
    out.m_TextureSize = Member<int32_t>(def, value, kGDTextureSize);
    out.m_PackedEntriesX = Member<int32_t>(def, value, kGDPackedEntriesX);
    out.m_PackedEntriesY = Member<int32_t>(def, value, kGDPackedEntriesY);
    out.m_Wavespeed = Member<float>(def, value, kGDWavespeed);
    out.m_DefaultPeriod = Member<float>(def, value, kGDDefaultPeriod);
    out.m_MaxAmplitudeOverPeriod = Member<float>(def, value, kGDMaxAmplitudeOverPeriod);
    out.m_bUseSoftAlpha = Member<int32_t>(def, value, kGDUseSoftAlpha) != 0;
    out.m_FadePercentBegin = Member<float>(def, value, kGDFadePercentBegin);
    out.m_FadePercentEnd = Member<float>(def, value, kGDFadePercentEnd);
    out.m_HardEdgeThreshold = Member<int32_t>(def, value, kGDHardEdgeThreshold);
    return out;
}
