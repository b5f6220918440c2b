#pragma once

#include <cstdint>

// Case-insensitive text helpers used across the engine. Letters are folded by
// setting bit 0x20 on both sides, which also pairs a few punctuation marks
// (for example '@' with '`'); hashed tables and stored data depend on that.

// 1 when `word` is a non-empty prefix of `text` (ignoring case), else 0.
int StartsWithNoCase(const char* text, const char* word);

// First place in `text` where `word` starts, or null. Null when either is null.
const char* FindSubstringNoCase(const char* text, const char* word);

// Sampling hash: at most about sixteen characters of long texts take part.
uint32_t HashStringNoCase(const char* text);
