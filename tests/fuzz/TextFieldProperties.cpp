// A text field's node properties as a UI mesh stores them, read by the UI
// factory: whatever the text, the field lays out, takes typed keys and
// clicks, and keeps its caret on a line.

#include "core/InputEvent.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"

#include <memory>
#include <string>

// Builds a mesh with a single box attachment in memory, lets the manager make its elements from
// it, then drives the text field found there and checks the caret once at the end. The mesh is
// declared outside the manager's block, so it outlives the manager that was given its raw pointer.
// Input that yields no such field ends the run without a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text = fuzz_support::Text(data, size);
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->SetName("ui");
    auto* point = static_cast<CBoxAttachment*>(CreateAttachPoint(AttachTypes::kBox));
    point->m_Matrix.SetIdentity();
    point->m_Text = "type=text field\nID=Fuzzed\n" + text;
    point->m_Box = {{0.0f, -2.0f, -1.0f}, {0.0f, 2.0f, 1.0f}};
    mesh->AddAttachPoint(point, false, -1);
    {
        C3DUIManager manager;
        manager.InitializeFromMesh(mesh.get(), true, nullptr);
        auto* field = dynamic_cast<C3DUITextField*>(manager.FindElementByName("Fuzzed"));
        if (!field)
            return 0;
        field->AppendText(text.c_str(), true);
        field->SetState(UIState::kSelected);
        for (size_t i = 0; i < text.size() && i < 256; ++i)
        {
            CInputEvent event;
            event.m_Control = kTypedKeyControl;
            // Going through uint8_t keeps bytes above 127 positive: 0xE9 arrives as 233, not -23
            // where char is signed.
            event.m_X = float(uint8_t(text[i]));
            event.m_Y = float(uint8_t(text[size - 1 - i]));
            field->HandleInput(event);
            field->Tick(0.1f);
        }
        CInputEvent click;
        click.m_Control = 1;
        field->HandleInput(click);
        field->SetScrollOffset(1.5f);
        // The input's length picks the layout: 7 bytes give alignment 1 and two visible lines, and
        // a multiple of 5 asks for zero lines.
        field->SetAlignment(int32_t(size % 3));
        field->SetVisibleLines(uint32_t(size % 5));
        field->UpdateLineColors(true);
        // The current line is checked first, so GetLineLength is only asked about a line that
        // exists. A caret equal to the length is accepted, being the place after the last
        // character.
        if (field->GetLineCount() == 0 || field->GetCurrentLine() >= field->GetLineCount() ||
            field->GetCaretPosition() > field->GetLineLength(field->GetCurrentLine()))
            fuzz_support::Fail("the caret left the text");
        manager.Unload();
    }
    return 0;
}
