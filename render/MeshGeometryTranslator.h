#pragma once

#include "render/VBTranslator.h"

class CGeometrySections;
class CMeshGeometry;

// Reads a mesh geometry for the buffer writers: render vertex i of section
// s stands for the face corner its section-table code names (code / 3 the
// face, code mod 3 the corner), and every value is that corner's.
class CMeshGeometryTranslator : public CVBTranslator
{
public:
    CMeshGeometryTranslator(CRenderableSource* owner, CMeshGeometry* geometry,
                            CGeometrySections* sections);

    void GetPosition(int32_t section, int32_t vertex, CVector3& out) override;
    // A corner without a normal (65535, or a geometry without corner
    // normals) gives the zero vector.
    void GetNormal(int32_t section, int32_t vertex, CVector3& out) override;
    void GetAuxVector(int32_t section, int32_t vertex, CVector3& out) override;
    bool GetAttribute(int32_t section, int32_t vertex, int32_t set, float* out) override;
    uint32_t GetColour(int32_t section, int32_t vertex) override;
    void GetSkinWeights(int32_t section, int32_t vertex, uint32_t& weights,
                        uint32_t& slots) override;

private:
    // The face and corner of the render vertex (0, 0 for one outside the
    // table).
    void Corner(int32_t section, int32_t vertex, int32_t& face, int32_t& corner) const;
    int32_t CornerVertex(int32_t section, int32_t vertex) const;

    CMeshGeometry* m_pMesh;
    CGeometrySections* m_pSections;
};
