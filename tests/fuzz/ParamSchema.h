/*
 * Constructing a Schema fills one parameter manager in dependency order: basic types first, then
 * the enumeration, the polymorphic values with the records they hold, the empty record and its
 * vector, and last the large record and its vector. The order matters because later definitions
 * find earlier ones by name in the manager. Cycles are closed through CFuzzStepParamDef, whose
 * type table stays open after construction, so a record can take the polymorphic definition as a
 * member before becoming one of its types.
 */
#pragma once

// The parameter definitions the parameter fuzz targets and their seeds use:
// every basic type, an enumeration, a record of mixed members, a
// polymorphic value whose types include a record that holds it again (so
// values nest without end), and a vector of member-less records.

#include "assets/EnumParamDef.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/VectorParamDef.h"

#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace fuzz_params
{

// A type's index is its position in m_Types, and the count, name and definition lookups all read
// that one table.
class CFuzzStepParamDef : public CPolyParamDef
{
public:
    explicit CFuzzStepParamDef(const char* name = "FuzzStep")
        : CPolyParamDef(CParamDef::kTypeScript, name)
    {
    }
    int32_t GetNumTypes() const override { return int32_t(m_Types.size()); }
    // The index must lie in 0 to GetNumTypes() - 1, so the -1 of a failed FindType must not be
    // passed on. A null result belongs to a type that carries no definition, such as "Halt".
    CParamDef* GetTypeDef(int32_t i) const override { return m_Types[size_t(i)].second; }
    const char* GetTypeName(int32_t i) const override { return m_Types[size_t(i)].first.c_str(); }
    // Letter case is ignored and the first match wins: with the table of "FuzzStep", "WAIT" gives
    // 1 and "Stop" gives -1.
    int32_t FindType(const char* name) const override
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
            if (strcasecmp(m_Types[i].first.c_str(), name) == 0)
                return int32_t(i);
        return -1;
    }
    using CParamDef::GetTypeName;

    std::vector<std::pair<std::string, CParamDef*>> m_Types;
};

struct Schema
{
    CParamManager manager;
    // A vector of FuzzRecord: what the seeds hold.
    CParamDef* file = nullptr;
    CMultiParamDef* record = nullptr;
    CFuzzStepParamDef* step = nullptr;

    Schema()
    {
        // Has to run first, since the "Number" lookups below depend on it.
        manager.RegisterBasicTypes();
        auto* kind = new CEnumParamDef("FuzzKind");
        for (const char* name : {"Body", "Creature", "Vehicle"})
            kind->AddValue(name);
        manager.RegisterParamDef(kind);

        step = new CFuzzStepParamDef;
        auto* nest = new CMultiParamDef("FuzzNest");
        nest->AddMember(step, "Next", nullptr, 0);
        nest->AddMember(manager.FindParamDef("Number"), "Delay", nullptr, 0);
        // Filled only now because nest needed step's pointer first. Indices follow this order:
        // Nest 0, Wait 1, Halt 2.
        step->m_Types = {
            {"Nest", nest}, {"Wait", manager.FindParamDef("Number")}, {"Halt", nullptr}};
        manager.RegisterParamDef(step);
        manager.RegisterParamDef(nest);

        // A polymorphic value of one type, a record whose only member is the
        // value again: text of nothing but nesting.
        auto* shape = new CFuzzStepParamDef("Shape");
        auto* node = new CMultiParamDef("Node");
        node->AddMember(shape, "Child", nullptr, 0);
        shape->m_Types = {{"Node", node}};
        manager.RegisterParamDef(shape);
        manager.RegisterParamDef(node);

        auto* empty = new CMultiParamDef("FuzzEmpty");
        manager.RegisterParamDef(empty);
        auto* empties = new CVectorParamDef(empty);
        manager.RegisterParamDef(empties);

        record = new CMultiParamDef("FuzzRecord");
        // Each pair is a type name, then the member's name. The types are looked up in the
        // manager, so a type added here must be registered above.
        const std::pair<const char*, const char*> members[] = {{"String", "Name"},
                                                               {"Integer", "Count"},
                                                               {"Number", "Mass"},
                                                               {"3DVector", "Velocity"},
                                                               {"Color", "Tint"},
                                                               {"Boolean", "On"},
                                                               {"FuzzKind", "Kind"},
                                                               {"NumberVector", "Weights"},
                                                               {"FuzzStep", "Step"},
                                                               {"FuzzEmptyVector", "Empties"},
                                                               {"Orientation", "Placement"},
                                                               {"Box", "Bounds"}};
        for (const auto& [type, name] : members)
            record->AddMember(manager.FindParamDef(type), name, nullptr, 0);
        manager.RegisterParamDef(record);
        auto* records = new CVectorParamDef(record);
        manager.RegisterParamDef(records);
        file = records;
    }
};

} // namespace fuzz_params
