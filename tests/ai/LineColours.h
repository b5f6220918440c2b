#pragma once

#include "core/math/Color.h"
#include "core/math/Vector3.h"
#include "tests/render/RecordingRasterizer.h"

#include <cstdint>
#include <map>

namespace ai_test
{
// Counts the lines drawn in each colour, as the caller gave it (the context
// hands lines on at half brightness, losing each channel's lowest bit).
class CLineColours : public testing_support::CRecordingRasterizer
{
public:
    CLineColours() { m_bHardwareTransform = true; }
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        ++m_Lines[((fromColor.GetWord() * 2) & 0x00FEFEFEu) | 0xFF000000u];
        CRecordingRasterizer::DrawLine(from, to, fromColor, toColor);
    }
    std::map<uint32_t, int> m_Lines;
};
} // namespace ai_test
