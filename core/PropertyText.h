#pragma once

#include "core/math/Color.h"
#include "core/math/Vector2.h"
#include "core/math/Vector3.h"

#include <functional>
#include <string>

// Readers of property text: entries "key = value" where values are numbers,
// comma-separated vectors, colours, words, quoted texts or brace blocks, and
// "//" starts a comment. Each reader searches the whole text from its start
// for the key (letter case ignored) and never changes the text.

// The float and bool readers answer the default when the key is missing,
// is not followed by a delimiter, or has no value on its own line.
float ReadPropertyFloat(const char* text, const char* key, float defaultValue);
// "true"/"1" and "false"/"0" (any case, by their start); any other value is true.
bool ReadPropertyBool(const char* text, const char* key, bool defaultValue);
// Components not given are 0.
CVector2 ReadPropertyVector2(const char* text, const char* key);
// Components not given repeat the last one given (0 when none).
CVector3 ReadPropertyVector3(const char* text, const char* key);
// Red, green, blue, alpha as integers (255 when not given).
CColor ReadPropertyColor(const char* text, const char* key, CColor defaultColor);

// The key's value, found with FindPropertyKey. With wantPointer, where the
// value starts in the text. Otherwise a copy (at most 2047 characters,
// valid until the calling thread's next call): an unquoted value ends at a
// line end, parenthesis, comma, equals sign, double quote or, unless
// allowSpaces, a blank; a quoted value ends at the closing quote or line end.
// The default when the key is missing or nothing but the line's end follows
// it; an empty text when its value ends at once ("", or a '(' or ',').
const char* GetPropertyString(const char* text, const char* key, bool wantPointer, bool allowSpaces,
                              const char* defaultValue);
// The first "key = "..."" value; backslash line continuations are removed.
bool ReadPropertyQuotedString(const char* text, const char* key, std::string& out);
// Appends the contents of the index-th "identifier = { ... }" block (nested
// braces kept), from its first token up to the matching closing brace.
bool ReadPropertyBlock(const char* text, const char* identifier, std::string& out, int index);
// A new copy (release with delete[]) of the first "key = { ... }" block's
// characters; null when missing or empty.
char* ReadPropertyBlockAlloc(const char* text, const char* key);
// Visits, in text order, every token outside braces and quotes (the tokens
// key lookup compares); visit(token, position) returns false to stop.
void ScanPropertyKeys(const char* text,
                      const std::function<bool(const char* token, const char* position)>& visit);
// The first token equal to key outside braces and quotes.
const char* FindPropertyKeyToken(const char* text, const char* key);
// The value of key: a block, a quoted text or the rest of the line; position
// receives where the key stands (null when missing or unreadable).
bool ReadPropertyValue(const char* text, const char* key, std::string& out, const char*& position);
// The start of the first segment (at the text start, or after a line end,
// '(' or ',') that begins with key followed by a blank, '=' or ','.
const char* FindPropertyKey(const char* text, const char* key);
// The keyword occurs as a whole token (letter case ignored).
bool HasPropertyKeyword(const char* text, const char* keyword);
// A copy in a new block (release with delete[]); null gives null.
char* DuplicateString(const char* text);
