/*
 * Reads and writes the payloads of data-carrying attach points and builds two kinds, lights and
 * effects, from property text. Most Serialize bodies serve both directions, so the order of their
 * calls is the stream layout and must stay fixed. Payloads without a length of their own rely on
 * the dataSize the caller passes. Texture and effect counts are checked against the data left
 * before a list is sized by them. A failed read may leave the object partly filled. Effects are
 * held by raw pointer and freed by their attach point.
 */
#include "mesh/DataAttachments.h"

#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/PropertyText.h"
#include "core/PropertyTokenizer.h"
#include "core/Serialize.h"
#include "lighting/LightDesc.h"
#include "mesh/AttachObjectSourceData.h"
#include "platform/DebugPrint.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <utility>

bool CCameraAttachInfo::Serialize(CIOStream& stream, bool write, int32_t dataSize)
{
    if (!write && dataSize == 0)
        return true;
    int32_t version = kVersion;
    if (!SerializeInt32(&version, stream, write))
        return false;
    // The first word tells the layouts apart: 1000001 or more is a version, followed by the text
    // and the camera value, while a smaller word such as 1 belongs to the older layout. Both go on
    // with the same three floats.
    if (version >= kVersion)
    {
        if (!SerializeZString(&m_Text, stream, write) ||
            !SerializeInt32(&m_CameraValue, stream, write))
            return false;
    }
    else
    {
        // Older data has no text: the word is the camera value itself.
        m_CameraValue = version;
    }
    return SerializeInt32(&m_FieldOfView, stream, write) &&
           SerializeInt32(&m_Near, stream, write) && SerializeInt32(&m_Far, stream, write);
}

bool CPathAttachment::Serialize(CIOStream& stream, bool write, int32_t dataSize)
{
    int32_t version = kVersion;
    if (write)
    {
        int32_t size = int32_t(m_Data.size());
        return SerializeInt32(&version, stream, true) && SerializeZString(&m_Text, stream, true) &&
               SerializeInt32(&size, stream, true) &&
               SerializeByteBlock(m_Data.data(), size, stream, true);
    }
    if (!SerializeInt32(&version, stream, false))
        return false;
    if (version != kVersion)
    {
        m_Text.clear();
        // The word just read is the start of the raw data, so it is put back: with dataSize 100,
        // all 100 bytes go to m_Data, not the last 96.
        if (!stream.Seek(-4, CIOStream::kSeekCurrent))
            return false;
        return attach_detail::ReadBlob(stream, dataSize, m_Data);
    }
    // This layout carries its own byte count, so dataSize is not used.
    int32_t size = 0;
    return SerializeZString(&m_Text, stream, false) && SerializeInt32(&size, stream, false) &&
           attach_detail::ReadBlob(stream, size, m_Data);
}

bool CRawDataAttachPoint::Serialize(CIOStream& stream, bool write, int32_t dataSize)
{
    // No length is written, so a reader must be given the same count as dataSize; GetDataSize
    // reports it.
    if (write)
        return SerializeByteBlock(m_Data.data(), int(m_Data.size()), stream, true);
    return attach_detail::ReadBlob(stream, dataSize, m_Data);
}

void CRawDataAttachPoint::SetData(int32_t count, const void* bytes)
{
    m_Data.clear();
    if (count <= 0)
        return;
    if (bytes)
        m_Data.assign(static_cast<const uint8_t*>(bytes),
                      static_cast<const uint8_t*>(bytes) + count);
    else
        m_Data.assign(size_t(count), 0);
}

