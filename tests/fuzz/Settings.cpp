// The settings file, engine and game forms (the first byte picks which):
// whatever is read writes out again, and that writing reads back to the same
// bytes; a file that is refused gives the defaults whole, nothing of it kept.

#include "core/Settings.h"
#include "core/MemoryIOStream.h"
#include "game/rules/GameSettings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <memory>
#include <vector>

namespace
{

std::vector<uint8_t> Written(CSettings& settings)
{
    CMemoryIOStream out;
    if (!settings.Write(&out))
        fuzz_support::Fail("settings that were read could not be written");
    return std::vector<uint8_t>(out.GetMemory(), out.GetMemory() + out.GetSize());
}

// Opens the defaults a refused file falls back to (without the save).
template <typename Settings>
class WithDefaults : public Settings
{
public:
    using Settings::ApplyDefaults;
};

std::unique_ptr<CSettings> Make(bool game)
{
    return game ? std::unique_ptr<CSettings>(new WithDefaults<CGameSettings>)
                : std::unique_ptr<CSettings>(new WithDefaults<CSettings>);
}

// settings was made by Make with the same game flag.
void ApplyDefaults(CSettings& settings, bool game)
{
    if (game)
        static_cast<WithDefaults<CGameSettings>&>(settings).ApplyDefaults();
    else
        static_cast<WithDefaults<CSettings>&>(settings).ApplyDefaults();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool game = data[0] & 1;
    std::unique_ptr<CSettings> settings = Make(game);
    CMemoryIOStream in;
    in.SetMemory(data + 1, static_cast<int>(size - 1), false);
    if (!settings->Read(&in))
    {
        std::unique_ptr<CSettings> fresh = Make(game);
        ApplyDefaults(*settings, game);
        ApplyDefaults(*fresh, game);
        if (Written(*settings) != Written(*fresh))
            fuzz_support::Fail("a refused file left some of its values behind the defaults");
        return 0;
    }
    const std::vector<uint8_t> first = Written(*settings);
    std::unique_ptr<CSettings> again = Make(game);
    CMemoryIOStream back;
    back.SetMemory(first.data(), static_cast<int>(first.size()), false);
    if (!again->Read(&back) || Written(*again) != first)
        fuzz_support::Fail("settings do not read back as written");
    return 0;
}
