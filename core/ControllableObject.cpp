/*
 * Supplies do-nothing defaults: input is ignored, no message, no flags.
 */
#include "core/ControllableObject.h"

void CControllableObject::OnInput(CInputEvent* /*event*/) {}

ObjectMessage* CControllableObject::PackControlMessage()
{
    return nullptr;
}

int CControllableObject::GetControlFlags()
{
    return 0;
}
