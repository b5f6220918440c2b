// Reads a table of animation sequences from arbitrary bytes, in both byte
// orders, and looks up and plays what it holds.
#include "mesh/AnimationInfo.h"
#include "core/MemoryIOStream.h"
#include "mesh/AnimTrack.h"
#include "mesh/KeySequenceXForm.h"
#include "mesh/XFormNode.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Records read from the input are used as keys for the table's own lookups and then played on a
// scene node. The node samples a fixed, well-formed track, so odd behaviour comes from the
// sequence fields and not from the keys. Each record gets its own node, which keeps one record's
// operations from reaching the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_support::AnswerMessageBoxes();
    CAnimTrack track;
    track.m_FramePeriod = 1.0f / 30.0f;
    // Two position keys move x from 0 at time 0 to 1 at time 1, so playback has real motion to
    // sample.
    track.m_PositionKeys = {{0.0f, 1.0f, {0, 0, 0}}, {1.0f, 1.0f, {1, 0, 0}}};
    // Has to follow the filling of the key list, since it works from the keys present.
    track.UpdateHasKeys();
    fuzz_support::ForEachByteOrder(data, size,
                                   [&](CMemoryIOStream& stream, bool)
                                   {
                                       CAnimationInfo table;
                                       if (!table.Serialize(stream, false, -1))
                                           return;
                                       // Only the first 64 records are driven, so a large table
                                       // cannot make one input slow.
                                       for (int i = 0; i < table.GetCount() && i < 64; ++i)
                                       {
                                           const CAnimationSequence* record = table.GetRecord(i);
                                           table.FindSequence(record->m_Name, false);
                                           std::vector<const CAnimationSequence*> found;
                                           table.FindSequencesWithPrefix(record->m_Name, found);
                                           for (int32_t kind = 0; kind <= 5; ++kind)
                                               record->FindSubSequence(kind, 1);
                                           record->GetLocalTime(0.75f);
                                           // Playing it samples the track and tests its events.
                                           CXFormNode node;
                                           // The node borrows the track, which is declared outside
                                           // the callback and so outlives every node.
                                           node.SetAnimTrack(&track);
                                           node.PlayAnimation(record, 0.1f, 0.0f, false, 1.0f, -1);
                                           node.GetWorldXForm();
                                           // The channel comes straight from the record, so the
                                           // lookup has to cope with any value the input holds.
                                           node.GetCurrentScalarChannel(record->m_Extra);
                                           node.TickControlOps(0.5f, false);
                                           node.GetWorldXForm();
                                           node.RemoveAllOperations(false);
                                           // Ticks once more after the removal, to cover a node
                                           // that has no operations left.
                                           node.TickControlOps(0.0f, false);
                                       }
                                   });
    return 0;
}
