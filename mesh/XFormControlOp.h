#pragma once

#include <cstdint>
#include <vector>

class CMemoryPool;
class CXForm;
class CXFormNode;
class CXFormScalarParam;

// An animation operation on nodes' operation stacks. One operation may sit on
// many nodes at once; it takes its inputs from the entries beneath it.
class CXFormControlOp
{
public:
    // Kind codes of m_Type.
    static constexpr int32_t kMarker = 0;
    static constexpr int32_t kManualXForm = 1;
    static constexpr int32_t kKeySequence = 3;
    static constexpr int32_t kManualBlend = 4;
    static constexpr int32_t kAutoBlend = 5;
    static constexpr int32_t kMultiply = 6;
    static constexpr int32_t kMultiBlend = 7;

    CXFormControlOp() = default;
    CXFormControlOp(int32_t type, int32_t operandCount) : m_Type(type), m_OperandCount(operandCount)
    {
    }
    CXFormControlOp(const CXFormControlOp&) = delete;
    CXFormControlOp& operator=(const CXFormControlOp&) = delete;

    // A one-line description for the stack dump, in a static buffer.
    virtual const char* Describe();
    // Evaluates the operation found at that index of the node's stack.
    virtual void EvalMatrix(CXForm& out, CXFormNode* node, int stackIndex) = 0;
    virtual float EvalScalar(CXFormNode* node, int stackIndex, CXFormScalarParam* param) = 0;
    // Advances the operation's own clock.
    virtual void Advance(float /*seconds*/) {}
    // Takes the operation's entries off the stacks of the nodes that hold it.
    virtual ~CXFormControlOp();

    // Ends an operation made by new or handed out by a pool: the pool's get
    // theirs back, the others go to the heap.
    static void Destroy(CXFormControlOp* op);

    // The operation's output changed: the nodes that hold it must evaluate
    // their stacks again.
    void NotifyNodes();
    // True when every node but the first hangs below the first.
    bool IsSingleHierarchy() const;
    // The weight of a manual blend or the position of a multi blend.
    void SetBlendValue(float value);
    // Something the operation reads from its nodes changed: the node list, a
    // node's track or the stretch of track time a node's sample holds over.
    void NoteNodeStateChange() { ++m_NodeStateChanges; }
    // Counts those changes, so that a conclusion drawn from the nodes can
    // be kept while the count stays.
    uint32_t GetNodeStateChangeCount() const { return m_NodeStateChanges; }

    int32_t m_Type = 0;
    int32_t m_OperandCount = 0;
    bool m_bSubtree = false;

private:
    // In the space after the flag, so that what a tick reads of the base
    // (the kind's table, this count and the node list) shares its first
    // bytes and a derived operation's own state follows at once.
    uint32_t m_NodeStateChanges = 0;

public:
    std::vector<CXFormNode*> m_Nodes; // one per stack entry, not owned
    // The pool the operation's memory came from; null for the heap.
    CMemoryPool* m_pPool = nullptr;
};

// The record through which a caller evaluates a node's scalar (opacity)
// channel: the value and the stretch of track time over which it holds.
class CXFormScalarParam
{
public:
    // An empty stretch, so that the first evaluation samples.
    void Init()
    {
        m_Value = 1.0f;
        m_Start = 0.0f;
        m_End = -1.0f;
    }

    float m_Value = 1.0f;
    float m_Start = 0.0f;
    float m_End = -1.0f;
};

// One entry of a node's operation stack: the operation (not owned) and the
// operation whose operand this entry is (null for an expression's root).
struct OpStackEntry
{
    CXFormControlOp* m_pOp = nullptr;
    CXFormControlOp* m_pParent = nullptr;
};
