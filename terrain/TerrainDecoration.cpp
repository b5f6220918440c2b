/*
 * Reads and writes the terrain's decorations and the colour-keyed table of kinds behind them, and
 * ties each decoration to its mesh instance, the level's imposter set and the ground below. The
 * reader owns colour entries sorted by colour value, and each entry owns its infos. A decoration
 * stores just its info's colour and index, so the grid's reader must hold its entries before
 * decorations are read. Changes of mesh instance go through SetInstance, which keeps the imposter
 * set, bounds and ground joint in step. The draw interface reaches the instance through its owner
 * and refits it when a patch changes.
 */
#include "terrain/TerrainDecoration.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "core/StringUtil.h"
#include "core/math/RayInfo.h"
#include "lighting/ImposterSet.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"
#include "terrain/PatchQuery.h"
#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace
{
CImposterSet* LevelImposterSet()
{
    IGameLevel* level = GetCurrentLevel();
    return level ? level->GetImposterSet() : nullptr;
}

// The level's imposter set takes the instance's new bounds and look when it
// holds the instance.
void RefreshImposter(CMeshInstance* instance)
{
    if (instance && instance->m_ImposterIndex != -1)
        if (CImposterSet* imposters = LevelImposterSet())
            imposters->UpdateObject(instance);
}

CTerrainDecorationInfo* NewInfo()
{
    return new CTerrainDecorationInfo;
}

CTerrainColorEntry* NewColorEntry()
{
    return new CTerrainColorEntry;
}

bool SerializeByte(uint8_t& value, CIOStream& stream, bool write)
{
    return SerializeByteBlock(&value, 1, stream, write);
}

bool SerializeFloat(float& value, CIOStream& stream, bool write)
{
    // A float is stored as its 32 bits, through the same call as an integer.
    return SerializeInt32(&value, stream, write);
}

bool SerializeVector(CVector3& v, CIOStream& stream, bool write)
{
    return SerializeFloat(v.x, stream, write) && SerializeFloat(v.y, stream, write) &&
           SerializeFloat(v.z, stream, write);
}

// A stored element count that the stream can hold, each element taking at
// least its present-flag byte. A stream that cannot tell what is left
// accepts any non-negative count; its readers reserve nothing from it and
// fail at the first element that is missing.
bool CountFits(CIOStream& stream, int32_t count)
{
    if (count < 0)
        return false;
    const int64_t remaining = stream.RemainingBytes();
    return remaining < 0 || int64_t(count) <= remaining;
}

bool EndsWithMob(const std::string& name)
{
    // The size test comes first so that the pointer never lands before the string's start. Case is
    // ignored, so "TREES.MOB" counts as well.
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".mob") == 0;
}
} // namespace

CDecorationCreationTable& GetDecorationCreationTable()
{
    // Loading creates infos and colour entries through these two function pointers. They must
    // return non-null objects made with new, since the result is read into at once and later freed
    // with delete.
    static CDecorationCreationTable table{&NewInfo, &NewColorEntry, true};
    return table;
}

CPlacementStatistics& GetPlacementStatistics()
{
    static CPlacementStatistics statistics;
    return statistics;
}

void PrintPlacementStatistics()
{
    const CPlacementStatistics& s = GetPlacementStatistics();
    DebugPrintf("%d decorations placed.\n", s.m_Placed);
    DebugPrintf("%d decorations discarded.\n", s.m_Discarded);
    // With nothing placed the average prints as 0 instead of dividing by zero.
    DebugPrintf("Average number of attempts per placed tree: %f\n",
                s.m_Placed ? double(s.m_Attempts) / double(s.m_Placed) : 0.0);
}

CFoliageScalars& GetFoliageScalars()
{
    static CFoliageScalars scalars;
    return scalars;
}

// Each channel may differ by at most 7, and alpha is not compared: red 100 matches 107 but not
// 108.
bool FoliageColoursMatch(CColor a, CColor b)
{
    return std::abs(int(a.r) - int(b.r)) < 8 && std::abs(int(a.g) - int(b.g)) < 8 &&
           std::abs(int(a.b) - int(b.b)) < 8;
}

