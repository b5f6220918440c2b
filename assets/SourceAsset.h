#pragma once

#include <cstdint>
#include <vector>

class CIOStream;
class CSourceDataSet;

// Asset kinds, stored as one byte in the asset and as a u32 in its header.
enum EAssetKind : uint8_t
{
    kAssetUndefined = 0,
    kAssetMaterial = 1,
    kAssetMesh = 2,
    kAssetParameter = 3,
    kAssetBitmap = 4,
    kAssetHeader = 5,
};

// A loadable piece of game data shared by name: a material, a mesh, a
// parameter record or a texture bitmap. Its body is read and written by the
// derived class; every body in a file follows the asset header, which carries
// the kind, the MD5 digest of the body, the body's size and the asset's
// reference names. Assets with equal digests are shared by the data set.
class CSourceAsset
{
public:
    // Flag bit: a Nuke of the data set keeps the asset.
    static constexpr uint8_t kPersistent = 0x1;
    // Size of the header before the names.
    static constexpr uint32_t kHeaderFixedSize = 48;

    CSourceAsset();
    virtual ~CSourceAsset();
    CSourceAsset(const CSourceAsset&) = delete;
    CSourceAsset& operator=(const CSourceAsset&) = delete;

    // Reads or writes the body; the base transfers nothing.
    virtual bool Serialize(CIOStream& stream, bool write);
    // Called once after a body was read.
    virtual void AfterLoad() {}

    void AddRef() { ++m_RefCount; }
    // Drops one reference. In a data set the last one unloads and deletes the
    // asset; outside one, a release at count 0 deletes it.
    void Release();

    uint8_t GetKind() const { return m_Kind; }
    void SetKind(uint8_t kind) { m_Kind = kind; }
    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(uint8_t flags) { m_Flags = flags; }
    uint16_t GetRefCount() const { return m_RefCount; }
    CSourceDataSet* GetDataSet() const { return m_pDataSet; }
    int32_t GetSlotIndex() const { return m_SlotIndex; }

    // The 16 digest bytes: the body's MD5 state words in little-endian order.
    const uint8_t* GetDigest() const { return reinterpret_cast<const uint8_t*>(m_Digest); }
    bool HasDigest() const;
    // Stores a new digest; in a data set the asset is taken out and added
    // again with merging, so an equal digest hands its names to that asset.
    void SetDigest(const uint8_t* digest);
    void ResetDigest();

    // The first name, or null.
    const char* GetSourceFileName() const;
    const std::vector<char*>& GetNames() const { return m_Names; }
    void AddName(const char* text);
    void ClearNames();
    // Copies kind and digest of a header read into a scratch asset, and moves
    // (or copies) its names.
    void TakeHeader(CSourceAsset& header, bool moveNames);

    // The asset header; reading stops with false at a wrong tag or short data.
    bool SerializeHeader(CIOStream& stream, bool write, uint32_t& bodySize, bool withNames,
                         const char* baseFolder);
    // Header and body, with size (and with hashing the digest) patched in.
    bool WriteToStream(CIOStream& stream, bool withNames, bool hash, const char* baseFolder);
    // One asset at the stream's position; data without a header is read as a
    // bare body.
    bool ReadFromStream(CIOStream& stream, bool takeFileName);

private:
    friend class CSourceDataSet;

    uint8_t m_Kind = kAssetUndefined;
    uint8_t m_Flags = 0;
    uint16_t m_RefCount = 0;
    CSourceDataSet* m_pDataSet = nullptr;
    uint32_t m_Digest[4];
    int32_t m_SlotIndex = -1;
    // Owned strings (new[]); while the asset is in a data set they are also
    // the keys of its name table.
    std::vector<char*> m_Names;
    // Names the data set made up to find the asset while it read a file (the
    // offset of an entry in a database): keys of its name table like the
    // others, but never written with the asset, so that a saved database
    // names no file it is not.
    std::vector<char*> m_LookupNames;
};

// True when the two 16-byte digests differ in any byte.
bool DigestsDiffer(const uint8_t* a, const uint8_t* b);

const char* GetAssetKindName(uint32_t kind);
// Order of kinds in a database: bitmaps before the materials that use them,
// materials before meshes; -1 for unknown kinds.
int GetAssetKindSortRank(uint32_t kind);
// An empty asset of the kind, or null for undefined, unknown and unregistered
// kinds. Materials, meshes and bitmaps are made by their own subsystem,
// which registers a factory for its kind.
CSourceAsset* CreateAssetOfKind(uint32_t kind);
using AssetKindFactory = CSourceAsset* (*)();
// Installs the factory of a kind (null removes it) and returns the previous one.
AssetKindFactory SetAssetKindFactory(uint32_t kind, AssetKindFactory factory);

// The data set whose asset body is being read on this thread, or null.
// Asset classes load the assets their bodies refer to through it.
CSourceDataSet* GetCurrentDataSet();
// Sets it and returns the previous value.
CSourceDataSet* SetCurrentDataSet(CSourceDataSet* dataSet);

// Set while a database is being written on this thread: nested writes of
// assets that belong to a data set store their header only.
void SetReferenceOnlyWrites(bool on);
bool GetReferenceOnlyWrites();
