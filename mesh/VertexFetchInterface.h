#pragma once

#include "core/math/Vector3.h"

#include <cstdint>

class CMeshInstance;

// How code that needs an instance's vertex positions (ray tests, exact
// bounds, lighting) reads them without knowing whether the instance is
// rigid, skinned or morphed.
class CVertexFetchInterface
{
public:
    explicit CVertexFetchInterface(CMeshInstance* instance) : m_pInstance(instance) {}
    virtual ~CVertexFetchInterface() = default;
    CVertexFetchInterface(const CVertexFetchInterface&) = delete;
    CVertexFetchInterface& operator=(const CVertexFetchInterface&) = delete;

    virtual void GetFaceVertexPosition(int32_t face, int32_t corner, CVector3& out) = 0;
    virtual void GetVertexPosition(int32_t vertex, CVector3& out) = 0;

    CMeshInstance* m_pInstance = nullptr; // not owned
};

// Reads the stored positions as they are.
class CRigidVertexFetchInterface : public CVertexFetchInterface
{
public:
    using CVertexFetchInterface::CVertexFetchInterface;
    void GetFaceVertexPosition(int32_t face, int32_t corner, CVector3& out) override;
    void GetVertexPosition(int32_t vertex, CVector3& out) override;
};

// For an instance with joint instances. Skinning happens when the instance
// is drawn; queries see the rest pose the geometry stores.
class CBlendedVertexFetchInterface : public CVertexFetchInterface
{
public:
    using CVertexFetchInterface::CVertexFetchInterface;
    void GetFaceVertexPosition(int32_t face, int32_t corner, CVector3& out) override;
    void GetVertexPosition(int32_t vertex, CVector3& out) override;
};

// Blends the vertex frames the instance's morph record names by its weights.
class CMorphVertexFetchInterface : public CVertexFetchInterface
{
public:
    using CVertexFetchInterface::CVertexFetchInterface;
    void GetFaceVertexPosition(int32_t face, int32_t corner, CVector3& out) override;
    void GetVertexPosition(int32_t vertex, CVector3& out) override;
};
