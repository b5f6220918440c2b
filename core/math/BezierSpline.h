#pragma once

#include "core/math/BezierKey.h"
#include "core/math/BoundedObject.h"
#include "core/math/ByteStream.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

// A spline of Bezier keys placed in a level, kept findable through its
// bounds (anchors and handles).
class CBezierSpline : public CBoundedObject
{
public:
    // Bits the spline adds to its bounded-object flags.
    static constexpr uint32_t kSplineFlags = 0x200 | 0x1000000;
    static constexpr size_t kKeyBytes = sizeof(CBezierKey);

    CBezierSpline();
    ~CBezierSpline() override = default;

    // Reads identifier, flag byte, value and the stored bounds (applied as
    // the object's bounds), then appends the keys. False when the data is
    // short or its key count does not fit the bytes that remain; the header
    // is applied only when it was read whole.
    bool Read(IByteStream& stream);

    // Reading: a key count, then that many keys appended (the list emptied
    // first when clearFirst); stops at the first key that fails. The count
    // is checked against the bytes that remain before anything is reserved;
    // a stream of unknown size gets the keys appended as they are read.
    // Writing: the key count, then every key.
    bool SerializeKeys(IByteStream& stream, bool writing, bool clearFirst);

    int GetKeyCount() const { return int(m_Keys.size()); }
    const CBezierKey& GetKey(int i) const { return m_Keys[size_t(i)]; }
    void AddKey(const CBezierKey& key) { m_Keys.push_back(key); }

    // Carries every anchor and handle by the transform, then the bounds.
    void Transform(const CXForm& xform);
    // The box of all anchors and handles; with no keys the zero box at the
    // origin.
    void UpdateBounds();

    uint32_t GetIdentifier() const { return m_Identifier; }
    uint8_t GetFlag() const { return m_Flag; }
    uint32_t GetValue() const { return m_Value; }

private:
    uint32_t m_Identifier = 0xFFFFFFFFu;
    uint8_t m_Flag = 0;
    uint32_t m_Value = 0;
    std::vector<CBezierKey> m_Keys;
};
