// The bank the sound manager loads as it starts. Every cue of the game
// belongs to the shared bank or to a screen's own, which the screens load;
// this one is there so that the start finds the bank it asks for.
#include "tools/datagen/DataGen.h"

namespace datagen
{
bool WriteDefaultBank(CDataSet& set)
{
    return set.WriteBank("default", {});
}

namespace
{
const CBuilderRecord g_DefaultBankRecord("DefaultBank", WriteDefaultBank);
} // namespace
} // namespace datagen