// Drops the word's top byte. The remaining 24 bits are the key by which the reader sorts and
// searches its entries, so both sides must use this function.
uint32_t FoliageColourValue(CColor c)
{
    return c.GetWord() & 0xFFFFFFu;
}

// ---- CTerrainDecorationInfo

bool CTerrainDecorationInfo::Serialize(CIOStream& stream, bool write)
{
    // Writing stores the current version. Reading replaces it with the stored one, and the tests
    // below skip the fields an older stream lacks, which keep the values they had. A version newer
    // than this code knows is refused.
    uint8_t version = kVersion;
    if (!SerializeByte(version, stream, write) || version > kVersion)
        return false;
    if (!CSaveableElement::Serialize(stream, write))
        return false;
    if (version >= 2 && !(SerializeVector(m_PlacementCentre, stream, write) &&
                          SerializeVector(m_WalkCentre, stream, write)))
        return false;
    if (version >= 1 && !(SerializeColorBytes(&m_ColorRange1, stream, write) &&
                          SerializeColorBytes(&m_ColorRange2, stream, write)))
        return false;
    if (!(SerializeString(&m_MeshName, stream, write) && SerializeFloat(m_Density, stream, write) &&
          SerializeFloat(m_EdgeDensityFactor, stream, write) &&
          SerializeVector(m_ScaleRange, stream, write) &&
          SerializeFloat(m_EdgeScale, stream, write) &&
          SerializeByte(m_bUpIsNormal, stream, write) &&
          SerializeByte(m_bSkewTillFlush, stream, write) &&
          SerializeByte(m_bCastsShadow, stream, write)))
        return false;
    if (version >= 3)
    {
        if (!SerializeVector(m_BaseScale, stream, write))
            return false;
    }
    else
    {
        // Versions below 3 carry one number for all three axes: a stored 1.5 becomes {1.5, 1.5,
        // 1.5}.
        float scale = m_BaseScale.x;
        if (!SerializeFloat(scale, stream, write))
            return false;
        m_BaseScale = {scale, scale, scale};
    }
    return SerializeFloat(m_WalkRadius, stream, write) &&
           SerializeFloat(m_PlacementRadius, stream, write);
}

// ---- CTerrainColorEntry

CTerrainColorEntry::~CTerrainColorEntry()
{
    ClearInfos();
}

CTerrainDecorationInfo* CTerrainColorEntry::GetInfo(int32_t index) const
{
    // An index out of range gives null, which covers the -1 stored by a decoration without an
    // info.
    return index >= 0 && size_t(index) < m_Infos.size() ? m_Infos[size_t(index)] : nullptr;
}

// Stamps each info with the colour and position that a decoration writes to name it. It has to run
// again whenever the list or the map colour changes, or decorations would be saved under a stale
// reference. Null places are passed over but still count in the numbering.
void CTerrainColorEntry::RelinkInfos()
{
    for (size_t i = 0; i < m_Infos.size(); ++i)
        if (m_Infos[i])
        {
            m_Infos[i]->m_ColorKey = m_MapColor;
            m_Infos[i]->m_Index = int32_t(i);
        }
}

// The entry owns its infos, so a decoration that points to one must be given another info or be
// gone before that info is next used.
void CTerrainColorEntry::ClearInfos()
{
    for (CTerrainDecorationInfo* info : m_Infos)
        delete info;
    m_Infos.clear();
}

