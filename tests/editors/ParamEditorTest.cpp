// The parameter editor on the interface the generator writes: its mesh's
// panels and controls.
#include "assets/SourceDataSet.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/DataGen.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUIScrollTreeControl.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* kParamEditMesh = "data/ombcore/ui/paramedit/paramedit.mesh";

// Writes the editor's interface (and its plain texture) into the working
// folder.
void GenerateParamEditData()
{
    std::string error;
    std::vector<const datagen::CBuilderRecord*> builders;
    for (const datagen::CBuilderRecord* record : datagen::CBuilderRecord::GetAll())
        if (std::string(record->GetName()) == "ParamEdit")
            builders.push_back(record);
    ASSERT_EQ(builders.size(), 1u);
    ASSERT_TRUE(datagen::Generate(".", error, nullptr, &builders)) << error;
}

TEST(ParamEditMesh, HoldsTheTreeTheControlsAndEveryPanelWithItsWidgets)
{
    testing_support::ScopedWorkingDir dir;
    GenerateParamEditData();
    ASSERT_TRUE(std::filesystem::exists("data/ombcore/textures/default.tga"));
    CSourceDataSet dataSet;
    SetWorldDataSet(&dataSet);
    {
        auto manager = std::make_unique<C3DUIManager>();
        manager->LoadUIMesh(kParamEditMesh, true);
        auto* main =
            dynamic_cast<C3DUIScrollTreeControl*>(manager->FindElementByNameAnyDepth("main"));
        ASSERT_NE(main, nullptr);
        EXPECT_NE(main->GetTree(), nullptr);
        EXPECT_NE(main->GetVerticalBar(), nullptr);

        // Each group's children by name: 'b' a button, 't' a text field,
        // 'l' a list box, 'r' a scroll tree, 'g' anything.
        struct Group
        {
            const char* name;
            std::vector<std::pair<const char*, char>> children;
        };
        const std::vector<Group> groups = {
            {"MainControls",
             {{"Help", 't'}, {"Datatype", 't'}, {"CopyButton", 'b'}, {"PasteButton", 'b'}}},
            {"LoadSave",
             {{"Filename", 't'},
              {"Directory", 't'},
              {"SelectedFile", 't'},
              {"Save", 'b'},
              {"SaveSelected", 'b'},
              {"LoadSelected", 'b'},
              {"Done", 'b'},
              {"Pick", 'b'}}},
            {"BooleanEdit", {{"Label", 't'}, {"BooleanCheckbox", 'b'}}},
            {"SingleValue", {{"Value", 't'}, {"IncButton", 'b'}, {"DecButton", 'b'}}},
            {"ColorEdit", {{"EditX", 't'}, {"EditY", 't'}, {"EditZ", 't'}, {"EditW", 't'}}},
            {"4DVectorEdit", {{"EditX", 't'}, {"EditY", 't'}, {"EditZ", 't'}, {"EditW", 't'}}},
            {"3DVectorEdit",
             {{"EditX", 't'}, {"EditZ", 't'}, {"Pick", 'b'}, {"Move", 'b'}, {"Focus", 'b'}}},
            {"OrientationEdit",
             {{"EditX", 't'},
              {"ScaleY", 't'},
              {"AxisZ", 't'},
              {"Angle", 't'},
              {"Pick", 'b'},
              {"Move", 'b'},
              {"Focus", 'b'},
              {"Rotate", 'b'},
              {"Up", 'b'}}},
            {"BoxEdit", {{"EditY", 't'}, {"EditDX", 't'}, {"EditDZ", 't'}, {"Scale", 'b'}}},
            {"EnumEdit",
             {{"ListBox", 'l'},
              {"CurrentValue", 't'},
              {"ChangeButton", 'b'},
              {"Info1", 't'},
              {"Info2", 't'}}},
            {"PathEdit",
             {{"ListBox", 'l'},
              {"PathName", 't'},
              {"NewButton", 'b'},
              {"CurrentNode", 't'},
              {"EditMode", 'b'},
              {"NumNodes", 't'},
              {"SaveButton", 'b'}}},
            {"VectorEdit",
             {{"NumElements", 't'},
              {"InsertPosition", 't'},
              {"DeletePosition", 't'},
              {"InsertButton", 'b'},
              {"DeleteButton", 'b'},
              {"ClearButton", 'b'}}},
            {"File",
             {{"Filename", 't'},
              {"BrowseButton", 'b'},
              {"BrowseMenu", 'g'},
              {"BrowseTree", 'r'},
              {"OKButton", 'b'},
              {"CancelButton", 'b'}}},
        };
        for (const Group& group : groups)
        {
            auto* parent =
                dynamic_cast<CBaseUIContainer*>(manager->FindElementByNameAnyDepth(group.name));
            ASSERT_NE(parent, nullptr) << group.name;
            for (const auto& [name, kind] : group.children)
            {
                C3DUIElement* child = parent->FindElementByNameAnyDepth(name);
                ASSERT_NE(child, nullptr) << group.name << "/" << name;
                if (kind == 'b')
                {
                    EXPECT_NE(dynamic_cast<C3DUIButton*>(child), nullptr) << name;
                }
                if (kind == 't')
                {
                    EXPECT_NE(dynamic_cast<C3DUITextField*>(child), nullptr) << name;
                }
                if (kind == 'l')
                {
                    EXPECT_NE(dynamic_cast<C3DScrollListBox*>(child), nullptr) << name;
                }
                if (kind == 'r')
                {
                    auto* tree = dynamic_cast<C3DUIScrollTreeControl*>(child);
                    ASSERT_NE(tree, nullptr) << name;
                    EXPECT_NE(tree->GetTree(), nullptr);
                }
            }
        }
    }
    SetWorldDataSet(nullptr);
}
} // namespace
