#pragma once

#include <vector>

// The edit panels of the parameter editor: the bodies of the value
// definitions' editing operations, installed as the definitions' edit
// handlers by type code. Check box, integer and number (with auto-repeat),
// text, colour and vector panels.
void InstallParamEditPanels();
// Removes what InstallParamEditPanels installed.
void RemoveParamEditPanels();

// Every panel name of the editor's interface, each hidden until a value of
// its kind is selected.
const std::vector<const char*>& ParamEditPanelNames();
