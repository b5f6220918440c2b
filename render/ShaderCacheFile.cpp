/*
 * Converts a compiled shader's record to and from the bytes of its cache file. The reader fills
 * the header fields, then checks them, and copies the code last; the writer puts the same fields
 * out in the same order, so the two must change together. A refusal is logged and returned as
 * false, which may leave the record's header fields overwritten, with m_Code as it was.
 */
#include "render/ShaderCacheFile.h"

#include "platform/DebugPrint.h"

#include <cstring>

namespace
{
constexpr int32_t kConstantRegisters = 96;

uint32_t ReadU32(const uint8_t* at)
{
    // Put together byte by byte, so that neither the alignment of the pointer nor the host's byte
    // order matters.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool InRange(int32_t reg)
{
    // -1 marks a constant the program has no register for; 95 is the highest register allowed.
    return reg >= -1 && reg < kConstantRegisters;
}

bool Refuse(const char* reason)
{
    DebugPrintf("CDynamicShader: cache file refused: %s\n", reason);
    return false;
}
} // namespace

bool ReadShaderCacheFile(const uint8_t* bytes, size_t size, CShaderCacheRecord& record)
{
    using R = CShaderCacheRecord;
    if (!bytes || size < R::kHeaderSize)
        return Refuse("shorter than its header");
    record.m_Version = ReadU32(bytes);
    record.m_BoneCapacity = ReadU32(bytes + 4);
    record.m_CodeOffset = ReadU32(bytes + 8);
    std::memcpy(record.m_Features.m_Bytes, bytes + 12, CShaderFeatures::kCount);
    // The maps start at byte 32: 67 constants take 268 bytes, the directional lights 128 and the
    // point lights 96, which ends at 524, the header's size.
    const uint8_t* at = bytes + 32;
    for (uint32_t i = 0; i < R::kConstants; ++i, at += 4)
        record.m_ConstantMap[i] = int32_t(ReadU32(at));
    for (auto& light : record.m_DirLightMap)
        for (int32_t& reg : light)
            reg = int32_t(ReadU32(at)), at += 4;
    for (auto& light : record.m_PointLightMap)
        for (int32_t& reg : light)
            reg = int32_t(ReadU32(at)), at += 4;

    // Another version lays out its header, or maps its registers, otherwise.
    if (record.m_Version != R::kVersion)
        return Refuse("another version");
    // Tested before the subtraction below, which would wrap for an offset past the end. An offset
    // equal to the size is refused too, so at least one token follows.
    if (record.m_CodeOffset < R::kHeaderSize || record.m_CodeOffset >= size)
        return Refuse("code offset outside the file");
    if ((size - record.m_CodeOffset) % 4 != 0)
        return Refuse("code is not whole tokens");
    if (record.m_BoneCapacity > R::kMaxBoneCapacity)
        return Refuse("bone capacity above 32");
    for (int32_t reg : record.m_ConstantMap)
    {
        if (!InRange(reg))
            return Refuse("constant register out of range");
    }
    // Entries beyond the light counts carry no meaning and are not read.
    const uint32_t points = record.m_Features[CShaderFeatures::kPointLights];
    const uint32_t directionals = record.m_Features[CShaderFeatures::kDirLights];
    for (uint32_t k = 0; k < 8 && k < directionals; ++k)
        for (int32_t reg : record.m_DirLightMap[k])
            if (!InRange(reg))
                return Refuse("light register out of range");
    for (uint32_t j = 0; j < 8 && j < points; ++j)
        for (int32_t reg : record.m_PointLightMap[j])
            if (!InRange(reg))
                return Refuse("light register out of range");

    record.m_Code.resize((size - record.m_CodeOffset) / 4);
    std::memcpy(record.m_Code.data(), bytes + record.m_CodeOffset, record.m_Code.size() * 4);
    return true;
}

std::vector<uint8_t> WriteShaderCacheFile(const CShaderCacheRecord& record)
{
    using R = CShaderCacheRecord;
    std::vector<uint8_t> out;
    out.reserve(R::kHeaderSize + record.m_Code.size() * 4);
    // The version and code offset come from the constants, not the record: the bytes have the
    // current layout whatever m_Version and m_CodeOffset hold.
    PutU32(out, R::kVersion);
    PutU32(out, record.m_BoneCapacity);
    PutU32(out, R::kHeaderSize);
    out.insert(out.end(), record.m_Features.m_Bytes,
               record.m_Features.m_Bytes + CShaderFeatures::kCount);
    for (int32_t reg : record.m_ConstantMap)
        PutU32(out, uint32_t(reg));
    for (const auto& light : record.m_DirLightMap)
        for (int32_t reg : light)
            PutU32(out, uint32_t(reg));
    for (const auto& light : record.m_PointLightMap)
        for (int32_t reg : light)
            PutU32(out, uint32_t(reg));
    for (uint32_t token : record.m_Code)
        PutU32(out, token);
    return out;
}
