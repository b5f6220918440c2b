vs.1.1
def c5, 1, 1, 1, 1
mov a0.x, v0.x
mov oD0, c[a0.x + 1536]
m4x4 oPos, v0, c94
mov r0, v768
