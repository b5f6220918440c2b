#pragma once

#include "mesh/XFormControlOp.h"
#include "mesh/XFormNode.h"

// A glyph of an animated text line: a node without parent whose world
// transform is its placement after its own animation, with the opacity its
// animation's scalar channel gives.
class CTextXFormNode : public CXFormNode
{
public:
    CTextXFormNode() { m_OpacityParam.Init(); }
    ~CTextXFormNode() override;

    CXFormScalarParam m_OpacityParam;
    float m_Opacity = 1.0f;
};
