#pragma once

// Adds the effect kinds "text", "sprite", "particlesystem", "sound" and
// "advertisement" to the attach-point kind table, and installs the ".sndt"
// reader on mesh loads, the sound-trigger group on carriers and the glows'
// fade on cut scenes. The world calls it at set-up; the data generator too,
// so that the meshes it writes store the effects' parsed bodies. Calling it
// again changes nothing.
void RegisterEffectKinds();
// Takes them all away again.
void UnregisterEffectKinds();
