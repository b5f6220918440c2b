/*
 * Fills a light description with defaults and moves it to or from a stream, using one field order
 * for both directions. Each 32-bit field passes through a local copy that is stored back only on
 * success, and the chained calls stop at the first failure.
 */
#include "lighting/LightDesc.h"

#include "core/Serialize.h"

namespace
{
// Moves one 32-bit field; a failed read leaves the field as it was, whatever
// part of it the stream delivered.
template <typename T>
bool Transfer(T& field, CIOStream& stream, bool write)
{
    T value = field;
    if (!SerializeInt32(&value, stream, write))
        return false;
    field = value;
    return true;
}

template <typename T>
bool TransferAll(T* fields, int count, CIOStream& stream, bool write)
{
    for (int i = 0; i < count; ++i)
        if (!Transfer(fields[i], stream, write))
            return false;
    return true;
}

// An exact non-template match wins over the template above, so m_Flags goes through
// SerializeUInt32 while the int32_t and float fields use SerializeInt32.
bool Transfer(uint32_t& field, CIOStream& stream, bool write)
{
    uint32_t value = field;
    if (!SerializeUInt32(&value, stream, write))
        return false;
    field = value;
    return true;
}
} // namespace

void CLightDesc::Init()
{
    constexpr float kFar = 100000.0f;
    m_Type = 0;
    m_Flags = 0;
    m_Color = {0.0f, 0.0f, 0.0f};
    m_Transform.SetIdentity();
    m_Spare = 0.0f;
    m_Range = kFar;
    m_Box.min = {-kFar, -kFar, -kFar};
    m_Box.max = {kFar, kFar, kFar};
    m_FalloffMode = 2;
    m_InnerRange = kFar;
    m_ConeAngle = kFar;
    m_InnerConeAngle = kFar;
    m_Priority = 1.0f;
}

// The field order is the record format: 5 head fields, 12 transform floats, m_Spare, m_Range, 6
// box floats and 5 closing fields make 30 fields of 4 bytes, or 120.
bool CLightDesc::Serialize(CIOStream& stream, bool write)
{
    const bool head = Transfer(m_Type, stream, write) && Transfer(m_Flags, stream, write) &&
                      Transfer(m_Color.x, stream, write) && Transfer(m_Color.y, stream, write) &&
                      Transfer(m_Color.z, stream, write);
    // This also happens when writing, so the twelve floats written are those of the identity, and
    // the object's own transform is lost.
    m_Transform.SetIdentity();
    if (!head)
        return false;
    float transform[12];
    for (int row = 0; row < 3; ++row)
        for (int axis = 0; axis < 3; ++axis)
            transform[row * 3 + axis] = m_Transform.orientation.row[row][axis];
    for (int axis = 0; axis < 3; ++axis)
        transform[9 + axis] = m_Transform.position[axis];
    int moved = 0;
    for (; moved < 12; ++moved)
        if (!Transfer(transform[moved], stream, write))
            break;
    // The fields of the transform read before a short read stay.
    for (int i = 0; i < moved; ++i)
    {
        // Indices 0 to 8 are the orientation by rows and 9 to 11 the position: index 5 is row 1,
        // axis 2, and index 10 is position[1].
        if (i < 9)
            m_Transform.orientation.row[i / 3][i % 3] = transform[i];
        else
            m_Transform.position[i - 9] = transform[i];
    }
    if (moved < 12)
        return false;
    float box[6] = {m_Box.min.x, m_Box.min.y, m_Box.min.z, m_Box.max.x, m_Box.max.y, m_Box.max.z};
    const bool boxMoved = Transfer(m_Spare, stream, write) && Transfer(m_Range, stream, write) &&
                          TransferAll(box, 6, stream, write);
    // As above: the corners read before a short read stay.
    m_Box.min = {box[0], box[1], box[2]};
    // Entries that were not read still hold the old corners loaded above, so storing all six is
    // harmless.
    m_Box.max = {box[3], box[4], box[5]};
    return boxMoved && Transfer(m_FalloffMode, stream, write) &&
           Transfer(m_InnerRange, stream, write) && Transfer(m_ConeAngle, stream, write) &&
           Transfer(m_InnerConeAngle, stream, write) && Transfer(m_Priority, stream, write);
}
