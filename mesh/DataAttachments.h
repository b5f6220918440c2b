#pragma once

#include "mesh/AttachPoint.h"

class CAttachObjectSourceData;

#include <cstdint>
#include <string>
#include <vector>

// Attach points that carry data for other subsystems: cameras, paths and
// splines, references to other meshes, lights, texture sets, identifiers,
// joint references, level-of-detail sizes and effects.

// AttachType 107: a camera placed by the attach point's matrix.
class CCameraAttachInfo : public CStringAttach
{
public:
    static constexpr int32_t kVersion = 1000001;

    // A record of data size 0 holds nothing and keeps the defaults.
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char*, const CAttachNodeShape&) override { return false; }

    int32_t m_CameraValue = 0; // 1 marks the camera that cut scenes take
    float m_FieldOfView = 3.1415927f;
    float m_Near = 1.0f;
    float m_Far = 1000.0f;
};

// AttachType 1013: a 3D path as raw data, with a text.
class CPathAttachment : public CStringAttach
{
public:
    static constexpr int32_t kVersion = 16001;

    // Payloads written before the version word are raw data of the record's
    // whole data size, without text.
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char*, const CAttachNodeShape&) override { return false; }
    int32_t GetDataSize() const override { return int32_t(m_Data.size()); }

    std::vector<uint8_t> m_Data;
};

// The attach points whose payload is a raw block of the record's data size.
class CRawDataAttachPoint : public CAttachPoint
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    int32_t GetDataSize() const override { return int32_t(m_Data.size()); }
    // Replaces the block by count bytes, copied, or zeros without bytes.
    void SetData(int32_t count, const void* bytes);

    std::vector<uint8_t> m_Data;
};

// AttachType 1014: a Bezier spline.
class CSplineAttachment : public CRawDataAttachPoint
{
};

// AttachType 10000: a stored light description (CLightDesc's stream form,
// perhaps followed by a keyframe track).
class CLightAttachPoint : public CRawDataAttachPoint
{
public:
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override
    {
        return ParseProperties(text, node);
    }
    // An ambient light over the node's box from exported property text:
    // "color" (with "scale255" in 0..255), "priority" when given, and the
    // word "local" anywhere (any case) for a light of this instance only.
    // Always true.
    bool ParseProperties(const char* text, const CAttachNodeShape& node);
};

// AttachType 1020: another mesh file placed here, with its keywords.
class CXRefObjectParams : public CAttachPoint
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;

    std::string m_FileName;
    std::string m_Keywords;
    int32_t m_ObjectKind = 0; // 16 is instanced
    int32_t m_SecondValue = 0;
};

// AttachType 50001: a texture set that flip-book animation steps through.
class CMultiTextureAttachment : public CAttachPoint
{
public:
    static constexpr int kNameSize = 64;
    // m_Flags: the frame was chosen by hand; the animation leaves it alone.
    static constexpr int32_t kFlagManual = 0x1;
    // m_Flags: a looping flip-book drives the set.
    static constexpr int32_t kFlagLooping = 0x8;

    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;

    char m_Name[kNameSize] = {};
    int32_t m_MaterialSlot = 0;
    int32_t m_Flags = 0;
    std::vector<int32_t> m_MaterialIndices; // one per texture
};

// AttachType 50002: a 16-byte identifier.
class CGUIDAttachPoint : public CAttachPoint
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;

    uint8_t m_GUID[16] = {};
};

// AttachType 50009: a joint of the skeleton that the attach point follows.
class CNodeRefAttachPoint : public CAttachPoint
{
public:
    static constexpr int kNameSize = 60;

    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;

    char m_Name[kNameSize] = {};
    int32_t m_NameKey = 0;
};

// AttachType 50010: the projected size in pixels below which the child
// hung here is drawn.
class CLODPixelAttach : public CAttachPoint
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;

    float m_SwitchSize = 1.0f;
};

// AttachType 62: effects spawned at the attach point, each made by the
// kind its "type" names (CreateSourceData). The attach point owns them.
class CEffectAttachPoint : public CAttachPoint
{
public:
    static constexpr int32_t kVersion = 1001;
    static constexpr int32_t kOldestVersion = 1000;

    CEffectAttachPoint() = default;
    ~CEffectAttachPoint() override;

    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override
    {
        return ParseProperties(text, node);
    }
    // Replaces the effects by those of the property text: one per complete
    // "attach { ... }" block, or, without any, one for the whole text.
    // Blocks whose "type" names no kind make nothing. Always true.
    bool ParseProperties(const char* text, const CAttachNodeShape& node);
    void ClearEffects();

    int32_t GetEffectCount() const { return int32_t(m_Effects.size()); }
    CAttachObjectSourceData* GetEffect(int32_t index) const
    {
        return index >= 0 && index < GetEffectCount() ? m_Effects[size_t(index)] : nullptr;
    }
    // Takes ownership.
    void AddEffect(CAttachObjectSourceData* effect) { m_Effects.push_back(effect); }

private:
    std::vector<CAttachObjectSourceData*> m_Effects; // owned
};
