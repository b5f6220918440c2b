#pragma once

#include <cstdint>
#include <string>

class CMobReference;

// Asset reference names: a plain file name ("data/ui/x.mesh"), the offset
// form "file@offset" (where the asset's header starts in the file) and the
// entry form "archive#index" with an optional "$kind" of a mob archive.

// "file@offset".
void ComposeOffsetName(const char* fileName, uint32_t offset, std::string& out);
// The plain name without index and offset, the offset form with an offset,
// else the entry form (the kind part only for a kind other than -1).
void ComposeReferenceName(const CMobReference& reference, std::string& out);
// Reads a composed name back: a non-zero offset gives a byte range of the
// file, anything else an entry (index and kind -1 when absent).
void ParseReferenceName(const char* text, CMobReference& reference);
