#include "sound/OggMemoryReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
size_t ReadBytes(void* out, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<OggMemoryReader*>(source);
    if (size == 0 || reader->position >= reader->size)
        return 0;
    const size_t wanted = size * count;
    const size_t copied = std::min(wanted, reader->size - reader->position);
    std::memcpy(out, reader->data + reader->position, copied);
    reader->position += copied;
    return copied / size;
}

int SeekBytes(void* source, ogg_int64_t offset, int origin)
{
    auto* reader = static_cast<OggMemoryReader*>(source);
    ogg_int64_t target = 0;
    switch (origin)
    {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<ogg_int64_t>(reader->position) + offset;
        break;
    case SEEK_END:
        target = static_cast<ogg_int64_t>(reader->size) + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > static_cast<ogg_int64_t>(reader->size))
        return -1;
    reader->position = static_cast<size_t>(target);
    return 0;
}

long TellBytes(void* source)
{
    return static_cast<long>(static_cast<OggMemoryReader*>(source)->position);
}
} // namespace

bool OggMemoryReader::Open(OggVorbis_File& file)
{
    position = 0;
    const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
    if (!data || ov_open_callbacks(this, &file, nullptr, 0, callbacks) != 0)
        return false;
    // Opening a chain leaves the decoder reading on from the last link it
    // looked at while it measured the links, so every earlier link would be
    // skipped. A seek to the first sample starts decoding at the first link;
    // a chain that cannot be set there is refused rather than played short.
    if (ov_streams(&file) > 1 && ov_pcm_seek(&file, 0) != 0)
    {
        ov_clear(&file);
        return false;
    }
    return true;
}
