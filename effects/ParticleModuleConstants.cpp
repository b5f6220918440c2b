/*
 * Builds the editable constants records of the particle module types: member names, help texts,
 * default values and, for four of them, a drawing callback. A lookup by name walks a table of name
 * and builder pairs and calls the builder that matches, so a definition comes into being only when
 * it is asked for. The order in which a builder adds members is a contract with the index enums in
 * the header, because readers such as the gizmos turn those indices into byte offsets. Adding,
 * removing or moving a member therefore means changing both sides together.
 */
#include "effects/ParticleModuleConstants.h"

#include "assets/EnumParamDef.h"
#include "effects/InitialMassParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleModuleGizmos.h"

#include <cstring>
#include <strings.h>

namespace
{
// Alpha sits in the top byte, so both colours are fully opaque and differ only in the lower 24
// bits.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

const char* const kBoxHelp = "Bounding box over the envelope shape (A shape that encloses the "
                             "range of all possible starting positions).";
// Shown for the emit box and for the velocity box of the generator, so the wording has to fit
// positions and velocities alike.
const char* const kVarianceHelp =
    "Additional random displacement in any direction from the envelope shape.";
const char* const kShapeHelp =
    "The type of the envelope shape. Shapes are oriented in the positive Z axis.";
// Shared by the three acceleration records; an edit here changes the help of all of them.
const char* const kTimingHelp =
    "Scale the strength of the effect here, either constant, or varying with time. ";
const char* const kOrientHelp = "Coordinate system to use for the left and up vectors. ";

// Makes a new enum on every call, so the two renderer records that use it never hold the same
// object.
CEnumParamDef* MakeOrientType()
{
    auto* orient = new CEnumParamDef("OrientType");
    // The order gives the default numbers their meaning: counted from zero, the 0 passed by
    // MakeFixedDirection is World and the 1 passed by MakeDirected is Camera. A name inserted
    // before these would shift both defaults.
    for (const char* name : {"World", "Camera", "Object"})
        orient->AddValue(name);
    return orient;
}

// Builds two records, the velocity envelope and the generator that contains it. Their members
// follow ParticleVelocityMembers and ParticleGeneratorMembers, and DrawGeneratorGizmo reads both
// through those indices.
CParamDef* MakeGenerator()
{
    // This inner record has no entry in kRecordMakers, so asking for "InitialVelocity" by name
    // gives null; it is reached through the generator's VelocityEnvelope member.
    auto* velocity = new CParticleConstantsParamDef("InitialVelocity", nullptr);
    // The default box is centred on (0, 0, 1): z runs from 0.5 to 1.5 while x and y are symmetric
    // about zero. New generators thus send particles along +z with some sideways spread.
    velocity->AddBox("BoundaryBox",
                     "Bounding box over the envelope shape (A shape that encloses the range of "
                     "all possible velocities).",
                     {{-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}});
    // With a variance of zero the gizmo's inner and outer outlines fall on the same box.
    velocity->AddNumber("BoundaryVariance", kVarianceHelp, 0.0f);
    // The shape type is given by its name, "Boundary", not as an enum object built here. The
    // stored number is what DrawEnvelope switches on, so the default has to be one of its shape
    // values.
    velocity->AddEnum("GeometryType", kShapeHelp, "Boundary", 1);

    auto* def = new CParticleConstantsParamDef(
        "VolumeGenerator", "Generates particles randomly with a bounding envelope shape. ");
    // A cube of side 1 around the emitter's origin. Its centre, here zero, is also where the gizmo
    // anchors the velocity envelope.
    def->AddBox("EmitBox", kBoxHelp, {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    def->AddNumber("BoundaryVariance", kVarianceHelp, 0.0f);
    def->AddEnum("GeometryType", kShapeHelp, "Boundary", 1);
    // The inner record lies inside the generator's own data: a velocity field is found at the
    // offset of this member plus the field's offset within the inner record.
    def->AddRecord("VelocityEnvelope", "Range of possible initial velocities.", velocity, true);
    def->AddInteger("EmitCount",
                    "Number of particles to emit at once. The emit rate will be adjusted to "
                    "match the number emitted along with the average lifespan and maximum "
                    "particle count.",
                    1);
    def->AddPlain("Timing", "Function",
                  "Arbitrary function to control the emit rate (possibly add pulses, or die off "
                  "after some time).");
    // The callback receives this record along with the value, and looks up its offsets by member
    // index. It must therefore be paired with the record whose layout it expects.
    def->SetEditGizmo(DrawGeneratorGizmo);
    return def;
}

// The one builder here that adds no members itself: the record class sets up its own.
// ParticleMassMembers in the header holds the matching indices, so a change of order has to be
// made in that class and in the enum.
CParamDef* MakeInitialMass()
{
    return new CInitialMassParamDef();
}

// The first of three acceleration records that look alike but differ in layout. RelativeToEmitter
// is member 1 here and in the point record, but member 2 in the pole record, so each has its own
// set of indices.
CParamDef* MakePlanarAcceleration()
{
    auto* def = new CParticleConstantsParamDef(
        "PlanarAcceleration",
        "Accelerates particles in a uniform direction, like gravity near the surface. ");
    // Both direction and strength are in this one vector: the default pulls along -z with a
    // strength of 4. The gizmo shows the direction alone.
    def->AddVector("Direction",
                   "Direction and scale. (i.e. gravity would be (0,0,-9,8) with relative to "
                   "emitter FALSE).",
                   {0.0f, 0.0f, -4.0f});
    // The flag is read back as an integer and tested against zero by the gizmo. It starts false
    // here, whereas the point and pole records start with true.
    def->AddBoolean("RelativeToEmitter",
                    "True to make direction relative to emitter orietation, otherwise it is in "
                    "world coordinates.",
                    false);
    def->AddBoolean("FunctionTimingToLife",
                    "True if the timing function operates over each particles lifespan, "
                    "otherwize, it goes by global time.",
                    false);
    def->AddBoolean("CalculateAsForce",
                    "True to take particle mass into account. Heaver particles are affected less.",
                    false);
    def->AddPlain("TimingFunction", "Function", kTimingHelp);
    def->SetEditGizmo(DrawPlanarAccelerationGizmo);
    return def;
}

// Has the same five-member pattern as the planar record, with a location in place of the
// direction. Its indices are the kPoint ones in ParticleAccelerationMembers.
CParamDef* MakePointAcceleration()
{
    auto* def = new CParticleConstantsParamDef(
        "PointAcceleration", "Accelerates particles toward a point, like gravity in space. ");
    // As RelativeToEmitter starts true, the zero default puts the centre of attraction on the
    // emitter itself, not on the world origin.
    def->AddVector("Location", "Location that either attracts or repels points.",
                   {0.0f, 0.0f, 0.0f});
    def->AddBoolean("RelativeToEmitter",
                    "True if relative to emit orientation, or false if in world coordinates.",
                    true);
    def->AddBoolean("FunctionTimingToLife",
                    "True if function operates over particle life, or false if function "
                    "operates on global time.",
                    false);
    def->AddBoolean("CalculateAsForce",
                    "True to take mass into account. Heavier particles are affected less. ", false);
    def->AddPlain("TimingFunction", "Function", kTimingHelp);
    def->SetEditGizmo(DrawPointAccelerationGizmo);
    return def;
}

// Location and Direction together describe a segment: one end is Location, the other is Location
// plus Direction. The extra vector pushes every later member up by one index compared with the
// point record.
CParamDef* MakePoleAcceleration()
{
    auto* def = new CParticleConstantsParamDef(
        "PoleAcceleration",
        "Accelerates particles toward a line segment -- useful for tornado or vortex effects. ");
    def->AddVector("Location", "Location of effect. ", {0.0f, 0.0f, 4.0f});
    // A zero default gives a segment of no length, so until it is edited both ends lie at
    // Location, 4 units along z.
    def->AddVector("Direction",
                   "Direction from the location of effect, defining a line segment in space. "
                   "Particles will be either attracted or repelled from the line segment. ",
                   {0.0f, 0.0f, 0.0f});
    def->AddBoolean("RelativeToEmitter",
                    "True to use the emitter orientation, otherwise use world space. ", true);
    def->AddBoolean("FunctionTimingToLife",
                    "True to time the function over each particles life, false to time relative "
                    "to global time. ",
                    false);
    def->AddBoolean("CalculateAsForce",
                    "True to take mass into account. Heavier particles will be affected less. ",
                    false);
    def->AddPlain("TimingFunction", "Function", kTimingHelp);
    def->SetEditGizmo(DrawPoleAccelerationGizmo);
    return def;
}

// Follows ParticleSpawnerMembers, ten members in all. The file name comes first, so the numeric
// settings start at index 1.
CParamDef* MakeSpawner()
{
    auto* def = new CParticleConstantsParamDef(
        "ParticleSpawner",
        "Spawns particles into another system from active particles in this system. ");
    def->AddPlain("SpawnSystemName", "File",
                  "Specify a filename and the spawner will create a new particle system to spawn "
                  "into with a different behavior.");
    // A rate of 0 together with SpawnOnDeath false means that the default record asks for no
    // particles; one of the two has to be set for the spawner to have an effect.
    def->AddNumber("SpawnRate",
                   "Rate to spawn into another particle system, in particles per second. ", 0.0f);
    def->AddBoolean("SpawnOnDeath",
                    "Spawn a particle on death. This does not count toward the MaxSpawnCount.",
                    false);
    // Going by the help texts, this limit covers the particle's whole life but leaves out the one
    // spawned on death. With the default of 4, a particle that also spawns on death can give 5.
    def->AddInteger("MaxSpawnCount", "Max number to spawn over the life of the particle. ", 4);
    def->AddInteger("NumSpawnedAtOnce", "Number to spawn at once.", 1);
    def->AddBoolean("InheritSpawnCounter",
                    "If the system we spawn into this current system, inherit the spawn counter "
                    "so that it does not spawn as many. ",
                    false);
    def->AddBoolean("TimingFunctionRelativeToLife",
                    "Use particle life or global time for the function.", false);
    def->AddBoolean("RelativeToVelocity", "Add the particle velocity to the spawned particle. ",
                    true);
    def->AddBoolean("SpawnRelativeTo3DOrientation",
                    "For 3D particles, spawn relative to the 3d orientation. ", false);
    def->AddPlain("SpawnRateModifier", "Function",
                  "Modify the spawn rate over time for pulse effects.");
    return def;
}

// Follows ParticleCollisionMembers. Three separate flags choose what is collided with, and by
// default terrain is the only one switched on.
CParamDef* MakeCollision()
{
    auto* def = new CParticleConstantsParamDef(
        "ParticleCollision", "Detects collision with nearby physical objects. Use only a small "
                             "localized area for best performance.");
    // This is a ratio, not a length: at 1.0 the collision radius equals the particle size, and it
    // scales along when the size changes.
    def->AddNumber("CollisionRadiusOverSize", "Ratio of collision radius to particle size. ", 1.0f);
    def->AddBoolean("CollideWithAllTerrain", "True to collide with terrain. ", true);
    def->AddBoolean("CollideWithDynamics", "True to collide with rigid bodies. ", false);
    def->AddBoolean("CollideOnlyNearbyVisible",
                    "True to enable collision only on nearby visible objects. ", false);
    def->AddNumber("BounceFactor", "Bounce factor: 1 == full bounce, 0 == no bounce. ", 0.5f);
    def->AddNumber("FrictionFactor",
                   "Friction factor: larger numbers kill velocity relative to the collision "
                   "surface. ",
                   0.0f);
    // Zero takes no life on a hit. The unit is percent of total life, so 25 would cost a quarter
    // of it per collision.
    def->AddNumber("LifeCostPerCollision",
                   "Reduce the lifespawn of the particle if it hits something, in percent of "
                   "total life. ",
                   0.0f);
    // While the count is 0 no particles are asked for on a hit, whatever the two spawn members
    // after it hold.
    def->AddInteger("SpawnCount", "Number to spawn on collision. ", 0);
    def->AddBoolean("SpawnIntoGlobalSystem", "True if the spawned system is global. ", false);
    def->AddPlain("SpawnSystemName", "File", "Filename of particle system to spawn into. ");
    return def;
}

// Follows ParticleRotationMembers, whose names are shorter than the member names here; the
// position links them, not the spelling.
CParamDef* MakeRotation()
{
    auto* def = new CParticleConstantsParamDef("2DRotation", "Add Rotation to a particle.");
    // Minimum and maximum both start at 1 radian per second, so the default range is a single
    // speed, about 0.16 turns per second. The two have to be moved apart to get variation between
    // particles.
    def->AddNumber("MinInitialRotationalVelocity",
                   "Minimum rotational velocity. (radians per second - 6.28 is 1 rotation per "
                   "second)",
                   1.0f);
    def->AddNumber("MaxInitialRotationalVelocity",
                   "Maximum rotational velocity. (radians per second - 6.28 is 1 rotation per "
                   "second)",
                   1.0f);
    def->AddBoolean("LinkRotationSpeedToLinearSpeed",
                    "Scale rotational velocity with speed. Faster particles rotate more. ", false);
    // Belongs to LinkRotationSpeedToLinearSpeed. As a worked case, a ratio of 2 at 3 metres per
    // second stands for 6 radians per second.
    def->AddNumber("RotationalVelocityPerSpeed",
                   "Ratio of rotational velocity (radians per second) per speed (meters per "
                   "second).",
                   0.0f);
    def->AddBoolean("RotateAnyDirection",
                    "True if the particle can rotate equally either left or right.", true);
    return def;
}

// Follows ParticleBlendMembers. The two destination colours are the ends of a range, which by
// default spans white to black.
CParamDef* MakeBlend()
{
    auto* def = new CParticleConstantsParamDef(
        "ColorBlendFunction", "Blend the color of the particle over time. If only alpha fading "
                              "is needed, use the alpha function module.");
    def->AddColor("BlendColor1",
                  "Destination color range 1. Final color is a blend between the initial color "
                  "and the destination color. ",
                  kOpaqueWhite);
    def->AddColor("BlendColor2",
                  "Destination color range 2. Final color is a blend between the initial color "
                  "and the destination color. ",
                  kOpaqueBlack);
    def->AddBoolean("bBlendOverLife",
                    "True if function timing is over particle life, or false if using global "
                    "time. ",
                    false);
    def->AddPlain("Timing", "Function", "Function timing of the blend. ");
    return def;
}

// Follows ParticleGrowthMembers. What the Timing function's number means, a size in metres, metres
// per second or percent per second, depends on the chosen GrowthType.
CParamDef* MakeGrowth()
{
    auto* growthType = new CEnumParamDef("GrowthType");
    // The position in this list is the stored value, so the default 2 below, counted from zero, is
    // GrowthRate-PercentPerSecond. Reordering the names would change what that default selects.
    for (const char* name :
         {"FixedSize-Meters", "GrowthRate-MetersPerSecond", "GrowthRate-PercentPerSecond"})
        growthType->AddValue(name);
    auto* def =
        new CParticleConstantsParamDef("GrowthRate", "Change the size of the particle over time.");
    def->AddOwnedEnum("GrowthType", "Type of growth function to use. ", growthType, 2);
    def->AddPlain("Timing", "Function",
                  "Timing function of the growth amount. Use a constant value or change over "
                  "the life of the particle.");
    return def;
}

// Shares ParticleDragMembers with the wind record, which works because DragConstant is member 0 in
// both. This record has no member for kWindOffset, so that index must not be used with it.
CParamDef* MakeLinearDrag()
{
    auto* def = new CParticleConstantsParamDef(
        "LinearDrag",
        "Slow down a particle with viscous drag. Heavier particles will be affected less.");
    def->AddNumber("DragConstant", "Negative to approach zero speed, Positive to speed up. ", 0.0f);
    return def;
}

// DragConstant has to stay first to keep the index it shares with MakeLinearDrag; the wind offset
// comes after it as member 1.
CParamDef* MakeWindDrag()
{
    auto* def = new CParticleConstantsParamDef(
        "WindDrag", "Enable wind to affect particles using viscous drag. Heavier particles will "
                    "be affected less.");
    def->AddNumber("DragConstant",
                   "Negative to approach windspeed, positive to go away from windspeed.", 0.0f);
    def->AddVector("VOffset", "We will try to match the windspeed plus this vector. ",
                   {0.0f, 0.0f, 0.0f});
    return def;
}

// Follows ParticleFixedDirectionMembers. OrientType names the coordinate system in which the two
// vectors are given.
CParamDef* MakeFixedDirection()
{
    auto* def = new CParticleConstantsParamDef(
        "FixedDirectionRenderer",
        "Specify and orientation and direction to render the particles with.");
    def->AddOwnedEnum("OrientType", kOrientHelp, MakeOrientType(), 0);
    def->AddBoolean("LeftVectorFacingCamera",
                    "True to set the left vector to face the camera. (i.e. if the up vector is "
                    "the World Up, then we can do grass-like effects if the left vector is facing "
                    "the camera. ",
                    false);
    // The defaults for up and left are unit vectors at right angles, so they span a proper sprite
    // plane, the x-y plane of the chosen system.
    def->AddVector("UpVector", "Direction from down to up of the sprite. ", {0.0f, 1.0f, 0.0f});
    def->AddVector("LeftVector", "Direction from right to left of the sprite. ",
                   {1.0f, 0.0f, 0.0f});
    return def;
}

// Follows ParticleDirectedMembers. It uses the same enum names as the fixed direction record but
// starts at 1, Camera, instead of World.
CParamDef* MakeDirected()
{
    auto* def = new CParticleConstantsParamDef(
        "DirectedRenderer", "Particles render in the direction of their world velocity");
    def->AddOwnedEnum("OrientType", kOrientHelp, MakeOrientType(), 1);
    def->AddVector("PlaneDirection",
                   "Perpendicular direction to the render plane (relative to the orient "
                   "coordinate system).",
                   {1.0f, 0.0f, 0.0f});
    return def;
}

// Follows ParticleMotionBlurMembers. One record serves both modes: RenderAsStreak picks between a
// single stretched particle and several segments, and the segment members matter for the second.
CParamDef* MakeMotionBlur()
{
    auto* def = new CParticleConstantsParamDef("MotionBlurRenderer",
                                               "Enable different types of motion blur effects.");
    def->AddBoolean("RenderAsStreak",
                    "True to render as a single stretched particle, false to render multiple "
                    "segments. ",
                    true);
    def->AddBoolean("CameraBlur", "Blur the motion relative to camera movement. ", false);
    def->AddBoolean("LockTailPos", "Lock the tail position to the particles initial position. ",
                    false);
    def->AddNumber("StreakDelay", "Time between the beginning and end of the streak. ", 0.5f);
    def->AddNumber("SegmentSpacing", "Spacing between segments if we are using segment render. ",
                   0.5f);
    def->AddInteger("MaxSegments", "Max segments to use per sprite. ", 3);
    // Whether a colour applies is decided by the flag added after it, not by a special colour
    // value. White is thus an ordinary choice for tail and head, and both flags start off.
    def->AddColor("TailColor", "Optional color of the tail of the sprite.", kOpaqueWhite);
    def->AddBoolean("UseTailColor", "True to change the tail color. ", false);
    def->AddColor("HeadColor", "Optional color of the head of the sprite.", kOpaqueWhite);
    def->AddBoolean("UseHeadColor", "True to change the head color. ", false);
    def->AddBoolean("UniformFade",
                    "True to uniformly fade segments between the head and the tail color. ", false);
    return def;
}

// Pairs a module type name with the function that builds its record. Plain pointers suffice
// because the builders take no arguments and keep no state.
struct RecordMaker
{
    const char* name;
    CParamDef* (*make)();
};

// Holds function pointers and no finished definitions, so nothing is built at program start,
// before a parameter manager exists to supply the basic types. A new module type needs a builder
// and a line here; without the line its name yields null.
const RecordMaker kRecordMakers[] = {
    {"VolumeGenerator", MakeGenerator},
    {"InitialMass", MakeInitialMass},
    {"ColorBlendFunction", MakeBlend},
    {"GrowthRate", MakeGrowth},
    {"2DRotation", MakeRotation},
    {"PlanarAcceleration", MakePlanarAcceleration},
    {"PointAcceleration", MakePointAcceleration},
    {"PoleAcceleration", MakePoleAcceleration},
    {"LinearDrag", MakeLinearDrag},
    {"WindDrag", MakeWindDrag},
    {"ParticleCollision", MakeCollision},
    {"ParticleSpawner", MakeSpawner},
    {"FixedDirectionRenderer", MakeFixedDirection},
    {"DirectedRenderer", MakeDirected},
    {"MotionBlurRenderer", MakeMotionBlur},
};
} // namespace

// Every successful call builds another definition and hands over the raw pointer without keeping a
// copy. Two calls with the same name give two separate objects, so a caller that wants one shared
// record has to hold on to it.
CParamDef* MakeParticleModuleConstants(const char* typeName)
{
    // strcasecmp needs two valid strings, so a null name has to be turned away before the loop.
    if (!typeName)
        return nullptr;
    // Letter case is ignored: "volumegenerator" finds the VolumeGenerator line and runs
    // MakeGenerator. The first match wins, so a second entry that differs only in case would never
    // be reached.
    for (const RecordMaker& maker : kRecordMakers)
        if (strcasecmp(maker.name, typeName) == 0)
            return maker.make();
    return nullptr;
}
