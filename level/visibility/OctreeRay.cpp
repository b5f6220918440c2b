// The ray walk of the octree: children in the order the query enters them,
// with the best hit so far as a moving cut-off.

#include "core/DebugSwitches.h"
#include "core/math/BoundedObject.h"
#include "core/math/GenericIntersection.h"
#include "level/visibility/Octree.h"
#include "level/visibility/SBContainerObject.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"

#include <cfloat>

namespace
{
constexpr uint32_t kCaptureNodeColour = 0xFF00FFFFu;     // cyan
constexpr uint32_t kCaptureObjectColour = 0xFFFFFF00u;   // yellow
constexpr uint32_t kCaptureBoxColour = 0xFFFF00FFu;      // magenta
constexpr uint32_t kCaptureHitColour = 0xFFFFFFFFu;      // white
constexpr uint32_t kCaptureHitPointColour = 0xFFFF8080u; // pink
constexpr uint32_t kCaptureNormalColour = 0xFF0000FFu;   // blue
constexpr float kCaptureNormalLength = 2.0f;

// Ctrl+Shift+F12 pressed since the last look asks for the next ray query to
// be captured; read only while the engine's debug switch is on.
bool CaptureKeyPressed()
{
    if (!GetDebugSwitches().m_bEngineDebugging)
        return false;
    // F12 is polled before the modifiers are looked at, so a press without Ctrl and Shift is used
    // up here and does not start a capture later.
    const bool pressed = platform::QueryAsyncKey(platform::kKeyF12).pressedSinceLastQuery;
    return pressed && platform::IsKeyDown(platform::kKeyControl) &&
           platform::IsKeyDown(platform::kKeyShift);
}
} // namespace

// The walk keeps its state in members (m_RayBest, m_pRayHit, m_pRayQuery) that RayVisit and
// RayObject share, so a second ray query on the same tree must not start before this one returns.
// A mode other than kRayNearest counts as first hit.
bool COctree::IntersectRay(GenericIntersection& query, CBoundedObject** outObject, uint32_t mask,
                           int32_t mode)
{
    if (CaptureKeyPressed())
        m_bCaptureRequest = 1;
    // The request flag stays set during the walk because RayVisit and RayObject test it to record
    // boxes; it is cleared only afterwards. Without a root it stays pending for the next query.
    const bool capture = m_bCaptureRequest != 0;
    if (capture)
    {
        m_CapturedNodes.clear();
        m_CapturedObjects.clear();
        m_CapturedBoxes.clear();
    }
    if (!m_pRoot)
    {
        query.m_Hit.m_Fraction = FLT_MAX;
        return false;
    }

    m_RayBest.Reset();
    m_RayMode = mode == kRayNearest ? kRayNearest : kRayFirstHit;
    m_RayMask = mask;
    m_pRayQuery = &query;
    m_pRayHit = nullptr;
    RayVisit(m_pRoot, NextQueryStamp());

    if (outObject)
        *outObject = m_pRayHit;
    // During the walk query.m_Hit is scratch space holding the result of the latest box or object
    // test, so the best record has to be copied back at the end.
    query.m_Hit = m_RayBest;
    m_pRayQuery = nullptr;
    if (capture)
    {
        m_CapturedHit = m_RayBest;
        if (m_pRayHit)
            m_CapturedBounds = m_pRayHit->GetBounds();
        m_bCaptured = 1;
        m_bCaptureRequest = 0;
    }
    return m_pRayHit != nullptr;
}

