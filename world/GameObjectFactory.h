#pragma once

class CGameObject;

// Object types the factory knows, by their number in create messages.
constexpr int kObjectTypeBody = 0;
constexpr int kObjectTypeCreature = 1;
constexpr int kObjectTypeVehicle = 2;
constexpr int kObjectTypePlayer = 3;
constexpr int kObjectTypeTeam = 4;
constexpr int kObjectTypeLevel = 5;

// A new object of that type, or null for a type this program cannot make.
CGameObject* CreateGameObjectByType(int type);