bool CTerrainColorEntry::Serialize(CIOStream& stream, bool write)
{
    uint8_t version = kVersion;
    if (!SerializeByte(version, stream, write))
        return false;
    if (version > kVersion)
    {
        // A refused read leaves the present infos in place and makes sure their links are current.
        if (!write)
            RelinkInfos();
        return false;
    }
    if (version >= 2 && !SerializeString(&m_Name, stream, write))
        return false;
    if (version >= 1 && !SerializeInt32(&m_FuelType, stream, write))
        return false;
    if (!(CSaveableElement::Serialize(stream, write) &&
          SerializeColorBytes(&m_MapColor, stream, write) &&
          SerializeFloat(m_EdgeSize, stream, write)))
        return false;

    int32_t count = int32_t(m_Infos.size());
    // The old infos go only after the fields above were read, so a failure before this point keeps
    // them. The count was taken first because the writing path stores it; on reading, the stored
    // number replaces it.
    if (!write)
        ClearInfos();
    if (!SerializeInt32(&count, stream, write))
        return false;
    bool ok = true;
    if (write)
    {
        for (CTerrainDecorationInfo* info : m_Infos)
        {
            // A null info is written as a single 0 byte and read back as null, so the infos after
            // it keep the indices that decorations refer to.
            uint8_t present = info ? 1 : 0;
            if (!SerializeByte(present, stream, true) || (info && !info->Serialize(stream, true)))
                return false;
        }
        return true;
    }
    if (!CountFits(stream, count))
        return false;
    for (int32_t i = 0; i < count && ok; ++i)
    {
        uint8_t present = 0;
        if (!SerializeByte(present, stream, false))
        {
            ok = false;
            break;
        }
        CTerrainDecorationInfo* info = nullptr;
        if (present)
        {
            info = GetDecorationCreationTable().m_CreateInfo();
            ok = info->Serialize(stream, false);
        }
        // An info whose read failed is added too, which leaves it owned by the entry and freed
        // with the others; the loop then stops on ok.
        m_Infos.push_back(info);
    }
    // Also runs after a partial read, so the infos that did arrive carry their colour and index.
    RelinkInfos();
    return ok;
}

// ---- CTerrainDecorationReader

CTerrainDecorationReader::~CTerrainDecorationReader()
{
    // A data-set map stays in the set: only the maps the reader owns go.
    if (m_bMapsOwned)
        for (CMaterial* map : m_MapTextures)
            delete map;
    ClearColorEntries();
}

void CTerrainDecorationReader::ClearColorEntries()
{
    for (CTerrainColorEntry* entry : m_Entries)
        delete entry;
    m_Entries.clear();
}

// Binary search over the sorted entries that stops at the first probed one within the tolerance of
// FoliageColoursMatch, which need not be the closest colour. The exact 24-bit values decide which
// half to search next. An empty list starts with hi at -1 and returns -1 at once.
int32_t CTerrainDecorationReader::FindDecorationByColour(CColor colour) const
{
    const uint32_t value = FoliageColourValue(colour);
    int32_t lo = 0, hi = int32_t(m_Entries.size()) - 1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const CColor c = m_Entries[size_t(mid)]->m_MapColor;
        if (FoliageColoursMatch(c, colour))
            return mid;
        if (value < FoliageColourValue(c))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// A search that finds nothing yields -1, which GetColorEntry turns into null.
CTerrainColorEntry* CTerrainDecorationReader::FindColorEntry(CColor colour) const
{
    return GetColorEntry(FindDecorationByColour(colour));
}

CTerrainColorEntry* CTerrainDecorationReader::GetColorEntry(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Entries.size() ? m_Entries[size_t(index)] : nullptr;
}

// Takes ownership of the entry and inserts it at its sorted place, after entries of equal value.
// The map colour must be set beforehand and must not change while the entry is listed, since the
// search depends on the order. Null is ignored.
void CTerrainDecorationReader::AddColorEntry(CTerrainColorEntry* entry)
{
    if (!entry)
        return;
    const uint32_t value = FoliageColourValue(entry->m_MapColor);
    const auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), value,
                                     [](uint32_t v, const CTerrainColorEntry* e)
                                     { return v < FoliageColourValue(e->m_MapColor); });
    m_Entries.insert(at, entry);
}

// Maps built from a mobfile are deleted here. A map taken from the data set is unloaded through
// the set and deleted only when its reference count is zero. Either way the list ends empty and
// the owned flag is off, which LoadMapTextures relies on.
void CTerrainDecorationReader::ReleaseMapTextures()
{
    if (m_bMapsOwned)
    {
        for (CMaterial* map : m_MapTextures)
            delete map;
    }
    else if (!m_MapTextures.empty() && !m_MapName.empty())
    {
        CSourceDataSet* dataSet = GetWorldDataSet();
        if (dataSet && dataSet->IsKnownName(m_MapName.c_str()))
            if (CSourceAsset* asset = dataSet->GetObjectByName(m_MapName.c_str()))
            {
                dataSet->UnloadObject(asset, false, true);
                if (asset->GetRefCount() == 0)
                    delete asset;
            }
    }
    m_MapTextures.clear();
    m_bMapsOwned = 0;
}

