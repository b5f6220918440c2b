/*
 * Keeps a position from 0 to 1 and shows it by holding the "Nub" child at that fraction of its
 * "SlideMe" animation. AddElement samples both ends of the animation to learn the track, and
 * GetTrackFraction projects that track onto the screen to measure where a pointer lies along it. A
 * press in HandleInput starts either a thumb drag or paging; Tick then feeds the cursor to
 * UpdateDrag until the button is released. Position changes go through SetPosition, which clamps
 * the value and snaps it to the stop points.
 */
#include "ui/3DScrollBar.h"

#include "core/InputMan.h"
#include "core/math/Box.h"
#include "core/math/CameraView.h"
#include "core/math/Geometry.h"
#include "core/math/Vector2.h"
#include "mesh/AnimationInfo.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/MeshInstance.h"
#include "ui/UIPropertyText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace
{
// The fallback when "step_size" is not a positive number or the stop points are removed.
constexpr float kDefaultStep = 0.1f;
// The primary pointer button.
constexpr int32_t kScrollClickControl = 1;
// Wait before the first repeated page while the button stays down, then the
// pace of the repeats.
constexpr float kFirstPageDelay = 0.3f;
constexpr float kPageRepeat = 0.06f;
// Fractions below this are "not measurable" (-1) rather than a point a
// little before the track's start.
constexpr float kUnmeasured = -0.1f;

// Compares projected points, so the tolerance is in pixels on each axis.
bool ScrollPointsNearlyEqual(const CVector2& a, const CVector2& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f;
}

const CAnimationSequence* FindSlideSequence(CMeshInstance* node)
{
    if (!node || !node->m_pAnimInfo)
        return nullptr;
    return node->m_pAnimInfo->FindSequence("SlideMe", false);
}

// Holds the thumb at a time of its slide: played at speed 0, and the
// topmost key sequence stopped as well so that no tick moves it on.
void PoseSlide(CMeshInstance* node, const CAnimationSequence* sequence, float time)
{
    node->PlayAnimation(sequence, time, 0.0f, true, 0.0f, 0);
    if (CKeySequenceXForm* top = node->GetTopKeySequence())
        top->SetSpeed(0.0f);
}

// Where the posed thumb sits in its parent's frame.
void ReadSlidePosition(CMeshInstance* node, float out[3])
{
    // Has the matrix rebuilt for the time just posed; AddElement reads two poses in a row and must
    // not get the first one twice.
    node->Invalidate();
    const CXForm& animated = node->GetAnimatedMatrix();
    CXForm combined;
    node->GetLocalMatrix().Compose(animated, combined);
    out[0] = combined.position.x;
    out[1] = combined.position.y;
    out[2] = combined.position.z;
}
CBox ScrollBarScreenRect(CBaseUIContainer& bar)
{
    // The rectangle pick rays are made in, so that a projected track point
    // and a pointer on it agree.
    if (const CBox* viewport = bar.GetViewport())
        return {{viewport->min.x, viewport->min.y, 0.0f}, {viewport->max.x, viewport->max.y, 1.0f}};
    // Without a viewport the whole screen is used.
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSizeF(width, height);
    return {{0.0f, 0.0f, 0.0f}, {width, height, 1.0f}};
}
} // namespace

C3DScrollBar::C3DScrollBar() = default;

C3DScrollBar::~C3DScrollBar() = default;

// Looks among the direct children on each call and takes the first match; no pointer to the thumb
// is kept.
C3DUIElement* C3DScrollBar::FindNub() const
{
    for (C3DUIElement* child : m_Elements)
        if (strcasecmp(child->GetName().c_str(), "Nub") == 0)
            return child;
    return nullptr;
}

void C3DScrollBar::SetPosition(float value)
{
    // Callers add steps and pages without range checks and rely on this clamp.
    value = std::clamp(value, 0.0f, 1.0f);
    if (m_StopCount > 1)
    {
        const float last = float(m_StopCount - 1);
        // Rounds to the nearest stop: with 5 stops, 0.6 gives floor(4 * 0.6 + 0.5) = 2, so the
        // position becomes 0.5.
        value = std::floor(last * value + 0.5f) / last;
    }
    // Stored before the thumb is looked up, so a bar without one still keeps its value.
    m_Position = value;

    C3DUIElement* nub = FindNub();
    CMeshInstance* node = nub ? nub->GetMeshInstance() : nullptr;
    const CAnimationSequence* slide = FindSlideSequence(node);
    if (!slide)
        return;
    PoseSlide(node, slide, slide->m_Duration * m_Position);
}

int32_t C3DScrollBar::GetStopIndex() const
{
    if (m_StopCount <= 1)
        return 0;
    // Rounded rather than truncated, since a stop's stored fraction times the count may fall just
    // short of a whole number.
    const int32_t index = int32_t(std::floor(m_Position * float(m_StopCount - 1) + 0.5f));
    return std::min(index, m_StopCount - 1);
}

void C3DScrollBar::SetStopIndex(int32_t index)
{
    if (m_StopCount < 2)
        return;
    // An index out of range ends up at the first or last stop through the clamp in SetPosition.
    SetPosition(float(index) / float(m_StopCount - 1));
}

