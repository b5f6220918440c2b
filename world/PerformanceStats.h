#pragma once

#include "core/math/Vector3.h"
#include "world/3DUIActionLayer.h"

#include <cstdint>

class C3DUITextField;
class CInputEvent;

// The performance overlay: the layer the world keeps on top of the stack
// while its debug channel is not 0, one page of figures per channel (1
// rendering, 2 sound category volumes, 3 session, 4 network, 5 to 7 graphics
// memory per memory kind). The page is written each tick into the text field
// "PerfStats" of its UI mesh; without that field the overlay shows nothing.
// The instance being constructed becomes the overlay until it is destroyed.
class CPerformanceStats : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "data/ombcore/ui/debug_info.mesh";
    static constexpr const char* kFieldName = "PerfStats";
    // The volume-page controls: quieter, louder, previous and next category.
    static constexpr int kControlVolumeDown = 69;
    static constexpr int kControlVolumeUp = 70;
    static constexpr int kControlPreviousCategory = 91;
    static constexpr int kControlNextCategory = 92;

    CPerformanceStats();
    ~CPerformanceStats() override;

    // Loads the UI mesh (replacing any earlier one) and finds its text field.
    void Activate(bool flag) override;
    void Tick(float seconds) override;
    // The field goes with the UI.
    void Destroy() override;
    // Only the volume page answers: the selected category's volume and the
    // selection.
    void HandleInputEvent(CInputEvent* event) override;

    void SetTextStyle(bool highlight, const CVector3& colour, float weight);

    C3DUITextField* GetTextField() const { return m_pTextField; }
    int32_t GetSelectedCategory() const { return m_SelectedCategory; }
    void SetSelectedCategory(int32_t category) { m_SelectedCategory = category & 3; }

private:
    void WriteRenderingPage();
    void WriteSoundPage();
    void WriteSessionPage();
    void WriteNetworkPage();
    void WriteMemoryPage(int kind);

    C3DUITextField* m_pTextField = nullptr; // an element of the UI
    int32_t m_SelectedCategory = 0;
};

// The overlay, or null while there is none.
CPerformanceStats* GetPerformanceStats();