// A name ending in .mob yields one map per usable record, owned by the reader. Another name is
// looked up in the world data set and its material is borrowed, so the owned flag stays 0 as the
// release left it.
void CTerrainDecorationReader::LoadMapTextures()
{
    ReleaseMapTextures();
    if (m_MapName.empty())
        return;
    if (!EndsWithMob(m_MapName))
    {
        CSourceDataSet* dataSet = GetWorldDataSet();
        if (!dataSet)
            return;
        const int32_t index = dataSet->GetObjectIndexByName(m_MapName.c_str());
        CSourceAsset* asset = index >= 0 ? dataSet->GetObjectByIndex(index) : nullptr;
        // The kind test is what makes the static cast valid; an asset of another kind leaves the
        // list empty.
        if (asset && asset->GetKind() == kAssetMaterial)
            m_MapTextures.push_back(static_cast<CMaterial*>(asset));
        return;
    }
    const uint32_t count = CountMobfileRecords(m_MapName.c_str(), -1);
    if (count == 0)
    {
        DebugPrintf("Foliage Mobfile contains no elements!\n");
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        CMobReference reference(m_MapName.c_str(), int32_t(i), -1);
        uint32_t size = 0;
        uint8_t* data = reference.LoadData(&size);
        if (!data)
            continue;
        CMemoryIOStream stream;
        stream.SetMemory(data, int(size), false);
        auto* map = new CMaterial;
        const bool read = map->ReadFromStreamLocked(stream, true) && map->GetTextureBitmap();
        // The stream was set on this buffer, so it is freed only once the map has been read.
        FreeFileBuffer(data);
        if (!read)
        {
            // Unusable records are skipped, so the list can be shorter than the record count, and
            // a map's position need not be its record number.
            delete map;
            continue;
        }
        m_MapTextures.push_back(map);
    }
    // From here on the destructor and ReleaseMapTextures delete these maps.
    m_bMapsOwned = 1;
}

bool CTerrainDecorationReader::Serialize(CIOStream& stream, bool write)
{
    uint8_t version = kVersion;
    if (!SerializeByte(version, stream, write))
        return false;
    // A version that is too new does not return at once: ok turns false, the reads below are
    // skipped, and the maps are still reloaded at the end.
    bool ok = version <= kVersion;
    if (ok && version >= 1)
        ok = SerializeString(&m_MapName, stream, write);
    ok = ok && CSaveableElement::Serialize(stream, write);
    if (write)
    {
        int32_t count = int32_t(m_Entries.size());
        if (!ok || !SerializeInt32(&count, stream, true))
            return false;
        for (CTerrainColorEntry* entry : m_Entries)
        {
            uint8_t present = 1;
            if (!SerializeByte(present, stream, true) || !entry->Serialize(stream, true))
                return false;
        }
        return true;
    }
    if (ok)
    {
        // The entries held so far are dropped only after the header was read; a failure before
        // that keeps them.
        ClearColorEntries();
        int32_t count = 0;
        ok = SerializeInt32(&count, stream, false) && CountFits(stream, count);
        for (int32_t i = 0; ok && i < count; ++i)
        {
            uint8_t present = 0;
            if (!SerializeByte(present, stream, false))
            {
                ok = false;
                break;
            }
            // Absent entries leave no gap, unlike an entry's null infos: entries are found by
            // colour and not by stored index.
            if (!present)
                continue;
            CTerrainColorEntry* entry = GetDecorationCreationTable().m_CreateColorEntry();
            ok = entry->Serialize(stream, false);
            // Added after its read because its colour decides its place, and added even when the
            // read failed, so that the reader owns and frees it.
            AddColorEntry(entry);
        }
    }
    // Runs whether or not the entries were read, so the maps are loaded for the name now held.
    LoadMapTextures();
    return ok;
}

