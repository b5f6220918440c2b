#pragma once

// Adds the effect kinds "text", "sprite", "particlesystem", "sound" and
// "advertisement" to the attach-point kind table, and installs the ".sndt"
// reader on mesh loads and the sound-trigger group on carriers. The world calls it at
// set-up; the data generator too, so that the meshes it writes store the
// effects' parsed bodies. Calling it again changes nothing.
void RegisterEffectKinds();
// Takes them all away again.
void UnregisterEffectKinds();
