#pragma once

#include "effects/TriggerRecord.h"
#include "mesh/AttachObjectSourceData.h"

#include <string>

// The "text" effect: while its trigger is on, writes its text into a line
// of the on-screen message list, at most maxCount times, waitTime seconds
// apart.
class CTriggeredTextConstants : public CAttachObjectSourceData
{
public:
    bool Serialize(CIOStream& stream, bool write) override;
    const char* GetTypeName() const override { return "text"; }
    bool ReadProperties(const char* text, const CAttachNodeShape& node,
                        const CXForm& localMatrix) override;
    CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                  int32_t attachIndex) override;

    CTriggerRecord m_Trigger;
    int32_t m_Region = 0;
    float m_WaitTime = 10.0f;
    uint32_t m_MaxCount = 1;
    std::string m_Text;
};

// Where triggered text goes: the world's message list, which the world
// installs when it is set up (null: nowhere). Answers the previous sink.
using TriggeredTextSink = void (*)(const char* text, int line);
TriggeredTextSink SetTriggeredTextSink(TriggeredTextSink sink);
TriggeredTextSink GetTriggeredTextSink();
// What empties that list (a level's load drops its lines), installed with
// the sink (null: nothing to empty).
using MessageListClearer = void (*)();
void SetMessageListClearer(MessageListClearer clearer);
MessageListClearer GetMessageListClearer();
