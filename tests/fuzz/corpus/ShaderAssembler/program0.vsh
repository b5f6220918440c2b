vs.1.1
dcl_position v0
dcl_normal v3
dcl_texcoord0 v7
m4x4 oPos, v0, c0
dp3 r0.x, v3, c4
max r0.x, r0.x, c5.x
mul oD0, r0.x, c6
mov oT0.xy, v7
