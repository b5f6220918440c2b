vs.1.1
dcl_position v0
dcl_blendindices v1
def c95, 3, 0, 0, 0
mul r1.x, v1.x, c95.x
mov a0.x, r1.x
m4x3 r0.xyz, v0, c[a0.x + 10]
mov r0.w, c95.y
m4x4 oPos, r0, c0 ; skinned
mov oFog, c4.x
