/*
 * Fixes the numbering that the shader code shares: one table holds the constants first and the
 * fragments after them, and an entry's index is its identity. GetShaderTableName turns an index
 * into its name, which the linker searches to resolve the names inside fragment text. The
 * enumerators give direct access to some entries without such a search, so their values have to
 * agree with the order of the names in the table.
 */
#pragma once

#include <cstdint>

// The named constants and fragments of the generated vertex shaders, in the
// order every shader's constant register map and the shader generator use.
// Entries below kShaderConstantCount are constants, the rest fragments.
constexpr uint32_t kShaderConstantCount = 67;
// Constants and fragments together: 189 - 67 leaves 122 fragments, at indices 67 to 188.
constexpr uint32_t kShaderTableSize = 189;

// Name of table entry `index` (null beyond the table).
const char* GetShaderTableName(uint32_t index);

// Indices of the entries the generator names directly.
namespace ShaderTable
{
// These are bare indices. The linker takes index + 1, so f_loadbone0_index (67) goes into a
// fragment list as 68. Gaps in the values, such as 2 to 18, are entries of the table without an
// enumerator here.
enum : uint32_t
{
    // Index 0 is a real entry, which is why the linker's ids are shifted by one: an unshifted 0
    // would end a list.
    c_constants = 0,
    c_constants2 = 1,
    c_pointlight_diffuse = 19,
    c_pointlight_specular = 20,
    c_dirlight_diffuse = 21,
    c_dirlight_specular = 22,
    c_dirlight_direction = 33,
    c_dirlight_halfvector = 34,
    c_pointlight_position = 35,
    c_ambient_light = 37,
    // The first fragment, equal to kShaderConstantCount. Adding a constant moves this value and
    // all those after it.
    f_loadbone0_index = 67,
    f_getbonepos = 73,
    f_getbonenormal = 74,
    f_accumulatebone0_pos = 75,
    f_accumulatebone0_normal = 81,
    f_normalizeobject_normal = 87,
    f_outputobjectpos_clipspace = 90,
    f_decompress_position = 91,
    f_decompress_texture0 = 92,
    f_decompress_texture1 = 93,
    f_decompress_normal = 94,
    f_decompress_basis = 95,
    f_move_uncompressed_position = 96,
    f_move_uncompressed_texture0 = 97,
    f_move_uncompressed_objectspace_normal = 98,
    f_move_fixed_localposition = 99,
    f_move_fixed_localnormal = 100,
    f_move_fixed_basisvectors = 101,
    f_uncompress_facing_offset = 102,
    f_auto_face_normal = 103,
    f_auto_face_free = 104,
    f_auto_face_normal_skew_up = 105,
    f_wavewarp = 106,
    f_normaloffsets = 107,
    f_refraction = 108,
    f_clamp_diffuse_exponentiate_specular = 110,
    f_pointlight_accumulate_diffuse = 111,
    f_dirlight_accumulate_diffuse = 113,
    f_set_diffuse_alpha_ambient = 115,
    f_set_diffuse_alpha_distance = 116,
    f_write_diffuse_result = 117,
    f_get_basisvectors_bones = 121,
    f_accumulatebone0_basisvectors = 122,
    f_calculate_normal_from_inputbasisvectors = 129,
    f_set_ambient = 145,
    f_set_vertexcolor = 146,
    f_calculate_cubereflection_vector_t1 = 149,
    f_calculate_cubereflection_vector_t2 = 150,
    f_calculate_linear_range_fog = 151,
    f_calculate_height_fog = 152,
    f_calculate_texture_height_fog = 153,
    f_output_texture_height_fog_t1 = 154,
    f_write_default_texture = 160,
    f_write_default_texture_uv_xform = 161,
    f_write_default_texture1 = 162,
    f_write_default_texture1_uv_xform_localspace = 163,
    f_write_texture2_uv_xform_ramp_z = 164,
    f_create_objectspace_eyevector_local_viewer = 165,
    f_calculate_objectspace_reflection = 166,
    f_calculate_objectspace_directionallight_diffuse_intensity = 167,
    f_calculate_objectspace_pointlight_vector = 171,
    f_calculate_objectspace_pointlight_diffuse_intensity = 172,
    f_output_cellshade_greyscale = 187,
    f_face_ground_billboard = 188,
};
} // namespace ShaderTable
