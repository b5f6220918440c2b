#pragma once

#include "core/math/Box.h"

#include <cstdint>

class CPatchChild;

// A question asked of every child of the patch tree during a walk: the walk
// descends into (or collects) the children the query accepts. A square is
// tested with its cell's cached box, a node with its stored box.
class CBasePatchQuery
{
public:
    CBasePatchQuery() = default;
    virtual ~CBasePatchQuery() = default;

    virtual void SetValue(int32_t value) { m_Value = value; }
    virtual void SetFlag(bool flag) { m_bFlag = flag; }
    virtual bool TestNode(CPatchChild& child) = 0;

    int32_t GetValue() const { return m_Value; }
    bool GetFlag() const { return m_bFlag; }

protected:
    int32_t m_Value = 0;
    bool m_bFlag = false;
};

// Accepts children whose box holds (x, y) in x and y, bounds included.
class CPatchXYQuery : public CBasePatchQuery
{
public:
    CPatchXYQuery(float x, float y) : m_X(x), m_Y(y) {}
    bool TestNode(CPatchChild& child) override;

private:
    float m_X, m_Y;
};

// Accepts children whose box meets the query box (touching counts). A value
// other than 0 first grows the query box by 2 on every side; the flag
// compares x and y only.
class CPatchBoxQuery : public CBasePatchQuery
{
public:
    CPatchBoxQuery(const CBox& box, int32_t value) : m_Box(box) { m_Value = value; }
    bool TestNode(CPatchChild& child) override;

private:
    CBox m_Box;
};

// The box a walk tests for a child: a square's cached cell box (an empty
// box at the origin without a cell), a node's stored box.
CBox GetPatchChildBox(CPatchChild& child);
