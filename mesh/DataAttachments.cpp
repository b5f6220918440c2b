#include "mesh/DataAttachments.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <cstring>

bool CCameraAttachInfo::Serialize(CIOStream& stream, bool write, int32_t dataSize)
{
    if (!write && dataSize == 0)
        return true;
    int32_t version = kVersion;
    if (!SerializeInt32(&version, stream, write))
        return false;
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
        if (!stream.Seek(-4, CIOStream::kSeekCurrent))
            return false;
        return attach_detail::ReadBlob(stream, dataSize, m_Data);
    }
    int32_t size = 0;
    return SerializeZString(&m_Text, stream, false) && SerializeInt32(&size, stream, false) &&
           attach_detail::ReadBlob(stream, size, m_Data);
}

bool CRawDataAttachPoint::Serialize(CIOStream& stream, bool write, int32_t dataSize)
{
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

bool CXRefObjectParams::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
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

bool CEffectAttachPoint::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    int32_t version = kVersion;
    int32_t count = m_EffectCount;
    if (!SerializeInt32(&version, stream, write))
        return false;
    if (!write && version < kOldestVersion)
    {
        DebugPrintf("Error found and old version of the attach Effects, re-export!\n");
        return false;
    }
    if (!write && version > kVersion)
        return false;
    if (!SerializeInt32(&count, stream, write))
        return false;
    if (write)
        return count == 0;
    m_EffectCount = 0;
    if (count < 0)
        return false;
    if (count > 0)
    {
        // Each record names an effect kind; none is known yet.
        DebugPrintf("CEffectAttachPoint: %d effects of kinds this program does not make\n", count);
        return false;
    }
    return true;
}
