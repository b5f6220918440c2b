#pragma once

#include "core/math/Vector3.h"

#include <cstdint>
#include <string>

class CMeshInstance;
class CPhysicsWorld;
class CXFormNode;
class OMCollisionShape;
struct RigidBodyConstants;
struct SimpleBodyConstants;
struct VehicleConstants;

// What meshes say about the bodies made from them (the physics world's
// factories use these; they are public for the tools and tests).

// The instance, an ancestor or a descendant has animation tracks.
bool IsMeshNodeAnimated(const CXFormNode* node);
// Whether a face of the instance's geometry collides: not when its
// material is of surface kind 1 and either marked (second flag word bit 16)
// or on an animated node. Faces without material collide.
bool IsMeshFaceCollidable(CMeshInstance* instance, int32_t face, bool animated);
// False without faces or when none collides.
bool MeshNodeHasCollidableFaces(CMeshInstance* instance);
// From the root down to the instance, every node whose world orientation is
// not orthonormal (within 0.001) gets an orthonormal local orientation, with
// a log line naming the mesh and the node.
void OrthonormalizeBodyNodes(CMeshInstance* instance);
// The first "rigidbody" (or "simplebody") attach point of the instance's
// mesh carried by the node (the instance itself when null), read as the
// record. Without one the rigid reader answers false and changes nothing;
// the simple reader leaves the defaults.
bool ReadRigidBodyConstants(CMeshInstance* instance, CXFormNode* node, RigidBodyConstants& out);
void ReadSimpleBodyConstants(CMeshInstance* instance, CXFormNode* node, SimpleBodyConstants& out);
// The shape of one "bounds" attach point, moved by minus the origin; null
// for the kinds that give none (cylinders among them) and, in this world,
// boxes and convex hulls.
OMCollisionShape* ShapeFromAttachPoint(CPhysicsWorld& world, CMeshInstance* instance,
                                       int32_t attachIndex, const CVector3& origin);
// A vehicle that fits the mesh: defaults, and one wheel per consecutive
// "JOINT_Wheel_<n>" node from 0, sized by its mesh.
VehicleConstants& BuildVehicleConstantsFromMesh(VehicleConstants& value, CMeshInstance* instance);

// The file a creature or vehicle key names: beside the mesh's file for a
// bare name, as written for one with a slash. False for an empty name.
bool ResolveConstantsFileName(const char* name, const char* meshFileName, std::string& out);
// Whether a missing constants file may be created under the name the mesh
// gives: never under an absolute name (leading slash or backslash, or a
// drive) or one with a ".." component.
bool IsCreatableConstantsName(const char* name);