bool CLightAttachPoint::ParseProperties(const char* text, const CAttachNodeShape& node)
{
    if (!text)
        text = "";
    CLightDesc desc;
    desc.Init();
    desc.m_Type = CLightDesc::kAmbient;
    desc.m_Flags = 0x1; // enabled
    desc.m_Color = ReadPropertyVector3(text, "color");
    // With "scale255" set, a color of (255, 51, 0) becomes (1, 0.2, 0).
    if (ReadPropertyBool(text, "scale255", false))
        desc.m_Color = desc.m_Color * (1.0f / 255.0f);
    // The key's presence sets the flag, so an explicit priority of 0 still differs from none.
    if (FindPropertyKey(text, "priority"))
    {
        desc.m_Flags |= 0x20; // has a priority
        desc.m_Priority = ReadPropertyFloat(text, "priority", 0.0f);
    }
    if (strcasestr(text, "local"))
        desc.m_Flags |= CLightDesc::kFlagLocal;
    desc.m_Transform.SetIdentity();
    desc.m_Spare = 0.0f;
    desc.m_Range = 0.0f;
    desc.m_Box = node.m_Box;
    // The description is kept in its stream form, as this class holds only raw bytes. SetData
    // copies them before the local stream goes away.
    CMemoryIOStream stream;
    desc.Serialize(stream, true);
    SetData(stream.GetSize(), stream.GetMemory());
    return true;
}

bool CXRefObjectParams::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    // The last two words are written as 0 and dropped on reading, but must stay so that the names
    // begin 16 bytes in.
    int32_t words[4] = {m_ObjectKind, m_SecondValue, 0, 0};
    if (!SerializeInt32Array(words, 4, stream, write))
        return false;
    m_ObjectKind = words[0];
    m_SecondValue = words[1];
    // A record cut short in its names is as broken as one cut in its words.
    return SerializeZString(&m_FileName, stream, write) &&
           SerializeZString(&m_Keywords, stream, write);
}

bool CMultiTextureAttachment::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    int32_t count = int32_t(m_MaterialIndices.size());
    if (!SerializeByteBlock(m_Name, kNameSize, stream, write) ||
        !SerializeInt32(&count, stream, write))
        return false;
    if (!write)
    {
        m_Name[kNameSize - 1] = '\0';
        // The 8 bytes are the slot and flags that stand between the count and the indices: 3
        // textures need 3 * 4 + 8 = 20. Widening to 64 bits keeps a large count from overflowing.
        if (count < 0 || !attach_detail::StreamHolds(stream, int64_t(count) * 4 + 8))
        {
            DebugPrintf("CMultiTextureAttachment: texture count %d does not fit the data\n", count);
            m_MaterialIndices.clear();
            return false;
        }
        m_MaterialIndices.assign(size_t(count), 0);
    }
    return SerializeInt32(&m_MaterialSlot, stream, write) &&
           SerializeInt32(&m_Flags, stream, write) &&
           SerializeInt32Array(m_MaterialIndices.data(), count, stream, write);
}

bool CGUIDAttachPoint::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    return SerializeByteBlock(m_GUID, 16, stream, write);
}

bool CNodeRefAttachPoint::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    if (!SerializeByteBlock(m_Name, kNameSize, stream, write))
        return false;
    if (!write)
        m_Name[kNameSize - 1] = '\0';
    return SerializeInt32(&m_NameKey, stream, write);
}

bool CLODPixelAttach::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    return SerializeInt32(&m_SwitchSize, stream, write);
}

CEffectAttachPoint::~CEffectAttachPoint()
{
    ClearEffects();
}

void CEffectAttachPoint::ClearEffects()
{
    for (CAttachObjectSourceData* effect : m_Effects)
        delete effect;
    m_Effects.clear();
}

