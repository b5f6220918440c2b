/*
 * Defaults the glyph node's destructor out of line, in one place.
 */
#include "ui/TextXFormNode.h"

CTextXFormNode::~CTextXFormNode() = default;
