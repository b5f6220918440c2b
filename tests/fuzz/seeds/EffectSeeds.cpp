// Seeds of the mesh-effect fuzz targets: the effect points of every kind
// and sound-trigger texts of each version, by the engine's own writers.

#include "core/MemoryIOStream.h"
#include "effects/EffectKinds.h"
#include "effects/SoundTriggerFile.h"
#include "mesh/DataAttachments.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using fuzz_seeds::Bytes;

namespace
{
// Parses a property text into an attach point and returns its serialised form. The kinds are
// registered first, because the text names them by type. This happens on every call, so
// registering has to bear being repeated.
std::vector<uint8_t> EffectPointBytes(const char* text, bool swap)
{
    RegisterEffectKinds();
    CEffectAttachPoint point;
    point.m_Matrix.SetIdentity();
    // A square of side 2 in the plane x = 0. Its corners lie about 1.41 from the centre, within
    // the radius of 1.5. The shape keeps a pointer to this local array, which must last until
    // parsing is done.
    const CVector3 corners[4] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 1}};
    CAttachNodeShape shape;
    shape.m_pPoints = corners;
    shape.m_PointCount = 4;
    shape.m_Radius = 1.5f;
    shape.m_MaterialIndex = 0;
    point.ParseProperties(text, shape);
    CMemoryIOStream out;
    out.SetByteSwap(swap);
    point.Serialize(out, true, -1);
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

CSoundTriggerFileRecord SeedRecord(const char* cue, const char* animation, const char* joint)
{
    CSoundTriggerFileRecord r;
    // Copying at most one byte less than the field's size leaves the last byte as the record's
    // construction set it. Shorter names are padded with zeros up to there.
    std::strncpy(r.m_WavFilename, cue, sizeof(r.m_WavFilename) - 1);
    std::strncpy(r.m_AnimationName, animation, sizeof(r.m_AnimationName) - 1);
    std::strncpy(r.m_JointName, joint, sizeof(r.m_JointName) - 1);
    r.m_LocalAnimationTriggerTime = 0.25f;
    r.m_AttachPosition = {1.0f, 2.0f, 3.0f};
    r.m_VolumeScalar = 1.0f;
    r.m_EventID = 3;
    r.m_bEndWithAnimation = 1;
    return r;
}
} // namespace

FUZZ_SEEDS(EffectAttachPoint)
{
    // The last text holds four attach blocks, for text, sprite, particlesystem and sound. The
    // advertisement kind appears just in its own seed.
    const struct
    {
        const char* name;
        const char* text;
    } effects[] = {
        {"text", "type = text, eventType = 2, maxCount = 3, waitTime = 2, text = \"Hello\""},
        {"sprite", "type = sprite, colorOn = 255, 200, 100, 255, orientType = 1"},
        {"particlesystem", "type = particlesystem, source = data/particles/sparkle.psys"},
        {"sound", "type = sound, positional = true, maxRadius = 20, random = true, filename0 = a, "
                  "probability0 = 2, filename1 = b, delay1 = 0.5"},
        {"advertisement", "type = advertisement, name = Cola"},
        {"every-kind", "attach = { type = text, text = \"x\" } attach = { type = sprite } attach = "
                       "{ type = particlesystem, source = p } attach = { type = sound, filename = "
                       "c }"},
    };
    for (const auto& e : effects)
    {
        seeds.push_back({e.name, EffectPointBytes(e.text, false)});
        seeds.push_back({std::string(e.name) + "-swapped", EffectPointBytes(e.text, true)});
    }
}

FUZZ_SEEDS(SoundTriggerText)
{
    const std::vector<CSoundTriggerFileRecord> records = {
        SeedRecord("menu_slide_in", "showing", ""), SeedRecord("click", "idle", "joint")};
    // The same two records are written in each version, so differences between these seeds come
    // from the version alone. The first record has an empty joint name.
    for (float version : {1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f})
    {
        char name[16];
        // One decimal rounds away the float's error, as 1.3f is slightly less than 1.3. A name
        // such as "version-1.3" takes 12 bytes with its end mark, within the 16.
        std::snprintf(name, sizeof(name), "version-%.1f", double(version));
        seeds.push_back({name, Bytes(WriteSoundTriggerText(records, version))});
    }
}
