#pragma once

#include "tools/datagen/UIMesh.h"

#include <string>
#include <vector>

namespace datagen
{

// Writes a word on a picture so that a player can tell one button from
// another: white letters of the bold sans face with a dark rim and a drop
// shadow, centred, as large as the picture allows up to share of its
// height. A '\n' starts a further line: the lines share the height, each
// centred. The same text on the same picture gives the same texels. False
// (the picture untouched) when the face does not open or the text is empty.
bool DrawLabel(CImage& image, const std::string& text, float share = 0.6f);

// The same within a part of the picture: the rectangle (x, y, w, h), in
// texels from the top left, holds the centred words.
bool DrawLabelIn(CImage& image, const std::string& text, int x, int y, int w, int h,
                 float share = 0.6f);

// A plus or a minus sign of bold bars in the middle of a picture, drawn
// like a label's letters, for the step buttons of a slider.
void DrawSign(CImage& image, bool plus);
// An arrow head pointing up or down in the middle of a picture, drawn like
// a label's letters, for buttons that open or close a drawer.
void DrawArrow(CImage& image, bool up);
// An arrow head pointing the given way (degrees clockwise from up), its
// height twice size times the picture's smaller side.
void DrawArrowTowards(CImage& image, float degrees, float size = 0.25f);

// The face colour of a labelled button for a name and an index: the name's
// own colour (ColourFor) dimmed to a middle brightness, so that white
// letters and their dark rim both stand out on every face, the pale ones
// included.
uint32_t LabelFaceColour(const std::string& name, int index);

// A button face with its label: a panel (MakePanel) big enough for the
// letters to stay sharp at the size the button is shown (w x h screen
// pixels of the 800 x 600 layout).
CImage MakeLabelledPanel(float w, float h, uint32_t top, uint32_t bottom, uint32_t frame,
                         const std::string& label);

// The frames of a texture set that a screen lays over a button to name it:
// a face of one colour family (brighter when lit) for each label, the label
// on it. A screen shows the frame whose words answer its question.
std::vector<CImage> LabelFrames(const std::string& name, const std::vector<std::string>& labels,
                                bool lit, float w, float h);

// The words of the case values from one cent to a million, in the order
// the screens number them: "$0.01", "$1", ... "$1,000,000" (26 of them).
std::vector<std::string> CaseValueLabels();

} // namespace datagen