// ---- CTerrainDecoration

namespace
{
// The grid whose decorations are being read: the one being loaded, else
// the level's.
CRenderablePatchGrid* GridInPlay()
{
    if (CRenderablePatchGrid* grid = GetPatchGridBeingLoaded())
        return grid;
    IGameLevel* level = GetCurrentLevel();
    return level ? level->GetPatchGrid() : nullptr;
}

CShadedMesh* FindMesh(const std::string& name)
{
    CSourceDataSet* dataSet = GetWorldDataSet();
    CSourceAsset* asset =
        dataSet && !name.empty() ? dataSet->GetObjectByName(name.c_str()) : nullptr;
    return asset && asset->GetKind() == kAssetMesh ? dynamic_cast<CShadedMesh*>(asset) : nullptr;
}

// Gives the instance and its whole tree of children the same normal; empty child places are
// skipped.
void SetRenderVectorTree(CMeshInstance& instance, const CVector3& normal)
{
    instance.m_RenderVector = normal;
    for (CMeshInstance::ChildEntry& child : instance.m_Children)
        if (child.m_pInstance)
            SetRenderVectorTree(*child.m_pInstance, normal);
}
} // namespace

// The draw interface refers back to this decoration, so the decoration must stay at its address.
CTerrainDecoration::CTerrainDecoration() : m_GDI(this) {}

CTerrainDecoration::~CTerrainDecoration()
{
    // Going through SetInstance takes the instance out of the imposter set before it is deleted.
    SetInstance(nullptr, true);
}

void CTerrainDecoration::SetInfo(CTerrainDecorationInfo* info)
{
    m_pInfo = info;
    // The flag is a copy: a later change to the info reaches the interface only when SetInfo runs
    // again.
    m_GDI.m_bCastsShadow = info && info->m_bCastsShadow;
}

// Replaces the mesh instance and everything derived from it. With deleteOld false the previous
// instance is neither deleted nor taken out of the imposter set, and both fall to the caller.
// Passing the current instance again does not delete it.
void CTerrainDecoration::SetInstance(CMeshInstance* instance, bool deleteOld)
{
    if (m_pInstance && deleteOld && m_pInstance != instance)
    {
        // The set must not keep an instance that is going.
        if (m_pInstance->m_ImposterIndex != -1)
            if (CImposterSet* imposters = LevelImposterSet())
                imposters->RemoveObject(m_pInstance);
        delete m_pInstance;
    }
    m_bBoxValid = 0;
    m_pInstance = instance;
    if (instance && GetDecorationCreationTable().m_bDecorationsUseImposters)
        if (CImposterSet* imposters = LevelImposterSet())
            imposters->AddObject(instance);
    // Without an instance GetWorldBounds computes nothing and returns this box, so the old bounds
    // must not remain in it.
    if (!instance)
        m_WorldBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    m_pGroundJoint = instance ? instance->FindNodeByName("JOINT_GROUND", false) : nullptr;
    m_GDI.m_bDrawsFootprint = m_pGroundJoint != nullptr;
    // The joint stays hidden in ordinary drawing; DrawFootprint shows it for its own draw.
    if (m_pGroundJoint)
        m_pGroundJoint->SetVisibleTree(false, true);
}

// The tint is kept even without an instance, so that it can be applied to one made later. Channels
// go from 0-255 to 0-1, 51 becoming 0.2, and alpha is set separately as opacity. The imposter is
// refreshed last so that it takes both.
void CTerrainDecoration::SetTint(CColor tint)
{
    m_Tint = tint;
    if (!m_pInstance)
        return;
    m_pInstance->SetColorTree(
        {float(tint.r) / 255.0f, float(tint.g) / 255.0f, float(tint.b) / 255.0f}, false);
    m_pInstance->SetOpacity(float(tint.a) / 255.0f);
    RefreshImposter(m_pInstance);
}

const CBox& CTerrainDecoration::GetWorldBounds()
{
    // Computed on demand and then kept until the flag is cleared. Code that moves the instance has
    // to invalidate the bounds, or the old box is returned.
    if (!m_bBoxValid && m_pInstance)
    {
        m_WorldBox = m_pInstance->GetExactWorldBounds(true);
        m_bBoxValid = 1;
    }
    return m_WorldBox;
}

