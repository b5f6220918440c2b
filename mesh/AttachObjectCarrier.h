#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMeshInstance;
class CPolyhedron;
class CRenderContext;
class CShadedMesh;

// Owns a mesh instance made from a mesh asset, with the instances of its
// cross-reference points hung under the nodes that hold them, and ticks and
// draws them together.
class CAttachObjectCarrier
{
public:
    CAttachObjectCarrier() = default;
    virtual ~CAttachObjectCarrier();
    CAttachObjectCarrier(const CAttachObjectCarrier&) = delete;
    CAttachObjectCarrier& operator=(const CAttachObjectCarrier&) = delete;

    // Builds the instance tree of the mesh (null: none); false without one.
    virtual bool InitFromMesh(CShadedMesh* mesh);
    // The name of the place this carrier's mesh hangs on; empty for none.
    virtual std::string GetAttachLocation() const { return std::string(); }
    // Runs the control operations of every node the carrier owns.
    virtual void Tick(float dt);
    // Submits the instance tree, skipped when its world bounds lie wholly
    // outside the cull polyhedron (null: no test).
    virtual void Render(CRenderContext& context, const CPolyhedron* cull);
    // Deletes the instance tree and the cross-reference instances.
    virtual void Release();

    CMeshInstance* GetMeshInstance() const { return m_pMeshInstance; }
    // The instances made for cross-reference points, each hung under the
    // node holding its point.
    const std::vector<CMeshInstance*>& GetXRefNodes() const { return m_XRefNodes; }

protected:
    CMeshInstance* m_pMeshInstance = nullptr; // owned
    std::vector<CMeshInstance*> m_XRefNodes;  // owned
};
