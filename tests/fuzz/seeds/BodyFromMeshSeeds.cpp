// Seeds of the body-from-mesh target: the attach-point texts each kind of
// body is made from, and the constants names that must not be created.

#include "tests/fuzz/seeds/SeedWriter.h"

using fuzz_seeds::Bytes;

FUZZ_SEEDS(BodyFromMeshText)
{
    seeds.push_back({"simple", Bytes("simplebody\nRestitution = 0.25\nMass = 4\n")});
    seeds.push_back({"rigid", Bytes("rigidbody\nMassTotal = 40\nLockStrength = 0\n")});
    seeds.push_back({"rigid-locked", Bytes("rigidbody\nLockStrength = 3\n")});
    seeds.push_back({"creature-missing", Bytes("creature = walker.cconst\n")});
    seeds.push_back({"creature-folder", Bytes("creature = tuning/walker.cconst\n")});
    seeds.push_back({"creature-absolute", Bytes("creature = /tessaro-fuzz-absent/w.cconst\n")});
    seeds.push_back({"creature-up", Bytes("creature = ../w.cconst\n")});
    seeds.push_back({"creature-unnamed", Bytes("creature\n---\nsimplebody\n")});
    seeds.push_back({"vehicle-missing", Bytes("vehicle = car.vconst\n")});
    seeds.push_back({"vehicle-drive", Bytes("vehicle = C:\\cars\\car.vconst\n")});
    seeds.push_back({"vehicle-unnamed", Bytes("vehicle\n---\nrigidbody\n")});
    seeds.push_back({"constraint", Bytes("constraint = hinge\nuseLimits = 1\n---\nsimplebody\n")});
    seeds.push_back({"plain", Bytes("just a label\n")});
}