bool CTerrainDecoration::Serialize(CIOStream& stream, bool write)
{
    // The base part precedes the version byte here, the reverse of the order used by infos, colour
    // entries and the reader.
    if (!CSaveableElement::Serialize(stream, write))
        return false;
    uint8_t version = kVersion;
    if (!SerializeByte(version, stream, write) || version > kVersion)
        return false;
    // Reading goes into locals, so a stream that ends early leaves the tint, info, instance and
    // scale as they were.
    CColor tint = m_Tint;
    // Versions 0 and 2 carry no tint, and the decoration then keeps its own.
    if ((version == 1 || version >= 3) && !SerializeColorBytes(&tint, stream, write))
        return false;
    // A decoration without an info names none (index -1).
    CColor key = m_pInfo ? m_pInfo->m_ColorKey : CColor{0, 0, 0, 0};
    int32_t index = m_pInfo ? m_pInfo->m_Index : -1;
    if (!SerializeColorBytes(&key, stream, write) || !SerializeInt32(&index, stream, write))
        return false;
    uint8_t hasInstance = m_pInstance ? 1 : 0;
    if (!SerializeByte(hasInstance, stream, write))
        return false;
    CXForm transform;
    transform.SetIdentity();
    if (m_pInstance)
        transform = m_pInstance->GetLocalMatrix();
    if (hasInstance)
    {
        for (int r = 0; r < 3; ++r)
            if (!SerializeVector(transform.orientation.row[r], stream, write))
                return false;
        if (!SerializeVector(transform.position, stream, write))
            return false;
    }
    float scale = m_Scale;
    if (version >= 2 && !SerializeFloat(scale, stream, write))
        return false;
    if (write)
        return true;

    // Every field is in: take them.
    m_Tint = tint;
    CTerrainDecorationInfo* info = nullptr;
    if (CRenderablePatchGrid* grid = GridInPlay())
        if (CTerrainDecorationReader* reader = grid->GetDecorationReader())
            if (CTerrainColorEntry* entry = reader->FindColorEntry(key))
                info = entry->GetInfo(index);
    // When the grid, reader, entry or index cannot be resolved, the decoration keeps the info it
    // had, and the mesh below is taken from that one.
    if (info)
        SetInfo(info);
    // The old instance goes in each case. If the stream has none, or the mesh is not found, the
    // decoration ends without an instance and the read still succeeds.
    SetInstance(nullptr, true);
    if (hasInstance && m_pInfo)
    {
        if (CShadedMesh* mesh = FindMesh(m_pInfo->m_MeshName))
        {
            auto* instance = new CMeshInstance;
            instance->Init(mesh, &transform, nullptr);
            SetInstance(instance, true);
            // Must follow SetInstance, since the tint is applied to the instance held at that
            // moment.
            SetTint(m_Tint);
        }
        else
            DebugPrintf("Error in CPatchDecoration::Serialize, could not load source mesh for: "
                        "%s\n",
                        m_pInfo->m_MeshName.c_str());
    }
    // Older streams have no scale, so it is recovered from the length of the matrix's second row:
    // {0, 1.5, 0} gives 1.5. Without an instance it is 1.
    if (version >= 2)
        m_Scale = scale;
    else
        m_Scale = m_pInstance ? m_pInstance->GetLocalMatrix().orientation.row[1].Length() : 1.0f;
    return true;
}

// ---- CDecorationGDI

CMeshInstance* CDecorationGDI::GetShadowCasterInstance()
{
    return m_pOwner ? m_pOwner->GetInstance() : nullptr;
}

