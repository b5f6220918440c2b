#pragma once

#include "ui/3DUIContainer.h"

#include <cstdint>

class CVector2;

// The 3D UI's slider: a value from 0 to 1 shown by the thumb "Nub" sliding
// along a track of the mesh. The thumb's "SlideMe" animation runs from the
// start of the track (time 0) to its end (its last time); the bar poses it
// at the matching time whenever the value changes, and reads the pointer by
// projecting the track onto the screen. Optional "IncButton"/"DecButton"
// children add or take away one step.
class C3DScrollBar : public C3DUIContainer
{
public:
    C3DScrollBar();
    ~C3DScrollBar() override;

    // Clamps to 0..1, snaps to the nearest stop when stops are set, and
    // poses the thumb.
    void SetPosition(float value);
    float GetPosition() const { return m_Position; }
    // Below 2: continuous again with a step of 0.1.
    void SetStopCount(int32_t count);
    int32_t GetStopCount() const { return m_StopCount; }
    int32_t GetStopIndex() const;
    void SetStopIndex(int32_t index);
    float GetStep() const { return m_Step; }
    void SetStep(float step) { m_Step = step; }
    // Where the point lies along the projected track, 0 at its start and 1
    // at its end; -1 when it cannot be measured (no camera, no frame, a
    // track seen end on). The nearest track point goes to nearest when given.
    float GetTrackFraction(const CVector2& point, CVector2* nearest);
    // Follows the pointer while dragging: pages towards it while the button
    // is held on the track, or moves the thumb to it (back to where the drag
    // began while the pointer is far from the track).
    void UpdateDrag(const CVector2& point, float seconds);
    bool IsDragging() const { return m_bDragging; }
    bool IsPagingDisabled() const { return m_bPagingDisabled; }
    void SetPagingDisabled(bool disabled) { m_bPagingDisabled = disabled; }
    int32_t GetPageLines() const { return m_PageLines; }
    void SetPageLines(int32_t lines) { m_PageLines = lines; }

    const char* GetTypeName() const override { return "Scroll Bar"; }
    // The element's own properties, then "step_size", "stop_points" and
    // "page_down_lines".
    void ParseProperties(const char* text, int32_t attachIndex) override;
    // Tests the bar's own mesh only, not its children.
    bool IsPointOverYou(int32_t x, int32_t y) override;
    void SetState(int32_t state) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    // Measures the track from the thumb's "SlideMe" when the child is "Nub".
    void AddElement(C3DUIElement* element) override;

private:
    C3DUIElement* FindNub() const;

    float m_TrackStart[3] = {0.0f, 0.0f, 0.0f};
    float m_TrackEnd[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_StopCount = -1;
    float m_Step = 0.1f;
    float m_Position = 0.0f;
    bool m_bDragging = false;
    bool m_bPagingDisabled = true;
    float m_DragStart = -1.0f;
    int32_t m_PageLines = 1;
    float m_RepeatTimer = -1.0f;
    int32_t m_PageDirection = 0;
};
