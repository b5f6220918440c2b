#pragma once

#include "render/ShaderFeatures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One file of the compiled-shader cache: a 524-byte header (format version,
// bone capacity, code offset, the feature record and the three register
// maps, little-endian) followed by the assembled vs.1.1 token stream.
struct CShaderCacheRecord
{
    static constexpr uint32_t kVersion = 73;
    static constexpr uint32_t kHeaderSize = 524;
    static constexpr uint32_t kConstants = 67;
    static constexpr uint32_t kMaxBoneCapacity = 32;

    uint32_t m_Version = kVersion;
    uint32_t m_BoneCapacity = 0;
    uint32_t m_CodeOffset = kHeaderSize;
    CShaderFeatures m_Features;
    int32_t m_ConstantMap[kConstants] = {};
    int32_t m_DirLightMap[8][4] = {};
    int32_t m_PointLightMap[8][3] = {};
    std::vector<uint32_t> m_Code;
};

// Reads a cache file held in memory. False, with a line naming the fault,
// for a file shorter than its header, of a version other than kVersion, with
// a code offset inside the header or at or past the end, code that is not
// whole tokens, a bone capacity above 32, or a register the program reads (a
// constant, or a light within the record's light counts) outside -1..95. The
// build that made a file is told by its name (CDynamicShader::GetCacheFileName).
bool ReadShaderCacheFile(const uint8_t* bytes, size_t size, CShaderCacheRecord& record);
// The file's bytes, header at offset 0 and the code at 524.
std::vector<uint8_t> WriteShaderCacheFile(const CShaderCacheRecord& record);