bool CEffectAttachPoint::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    int32_t version = kVersion;
    int32_t count = int32_t(m_Effects.size());
    if (!SerializeInt32(&version, stream, write))
        return false;
    if (write)
    {
        if (!SerializeInt32(&count, stream, true))
            return false;
        for (CAttachObjectSourceData* effect : m_Effects)
        {
            // A null entry, which AddEffect does not refuse, fails the write after the version,
            // count and earlier records have gone out.
            if (!effect)
                return false;
            // The kind name goes before each payload because reading needs it to create the object
            // that can parse the rest.
            std::string kind = effect->GetTypeName();
            if (!SerializeZString(&kind, stream, true) || !effect->Serialize(stream, true))
                return false;
        }
        return true;
    }

    ClearEffects();
    if (version < kOldestVersion)
    {
        DebugPrintf("Error found and old version of the attach Effects, re-export!\n");
        return false;
    }
    if (version > kVersion)
        return false;
    if (!SerializeInt32(&count, stream, false))
        return false;
    // Every record takes at least a byte: a count beyond the bytes left is
    // broken data, refused before anything is sized by it.
    const int64_t remaining = stream.RemainingBytes();
    if (count < 0 || (remaining >= 0 && int64_t(count) > remaining))
    {
        DebugPrintf("CEffectAttachPoint: effect count %d does not fit the data\n", count);
        return false;
    }
    // Version 1000 has one extra word per effect ahead of the records, read only to step over it:
    // 3 effects mean 12 bytes.
    if (version == kOldestVersion)
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t legacy = 0;
            if (!SerializeInt32(&legacy, stream, false))
                return false;
        }
    m_Effects.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        std::string kind;
        if (!SerializeZString(&kind, stream, false))
            return false;
        CAttachObjectSourceData* effect = CreateSourceData(kind.c_str());
        if (!effect)
        {
            DebugPrintf("CEffectAttachPoint: unknown effect kind \"%s\"\n", kind.c_str());
            return false;
        }
        // Stored before its payload is read, so that the attach point already owns it and
        // ClearEffects frees it if the read fails.
        m_Effects.push_back(effect);
        if (!effect->Serialize(stream, false))
            return false;
    }
    return true;
}

namespace
{
// Makes the effect its text's "type" names and lets it read the text.
CAttachObjectSourceData* MakeEffectFromText(const std::string& text, const CAttachNodeShape& node,
                                            const CXForm& matrix)
{
    const char* kind = GetPropertyString(text.c_str(), "type", false, false, nullptr);
    CAttachObjectSourceData* effect = CreateSourceData(kind);
    if (effect)
        effect->ReadProperties(text.c_str(), node, matrix);
    return effect;
}
} // namespace

bool CEffectAttachPoint::ParseProperties(const char* text, const CAttachNodeShape& node)
{
    ClearEffects();
    if (!text)
        return true;
    std::vector<CAttachObjectSourceData*> made;
    CPropertyTokenizer tokens(text, "{}=", "//", 256);
    for (const char* token = tokens.NextToken(); *token; token = tokens.NextToken())
    {
        if (strcasecmp(token, "attach") != 0)
            continue;
        tokens.NextToken();
        if (!tokens.WasDelimiter())
            continue;
        if (std::strcmp(tokens.NextToken(), "{") != 0)
            continue;
        // The block ends at the brace that closes the opening one; braces
        // nested inside belong to the block.
        const char* begin = tokens.GetCursor();
        const char* close = nullptr;
        // The opening brace is already consumed, so depth starts at 1: in "{ a { b } }" it goes to
        // 2, back to 1 and reaches 0 at the last brace.
        int depth = 1;
        for (const char* c = begin; *c && !close; ++c)
        {
            if (*c == '{')
                ++depth;
            else if (*c == '}' && --depth == 0)
                close = c;
        }
        if (!close)
            continue; // an unclosed block is no effect; reading goes on inside it
        // The block text excludes both braces. m_Matrix is passed as it stands now, so it has to
        // be set before this call.
        if (CAttachObjectSourceData* effect =
                MakeEffectFromText(std::string(begin, close), node, m_Matrix))
            made.push_back(effect);
        // Resuming after the closing brace keeps an "attach" nested in this block from being taken
        // as another one.
        tokens.SetCursor(close + 1);
    }
    // Also runs when blocks were found but none gave an effect; the whole text then serves as one
    // block.
    if (made.empty())
        if (CAttachObjectSourceData* effect = MakeEffectFromText(text, node, m_Matrix))
            made.push_back(effect);
    m_Effects = std::move(made);
    return true;
}
