// Reads a mesh's sound-trigger text from arbitrary bytes onto a node with a
// child joint: every name stays within its field, every record has its
// attach point, and what was read writes and reads back alike.
#include "effects/SoundTriggerFile.h"
#include "mesh/AttachPoint.h"
#include "mesh/ShadedMesh.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CShadedMesh root;
    root.SetName("root");
    auto* joint = new CShadedMesh();
    joint->SetName("joint");
    root.AddChild(joint, uint32_t(root.AddAttachPoint(new CGenericAttachPoint(), false, -1)));
    ParseSoundTriggerText(text.c_str(), &root);

    std::vector<CSoundTriggerFileRecord> read;
    for (CShadedMesh* node : {&root, joint})
        for (const auto& held : node->m_SoundTriggers)
        {
            const auto* record = dynamic_cast<const CSoundTriggerFileRecord*>(held.get());
            if (!record || record->m_pNode != node || record->m_AttachIndex < 0 ||
                record->m_AttachIndex >= node->GetAttachPointCount())
                fuzz_support::Fail("a record without its node's attach point");
            if (std::memchr(record->m_WavFilename, 0, sizeof(record->m_WavFilename)) == nullptr ||
                std::memchr(record->m_AnimationName, 0, sizeof(record->m_AnimationName)) ==
                    nullptr ||
                std::memchr(record->m_JointName, 0, sizeof(record->m_JointName)) == nullptr)
                fuzz_support::Fail("a name fills its whole field");
            read.push_back(*record);
        }
    if (read.size() > size)
        fuzz_support::Fail("more records than the text has bytes");

    // Written again and read back, the records keep their count.
    CShadedMesh again;
    ParseSoundTriggerText(WriteSoundTriggerText(read, 1.8f).c_str(), &again);
    if (again.m_SoundTriggers.size() != read.size())
        fuzz_support::Fail("records written do not read back");
    return 0;
}
