// The materials of a mesh live beside its file in a materials archive: a mob
// archive of one entry per material slot, converted by the content tools
// into an asset database. This file names the archive, fetches a root's
// materials from it and writes it.

#include "mesh/ShadedMeshMaterials.h"

#include "assets/MobFile.h"
#include "assets/MobReference.h"
#include "assets/SourceDataSet.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char kMobSuffix[] = "_materials.mob";
constexpr const char kDatabaseSuffix[] = "_materials.omb";
// Length of either suffix; the base folder of a database's reference names
// is the mob name without it.
constexpr size_t kSuffixLength = sizeof(kMobSuffix) - 1;

// The world's data set, or the first one made when there is no world.
CSourceDataSet* GlobalDataSet()
{
    if (CSourceDataSet* current = GetWorldDataSet())
        return current;
    return CSourceDataSet::GetDefault();
}

std::string BaseFolderOf(const std::string& mobName)
{
    return mobName.substr(0, mobName.size() - kSuffixLength);
}

// A read-only archive is made writable before it is replaced, so the new
// one is not left read-only by the rename that puts it in place.
void ClearReadOnly(const char* path)
{
    std::string resolved;
    if (!platform::ResolvePath(path, resolved))
        return;
    std::error_code error;
    std::filesystem::permissions(resolved, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
    if (error)
        DebugPrintf("ShadedMesh: %s stays read-only (%s)\n", path, error.message().c_str());
}

void DeleteResolved(const char* path)
{
    std::string resolved;
    if (platform::ResolvePath(path, resolved))
        DeleteFileByName(resolved.c_str());
}

// One material straight from its archive entry, outside any data set; null
// when the entry is empty, missing or does not read.
CMaterial* ReadMaterialEntry(CMobReference& reference)
{
    if (!reference.Resolve() || reference.GetSize() == 0)
        return nullptr;
    CFileIOStream stream;
    if (!reference.OpenStream(stream))
        return nullptr;
    // An entry of another kind is no material, whatever its bytes read as.
    const int start = stream.Tell();
    CSourceAsset header;
    uint32_t bodySize = 0;
    if (header.SerializeHeader(stream, false, bodySize, false, nullptr) &&
        header.GetKind() != kAssetMaterial)
    {
        DebugPrintf("ShadedMesh: entry %d of %s is a %s, not a material\n",
                    int(reference.GetIndex()), reference.GetFileName().c_str(),
                    GetAssetKindName(header.GetKind()));
        return nullptr;
    }
    if (!stream.Seek(start, CIOStream::kSeekStart))
        return nullptr;
    auto material = std::make_unique<CMaterial>();
    const bool ok = material->ReadFromStreamLocked(stream, true);
    stream.CloseFile();
    if (!ok)
    {
        DebugPrintf("ShadedMesh: material %d of %s does not read\n", int(reference.GetIndex()),
                    reference.GetFileName().c_str());
        return nullptr;
    }
    return material.release();
}

// A material of a data set that is about to go, copied out of it; null for
// null or when the copy does not read.
CMaterial* CopyMaterial(CMaterial* source)
{
    if (!source)
        return nullptr;
    CMemoryIOStream bytes;
    if (!source->WriteToStream(bytes, false, false, nullptr))
        return nullptr;
    CMemoryIOStream reading;
    reading.SetMemory(bytes.GetMemory(), bytes.GetSize(), false);
    auto copy = std::make_unique<CMaterial>();
    return copy->ReadFromStreamLocked(reading, true) ? copy.release() : nullptr;
}
} // namespace

void MakeMaterialsFileName(const char* meshPath, bool database, std::string& out)
{
    out = meshPath ? meshPath : "";
    // The extension belongs to the file name: a dot before the last
    // separator is part of a folder's name.
    const size_t dot = out.find_last_of('.');
    const size_t separator = out.find_last_of("/\\");
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        out.erase(dot);
    out += database ? kDatabaseSuffix : kMobSuffix;
}

