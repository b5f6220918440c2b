vs.1.1
m4x4 oPos, v0, v2
m3x3 r0, v0, r2
m4x4 oPos, v0, v14
