#include "core/ControllableObject.h"

void CControllableObject::OnInput(CInputEvent* /*event*/) {}

int CControllableObject::GetControlState()
{
    return 0;
}

int CControllableObject::GetControlFlags()
{
    return 0;
}
