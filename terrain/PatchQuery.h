#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <memory>

class CLight;
class CPatchChild;
class CPolyhedron;
class CRenderableInstance;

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
    // Whether an object standing on the terrain meets the query; none does
    // in the base.
    virtual bool TestObject(CRenderableInstance* /*instance*/) { return false; }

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
    // The instance's bounding sphere (its source's centre and radius placed
    // by its world transform; its position alone without a source) against
    // the query box, in x and y only when the flag is set.
    bool TestObject(CRenderableInstance* instance) override;

private:
    CBox m_Box;
};

// Accepts children that one light can reach: its own bounds meet the
// child's box and the child is not wholly outside the light's view of a
// box of interest (an orthographic view for a directional light, a
// perspective one from a point or spot light's position).
class CLightingUpdateQuery : public CBasePatchQuery
{
public:
    CLightingUpdateQuery();
    ~CLightingUpdateQuery() override;
    CLightingUpdateQuery(const CLightingUpdateQuery&) = delete;
    CLightingUpdateQuery& operator=(const CLightingUpdateQuery&) = delete;

    // No view (nothing accepted) without a light, for a light that casts no
    // shadows (flag 4 clear or flag 0x400 set), of another type, or for a
    // box under 0.002 across.
    void SetLight(CLight* light, const CBox& boxOfInterest);
    bool TestNode(CPatchChild& child) override;

    const CPolyhedron* GetPolyhedron() const { return m_pPolyhedron.get(); }
    // Where the light's view of the box starts.
    const CVector3& GetViewPosition() const { return m_ViewPosition; }

private:
    std::unique_ptr<CPolyhedron> m_pPolyhedron;
    CLight* m_pLight = nullptr;
    CBox m_Box{};
    CVector3 m_ViewPosition{0.0f, 0.0f, 0.0f};
};

// The box a walk tests for a child: a square's cached cell box (an empty
// box at the origin without a cell), a node's stored box.
CBox GetPatchChildBox(CPatchChild& child);
