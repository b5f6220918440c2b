#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

class CGeometryBuffer;
class CRenderableSource;

// The view of one source that a buffer format's writer reads: render
// vertex `vertex` of a section is the geometry's vertex first vertex of the
// section + vertex.
class CVBTranslator
{
public:
    CVBTranslator(CRenderableSource* source, CGeometryBuffer* geometry)
        : m_pSource(source), m_pGeometry(geometry)
    {
    }
    virtual ~CVBTranslator() = default;

    virtual void GetPosition(int32_t section, int32_t vertex, CVector3& out);
    virtual void GetNormal(int32_t section, int32_t vertex, CVector3& out);
    // Texture set 0 or 2; (0, 0) when the geometry has no such set.
    virtual void GetUV(int32_t section, int32_t vertex, int32_t set, float out[2]);
    virtual uint32_t GetColour(int32_t section, int32_t vertex);

    CRenderableSource* GetSource() const { return m_pSource; }

private:
    int32_t Index(int32_t section, int32_t vertex);

    CRenderableSource* m_pSource;
    CGeometryBuffer* m_pGeometry;
};
