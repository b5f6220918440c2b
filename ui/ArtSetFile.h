#pragma once

#include "assets/ArtSetData.h"

#include <cstdint>
#include <vector>

class CArtSetAnimation;
class CMaterial;

// One square 32-bit texture cut from an art set's bitmap: its material
// (owned) and its top-left corner in the bitmap's coordinates.
struct OMBitmapChunk
{
    CMaterial* material = nullptr;
    int32_t x = 0;
    int32_t y = 0;
};

// The 16-bit layout palettized 2D art is converted to before it is drawn:
// 15 (5-5-5), 16 (5-6-5), or 8 x bytes per pixel of the drawing surface.
// One value for the process; the renderer sets it with the video mode.
int32_t GetArtPixelLayout();
void SetArtPixelLayout(int32_t layout);

// One loaded art-set file and the textures made from it. The checked bytes
// live in CArtSetData; here are the sprites' animations and, when the file
// was loaded for textures, every bitmap cut into square chunk textures.
class CArtSetFile
{
public:
    CArtSetFile();
    ~CArtSetFile();
    CArtSetFile(const CArtSetFile&) = delete;
    CArtSetFile& operator=(const CArtSetFile&) = delete;

    bool Load(const char* path, bool inTextures);
    // As Load, from bytes in memory (tests, the fuzzer).
    bool LoadFromMemory(const uint8_t* bytes, size_t size, bool inTextures);
    CArtSetAnimation* CreateSprite(const char* name);
    void UpdateTextures();
    void BuildTextures();
    void AssignDevice();
    void ClearTextures();
    void Reload();
    // The bitmap index of a layer key; 0 when none matches or there are no
    // bitmaps (a layer naming no bitmap draws bitmap 0's chunks).
    int32_t FindBitmapIndex(int32_t key) const;
    void PrepareForSurface();
    void Close();

    const CArtSetData& GetData() const { return m_Data; }
    bool IsLoaded() const { return m_Data.IsLoaded(); }
    bool IsInTextures() const { return m_bInTextures; }
    int32_t GetRecordedPixelLayout() const { return m_ArtPixelLayout; }
    // The chunks of bitmap `index` (empty when it has none).
    const std::vector<OMBitmapChunk>& GetChunks(int32_t index) const;
    bool HasChunks() const { return !m_ChunkLists.empty(); }
    const std::vector<CArtSetAnimation*>& GetAnimations() const { return m_Animations; }

private:
    bool AfterLoad(bool loaded, bool inTextures);

    CArtSetData m_Data;
    std::vector<CArtSetAnimation*> m_Animations;
    int32_t m_ArtPixelLayout = 15;
    bool m_bInTextures = false;
    std::vector<std::vector<OMBitmapChunk>> m_ChunkLists;
};
