#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <string>
#include <vector>

class CLightManager;
class CMeshInstance;
class CSpacialHeirarchy;

// The patch terrain's side of a light-data bake: the box it covers and the
// writer of its lightmap file.
class CPatchLightmapWriter
{
public:
    virtual ~CPatchLightmapWriter() = default;
    virtual CBox GetLightmapBounds() const = 0;
    // Writes the terrain's lightmap file of nx x ny pages of size texels.
    virtual bool BakeLightmaps(const char* file, int32_t nx, int32_t ny, uint32_t size) = 0;
};

// What a loaded level gives its light-data bake. Parts the level lacks stay
// null or empty and their steps are skipped.
struct CLightDataSources
{
    // The lights baked into the meshes; turned between passes.
    CLightManager* m_pLights = nullptr;
    // The first one is baked.
    std::vector<CMeshInstance*> m_TerrainMeshes;
    // Where the objects placed several times by cross-reference are found.
    CSpacialHeirarchy* m_pHierarchy = nullptr;
    CPatchLightmapWriter* m_pPatchTerrain = nullptr;
    // The level text's PatchLightmapFile; empty when it names none.
    std::string m_PatchLightmapFile;
    // The level's auxiliary folder (ending in a separator); empty: beside
    // each mesh.
    std::string m_AuxiliaryFolder;
};

// Bakes the level's static light into files: the patch terrain's lightmap
// file, the lightmaps of the first terrain mesh and those of the meshes
// placed several times as cross-referenced objects, each over its own mesh
// file with the new lightmap coordinates. Each mesh is baked first (every
// placement of a cross-referenced mesh), then its lightmap archive is
// written whole, then its mesh file; a mesh whose copy does not load or
// whose archive cannot be written leaves both files as they were. With
// more than one pass the lights turn a full turn about z between the
// passes (each pass a set of lightmaps) and nothing is compressed. False
// when some mesh could not be baked or written; the others are.
bool GenerateLightData(const CLightDataSources& level, float metersPerPixel, uint32_t textureSize,
                       bool fitToOneTexture, int32_t passes);
