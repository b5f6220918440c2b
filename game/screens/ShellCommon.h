#pragma once

#include "ui/BaseUIContainer.h"

#include <cstdint>

class C3DUITextField;
class CScoreCard;

// What the shell screens and popups share: typed look-ups in an element
// tree, the text replacement they all use, and the host-line and preload
// helpers.

// The element of that name (letter case ignored, transparent sub-groups
// searched) when it is of the type asked; null otherwise or without a tree.
template <typename T>
T* FindUIElement(const CBaseUIContainer* tree, const char* name)
{
    return tree ? dynamic_cast<T*>(tree->FindElementByName(name)) : nullptr;
}

// Replaces the field's text when its first line differs (letter case
// ignored): cleared keeping its line objects, the "idle" text animation,
// the new text laid out. False without a field.
bool ReplaceFieldText(C3DUITextField* field, const char* text);

// Fills the two columns of a score table with at most ten entries of a
// table of the score card: initials left, whole dollars right.
void FillScoreColumns(C3DUITextField* initials, C3DUITextField* scores, const CScoreCard* card,
                      int table);

// Plays the cue of that name once (extra is the sound's owner); its handle,
// or -1 when there is no sound manager or no such cue.
int32_t PlaySoundCueByName(const char* name, int32_t extra);

// Warms the caches for the instructions of a game about to start: the
// game's instruction movie into the world's file cache, the instructions
// mesh queued for background loading.
void PreloadInstructions(int32_t gameType);
