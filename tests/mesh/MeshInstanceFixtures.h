#pragma once

#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/ShadedMesh.h"

#include <cstdint>
#include <memory>

namespace mesh_testing
{
// A new node with a name and node flags, owned by the caller until it is
// added to a parent.
inline CShadedMesh* MakeNode(const char* name, uint32_t flags = 0)
{
    auto* node = new CShadedMesh;
    node->SetName(name);
    node->m_nFlags = flags;
    return node;
}

// A plain attach point at a position; answers its index.
inline uint32_t AddPlainAttach(CShadedMesh& node, float x, float y, float z)
{
    CAttachPoint* point = CreateAttachPoint(AttachTypes::kGeneric);
    point->m_Matrix.SetIdentity();
    point->m_Matrix.position = {x, y, z};
    return uint32_t(node.AddAttachPoint(point, false, -1));
}

// A level-of-detail attach point switching below size pixels.
inline uint32_t AddLODAttach(CShadedMesh& node, float size)
{
    auto* point = static_cast<CLODPixelAttach*>(CreateAttachPoint(AttachTypes::kLODPixel));
    point->m_Matrix.SetIdentity();
    point->m_SwitchSize = size;
    return uint32_t(node.AddAttachPoint(point, false, -1));
}

// Hangs a coarser version of the node at a new level-of-detail attach point.
inline CShadedMesh* AddLODChild(CShadedMesh& node, const char* name, float size)
{
    CShadedMesh* child = MakeNode(name, CShadedMesh::kNodeLODChild);
    node.AddChild(child, AddLODAttach(node, size));
    return child;
}
} // namespace mesh_testing
