/*
 * Loads, saves and moves a list of Bezier keys while keeping the object's box in step. Stream data
 * passes through 32-bit words, so one pair of helpers handles byte order for header and keys
 * alike. Loading reads the whole header before applying it, then appends keys one at a time. Box
 * changes go through SetBounds, which lets a registered spline be placed anew in the hierarchy.
 */
#include "core/math/BezierSpline.h"

#include "platform/DebugPrint.h"

#include <cstring>

namespace
{

uint32_t SwapWord(uint32_t w)
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// count 32-bit words, each reversed on a swapping stream.
bool ReadWords(IByteStream& stream, uint32_t* words, size_t count)
{
    // A short read can leave the buffer partly filled, so callers pass locals and copy them out
    // only on success.
    if (stream.ReadBytes(words, count * 4) != count * 4)
        return false;
    if (stream.IsByteSwapped())
    {
        for (size_t i = 0; i < count; ++i)
            words[i] = SwapWord(words[i]);
    }
    return true;
}

bool WriteWords(IByteStream& stream, const uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Swaps a copy, leaving the caller's words untouched. A failure partway leaves the earlier
        // words in the stream.
        const uint32_t w = stream.IsByteSwapped() ? SwapWord(words[i]) : words[i];
        if (!stream.WriteBytes(&w, 4))
            return false;
    }
    return true;
}

bool ReadKey(IByteStream& stream, CBezierKey& key)
{
    uint32_t words[10];
    if (!ReadWords(stream, words, 10))
        return false;
    // The raw copy relies on the key being exactly ten words without padding, which the size
    // assertion beside CBezierKey guards.
    std::memcpy(&key, words, sizeof(words));
    return true;
}

bool WriteKey(IByteStream& stream, const CBezierKey& key)
{
    uint32_t words[10];
    std::memcpy(words, &key, sizeof(words));
    return WriteWords(stream, words, 10);
}

} // namespace

CBezierSpline::CBezierSpline()
{
    // Adds to the flags already present instead of replacing them.
    SetFlags(GetFlags() | kSplineFlags);
}

bool CBezierSpline::Read(IByteStream& stream)
{
    uint32_t identifier, value;
    uint8_t flag;
    uint32_t boundsWords[6];
    if (!ReadWords(stream, &identifier, 1) || stream.ReadBytes(&flag, 1) != 1 ||
        !ReadWords(stream, &value, 1) || !ReadWords(stream, boundsWords, 6))
    {
        DebugPrintf("CBezierSpline: spline data ends inside its header\n");
        return false;
    }
    m_Identifier = identifier;
    m_Flag = flag;
    m_Value = value;
    CBox bounds;
    std::memcpy(&bounds, boundsWords, sizeof(bounds));
    SetBounds(bounds);
    // Keys are appended, so a second Read extends the list. When this fails, the new header and
    // the keys read so far stay in place.
    return SerializeKeys(stream, false, false);
}

bool CBezierSpline::SerializeKeys(IByteStream& stream, bool writing, bool clearFirst)
{
    if (writing)
    {
        const uint32_t count = uint32_t(m_Keys.size());
        if (!WriteWords(stream, &count, 1))
            return false;
        for (const CBezierKey& key : m_Keys)
        {
            if (!WriteKey(stream, key))
                return false;
        }
        return true;
    }

    uint32_t word;
    if (!ReadWords(stream, &word, 1))
        return false;
    const int32_t count = int32_t(word);
    // The count comes from the data. Where the stream knows its size the
    // count must fit what is left, and then space is reserved for it; where
    // it cannot tell (compressed data) the keys are appended as they are
    // read, so a damaged count fails at the end of the data.
    if (count < 0)
    {
        DebugPrintf("CBezierSpline: negative key count %d\n", count);
        return false;
    }
    const bool sizeKnown = stream.IsSizeKnown();
    // Dividing avoids the overflow that count times key size could cause. With 100 bytes left, 100
    // / 40 gives 2, so a count of 3 is refused.
    if (sizeKnown && size_t(count) > stream.GetRemainingBytes() / kKeyBytes)
    {
        DebugPrintf("CBezierSpline: key count %d does not fit the %zu bytes left\n", count,
                    stream.GetRemainingBytes());
        return false;
    }
    // Runs after the count checks, so a refused count leaves the old keys alone.
    if (clearFirst)
        m_Keys.clear();
    if (sizeKnown)
        m_Keys.reserve(m_Keys.size() + size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        CBezierKey key;
        if (!ReadKey(stream, key))
            return false;
        m_Keys.push_back(key);
    }
    return true;
}

void CBezierSpline::Transform(const CXForm& xform)
{
    for (CBezierKey& key : m_Keys)
    {
        // Handles are positions, not offsets, so they take the translation just as the anchor
        // does.
        key.m_Anchor = xform.TransformPoint(key.m_Anchor);
        key.m_Handle1 = xform.TransformPoint(key.m_Handle1);
        key.m_Handle2 = xform.TransformPoint(key.m_Handle2);
    }
    UpdateBounds();
}

void CBezierSpline::UpdateBounds()
{
    // A Bezier curve stays within the hull of its control points, so boxing the handles too
    // encloses it. AddKey does not refresh the box; call this after adding keys.
    CBox box;
    if (m_Keys.empty())
        box.FromCentreAndRadius({0.0f, 0.0f, 0.0f}, 0.0f);
    else
    {
        // Starting from a real anchor keeps the origin out of the box.
        box.FromCorners(m_Keys[0].m_Anchor, m_Keys[0].m_Anchor);
        for (const CBezierKey& key : m_Keys)
        {
            box.AddPoint(key.m_Anchor);
            box.AddPoint(key.m_Handle2);
            box.AddPoint(key.m_Handle1);
        }
    }
    SetBounds(box);
}
