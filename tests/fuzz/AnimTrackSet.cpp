// Reads a keyframe track set from arbitrary bytes, in both byte orders.
#include "core/MemoryIOStream.h"
#include "mesh/AnimTrack.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

// Each byte order gets a fresh track set, and input that the set refuses ends only that pass.
// Tracks from an accepted set are sampled at time 0.5 as a transform, a scalar and morph weights.
// No result is compared, so a failure shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly 1048576 bytes still runs; only longer input is skipped, which bounds the time of one
    // run.
    if (size > (1u << 20))
        return 0;
    fuzz_support::ForEachByteOrder(data, size,
                                   [&](CMemoryIOStream& stream, bool)
                                   {
                                       CAnimTrackSet set;
                                       if (!set.Serialize(stream, false))
                                           return;
                                       // Whatever was read samples without trouble.
                                       for (int i = 0; i < set.GetTrackCount(); ++i)
                                       {
                                           const CAnimTrack* track = set.GetTrack(i);
                                           CXForm xform;
                                           CTrackInterval interval;
                                           // Both arrays hold four elements, so EvalMorphWeights
                                           // must not write a fifth whatever the track contains.
                                           float weights[4];
                                           int32_t channels[4];
                                           track->SampleXForm(0.5f, xform, interval);
                                           track->EvalScalar(0.5f, interval);
                                           track->EvalMorphWeights(0.5f, weights, channels,
                                                                   interval);
                                       }
                                   });
    return 0;
}
