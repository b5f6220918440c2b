#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

class CGeometryBuffer;
class CRenderableSource;

// The view of one source that a buffer format's writer reads. These
// operations read render vertex `vertex` of a section as the geometry's
// vertex first vertex of the section + vertex; geometries whose render
// vertices stand for face corners come with a translator of their own.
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
    virtual void GetAuxVector(int32_t section, int32_t vertex, CVector3& out);
    // Set 0 or 2: two floats; set 1: the colour word's bytes in out[0].
    // False, output untouched, when the geometry has no such set.
    virtual bool GetAttribute(int32_t section, int32_t vertex, int32_t set, float* out);
    virtual uint32_t GetColour(int32_t section, int32_t vertex);
    // The geometry's weight bytes and palette slots; both untouched when it
    // has no skin.
    virtual void GetSkinWeights(int32_t section, int32_t vertex, uint32_t& weights,
                                uint32_t& slots);

    CRenderableSource* GetSource() const { return m_pSource; }

protected:
    CGeometryBuffer* GetGeometry() const { return m_pGeometry; }

private:
    int32_t Index(int32_t section, int32_t vertex);

    CRenderableSource* m_pSource;
    CGeometryBuffer* m_pGeometry;
};
