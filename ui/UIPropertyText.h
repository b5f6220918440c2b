#pragma once

#include <string>

// The property text of UI mesh nodes: "key=value" or a bare key, one per
// line or comma-separated. Keys match without regard to case and only as
// whole words at the start of an entry. A value in double quotes or angle
// brackets keeps its commas; an unquoted one ends at the first comma or
// line feed. A bare key at the end of its line takes the next line's text as
// its value (stored meshes rely on it).

// Whether the key is present; its value (trimmed) goes to value, which is
// emptied first and may be null.
bool GetProperty(const char* text, const char* key, std::string* value);

// The value as a comma-separated list of up to count numbers; the rest (and
// all of them when the key is absent or empty) take the default. Whether the
// key is present.
bool GetPropertyFloats(const char* text, const char* key, float* floats, int count,
                       float defaultValue);
