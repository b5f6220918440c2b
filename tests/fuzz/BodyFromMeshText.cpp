// Attach-point texts from the input on a small mesh, turned into a body by
// the physics world: whatever body is made steps, and a constants file the
// texts name is never made outside the target's own folder.
//
// Input: up to four attach-point texts, separated by lines holding only
// "---". The mesh also carries a sphere and a capsule "bounds" point, a
// "mass" sphere and a wheel node.

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/PropertyText.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "physics/BodyFromMesh.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "physics/objects/BodyConstantsDefs.h"
#include "physics/shapes/CollisionShape.h"
#include "tests/fuzz/FuzzHierarchy.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/meshtool/MeshTool.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct Records
{
    CParamManager manager;
    Records()
    {
        manager.RegisterBasicTypes();
        SetParamManager(&manager);
        InitContactMaterials();
        GetRigidBodyConstantsDef();
        GetSimpleBodyConstantsDef();
        GetVehicleConstantsDef();
        RegisterCreatureConstantsDef();
    }
};

// Runs in the target's folder, emptied first, and goes back afterwards:
// relative names land inside it, and one input's files do not meet the
// next input.
class InFolder
{
public:
    explicit InFolder(const std::filesystem::path& folder)
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            std::filesystem::remove_all(entry.path(), error);
        m_Previous = std::filesystem::current_path(error);
        std::filesystem::current_path(folder, error);
    }
    ~InFolder()
    {
        std::error_code error;
        std::filesystem::current_path(m_Previous, error);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};

std::vector<std::string> SplitTexts(const std::string& input)
{
    std::vector<std::string> texts(1);
    size_t at = 0;
    while (at <= input.size() && texts.size() <= 4)
    {
        const size_t end = std::min(input.find('\n', at), input.size());
        const std::string line = input.substr(at, end - at);
        if (line == "---")
            texts.emplace_back();
        else
            texts.back() += line + "\n";
        at = end + 1;
    }
    if (texts.size() > 4)
        texts.resize(4);
    return texts;
}

// The names the texts give that must not be created: missing now, and
// refused for creation.
std::vector<std::string> ForbiddenNames(const std::vector<std::string>& texts)
{
    std::vector<std::string> names;
    for (const std::string& text : texts)
        for (const char* key : {"creature", "vehicle"})
        {
            const char* value = GetPropertyString(text.c_str(), key, false, false, nullptr);
            if (value && *value && !IsCreatableConstantsName(value) && !FileExists(value))
                names.emplace_back(value);
        }
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    static Records records;
    const std::vector<std::string> texts = SplitTexts(fuzz_support::Text(data, size));
    const std::vector<std::string> forbidden = ForbiddenNames(texts);

    InFolder folder(fuzz_support::TempFolder());
    using Kind = mesh_tool::PhysicsAttachPoint::EKind;
    mesh_tool::PhysicsMeshDesc desc;
    desc.faces = 4;
    for (const std::string& text : texts)
        desc.attachPoints.push_back({Kind::kString, text});
    desc.attachPoints.push_back({Kind::kSphere, "bounds", {0.5f, 0.5f, 0.5f}, 0.5f});
    desc.attachPoints.push_back({Kind::kCapsule, "bounds radius = 0.2", {1, 0, 0}, 0.2f, 1.0f});
    desc.attachPoints.push_back({Kind::kSphere, "mass = 3", {0.5f, 0, 0}, 0.25f});
    desc.children = {{"JOINT_Wheel_0", {0.0f, 0.0f, 0.3f}}};
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildPhysicsMesh(desc);
    mesh->AddName("meshes/prop.mesh");
    std::filesystem::create_directories("meshes");

    fuzz_support::BoxListHierarchy hierarchy;
    PhysicsWorldSetup setup;
    setup.m_Gravity = {0.0f, 0.0f, -9.8f};
    setup.m_pHierarchy = &hierarchy;
    CPhysicsWorld* world = CreatePhysicsWorld(setup);
    if (!world)
        return 0;
    {
        CSourceDataSet dataSet;
        dataSet.SetParamManager(&records.manager);
        auto instance = std::make_unique<CMeshInstance>();
        instance->Init(mesh.get(), nullptr, nullptr);
        CCollisionBody* body =
            world->CreateBodyFromMesh(instance.get(), nullptr, &dataSet, nullptr, 0);
        for (const std::string& name : forbidden)
            if (FileExists(name.c_str()))
                fuzz_support::Fail("a constants file was made under a refused name");
        if (body)
        {
            CCollisionObject object;
            object.SetCollisionBody(body);
            for (int i = 0; i < 4; ++i)
                world->Step(1.0f / 30.0f);
            object.SetCollisionBody(nullptr);
        }
    }
    DestroyPhysicsWorld(world);
    return 0;
}
