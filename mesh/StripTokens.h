#pragma once

#include <cstdint>

// Primitive token streams: u16 words, each token a header of two words (its
// kind and the number n of index words that follow) and then n indices.
enum EStripTokenKind : uint16_t
{
    kStripTokenList = 4,  // three indices a triangle
    kStripTokenStrip = 5, // triangle k is indices k, k+1, k+2, odd ones reversed
    kStripTokenQuads = 7, // four indices a quad, in cyclic corner order
};

// A token never holds more than this many indices (its length is one word).
constexpr int32_t kStripTokenMaxIndices = 65535;

// The first corner i (0, 1, 2) of face whose edge face[i] -> face[i + 1]
// the next face holds the other way round; -1 when none does.
int32_t SharedEdgeCorner(const uint16_t* nextFace, const uint16_t* face);

// Turns faces (three indices each), in their order and without look-back,
// into strips where consecutive faces share an edge with matching winding;
// lone faces become lists (allowLists) or are stitched onto the strip before
// them (joinStrips); strips of exactly two faces may become quads
// (allowQuads); joinStrips also stitches strips together with degenerate
// triangles. When the stream does not fit in capacity words, or forceList is
// set, the faces go out as plain lists when allowLists is set and they fit;
// otherwise the answer is false with a word count of 0 and nothing usable
// written. No token passes kStripTokenMaxIndices indices: a longer strip or
// list is split.
bool StripifyTokens(int32_t faceCount, const uint16_t* faces, uint16_t* out, int32_t capacity,
                    int32_t* outWords, bool allowQuads, bool allowLists, bool joinStrips,
                    bool forceList);
