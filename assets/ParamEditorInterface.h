#pragma once

#include "core/math/Box.h"
#include "core/math/XForm.h"

#include <memory>

class CParamDef;
class CRenderContext;

// The in-game parameter editor as the parameter manager and the level see
// it. The editor itself is a layer of the world's stack and lives above the
// world; it installs a factory here (CParamManager::SetEditorFactory) so the
// manager can make one without knowing it.
class CParamEditorInterface
{
public:
    virtual ~CParamEditorInterface();

    // Builds the editor's interface with its UI viewport set to the box
    // (screen pixels, z 0 to 1; null for the whole screen) and shows it.
    // False when it could not, the editor then being closed.
    virtual bool Open(const CBox* viewport) = 0;
    // Shows and edits the value of the definition, read from and saved to
    // the file (null for none). The editor does not own the value.
    virtual void SetValue(CParamDef* def, void* value, const char* fileName) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Draws the 3D edit gizmos of the selected value in the world view;
    // the number of gizmos drawn.
    virtual int DrawGizmos(CRenderContext* renderContext) = 0;
    // The screen box of the world view while the editor is shown, in the
    // same units as Open's viewport.
    virtual CBox GetWorldViewBox() const = 0;
    // The frame the gizmos of the edited value are drawn in (the level
    // object the edited file belongs to); the identity by default.
    virtual CXForm GetEditTransform() const;
};

// The world view beside the editor's panels on a screen of the given size:
// x from 0 to 0.68 of the width, y from 0.31 of the height to the height,
// depth 0 to 1.
CBox ComputeParamEditorWorldViewBox(float screenWidth, float screenHeight);
