#pragma once

// The tuning of a simple body, as its record definition lays it out: five
// floats in this order.
struct SimpleBodyConstants
{
    float Friction = 0.2f;
    float Restitution = 0.5f;
    float Damping = 0.05f;
    float Mass = 20.0f;
    float GravityScalar = 1.0f;

    void SetDefaults() { *this = SimpleBodyConstants{}; }
};