void C3DScrollBar::SetStopCount(int32_t count)
{
    // Must be read before m_StopCount changes, as the index is worked out from the old count.
    const int32_t oldIndex = GetStopIndex();
    if (count < 2)
    {
        // A count of -1 means a continuous bar; the position stays where it is.
        m_StopCount = -1;
        m_Step = kDefaultStep;
        return;
    }
    m_StopCount = count;
    // One step is exactly one stop: 5 stops give 0.25.
    m_Step = 1.0f / float(count - 1);
    // Keeps the index rather than the fraction: stop 2 of 5 is at 0.5, and with 9 stops it moves
    // to 0.25. With paging enabled the position is left alone until the next SetPosition snaps it.
    if (m_bPagingDisabled)
        SetStopIndex(oldIndex);
}

// Gives 0 to 1 for the point on the track nearest to the pointer, or -1 when there is no camera,
// no frame or no visible track length. The nearest point itself is optional output.
float C3DScrollBar::GetTrackFraction(const CVector2& point, CVector2* nearest)
{
    CCameraView* camera = GetCamera();
    if (!camera)
        return -1.0f;
    C3DUIElement* nub = FindNub();
    CMeshInstance* nubNode = nub ? nub->GetMeshInstance() : nullptr;
    // The track ends were read in the frame of the thumb's parent, so they must be transformed by
    // that same node.
    CXFormNode* frame = nubNode ? nubNode->GetParent() : m_pNode;
    if (!frame)
        return -1.0f;
    frame->UpdateWorldMatrix();
    const CXForm& world = frame->GetWorldXForm();

    const CBox screen = ScrollBarScreenRect(*this);
    const CVector4 start4 = camera->ProjectToRect(
        world.TransformPoint({m_TrackStart[0], m_TrackStart[1], m_TrackStart[2]}), screen);
    const CVector4 end4 = camera->ProjectToRect(
        world.TransformPoint({m_TrackEnd[0], m_TrackEnd[1], m_TrackEnd[2]}), screen);
    const CVector2 start = {start4.x, start4.y};
    const CVector2 end = {end4.x, end4.y};
    // A track seen end-on projects to a single point and has no direction to measure along.
    if (ScrollPointsNearlyEqual(start, end))
        return -1.0f;

    const CVector2 closest = ClosestPointOnSegment2D(start, end, point);
    if (nearest)
        *nearest = closest;
    const CVector2 track = end - start;
    const float lengthSquared = Vec2Dot(track, track);
    // Keeps the division below away from a length close to zero.
    if (lengthSquared < 1e-8f)
        return 0.0f;
    // Projects onto the track: from (100, 50) to (300, 50), a pointer at (150, 80) has its nearest
    // point at (150, 50), giving 50 * 200 / 40000 = 0.25.
    return Vec2Dot(closest - start, track) / lengthSquared;
}

// Serves both modes of a held button: paging when m_PageDirection is 1 or -1, dragging the thumb
// when it is 0.
void C3DScrollBar::UpdateDrag(const CVector2& point, float seconds)
{
    CVector2 nearest = {0.0f, 0.0f};
    const float t = GetTrackFraction(point, &nearest);
    if (t < kUnmeasured)
        return;
    if (m_RepeatTimer > 0.0f)
        m_RepeatTimer -= seconds;

    if (m_PageDirection != 0)
    {
        if (m_RepeatTimer > 0.0f)
            return;
        // Paging ends once the thumb has reached or passed the pointer, so it does not swing back
        // and forth around it.
        const bool towards = m_PageDirection > 0 ? m_Position < t : m_Position > t;
        if (towards && IsPointOverYou(int32_t(point.x), int32_t(point.y)))
        {
            m_RepeatTimer = kPageRepeat;
            // A page of 3 lines with a step of 0.1 moves the position by 0.3.
            SetPosition(m_Position + float(m_PageDirection * m_PageLines) * m_Step);
        }
        return;
    }

    const CBox screen = ScrollBarScreenRect(*this);
    const CVector2 offset = point - nearest;
    // The pointer may stray from the track by a sixth of the rectangle's width, 200 pixels out of
    // 1200. Beyond that the thumb returns to where the drag began, and it follows again when the
    // pointer comes back.
    const float reach = (screen.max.x - screen.min.x) / 6.0f;
    if (Vec2Dot(offset, offset) <= reach * reach)
        SetPosition(t);
    else
        SetPosition(m_DragStart);
}

void C3DScrollBar::ParseProperties(const char* text, int32_t attachIndex)
{
    C3DUIContainer::ParseProperties(text, attachIndex);
    if (!text)
        return;
    std::string value;
    if (GetProperty(text, "step_size", &value))
    {
        const float step = std::strtof(value.c_str(), nullptr);
        m_Step = step > 0.0f ? step : kDefaultStep;
    }
    // Read after "step_size", so a valid stop count replaces the step given there.
    if (GetProperty(text, "stop_points", &value))
    {
        const long stops = std::strtol(value.c_str(), nullptr, 10);
        if (stops >= 2 && stops <= 0x7fffffffL)
            SetStopCount(int32_t(stops));
    }
    if (GetProperty(text, "page_down_lines", &value))
    {
        // The property's presence enables paging; a number that is not usable only leaves the page
        // size unchanged.
        m_bPagingDisabled = false;
        const long lines = std::strtol(value.c_str(), nullptr, 10);
        if (lines > 0 && lines <= 0x7fffffffL)
            m_PageLines = int32_t(lines);
    }
}

