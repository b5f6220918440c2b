#pragma once

#include <cstdint>
#include <vector>

class CXForm;
class CXFormNode;
class CXFormScalarParam;

// An animation operation on nodes' operation stacks. One operation may sit on
// many nodes at once; it takes its inputs from the entries beneath it.
class CXFormControlOp
{
public:
    CXFormControlOp() = default;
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

    // The operation's output changed: the nodes that hold it must evaluate
    // their stacks again.
    void NotifyNodes();

    int32_t m_Type = 0;
    int32_t m_OperandCount = 0;
    bool m_bSubtree = false;
    std::vector<CXFormNode*> m_Nodes; // one per stack entry, not owned
};

// One entry of a node's operation stack: the operation (not owned) and the
// operation whose operand this entry is (null for an expression's root).
struct OpStackEntry
{
    CXFormControlOp* m_pOp = nullptr;
    CXFormControlOp* m_pParent = nullptr;
};
