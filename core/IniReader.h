#pragma once

// Reads one value (or a list of names) from a sectioned ini file, in the
// manner of the Windows profile-string call. The file is read whole on every
// call; nothing is cached.
//  - section null: out receives all section names;
//  - key null: out receives the section's key names;
//  - otherwise out receives the key's value: the text from its first word to
//    the end of the line (trailing blanks kept), at most size - 1 characters.
// Lists are NUL-terminated names followed by one more NUL. An empty result
// (missing section or key, empty value) gives the default. Answers 1 when the
// file was read, 0 when it could not be loaded (out then holds the default).
int GetIniString(const char* section, const char* key, const char* defaultValue, char* out,
                 int size, const char* file);
