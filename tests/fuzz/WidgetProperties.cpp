// The editors' widgets' node properties as a UI mesh stores them, read by
// the UI factory: whatever the text, a cycle control keeps its state in
// range, and a list box and a tree control stay consistent while lines and
// nodes come and go.

#include "core/InputEvent.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "tests/fuzz/FuzzSupport.h"
#include "ui/3DCycleControl.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"

#include <memory>
#include <string>

namespace
{
// Builds a one-point mesh around a property text, so the UI factory makes a single control from
// it. Each block of the entry function loads such a mesh into a UI manager, looks the control up
// by the name its text starts with, drives it, checks its state and unloads the manager. The
// blocks share only the input, which supplies properties and, in the first two, also the
// operations. A block whose control is not found checks nothing.
std::unique_ptr<CShadedMesh> WidgetMesh(int32_t type, const std::string& text)
{
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->SetName("ui");
    CAttachPoint* point = CreateAttachPoint(type);
    point->m_Matrix.SetIdentity();
    if (auto* box = dynamic_cast<CBoxAttachment*>(point))
    {
        box->m_Text = text;
        box->m_Box = {{0.0f, -2.0f, -1.0f}, {0.0f, 2.0f, 1.0f}};
    }
    else if (auto* line = dynamic_cast<CStringAttach*>(point))
        line->m_Text = text;
    mesh->AddAttachPoint(point, false, -1);
    return mesh;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text = fuzz_support::Text(data, size);
    {
        // The newline after the name keeps the input's first line from joining it. The mesh is
        // declared before the manager, so it outlives the manager that was given its bare pointer.
        auto mesh = WidgetMesh(AttachTypes::kString, "type=cycle control\nID=Fuzzed\n" + text);
        C3DUIManager manager;
        manager.InitializeFromMesh(mesh.get(), true, nullptr);
        if (auto* cycle = dynamic_cast<C3DCycleControl*>(manager.FindElementByName("Fuzzed")))
        {
            for (size_t i = 0; i < text.size() && i < 64; ++i)
            {
                if (uint8_t(text[i]) & 1)
                    cycle->Advance();
                else
                    cycle->Back();
                // The signed cast lets a byte ask for a state below zero: 0xFF gives -1, 0x7F
                // gives 127.
                cycle->ShowState(int8_t(text[i]));
            }
            if (cycle->GetStateCount() < 1 || cycle->GetStateIndex() < 0 ||
                cycle->GetStateIndex() >= cycle->GetStateCount())
                fuzz_support::Fail("the cycle control left its states");
        }
        manager.Unload();
    }
    {
        auto mesh = WidgetMesh(AttachTypes::kBox, "type=tree control\nID=Fuzzed\n" + text);
        C3DUIManager manager;
        manager.InitializeFromMesh(mesh.get(), true, nullptr);
        if (auto* tree = dynamic_cast<C3DUITreeControl*>(manager.FindElementByName("Fuzzed")))
        {
            CUITreeNode* last = nullptr;
            for (size_t i = 0; i < text.size() && i < 64; ++i)
            {
                // One byte holds a whole step: op % 5 picks the action, op & 8 is a flag, and op /
                // 5 - 8 gives a position from -8 to 43. An 'n' (110) inserts at 14 under the last
                // node, if there is one.
                const uint8_t op = uint8_t(text[i]);
                switch (op % 5)
                {
                case 0:
                    last = tree->InsertNode(op & 8 && last ? last : tree->GetRoot(), op / 5 - 8,
                                            "n", nullptr);
                    break;
                case 1:
                    tree->SetNodeExpanded(tree->GetSelectedNode(), op & 8);
                    break;
                case 2:
                    tree->DeleteNode(tree->GetSelectedNode());
                    // The deletion may have taken the last inserted node with it, so the pointer
                    // is dropped and the next insertion goes under the root.
                    last = nullptr;
                    break;
                case 3:
                    tree->SelectNode(op / 5 - 8);
                    tree->SetFirstRow(op / 5 - 8);
                    break;
                default:
                    tree->SetHorizontalScroll(float(op) / 255.0f);
                    break;
                }
            }
            if (tree->GetSelectedRow() >= tree->GetVisibleCount())
                fuzz_support::Fail("the tree's selection went past its rows");
        }
        manager.Unload();
    }
    {
        auto mesh = WidgetMesh(AttachTypes::kString, "type=scroll list box\nID=Fuzzed\n" + text);
        C3DUIManager manager;
        manager.InitializeFromMesh(mesh.get(), true, nullptr);
        if (auto* list = dynamic_cast<C3DScrollListBox*>(manager.FindElementByName("Fuzzed")))
        {
            // No line is added here, so whatever index is asked for, from -3 for an empty input to
            // 4093 for the longest, must end as -1.
            list->SetSelectedLine(int32_t(size) - 3);
            list->Update(true);
            if (list->GetSelectedLine() != -1)
                fuzz_support::Fail("a list without lines has a selection");
        }
        manager.Unload();
    }
    return 0;
}
