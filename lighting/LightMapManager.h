#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMaterial;
class CMeshInstance;
class CMobReference;
class CShadedMesh;
class CTextureBitmap;

// A shared lightmap page: a page object and 256 slots, each naming the
// instance that holds it and a slot number (null and -1 when free).
struct CLightmapPage
{
    struct Slot
    {
        CMeshInstance* m_pInstance = nullptr;
        int32_t m_Slot = -1;
    };
    virtual ~CLightmapPage() = default;
    Slot m_Slots[256];
};

// The lightmap materials one mesh's instances were given: one list per
// lightmap set, each with one material per lightmap texture of the mesh.
struct CLightmapMeshRecord
{
    CShadedMesh* m_pMesh = nullptr;
    std::vector<std::vector<CMaterial*>> m_Sets;
    int32_t m_Count = 0;
    // Made by a bake: the manager owns (and deletes) these materials; the
    // materials of a loaded archive belong to the data set that read them.
    bool m_bBaked = false;
};

// Keeps the lightmap materials that mesh instances use. An instance whose
// mesh has lightmap coordinates loads its archive here: the texels are
// corrected for the current light multiplier and uploaded. With lightmaps
// switched off the colours go to the instance's corners instead. A bake
// hands its materials in, and a level saves them as an archive. One exists;
// the world owns it.
class CLightMapManager
{
public:
    CLightMapManager();
    ~CLightMapManager();
    CLightMapManager(const CLightMapManager&) = delete;
    CLightMapManager& operator=(const CLightMapManager&) = delete;

    // The manager, or null before its creation and after its deletion.
    static CLightMapManager* Get();

    // True when lightmaps were loaded for the instance tree.
    bool LoadForInstance(CMeshInstance* instance, CMobReference& reference);
    bool LoadMapsForMesh(CMeshInstance* instance, CMobReference& reference);
    // Takes the lightmap materials of a freshly baked instance: they wait
    // for the next save and are owned by the manager from now on.
    void RegisterInstance(CMeshInstance* instance);
    // Drops the instance's record (the one holding its materials, else the
    // first of its mesh) and empties the root's lightmap lists. An instance
    // whose mesh has no record is left as it is.
    void UnregisterInstance(CMeshInstance* instance);
    void UploadTexture(CMaterial* material);
    // Writes the materials baked since the last save: each as
    // "LMDebug_<i>.tga" in the working folder, then palettised to 256
    // colours into the archive, entries index + i of the reference's kind.
    // False (nothing written to the archive, the list kept) when the
    // archive cannot be written.
    bool SaveLightmaps(CMobReference& reference);
    // The archive entries of the materials waiting to be saved (each
    // palettised on the way), in order; the list is kept. False when a
    // material cannot be written.
    bool BuildArchiveEntries(std::vector<std::vector<uint8_t>>& out);
    void ClearPendingSave() { m_PendingSave.clear(); }
    // The materials waiting to be saved as "LMDebug_<i>.tga" in the working
    // folder, for looking at a bake.
    void WriteDebugTargas();
    // Drops every record of the mesh (a bake's copy that is going away),
    // deleting the baked materials; none of them may still be in use.
    void ReleaseMesh(const CShadedMesh* mesh);
    void ReleaseAll();

    // Where instances look for their lightmap archives first: a folder
    // ending in a separator, or null (the default), when they look in the
    // loaded level's folder, and beside the mesh file without a level.
    static void SetLightmapFolder(const char* folder);
    static const char* GetLightmapFolder();

    const std::vector<CLightmapMeshRecord>& GetRecords() const { return m_Records; }
    const std::vector<CMaterial*>& GetPendingSave() const { return m_PendingSave; }
    std::vector<std::unique_ptr<CLightmapPage>>& GetPages() { return m_Pages; }

    // The light-multiplier mode a lightmap was baked under (bits 12-13 of
    // its render flags: 0 x1, 1 x2, 2 x4).
    static constexpr uint32_t kColorShiftMask = 0x3000;
    static constexpr uint32_t kColorShiftBit = 12;
    static int32_t GetColorShift(const CMaterial& material);
    static void SetColorShift(CMaterial& material, int32_t mode);
    // Shifts red, green and blue right by n bits (n > 0) or left by -n,
    // each channel held at its full value instead of losing its top bits.
    static void ShiftColorsSaturated(CTextureBitmap& bitmap, int32_t n);

private:
    void DeleteOwnedMaterials(CLightmapMeshRecord& record);

    std::vector<std::unique_ptr<CLightmapPage>> m_Pages;
    std::vector<CLightmapMeshRecord> m_Records;
    std::vector<CMaterial*> m_PendingSave;
};
