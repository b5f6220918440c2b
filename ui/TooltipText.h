#pragma once

#include <string>

// The UI's shared tooltip text: widgets under the pointer write it, the
// tooltip draws it, and every world tick empties it once its countdown has
// run out.
inline std::string TooltipText;
