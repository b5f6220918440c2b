#pragma once

#include <cstdint>

// What a mesh needs of its vertex shader, one byte per feature. The bytes
// are packed into the shader's key (PackShaderKey), which also names the
// shader's file in the compiled-shader cache.
struct CShaderFeatures
{
    enum Byte : uint32_t
    {
        kBones = 0,            // bones per vertex, 0 = not skinned
        kPointLights = 1,      //
        kDirLights = 2,        //
        kFog = 3,              // 1 range fog, 2 height fog, 3 texture height fog
        kReflection = 4,       // cube-map reflection
        kTangentBasis = 5,     //
        kUVTransform = 6,      // texture-coordinate transform on set 0
        kWaveWarp = 7,         //
        kRefraction = 8,       //
        kSecondUV = 9,         // second texture-coordinate set
        kUnused10 = 10,        //
        kVertexColour = 11,    //
        kOutputMode = 12,      // 0 lit diffuse, 1 cel-shade greyscale, else none
        kNormalOffsets = 13,   //
        kFacing = 14,          // camera facing 0-3
        kAlphaDistance = 15,   // vertex alpha from distance
        kFlag100 = 16,         // some source of the mesh has flag 0x100
        kLocalSecondUV = 17,   // second texture from a local-space transform
        kVertexKind = 18,      // the vertex input layout
        kGroundBillboard = 19, // quads turned to the camera, tops bent by the wind
        kCount = 20
    };

    uint8_t m_Bytes[kCount] = {};

    // All bytes 0, the vertex kind 255 (unknown).
    void Clear();
    uint8_t& operator[](uint32_t index) { return m_Bytes[index]; }
    uint8_t operator[](uint32_t index) const { return m_Bytes[index]; }
};

// 7 + the sum of each byte times its weight, in 32-bit unsigned arithmetic.
// The bytes are added, not masked: a value wider than its field carries into
// the next one, and cache file names depend on exactly this sum.
uint32_t PackShaderKey(const CShaderFeatures& features);
// The vertex input layout a record needs (1 to 7).
int32_t ComputeVertexKind(const CShaderFeatures& features);
// The buffer format (an id of the buffer manager's table) whose vertices a
// vertex kind reads.
int32_t GetBufferFormatForVertexKind(int32_t kind);
