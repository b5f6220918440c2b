/*
 * Loads a text effect's settings from property text or a stream and makes live effects that point
 * back to them. It also holds two process-wide callbacks, one that takes the shown texts and one
 * that empties the message list.
 */
#include "effects/TriggeredTextConstants.h"

#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "effects/TriggeredText.h"

#include <atomic>
#include <cmath>

namespace
{
// Atomic, so that one thread may install a callback while another reads it.
std::atomic<TriggeredTextSink> g_TriggeredTextSink{nullptr};
std::atomic<MessageListClearer> g_MessageListClearer{nullptr};

int32_t TextIntFromFloat(float value)
{
    const float t = std::trunc(value);
    return t >= -2147483648.0f && t < 2147483648.0f ? int32_t(t) : 0;
}
} // namespace

TriggeredTextSink SetTriggeredTextSink(TriggeredTextSink sink)
{
    // The exchange swaps and reads in one step, so the caller gets exactly the sink it replaced
    // and can put it back.
    return g_TriggeredTextSink.exchange(sink);
}

TriggeredTextSink GetTriggeredTextSink()
{
    return g_TriggeredTextSink;
}

void SetMessageListClearer(MessageListClearer clearer)
{
    g_MessageListClearer = clearer;
}

MessageListClearer GetMessageListClearer()
{
    return g_MessageListClearer;
}

bool CTriggeredTextConstants::ReadProperties(const char* text, const CAttachNodeShape&,
                                             const CXForm&)
{
    m_Trigger.ReadTriggerProperties(text);
    // Without the keyword the text shows once; a written -1 becomes 0xFFFFFFFF, in effect no
    // limit.
    m_MaxCount = HasPropertyKeyword(text, "maxCount")
                     ? uint32_t(TextIntFromFloat(ReadPropertyFloat(text, "maxCount", 1.0f)))
                     : 1u;
    m_WaitTime =
        HasPropertyKeyword(text, "waitTime") ? ReadPropertyFloat(text, "waitTime", 10.0f) : 10.0f;
    m_Region = TextIntFromFloat(ReadPropertyFloat(text, "region", 0.0f));
    m_Text.clear();
    ReadPropertyQuotedString(text, "text", m_Text);
    return true;
}

bool CTriggeredTextConstants::Serialize(CIOStream& stream, bool write)
{
    int32_t maxCount = int32_t(m_MaxCount);
    if (!(m_Trigger.Serialize(stream, write) && SerializeInt32(&m_Region, stream, write) &&
          SerializeInt32(&m_WaitTime, stream, write) && SerializeInt32(&maxCount, stream, write) &&
          SerializeZString(&m_Text, stream, write)))
        return false;
    // On a write this puts back the same value.
    m_MaxCount = uint32_t(maxCount);
    return true;
}

CAttachObject* CTriggeredTextConstants::CreateInstance(CAttachObjectCarrier* carrier,
                                                       CMeshInstance* instance, int32_t attachIndex)
{
    auto* object = new CTriggeredText();
    // The live effect keeps this pointer, so these settings must outlive it.
    object->Init(carrier, instance, attachIndex, this);
    return object;
}
