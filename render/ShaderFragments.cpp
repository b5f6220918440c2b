#include "render/ShaderFragments.h"

#include "render/ShaderTable.h"

namespace
{
struct Fragment
{
    uint32_t Index;
    const char* Text;
};

// Bone slot i reads its palette row (index x 3, from the index bytes) and
// weight from component i of the blend inputs; slots 4 and 5 use the second
// weight input.
#define LOAD_BONE(i, reg, comp)                                                                    \
    {                                                                                              \
        ShaderTable::f_loadbone0_index + i,                                                        \
            "mul r11.x, " reg "." comp ", {c_constants2}.x\r\nmov a0.x, r11.x\r\n"                 \
    }
#define ACCUMULATE_POS(i, weight)                                                                  \
    {                                                                                              \
        ShaderTable::f_accumulatebone0_pos + i,                                                    \
            i == 0 ? "mul r9.xyz, r6.xyz, " weight "\r\nmov r9.w, {c_constants}.y\r\n"             \
                   : "mad r9.xyz, r6.xyz, " weight ", r9.xyz\r\n"                                  \
    }
#define ACCUMULATE_NORMAL(i, weight)                                                               \
    {                                                                                              \
        ShaderTable::f_accumulatebone0_normal + i,                                                 \
            i == 0 ? "mul r10.xyz, r7.xyz, " weight "\r\nmov r10.w, {c_constants}.x\r\n"           \
                   : "mad r10.xyz, r7.xyz, " weight ", r10.xyz\r\n"                                \
    }
#define ACCUMULATE_BASIS(i, weight)                                                                \
    {                                                                                              \
        ShaderTable::f_accumulatebone0_basisvectors + i,                                           \
            i == 0 ? "mul r10.xyz, r7.xyz, " weight "\r\nmov r10.w, {c_constants}.x\r\n"           \
                   : "mad r10.xyz, r7.xyz, " weight ", r10.xyz\r\n"                                \
    }

// Sixteen-bit values arrive as byte pairs of colour inputs: low byte / 255
// and high byte / 255; c_constants2.xy = (255, 65280) puts them together.
const Fragment kFragments[] = {
    LOAD_BONE(0, "v12", "x"),
    LOAD_BONE(1, "v12", "y"),
    LOAD_BONE(2, "v12", "z"),
    LOAD_BONE(3, "v12", "w"),
    LOAD_BONE(4, "v15", "x"),
    LOAD_BONE(5, "v15", "y"),
    {ShaderTable::f_getbonepos, "m4x3 r6.xyz, r0, c[a0.x + 0]\r\n"},
    {ShaderTable::f_getbonenormal, "m3x3 r7.xyz, r1, c[a0.x + 0]\r\n"},
    ACCUMULATE_POS(0, "v11.x"),
    ACCUMULATE_POS(1, "v11.y"),
    ACCUMULATE_POS(2, "v11.z"),
    ACCUMULATE_POS(3, "v11.w"),
    ACCUMULATE_POS(4, "v15.z"),
    ACCUMULATE_POS(5, "v15.w"),
    ACCUMULATE_NORMAL(0, "v11.x"),
    ACCUMULATE_NORMAL(1, "v11.y"),
    ACCUMULATE_NORMAL(2, "v11.z"),
    ACCUMULATE_NORMAL(3, "v11.w"),
    ACCUMULATE_NORMAL(4, "v15.z"),
    ACCUMULATE_NORMAL(5, "v15.w"),
    {ShaderTable::f_normalizeobject_normal,
     "dp3 r10.w, r10, r10\r\nrsq r10.w, r10.w\r\nmul r10.xyz, r10.xyz, r10.w\r\n"
     "mov r10.w, {c_constants}.x\r\n"},
    {ShaderTable::f_outputobjectpos_clipspace, "m4x4 oPos, r9, {c_worldviewprojection_0}\r\n"},
    {ShaderTable::f_decompress_position,
     "mul r6, v0, {c_constants2}.xyxy\r\nadd r0.x, r6.x, r6.y\r\nadd r0.y, r6.z, r6.w\r\n"
     "mul r6.xy, v1.xy, {c_constants2}.xy\r\nadd r0.z, r6.x, r6.y\r\n"
     "mad r0.xyz, r0.xyz, {c_decompress_object_scale}.x, {c_decompress_object_scale}.y\r\n"
     "mov r0.w, {c_constants}.y\r\n"},
    {ShaderTable::f_decompress_texture0,
     "mul r6, v2, {c_constants2}.xyxy\r\nadd r2.x, r6.x, r6.y\r\nadd r2.y, r6.z, r6.w\r\n"
     "mad r2.xy, r2.xy, {c_decompress_object_scale}.z, {c_decompress_object_scale}.w\r\n"},
    {ShaderTable::f_decompress_texture1,
     "mul r6, v14, {c_constants2}.xyxy\r\nadd r3.x, r6.x, r6.y\r\nadd r3.y, r6.z, r6.w\r\n"
     "mul r3.xy, r3.xy, {c_constants2}.z\r\n"},
    {ShaderTable::f_decompress_normal,
     "mad r1.xyz, v3.xyz, {c_constants}.z, -{c_constants}.y\r\nmov r1.w, {c_constants}.x\r\n"},
    {ShaderTable::f_decompress_basis,
     "mad r1.xyz, v3.xyz, {c_constants}.z, -{c_constants}.y\r\nmov r1.w, {c_constants}.x\r\n"
     "mad r8.xyz, v4.xyz, {c_constants}.z, -{c_constants}.y\r\n"},
    {ShaderTable::f_move_uncompressed_position,
     "mov r0.xyz, v0.xyz\r\nmov r0.w, {c_constants}.y\r\n"},
    {ShaderTable::f_move_uncompressed_texture0, "mov r2, v2\r\n"},
    {ShaderTable::f_move_uncompressed_objectspace_normal,
     "mov r1.xyz, v3.xyz\r\nmov r1.w, {c_constants}.x\r\n"},
    {ShaderTable::f_move_fixed_localposition, "mov r9, r0\r\n"},
    {ShaderTable::f_move_fixed_localnormal, "mov r10, r1\r\n"},
    {ShaderTable::f_move_fixed_basisvectors, "mov r10, r1\r\n"},
    {ShaderTable::f_get_basisvectors_bones, "m3x3 r7.xyz, r1, c[a0.x + 0]\r\n"},
    ACCUMULATE_BASIS(0, "v11.x"),
    ACCUMULATE_BASIS(1, "v11.y"),
    ACCUMULATE_BASIS(2, "v11.z"),
    ACCUMULATE_BASIS(3, "v11.w"),
    ACCUMULATE_BASIS(4, "v15.z"),
    ACCUMULATE_BASIS(5, "v15.w"),
    {ShaderTable::f_calculate_normal_from_inputbasisvectors,
     "mul r7, r1.yzxw, r8.zxyw\r\nmad r7, -r8.yzxw, r1.zxyw, r7\r\n"
     "dp3 r7.w, r7, r7\r\nrsq r7.w, r7.w\r\nmul r10.xyz, r7.xyz, r7.w\r\n"
     "mov r10.w, {c_constants}.x\r\n"},
    // The facing offset (position1, 0..1 per axis) spreads the corner from
    // the sprite's centre in the plane across the eye direction.
    {ShaderTable::f_uncompress_facing_offset,
     "mad r8.xyz, v5.xyz, {c_constants}.z, -{c_constants}.y\r\n"
     "add r5, {c_objectspace_eyeposition}, -r9\r\n"
     "dp3 r5.w, r5, r5\r\nrsq r5.w, r5.w\r\nmul r5.xyz, r5.xyz, r5.w\r\n"},
    {ShaderTable::f_auto_face_free,
     "mul r6, r5.yzxw, {c_facing_up_vector}.zxyw\r\n"
     "mad r6, -{c_facing_up_vector}.yzxw, r5.zxyw, r6\r\n"
     "mad r9.xyz, r6.xyz, r8.x, r9.xyz\r\nmad r9.xyz, {c_facing_up_vector}.xyz, r8.y, r9.xyz\r\n"},
    {ShaderTable::f_auto_face_normal,
     "mul r6, r5.yzxw, r10.zxyw\r\nmad r6, -r10.yzxw, r5.zxyw, r6\r\n"
     "mad r9.xyz, r6.xyz, r8.x, r9.xyz\r\nmov r10.xyz, r5.xyz\r\n"},
    {ShaderTable::f_auto_face_normal_skew_up,
     "mul r6, r5.yzxw, {c_facing_up_vector}.zxyw\r\n"
     "mad r6, -{c_facing_up_vector}.yzxw, r5.zxyw, r6\r\n"
     "mad r9.xyz, r6.xyz, r8.x, r9.xyz\r\nmad r9.xyz, {c_facing_up_vector}.xyz, r8.y, r9.xyz\r\n"
     "add r10.xyz, r5.xyz, {c_facing_up_vector}.xyz\r\n"
     "dp3 r10.w, r10, r10\r\nrsq r10.w, r10.w\r\nmul r10.xyz, r10.xyz, r10.w\r\n"},
    // Two travelling waves: a triangle of the wave's phase along its
    // direction, weighted by the vertex's warp byte.
    {ShaderTable::f_wavewarp,
     "dp3 r6.x, r9, {c_wavewarp_dir1}\r\nadd r6.x, r6.x, {c_wavewarp_ref1}.y\r\n"
     "expp r7.y, r6.x\r\nmad r8.x, -r7.y, r7.y, r7.y\r\nmul r8.x, r8.x, {c_constants}.z\r\n"
     "mul r8.x, r8.x, v15.x\r\nmad r9.xyz, {c_wavewarp_amt1}.xyz, r8.x, r9.xyz\r\n"
     "dp3 r6.x, r9, {c_wavewarp_dir2}\r\nadd r6.x, r6.x, {c_wavewarp_ref2}.y\r\n"
     "expp r7.y, r6.x\r\nmad r8.x, -r7.y, r7.y, r7.y\r\nmul r8.x, r8.x, {c_constants}.z\r\n"
     "mul r8.x, r8.x, v15.x\r\nmad r9.xyz, {c_wavewarp_amt2}.xyz, r8.x, r9.xyz\r\n"},
    // Ground billboards (grass): the corner offset (0, across, up) over the
    // billboard size, from the facing offset, turned about the up vector to
    // face the eye; c_facing_up_vector.w holds the size.
    {ShaderTable::f_face_ground_billboard,
     "mul r6, r5.yzxw, {c_facing_up_vector}.zxyw\r\n"
     "mad r6, -{c_facing_up_vector}.yzxw, r5.zxyw, r6\r\n"
     "dp3 r6.w, r6, r6\r\nrsq r6.w, r6.w\r\nmul r6.xyz, r6.xyz, r6.w\r\n"
     "mul r7.xy, r8.yz, {c_facing_up_vector}.w\r\nmad r9.xyz, r6.xyz, r7.x, r9.xyz\r\n"
     "mad r9.xyz, {c_facing_up_vector}.xyz, r7.y, r9.xyz\r\n"},
    {ShaderTable::f_normaloffsets, "mad r9.xyz, r10.xyz, {c_normaloffset}.x, r9.xyz\r\n"},
    {ShaderTable::f_refraction, "m4x4 r6, r9, {c_worldviewprojection_0}\r\n"
                                "mad r6.xy, r10.xy, {c_refraction_const}.y, r6.xy\r\n"
                                "rcp r6.w, r6.w\r\nmul r6.xy, r6.xy, r6.w\r\n"
                                "mad oT1.xy, r6.xy, {c_screen_const}.xy, {c_screen_const}.x\r\n"},
    {ShaderTable::f_set_vertexcolor, "mov r4, v14\r\n"},
    {ShaderTable::f_set_ambient, "mov r4, {c_ambient_light}\r\n"},
    {ShaderTable::f_create_objectspace_eyevector_local_viewer,
     "add r5, {c_objectspace_eyeposition}, -r9\r\ndp3 r5.w, r5, r5\r\nrsq r5.w, r5.w\r\n"
     "rcp r11.w, r5.w\r\nmul r5.xyz, r5.xyz, r5.w\r\n"},
    // c_fogconst = (offset o, distance E, 1 / E, 0): (1 - d / E) x (1 - o).
    {ShaderTable::f_calculate_linear_range_fog,
     "mad r6.x, -r11.w, {c_fogconst}.z, {c_constants}.y\r\nmov r6.y, -{c_fogconst}.x\r\n"
     "add r6.y, r6.y, {c_constants}.y\r\nmul oFog.x, r6.x, r6.y\r\n"},
    {ShaderTable::f_calculate_height_fog,
     "dp4 r6.x, r9, {c_heightfogplane}\r\nmax r6.x, r6.x, {c_constants}.x\r\n"
     "min r6.x, r6.x, {c_constants}.y\r\nmul r6.y, r11.w, {c_heightfogconst}.x\r\n"
     "mul r6.x, r6.x, r6.y\r\nmin r6.x, r6.x, {c_constants}.y\r\n"
     "add oFog.x, {c_constants}.y, -r6.x\r\n"},
    {ShaderTable::f_calculate_texture_height_fog,
     "dp4 r8.x, r9, {c_heightfogplane}\r\nmul r8.y, r11.w, {c_heightfogconst}.x\r\n"
     "mov oFog.x, {c_constants}.y\r\n"},
    {ShaderTable::f_output_texture_height_fog_t1, "mov oT1.xy, r8.xy\r\n"},
    {ShaderTable::f_output_texture_height_fog_t1 + 1, "mov oT2.xy, r8.xy\r\n"},
    {ShaderTable::f_output_texture_height_fog_t1 + 2, "mov oT3.xy, r8.xy\r\n"},
    {ShaderTable::f_calculate_objectspace_reflection,
     "dp3 r6.x, r10, r5\r\nadd r6.x, r6.x, r6.x\r\nmad r7.xyz, r10.xyz, r6.x, -r5.xyz\r\n"},
    {ShaderTable::f_calculate_cubereflection_vector_t1, "m3x3 oT1.xyz, r7, {c_cubematrix_0}\r\n"},
    {ShaderTable::f_calculate_cubereflection_vector_t2, "m3x3 oT2.xyz, r7, {c_cubematrix_0}\r\n"},
    // Lights arrive in the mesh's own space: a directional light as the
    // direction towards it, a point light as its position.
    {ShaderTable::f_calculate_objectspace_directionallight_diffuse_intensity,
     "dp3 r6.x, r10, {c_dirlight_direction#}\r\n"},
    {ShaderTable::f_clamp_diffuse_exponentiate_specular, "max r6.x, r6.x, {c_constants}.x\r\n"},
    {ShaderTable::f_dirlight_accumulate_diffuse,
     "mad r4.xyz, {c_dirlight_diffuse#}.xyz, r6.x, r4.xyz\r\n"},
    {ShaderTable::f_calculate_objectspace_pointlight_vector,
     "add r7, {c_pointlight_position#}, -r9\r\ndp3 r7.w, r7, r7\r\nrsq r7.w, r7.w\r\n"
     "mul r7.xyz, r7.xyz, r7.w\r\n"},
    {ShaderTable::f_calculate_objectspace_pointlight_diffuse_intensity, "dp3 r6.x, r10, r7\r\n"},
    {ShaderTable::f_pointlight_accumulate_diffuse,
     "mad r4.xyz, {c_pointlight_diffuse#}.xyz, r6.x, r4.xyz\r\n"},
    {ShaderTable::f_write_default_texture, "mov oT0.xy, r2.xy\r\n"},
    // c_uvxform_0 and _1 hold the first two columns of the texture matrix
    // (rows r0, r1, r2 and position t): u' = u r0.x + v r0.y + t.x and
    // v' = u r1.x + v r1.y + t.y, as the software road moves them.
    {ShaderTable::f_write_default_texture_uv_xform,
     "mul r6.xy, r2.x, {c_uvxform_0}\r\nmad r6.xy, r2.y, {c_uvxform_1}, r6\r\n"
     "add oT0.x, r6.x, {c_uvxform_0}.w\r\nadd oT0.y, r6.y, {c_uvxform_1}.w\r\n"},
    {ShaderTable::f_write_default_texture1, "mov oT1.xy, r3.xy\r\n"},
    // The projected pass: the local position through the instance's
    // texture-generation matrix (three rows: an orthographic projection,
    // whose w is 1) gives the projected texture's u and v on set 0, and its
    // depth (0 at the near plane, 1 at the far) the ramp's u on set 1.
    {ShaderTable::f_write_default_texture1_uv_xform_localspace,
     "m4x3 oT0.xyz, r9, {c_position_uv_gen_0}\r\n"},
    {ShaderTable::f_write_texture2_uv_xform_ramp_z,
     "dp4 oT1.x, r9, {c_position_uv_gen_2}\r\nmov oT1.y, {c_constants}.x\r\n"},
    {ShaderTable::f_set_diffuse_alpha_ambient, "mov r4.w, {c_ambient_light}.w\r\n"},
    // c_alpha_distance = (near x m + 1, -m, 0, 0) with m = 1 / (far - near).
    {ShaderTable::f_set_diffuse_alpha_distance,
     "add r6, {c_objectspace_eyeposition}, -r9\r\ndp3 r6.w, r6, r6\r\nrsq r6.w, r6.w\r\n"
     "rcp r6.w, r6.w\r\nmad r4.w, r6.w, {c_alpha_distance}.y, {c_alpha_distance}.x\r\n"},
    // The linker's own output names the colour output d0; the text fix-ups
    // turn it into oD0.
    {ShaderTable::f_write_diffuse_result, "mov d0, r4\r\n"},
    {ShaderTable::f_output_cellshade_greyscale,
     "dp3 r6.x, r4, {c_constants}.y\r\nmul r6.x, r6.x, {c_constants2}.w\r\n"
     "mov oT1.xy, r6.x\r\nmov r4.xyz, r6.x\r\nmov d0, r4\r\n"},
};
} // namespace

const char* GetShaderFragmentText(uint32_t tableIndex)
{
    for (const Fragment& fragment : kFragments)
    {
        if (fragment.Index == tableIndex)
            return fragment.Text;
    }
    return nullptr;
}