void CShadedMesh::LoadMaterials(const char* meshName, bool useDataSet, bool archiveLoaded)
{
    CShadedMesh* root = m_pRoot;
    if (root != this)
    {
        root->LoadMaterials(meshName, useDataSet, archiveLoaded);
        return;
    }
    if (!meshName)
        meshName = GetSourceFileName();
    if (!meshName || m_bMaterialsLoaded || m_nMaterialCount == 0)
        return;
    m_bMaterialsLoaded = true;

    std::string mobName;
    MakeMaterialsFileName(meshName, false, mobName);
    const bool database = (m_nFlags & kNodeArchiveIsDatabase) != 0;
    CSourceDataSet* dataSet = useDataSet ? GlobalDataSet() : nullptr;
    // Without a data set a database is read into one of its own, from which
    // the materials are copied before it goes.
    std::unique_ptr<CSourceDataSet> scratch;
    if (!dataSet && database)
        scratch = std::make_unique<CSourceDataSet>();
    CSourceDataSet* loadInto = scratch ? scratch.get() : archiveLoaded ? nullptr : dataSet;
    if (loadInto)
    {
        bool loaded;
        if (database)
        {
            std::string databaseName;
            MakeMaterialsFileName(meshName, true, databaseName);
            loaded =
                loadInto->LoadObjectSet(databaseName.c_str(), BaseFolderOf(mobName).c_str(), false);
        }
        else
            loaded = loadInto->LoadMobfile(mobName.c_str(), kAssetMaterial);
        // The slots are still looked up: the data set may know the entries.
        if (!loaded)
            DebugPrintf("ShadedMesh: the materials archive of %s does not load\n", meshName);
    }
    else if (!dataSet && !FileExists(mobName.c_str()))
        DebugPrintf("ShadedMesh: the materials archive %s is missing\n", mobName.c_str());

    const CRenderOptions* options = CSettings::GetRenderOptions();
    const bool forceHardAlpha = options && options->m_bForceHardAlpha;
    m_Materials.resize(m_nMaterialCount, nullptr);
    for (uint32_t i = 0; i < m_nMaterialCount; ++i)
    {
        CMobReference reference(mobName.c_str(), int32_t(i), -1);
        CMaterial* material = nullptr;
        if (dataSet)
        {
            // An entry of another kind is no material: the slot stays empty.
            CSourceAsset* asset = dataSet->GetObjectByReference(reference, kAssetMaterial);
            material = dynamic_cast<CMaterial*>(asset);
            if (material)
                material->AddRef();
            else if (asset)
                DebugPrintf("ShadedMesh: entry %u of %s is a %s, not a material\n", i,
                            mobName.c_str(), GetAssetKindName(asset->GetKind()));
        }
        else if (scratch)
            material = CopyMaterial(
                dynamic_cast<CMaterial*>(scratch->GetObjectByReference(reference, kAssetMaterial)));
        else
            material = ReadMaterialEntry(reference);
        if (material && forceHardAlpha && (material->m_RenderFlags & CMaterial::kBlendMode300))
            material->SetBlendState(0x100, 100, 0, true);
        CMaterial*& slot = m_Materials[i];
        if (slot && !(m_nFlags & kNodeKeepMaterials))
            slot->Release();
        slot = material;
    }
    for (CMaterial* material : m_Materials)
        if (material)
        {
            material->m_RenderFlags |= 0x80000000u;
            material->UpdateDerivedFlags();
        }
}