void COctree::RayObject(CBoundedObject* object, uint32_t stamp)
{
    GenericIntersection& query = *m_pRayQuery;
    // An object must carry every bit of the mask. It can be stored in several nodes, and the stamp
    // lets only the first encounter test it; a rejection further down is final too, because the
    // best fraction only shrinks during a query.
    if (!((object->GetFlags() & m_RayMask) == m_RayMask) || object->GetQueryStamp() == stamp)
        return;
    object->SetQueryStamp(stamp);
    if (m_pExcludedOwner && object->GetOwner() == m_pExcludedOwner)
        return;
    if (m_bCaptureRequest)
        m_CapturedObjects.push_back(object->GetBounds());
    // The object's own test runs only when its box is entered before the
    // best hit; it starts from the best distance so that it accepts only
    // nearer hits.
    if (!query.IntersectBox(object->GetBounds()) ||
        !(query.m_Hit.m_Fraction < m_RayBest.m_Fraction))
        return;
    query.m_Hit.m_Fraction = m_RayBest.m_Fraction;
    bool hit = false;
    // The container filters its own contents with the mask and mode. It gets no out pointer, so
    // the object reported for such a hit is the container itself, not the one inside it.
    if ((object->GetFlags() & kBoundedBSPContainer) != 0)
    {
        if (auto* container = dynamic_cast<CSBContainerObject*>(object))
            hit = container->IntersectRay(query, nullptr, m_RayMask, m_RayMode);
        else
            hit = object->TestIntersection(query);
    }
    else
        hit = object->TestIntersection(query);
    if (!hit)
        return;
    // In nearest mode an equal fraction does not replace the earlier object.
    if (m_RayMode == kRayFirstHit || query.m_Hit.m_Fraction < m_RayBest.m_Fraction)
    {
        m_RayBest = query.m_Hit;
        m_pRayHit = object;
    }
}

void COctree::RayVisit(COctreeNode* node, uint32_t stamp)
{
    if (m_bCaptureRequest)
        m_CapturedNodes.push_back(node->m_Box);
    // The node's own objects go first: a hit among them lowers the cut-off before any child box is
    // tested.
    for (const auto* objects : {&node->m_Static, &node->m_Dynamic})
        for (size_t i = 0; i < objects->size(); ++i)
        {
            RayObject((*objects)[i], stamp);
            if (RayDone())
                return;
        }

    // The children the query enters before the best hit, nearest entry
    // first; equal entries keep the children's order.
    GenericIntersection& query = *m_pRayQuery;
    struct Entered
    {
        float m_Entry;
        COctreeNode* m_pChild;
    };
    Entered entered[8];
    int count = 0;
    for (COctreeNode* child : node->m_pChildren)
    {
        if (!child || !query.IntersectBox(child->m_Box) ||
            !(query.m_Hit.m_Fraction < m_RayBest.m_Fraction))
            continue;
        // Insertion sort by entry fraction. Children A 0.5, B 0.2 and C 0.2 end as B, C, A: C
        // moves A up but stops at B, since equal is not greater. The fraction is copied because
        // the next box test overwrites it.
        int at = count++;
        for (; at > 0 && entered[at - 1].m_Entry > query.m_Hit.m_Fraction; --at)
            entered[at] = entered[at - 1];
        entered[at] = {query.m_Hit.m_Fraction, child};
    }
    // The best hit may have come nearer since the children were collected. With entries 0.1, 0.3
    // and 0.6 and a hit at 0.25 in the first child, the loop ends at 0.3, and the sorting means
    // that no later child can qualify either.
    for (int i = 0; i < count && entered[i].m_Entry <= m_RayBest.m_Fraction; ++i)
    {
        RayVisit(entered[i].m_pChild, stamp);
        if (RayDone())
            return;
    }
}

void COctree::DebugDraw(CRenderContext& context)
{
    if (!m_bCaptured)
        return;
    for (const CBox& box : m_CapturedNodes)
        context.DrawDebugBox(box, kCaptureNodeColour);
    for (const CBox& box : m_CapturedObjects)
        context.DrawDebugBox(box, kCaptureObjectColour);
    for (const CBox& box : m_CapturedBoxes)
        context.DrawDebugBox(box, kCaptureBoxColour);
    const float hit = m_CapturedHit.m_Fraction;
    // The markers need a fraction from 0 to 1. The captured bounds are replaced only by a query
    // that hit an object.
    if (hit >= 0.0f && hit <= 1.0f)
    {
        context.DrawDebugBox(m_CapturedBounds, kCaptureHitColour);
        CXForm at;
        at.SetIdentity();
        at.position = m_CapturedHit.m_Point;
        DrawDebugSphere(context, at, 1.0f, kCaptureHitPointColour);
        DrawDebugArrow(context, at.position, m_CapturedHit.m_Normal, kCaptureNormalLength,
                       kCaptureNormalColour);
    }
}
