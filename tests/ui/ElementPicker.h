#pragma once

// Asks a 3D UI element whether it answers at game-screen points, as
// IsPointOverYou does, without asking where it cannot: an element that picks
// by its node's geometry (the pick tests every face of the node and its
// subtree, CMeshInstance::IntersectsRay) answers only where the pick ray
// passes through the world box around those faces. Tests that search the
// screen for an element ask every grid point through this and get the same
// answers at a fraction of the cost.

#include "core/math/Box.h"
#include "core/math/RayInfo.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceTree.h"
#include "mesh/ShadedMesh.h"
#include "mesh/VertexFetchInterface.h"
#include "tests/support/ScreenText.h"
#include "ui/3DScrollBar.h"
#include "ui/3DUIContainer.h"
#include "ui/3DUIElement.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"
#include "ui/BaseUIContainer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace testing_support
{
class CElementPicker
{
public:
    explicit CElementPicker(C3DUIElement& element) : m_Element(element)
    {
        m_bRegional = CollectRegions(element);
        for (CRegion& region : m_Regions)
            region.bounded = ScreenBounds(*region.container, region.box, region.screen);
    }

    // The element's own answer where its pick can answer; false elsewhere.
    bool IsPointOverYou(int32_t x, int32_t y)
    {
        return MayAnswer(x, y) && m_Element.IsPointOverYou(x, y);
    }

    // False when the pick ray through the point passes no region. Every
    // point may answer for an element that picks some other way.
    bool MayAnswer(int32_t x, int32_t y) const
    {
        if (!m_bRegional)
            return true;
        for (const CRegion& region : m_Regions)
        {
            if (region.bounded &&
                (float(x) < region.screen.min.x || float(x) > region.screen.max.x ||
                 float(y) < region.screen.min.y || float(y) > region.screen.max.y))
                continue;
            RayInfo ray;
            if (region.container->MakePickRay(float(x), float(y), ray) &&
                LineMeetsBox(ray.m_Start, ray.m_End, region.box))
                return true;
        }
        return false;
    }

    // The box of the points over the element among those of the area (its
    // edges included, clipped to a picture of width x height) taken step
    // apart from its top left corner; its right and bottom are -1 when no
    // point is over it.
    CScreenPart BoxWithin(const CScreenPart& area, int32_t step, int32_t width, int32_t height)
    {
        CScreenPart box{width, height, -1, -1};
        for (int32_t y = std::max(area.top, 0); y <= std::min(area.bottom, height - 1); y += step)
            for (int32_t x = std::max(area.left, 0); x <= std::min(area.right, width - 1);
                 x += step)
                if (IsPointOverYou(x, y))
                {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }

private:
    // A world box holding every face a pick node (and its subtree) tests,
    // with the container whose camera casts the pick ray.
    struct CRegion
    {
        CBaseUIContainer* container = nullptr;
        CBox box;
        // The screen rectangle (x and y of min and max) outside which no
        // pick ray meets the box, when it could be found.
        bool bounded = false;
        CBox screen;
    };

    // The screen rectangle of the points whose pick ray (the line through
    // the camera and the point's place in the viewport, as MakePickRay
    // makes it) can meet the box, a little grown; a side that reaches the
    // viewport's edge runs on past it (points outside take the edge's ray).
    // The rays' ends lie on a plane, placed linearly by the viewport point:
    // three rays give every other (a fourth checks it), and a box seen
    // wholly to one side of the camera projects inside its corners'
    // projections. False, and every point is asked, when the rays do not
    // behave so.
    static bool ScreenBounds(CBaseUIContainer& container, const CBox& box, CBox& screen)
    {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        if (const CBox* viewport = container.GetViewport())
        {
            left = std::min(viewport->min.x, viewport->max.x);
            right = std::max(viewport->min.x, viewport->max.x);
            top = std::min(viewport->min.y, viewport->max.y);
            bottom = std::max(viewport->min.y, viewport->max.y);
        }
        else
            GetScreenSizeF(right, bottom);
        if (!(right > left) || !(bottom > top))
            return false;
        RayInfo r00;
        RayInfo r10;
        RayInfo r01;
        RayInfo r11;
        if (!container.MakePickRay(left, top, r00) || !container.MakePickRay(right, top, r10) ||
            !container.MakePickRay(left, bottom, r01) || !container.MakePickRay(right, bottom, r11))
            return false;
        const CVector3 start = r00.m_Start;
        const CVector3 across = r10.m_End - r00.m_End;
        const CVector3 down = r01.m_End - r00.m_End;
        const CVector3 far = r00.m_End + across + down - r11.m_End;
        const float scale = std::max({across.Length(), down.Length(), 1e-6f});
        if ((r10.m_Start - start).Length() > 1e-4f * scale ||
            (r11.m_Start - start).Length() > 1e-4f * scale || far.Length() > 1e-3f * scale)
            return false;
        // A corner p lies on the ray of viewport point (a, b) when
        // a * across + b * down - k * (p - start) = start - end00, k its
        // inverse distance along the ray (Cramer's rule).
        const CVector3 rest = start - r00.m_End;
        float minA = std::numeric_limits<float>::max();
        float minB = minA;
        float maxA = -minA;
        float maxB = -minA;
        int side = 0;
        for (int corner = 0; corner < 8; ++corner)
        {
            const CVector3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                             corner & 4 ? box.max.z : box.min.z};
            const CVector3 back = start - p; // the third column: -(p - start)
            const float d = Vec3Dot(across, Vec3Cross(down, back));
            if (std::abs(d) <= 1e-9f * scale * scale * std::max(back.Length(), 1e-6f))
                return false;
            const float a = Vec3Dot(rest, Vec3Cross(down, back)) / d;
            const float b = Vec3Dot(across, Vec3Cross(rest, back)) / d;
            const float k = Vec3Dot(across, Vec3Cross(down, rest)) / d;
            const int own = k > 0.0f ? 1 : -1;
            if (side != 0 && own != side)
                return false; // the box spans the camera's plane
            side = own;
            minA = std::min(minA, a);
            maxA = std::max(maxA, a);
            minB = std::min(minB, b);
            maxB = std::max(maxB, b);
        }
        constexpr float kGrow = 2.0f; // pixels, past the rounding of the rays
        constexpr float kBeyond = 1e9f;
        screen.min.x = left + minA * (right - left) - kGrow;
        screen.max.x = left + maxA * (right - left) + kGrow;
        screen.min.y = top + minB * (bottom - top) - kGrow;
        screen.max.y = top + maxB * (bottom - top) + kGrow;
        if (screen.min.x <= left)
            screen.min.x = -kBeyond;
        if (screen.max.x >= right)
            screen.max.x = kBeyond;
        if (screen.min.y <= top)
            screen.min.y = -kBeyond;
        if (screen.max.y >= bottom)
            screen.max.y = kBeyond;
        return true;
    }

    // The faces IntersectsRay tests over the hit node's subtree (each
    // instance's active detail, its faces in the instance's space, skinned
    // ones as the skin places them, hidden ones too, as the UI's pick ray
    // asks), carried to world space. False when there are none.
    static bool PickGeometryBox(CMeshInstance& hitNode, CBox& box)
    {
        bool any = false;
        ForEachInstanceInTree(
            &hitNode,
            [&](CMeshInstance& instance)
            {
                CXForm inverse;
                if (!instance.GetInverseWorldXForm(inverse))
                    return;
                CMeshInstance* detail = instance.GetActiveDetailInstance();
                CMeshGeometry* geometry = detail && detail->m_pSourceMesh
                                              ? detail->m_pSourceMesh->GetGeometry()
                                              : nullptr;
                if (!geometry)
                    return;
                const CXForm& toWorld = instance.GetWorldXForm();
                const bool skinned = detail->m_ppBones && detail->m_pVertexFetch;
                const int32_t faces = geometry->GetFaceCount();
                for (int32_t face = 0; face < faces; ++face)
                    for (int32_t corner = 0; corner < 3; ++corner)
                    {
                        CVector3 local;
                        if (skinned)
                            detail->m_pVertexFetch->GetFaceVertexPosition(face, corner, local);
                        else
                            geometry->GetPosition(geometry->GetFaceVertex(face, corner), local);
                        const CVector3 point = toWorld.TransformPoint(local);
                        if (any)
                            box.AddPoint(point);
                        else
                            box.FromCorners(point, point);
                        any = true;
                    }
            });
        if (!any)
            return false;
        // Grown well past the rounding of the pick's own transforms.
        const CVector3 size = box.max - box.min;
        const float margin = 0.01f * std::max({size.x, size.y, size.z, 1.0f});
        box.min = box.min - CVector3{margin, margin, margin};
        box.max = box.max + CVector3{margin, margin, margin};
        return true;
    }

    // The regions where the element's pick can answer. False when it picks
    // some other way (text fields and trees test a rectangle of their own):
    // then every point is asked.
    bool CollectRegions(C3DUIElement& element)
    {
        if (dynamic_cast<C3DUITextField*>(&element) || dynamic_cast<C3DUITreeControl*>(&element))
            return false;
        // Its own node, as C3DUIElement::IsPointOverYou tests it.
        CBox box;
        if (element.GetHitNode() && element.GetContainer() &&
            PickGeometryBox(*element.GetHitNode(), box))
            m_Regions.push_back({element.GetContainer(), box, false, CBox{}});
        // A container also answers over its children; a scroll bar only
        // over its own node.
        if (dynamic_cast<C3DScrollBar*>(&element))
            return true;
        if (auto* container = dynamic_cast<C3DUIContainer*>(&element))
            for (int32_t i = 0; i < container->GetElementCount(); ++i)
                if (C3DUIElement* child = container->GetElementAt(i))
                    if (!CollectRegions(*child))
                        return false;
        return true;
    }

    // Whether the line through a and b meets the box (slab test).
    static bool LineMeetsBox(const CVector3& a, const CVector3& b, const CBox& box)
    {
        float from = -std::numeric_limits<float>::infinity();
        float to = std::numeric_limits<float>::infinity();
        for (int axis = 0; axis < 3; ++axis)
        {
            const float start = a[axis];
            const float along = b[axis] - a[axis];
            if (along == 0.0f)
            {
                if (start < box.min[axis] || start > box.max[axis])
                    return false;
                continue;
            }
            float nearer = (box.min[axis] - start) / along;
            float farther = (box.max[axis] - start) / along;
            if (nearer > farther)
                std::swap(nearer, farther);
            from = std::max(from, nearer);
            to = std::min(to, farther);
            if (from > to)
                return false;
        }
        return true;
    }

    C3DUIElement& m_Element;
    std::vector<CRegion> m_Regions;
    bool m_bRegional = false;
};
} // namespace testing_support
