#pragma once

#include <vector>

// The edit panels of the parameter editor: the bodies of the value
// definitions' editing operations, installed as the definitions' edit
// handlers by type code. Check box, integer and number (with auto-repeat),
// text, colour, vector and pick-tool panels here; the choice lists and the
// file browser in their own files.
void InstallParamEditPanels();
// Removes what InstallParamEditPanels installed.
void RemoveParamEditPanels();

// Every panel name of the editor's interface, each hidden until a value of
// its kind is selected.
const std::vector<const char*>& ParamEditPanelNames();

namespace param_edit
{
// Installs (or, with false, removes) the choice panels of enumerations,
// sounds and polymorphic values.
void InstallChoicePanels(bool install);
// The same for the file panel and its browser.
void InstallFilePanel(bool install);
// The same for the path panel and its edit mode.
void InstallPathPanel(bool install);
} // namespace param_edit
