#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CParamDef;
class CParamManager;

// What the parameter editor and its navigator make of a parameter file:
// the value a file opens as, whether a save may later write it back, and
// whether a save may write over a file that is there. A file is written
// over only when the editor read it whole: a save writes the value alone,
// so whatever else the file held (a comment, an entry the type does not
// know, the rest of a file cut off part way) would be lost, and so would a
// number finer than the decimals the value's text form keeps.
namespace param_edit
{
// A file's text as the navigator opens it.
struct COpenedFile
{
    // Null when the text names no registered type (the generic kind).
    CParamDef* def = nullptr;
    // The caller's: freed with the definition's DeleteValue.
    void* value = nullptr;
    // Why the file opens read-only, to follow its name ("holds no
    // ParticleSystem entry", "line 12 did not read: a comment"); empty when
    // it read whole.
    std::string readOnly;
};

// The value of a file's size bytes (a NUL follows them; a NUL among them
// makes the file no text) for the kind's type name. With a type name, the
// value is read when the text begins with that name and is the type's
// default otherwise; with an empty name (the generic kind) the text's first
// word names the type.
COpenedFile OpenParameterText(CParamManager& params, const std::string& typeName, const char* text,
                              size_t size);

// Empty when a save of a value of def may write over a file of these size
// bytes (a NUL follows them): its text reads whole as a value of def.
// Otherwise why not, to follow the file's name ("holds the type
// ParticleSystem, not String").
std::string WhyNotWriteOver(CParamManager& params, CParamDef* def, const char* text, size_t size);

// A typed file name stays below the folder it is typed in: it is not
// absolute (a leading slash or a drive) and holds no ".." part.
bool StaysBelowFolder(const std::string& name);
} // namespace param_edit