bool CShadedMesh::WriteMaterialsArchive(const char* meshName)
{
    CShadedMesh* root = m_pRoot;
    if (root != this)
        return root->WriteMaterialsArchive(meshName);
    if (!meshName || !*meshName)
    {
        DebugPrintf("ShadedMesh: a materials archive needs the mesh's name\n");
        return false;
    }
    std::string mobName;
    std::string databaseName;
    MakeMaterialsFileName(meshName, false, mobName);
    MakeMaterialsFileName(meshName, true, databaseName);

    m_nFlags |= kNodeHasMaterialsArchive;
    if (FileExists(mobName.c_str()))
        ClearReadOnly(mobName.c_str());
    const uint32_t count = uint32_t(std::min<size_t>(m_nMaterialCount, m_Materials.size()));
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
        any = any || m_Materials[i] != nullptr;
    if (!any)
        return true;

    DebugPrintf("ShadedMesh: Writing Textures To File...\n");
    // The entries' bodies, back to back; each record holds its slot index in
    // the leading word and -1 after the name.
    std::vector<CMobfileRecord> records(m_nMaterialCount);
    std::vector<uint32_t> starts(m_nMaterialCount, 0);
    CMemoryIOStream bodies;
    for (uint32_t i = 0; i < m_nMaterialCount; ++i)
    {
        CMobfileRecord& record = records[i];
        record.kind = int32_t(i);
        std::snprintf(record.name, sizeof(record.name), "Texture%u.map", i);
        record.index = -1;
        record.size = 0;
        starts[i] = uint32_t(bodies.Tell());
        CMaterial* material = i < count ? m_Materials[i] : nullptr;
        if (!material)
            continue;
        CTextureBitmap* bitmap = material->GetTextureBitmap();
        if (bitmap && !bitmap->HasPixels() && bitmap->GetDataSize() > 0)
            bitmap->ReloadFromSource();
        if (!material->WriteToStream(bodies, false, !material->HasDigest(), nullptr))
        {
            DebugPrintf("ShadedMesh: material %u (%s) cannot be written; %s is left as it is\n", i,
                        material->GetName(), mobName.c_str());
            return false;
        }
        record.size = uint32_t(bodies.Tell()) - starts[i];
    }
    std::vector<const uint8_t*> data(m_nMaterialCount, nullptr);
    for (uint32_t i = 0; i < m_nMaterialCount; ++i)
        data[i] = bodies.GetMemory() + starts[i];

    CMemoryIOStream archive;
    if (!WriteMobfile(archive, records, data) ||
        !SaveFile(mobName.c_str(), archive.GetMemory(), uint32_t(archive.GetSize())))
    {
        DebugPrintf("ShadedMesh: %s cannot be written\n", mobName.c_str());
        return false;
    }
    DebugPrintf("Texture Mobfile Size: %d (%s)\n", int(GetFileSizeByName(mobName.c_str())),
                mobName.c_str());
    uint64_t texels = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (CMaterial* material = m_Materials[i])
        {
            const CTextureBitmap* bitmap = material->GetTextureBitmap();
            const uint32_t width = bitmap ? bitmap->GetWidth() : 0;
            const uint32_t height = bitmap ? bitmap->GetHeight() : 0;
            DebugPrintf("Saving (Mob) Map %d: %s, %dx%d\n", int(i), material->GetName(), int(width),
                        int(height));
            texels += uint64_t(width) * height;
        }
    DebugPrintf("Approximate Level 0 Texel Count: %d\n", int(texels));

    // The database replaces the mob archive only once it is written whole
    // and holds every material the archive does; until then the mob stays
    // and the mesh keeps reading it.
    if (FileExists(databaseName.c_str()))
        ClearReadOnly(databaseName.c_str());
    bool converted;
    {
        CSourceDataSet separate;
        converted = separate.LoadMobfile(mobName.c_str(), kAssetMaterial);
        for (uint32_t i = 0; converted && i < count; ++i)
            if (m_Materials[i])
            {
                CMobReference reference(mobName.c_str(), int32_t(i), -1);
                converted = dynamic_cast<CMaterial*>(separate.GetObjectByReference(
                                reference, kAssetMaterial)) != nullptr;
            }
        converted = converted && separate.SaveObjectSetToFile(databaseName.c_str(), nullptr, false,
                                                              BaseFolderOf(mobName).c_str());
    }
    if (!converted)
    {
        m_nFlags &= ~kNodeArchiveIsDatabase;
        DebugPrintf("ShadedMesh: %s cannot be converted into %s; the mob archive is kept\n",
                    mobName.c_str(), databaseName.c_str());
        return false;
    }
    m_nFlags |= kNodeArchiveIsDatabase;
    DebugPrintf("Texture Database Size: %d (%s)\n", int(GetFileSizeByName(databaseName.c_str())),
                databaseName.c_str());
    DeleteResolved(mobName.c_str());
    return true;
}