// Looks up the square under the instance, stores the ground point and normal there, and passes the
// normal to the whole instance tree. Without an instance, a registration root or a square at that
// place, the previous values stay.
void CDecorationGDI::UpdateGroundContact()
{
    CMeshInstance* instance = m_pOwner->GetInstance();
    if (!instance || !m_pRegistrationRoot)
        return;
    // Brings the world position up to date before it is read on the next line.
    instance->UpdateWorldMatrix();
    const CVector3 at = instance->GetWorldXForm().position;
    CPatchSquare* square = m_pRegistrationRoot->FindSquareAt(at.x, at.y, true, -1);
    if (!square)
        return;
    float u, v;
    square->FindPatchParameters(at.x, at.y, 0, u, v);
    square->EvaluatePointAndNormal(u, v, m_GroundPoint, m_GroundNormal);
    SetRenderVectorTree(*instance, m_GroundNormal);
}

// Refits the decoration to a changed square. It returns false without moving the instance when its
// position lies outside the square's box in x or y, or when the vertical ray misses the surface.
// On success the caller gets the new bounds and whether a shadow is cast.
bool CDecorationGDI::ReportPatchChange(CPatchSquare* square, CBox& newBox, bool& castsShadow)
{
    CMeshInstance* instance = m_pOwner->GetInstance();
    if (!instance || !square)
        return CGroundDrawInterface::ReportPatchChange(square, newBox, castsShadow);
    CXForm local = instance->GetLocalMatrix();
    const CBox box = GetPatchChildBox(*square);
    const CVector3& p = local.position;
    // Accepts the two bounds in either order.
    auto inside = [](float value, float a, float b)
    { return value >= std::min(a, b) && value <= std::max(a, b); };
    if (!inside(p.x, box.min.x, box.max.x) || !inside(p.y, box.min.y, box.max.y))
        return false;
    RayInfo ray;
    // The ray spans the box's height with 1000 to spare at both ends: for z from 10 to 40 it runs
    // from 1040 down to -990.
    ray.m_Start = {p.x, p.y, box.max.z + 1000.0f};
    ray.m_End = {p.x, p.y, box.min.z - 1000.0f};
    ray.Setup();
    if (!square->IntersectRay(ray, false, 0))
        return false;
    CVector3 point, normal;
    square->EvaluatePointAndNormal(ray.m_Hit.m_U, ray.m_Hit.m_V, point, normal);
    CVector3 rows[3];
    float lengths[3];
    // The row lengths carry the scale and are measured before AlignToSurface gets the rows to
    // change.
    for (int r = 0; r < 3; ++r)
    {
        rows[r] = local.orientation.row[r];
        lengths[r] = rows[r].Length();
    }
    if (m_pOwner->GetInfo())
        AlignToSurface(normal, rows, *m_pOwner->GetInfo());
    for (int r = 0; r < 3; ++r)
        local.orientation.row[r] = rows[r] * lengths[r];
    // The origin is put on the surface itself, so a height above the ground is not kept.
    local.position = point;
    instance->SetLocalMatrix(local);
    // Has to come after the new matrix and before GetWorldBounds, which would otherwise hand back
    // the box from the old position.
    m_pOwner->InvalidateBounds();
    RefreshImposter(instance);
    newBox = m_pOwner->GetWorldBounds();
    castsShadow = m_pOwner->GetInfo() && m_pOwner->GetInfo()->m_bCastsShadow;
    return true;
}

void CDecorationGDI::DrawFootprint(CRenderContext& context)
{
    CMeshInstance* joint = m_pOwner->GetGroundJoint();
    if (!joint)
        return;
    joint->SetVisibleTree(true, true);
    context.SubmitMeshInstance(joint);
    // Flushing before the joint is hidden again gets it drawn while it is still visible.
    context.FlushRenderLists();
    joint->SetVisibleTree(false, true);
}

void CDecorationGDI::DrawShadow(CRenderContext& context, CLight* light)
{
    // Reads the info's flag at draw time instead of the copy made by SetInfo.
    if (m_pOwner->GetInfo() && m_pOwner->GetInfo()->m_bCastsShadow && m_pOwner->GetInstance())
        DrawMeshShadow(context, light, m_pOwner->GetInstance());
}

uint32_t CDecorationGDI::GetDrawOrder()
{
    CMeshInstance* instance = m_pOwner->GetInstance();
    // The sort key is asked for only when the instance has a source; otherwise the order is 0.
    return instance && instance->m_pSource ? instance->GetSortKey() : 0;
}
