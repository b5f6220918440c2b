#pragma once

#include "ai/DirectedGraph.h"
#include "core/math/BoundedObject.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class CIOStream;
class CPathAttachment;
class CRenderContext;

// A node of a 3D path: the search fields, the first edge of its edge ring
// (-1 without edges) and its position. One node fills one cache line, so a
// search reads each node it meets in a single fetch.
class alignas(64) CPathNode : public CGraphNode
{
public:
    bool IsBefore(const CQueueableObject& other) const override
    {
        return static_cast<const CGraphNode&>(other).m_Total > m_Total;
    }

    int32_t m_FirstEdge = -1;
    CVector3 m_Position = {0.0f, 0.0f, 0.0f};
    // The node's place in its path's search lists (set when they are built).
    int32_t m_SearchIndex = -1;
};

// A one-way edge. From -1 marks an unlinked edge (kept until compaction).
// Aligned to its size, so that no edge spans two cache lines.
struct alignas(32) CPathEdge
{
    uint32_t m_Stamp = 0;
    int32_t m_From = -1;
    int32_t m_To = -1;
    int32_t m_Reverse = -1;
    int32_t m_Next = -1;
    int32_t m_Previous = -1;
    int32_t m_Label = -1;
    float m_Cost = 0.0f;
};

// A directed graph of points in a level: nodes, one-way edges with a cost and
// an optional label (usually in pairs, one each way), read from and written
// to ".path" files. The edges that start at a node form a ring through next
// and previous; the node's first edge is one of them.
class C3DPath : public CDirectedGraph, public CBoundedObject
{
public:
    static constexpr int32_t kVersion = 102;

    C3DPath();
    ~C3DPath() override;

    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    int32_t GetVersion() const { return m_Version; }
    const uint8_t* GetGuid() const { return m_Guid; }

    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    CPathNode* GetNode(int32_t index) const;
    int32_t GetEdgeCount() const { return static_cast<int32_t>(m_Edges.size()); }
    // A writable edge: the search lists are built again before the next
    // search. Reading through a const path keeps them.
    CPathEdge* GetEdge(int32_t index);
    const CPathEdge* GetEdge(int32_t index) const;
    int32_t GetLabelCount() const { return static_cast<int32_t>(m_Labels.size()); }
    const char* GetLabel(int32_t index) const;
    CPathNode* NewNode() const { return new CPathNode; }
    CPathEdge NewEdge() const { return CPathEdge(); }
    int32_t GetNodeIndex(const CGraphNode* node) const;

    // The edges' own costs. Final, so that the search's own walk of the
    // edge rings (ExpandNode) always offers what these two answer.
    void GetNeighbours(CGraphNode* node, std::vector<NodeEdge>& out) final;
    float GetEdgeCost(CGraphNode* from, CGraphNode* to, int32_t edge) final;
    float EstimateCost(CGraphNode* node, CGraphNode* goal) override;

    // Queries; each takes a new stamp and skips the excluded indices.
    int32_t FindNearestNode(const CVector3& point, const std::vector<int32_t>& exclusions);
    int32_t FindNearestEdge(const CVector3& point, const std::vector<int32_t>& exclusions);
    void FindEdgesNear(const CVector3& point, float radius, std::vector<int32_t>& out,
                       const std::vector<int32_t>& exclusions);
    void FindNodesNear(const CVector3& point, float radius, std::vector<int32_t>& out,
                       const std::vector<int32_t>& exclusions, bool includeEdgeless, bool flat);

    // Editing.
    int32_t FindOrAddNode(const CVector3& point, float radius);
    int32_t AddEdge(int32_t from, int32_t to, const CPathEdge& edge);
    // The first edge's index; -1 when both points fall on one node.
    int32_t AddEdgeBetweenPoints(const CVector3& from, const CVector3& to, const char* label,
                                 float radius);
    void UnlinkEdge(int32_t index);
    void DeleteNode(CPathNode* node);
    void DeleteNodeByIndex(int32_t index);
    void Compact();
    void Translate(const CVector3& offset);
    int32_t FindEdgeTo(int32_t node, int32_t target) const;
    // Logs the index fields that point past the lists; the count of them.
    int32_t CheckIndices(int32_t pass) const;

    // Reads versions 100 to 102. A file that is not whole and consistent
    // (counts past its end, indices past their lists, rings that do not
    // close) leaves the path empty and is logged. False then.
    bool Read(CIOStream& stream);
    // Version 102 with a new GUID.
    bool Write(CIOStream& stream);
    // Reads the path a mesh carries at an attach point (its data is a path
    // file), named by the attach point's text.
    bool ReadAttachment(const CPathAttachment& attachment);

    void Render(CRenderContext& context) override;

    // Draw flags: the edges as arrows, the nodes within 10 of the camera,
    // every node.
    static constexpr uint8_t kDrawNodesNear = 1;
    static constexpr uint8_t kDrawEdges = 2;
    static constexpr uint8_t kDrawAllNodes = 4;
    uint8_t m_DrawFlags = kDrawNodesNear | kDrawEdges;
    int32_t m_SelectedNode = -1;

protected:
    void ExpandNode(CGraphNode* node, SearchState& state) final;

private:
    // The squared distance from point to an edge with both ends that the
    // current stamp has not excluded; false for any other edge.
    bool EdgeSquaredDistance(const CPathEdge& edge, const CVector3& point, float& out) const;
    void ClearContents();
    bool Validate() const;
    void NewStamp(const std::vector<int32_t>& nodeExclusions,
                  const std::vector<int32_t>& edgeExclusions);
    bool IsNodeExcluded(int32_t index) const;
    void GrowBounds(const CVector3& point);

    std::string m_Name = "3DPath";
    int32_t m_Version = kVersion;
    uint32_t m_Reserved = 0;
    uint8_t m_Guid[16] = {};
    // The search's copy of the edge rings: each node's edges in ring order,
    // the target, edge and cost of each (12 bytes against an edge's 32), so
    // that a search reads a third of the memory. Built from the rings at
    // the first expansion after any change to the nodes or edges.
    struct SearchEdge
    {
        int32_t m_To;
        int32_t m_Edge;
        float m_Cost;
    };
    void BuildSearchEdges();

    std::vector<CPathEdge> m_Edges;
    std::vector<CPathNode*> m_Nodes;
    std::vector<std::string> m_Labels;
    std::vector<SearchEdge> m_SearchEdges;
    // Node i's search edges run from m_SearchStart[i] to m_SearchStart[i + 1].
    std::vector<int32_t> m_SearchStart;
    bool m_bSearchEdgesStale = true;
};