bool C3DScrollBar::IsPointOverYou(int32_t x, int32_t y)
{
    return C3DUIElement::IsPointOverYou(x, y);
}

// Hiding and showing go through the container, other changes through the plain element. Going from
// hidden to disabled therefore sets the container to normal first, then disables the bar itself.
void C3DScrollBar::SetState(int32_t state)
{
    if (state == UIState::kHidden)
    {
        C3DUIContainer::SetState(state);
        return;
    }
    if (m_State == UIState::kHidden)
        C3DUIContainer::SetState(UIState::kNormal);
    C3DUIElement::SetState(state);
}

void C3DScrollBar::HandleInput(CInputEvent& event)
{
    if (m_bDragging)
    {
        if (event.m_Control == -kScrollClickControl)
        {
            // Cleared before the last update, which places the thumb at the release point. Zero
            // seconds leaves the repeat timer as it is.
            m_bDragging = false;
            UpdateDrag({event.m_X, event.m_Y}, 0.0f);
        }
        // Every event is consumed while the button is held, so the children see none of them.
        event.Consume(false);
        return;
    }
    if (event.m_Control == kScrollClickControl && m_State != UIState::kDisabled)
    {
        if (C3DUIElement* nub = FindNub())
        {
            // The thumb is tested before the bar, so a press on it drags instead of paging.
            const bool overThumb = nub->IsPointOverYou(int32_t(event.m_X), int32_t(event.m_Y));
            m_RepeatTimer = kFirstPageDelay;
            m_DragStart = m_Position;
            if (overThumb)
            {
                m_PageDirection = 0;
                m_bDragging = true;
                event.Consume(false);
                return;
            }
            const bool overBar = IsPointOverYou(int32_t(event.m_X), int32_t(event.m_Y));
            if (m_bPagingDisabled)
            {
                // With paging disabled, a press anywhere on the bar acts as a thumb drag, and the
                // next tick moves the thumb to the pointer.
                m_PageDirection = 0;
            }
            else if (overBar)
            {
                const float t = GetTrackFraction({event.m_X, event.m_Y}, nullptr);
                if (t < kUnmeasured)
                {
                    event.Consume(false);
                    return;
                }
                if (t > m_Position)
                {
                    // The first page turns at the press itself; UpdateDrag adds the repeats after
                    // the longer first delay.
                    m_PageDirection = 1;
                    SetPosition(m_Position + float(m_PageLines) * m_Step);
                }
                else if (t < m_Position)
                {
                    m_PageDirection = -1;
                    SetPosition(m_Position - float(m_PageLines) * m_Step);
                }
                else
                {
                    m_PageDirection = 0;
                }
            }
            if (overBar)
            {
                // Set for paging as well, since Tick calls UpdateDrag only while this flag is on.
                m_bDragging = true;
                event.Consume(false);
                return;
            }
        }
    }
    C3DUIContainer::HandleInput(event);
}

void C3DScrollBar::Tick(float dt)
{
    if (m_bDragging)
    {
        // The cursor is polled because paging must go on repeating while the pointer rests and
        // sends no events.
        CVector2 cursor = {0.0f, 0.0f};
        if (CInputMan* input = CInputMan::GetGlobal())
            input->GetCursorPositionF(cursor, 0);
        UpdateDrag(cursor, dt);
        return;
    }
    C3DUIContainer::Tick(dt);
    if (C3DUIElement* up = FindElementByName("IncButton"); up && up->IsSelected())
    {
        SetPosition(m_Position + m_Step);
        // Deselecting the button makes one press worth one step; left selected, it would move the
        // bar on every tick.
        up->SetSelected(false);
    }
    if (C3DUIElement* down = FindElementByName("DecButton"); down && down->IsSelected())
    {
        SetPosition(m_Position - m_Step);
        down->SetSelected(false);
    }
}

void C3DScrollBar::AddElement(C3DUIElement* element)
{
    C3DUIContainer::AddElement(element);
    CMeshInstance* node = element ? element->GetMeshInstance() : nullptr;
    if (element && strcasecmp(element->GetName().c_str(), "Nub") == 0)
    {
        if (const CAnimationSequence* slide = FindSlideSequence(node))
        {
            // The end is sampled first and the start last, each held still while its position is
            // read.
            PoseSlide(node, slide, slide->m_Duration);
            ReadSlidePosition(node, m_TrackEnd);
            PoseSlide(node, slide, 0.0f);
            ReadSlidePosition(node, m_TrackStart);
        }
    }
    // Sampling leaves the thumb at the start of its slide, so it is posed again for the current
    // position.
    SetPosition(m_Position);
}
