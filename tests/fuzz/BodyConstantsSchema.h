#pragma once

// The parameter types the body-constants fuzz target and its seeds use: the
// basic types, the contact materials and the four body records, in one
// manager made current for the whole run.

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "physics/objects/BodyConstantsDefs.h"

namespace fuzz_bodies
{

struct Schema
{
    CParamManager manager;
    CParamDef* defs[4] = {};

    Schema()
    {
        manager.RegisterBasicTypes();
        SetParamManager(&manager);
        InitContactMaterials();
        defs[0] = GetRigidBodyConstantsDef();
        defs[1] = GetSimpleBodyConstantsDef();
        defs[2] = GetVehicleConstantsDef();
        RegisterCreatureConstantsDef();
        defs[3] = GetCreatureConstantsDef();
    }
};

inline Schema& GetSchema()
{
    static Schema schema;
    return schema;
}

} // namespace fuzz_bodies
