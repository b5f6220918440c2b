/*
 * Keeps the player's render, sound, mouse and key settings, fills them from a file or from
 * defaults, and hands the key bindings to the input manager. Load reads the file through Read and
 * TransferFields; when the file is missing or unusable, ResetToDefaults sets the defaults and
 * saves them. TransferFields serves reading and writing alike, so its field order is the file
 * layout. The bindings form one flat table with a row per control and a column per device slot,
 * where 0 means unbound. A global pointer names the active settings, from which GetRenderOptions
 * answers.
 */
#include "core/Settings.h"

#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/InputMan.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cmath>

namespace
{
// Not owned: SetActive only stores the pointer, and the destructor clears it when it names the
// object being destroyed.
CSettings* g_pActiveSettings = nullptr;

constexpr const char* kFileName = "settings.dat";

// Device slots of the default bindings.
constexpr int kKeyboard = 1;
constexpr int kKeyboard2 = 2;
constexpr int kMouse = 3;
constexpr int kJoystick = 4;

// Mouse codes.
constexpr uint32_t kMouseLeft = 33;
constexpr uint32_t kMouseMiddle = 34;
constexpr uint32_t kMouseRight = 35;
constexpr uint32_t kWheelForward = 36;
constexpr uint32_t kWheelBack = 37;
constexpr uint32_t kMouseMove = 38;
constexpr uint32_t kMouseLeftward = 39;
constexpr uint32_t kMouseRightward = 40;
constexpr uint32_t kMouseUpward = 41;
constexpr uint32_t kMouseDownward = 42;

// One cell of the binding table: control is the row, slot the column. SetBinding ignores an entry
// whose row or column is out of range.
struct DefaultBinding
{
    int control;
    int slot;
    uint32_t code; // Windows virtual-key codes on the keyboard slots
};

// A control may have one code per slot, so a second entry with the same control and slot would
// overwrite the first. The same code may serve several controls: keyboard code 45 is listed for
// 15, 50, 64 and 90.
constexpr DefaultBinding kDefaultBindings[] = {
    {1, kMouse, kMouseLeft},
    {2, kMouse, kMouseMiddle},
    {3, kMouse, kMouseRight},
    {4, kMouse, kMouseMove},
    {5, kKeyboard, 32}, // Space
    {5, kJoystick, 1},
    {6, kJoystick, 2},
    {7, kKeyboard, 20}, // Caps Lock
    {7, kJoystick, 19},
    {8, kKeyboard, 9}, // Tab
    {8, kJoystick, 20},
    {9, kJoystick, 17},
    {10, kJoystick, 18},
    {11, kJoystick, 9},
    {12, kJoystick, 10},
    {13, kJoystick, 11},
    {14, kJoystick, 12},
    {15, kKeyboard, 45},  // Insert
    {16, kKeyboard, 46},  // Delete
    {17, kKeyboard, 27},  // Escape
    {18, kKeyboard, 80},  // P
    {19, kKeyboard, 79},  // O
    {20, kKeyboard, 35},  // End
    {21, kKeyboard, 32},  // Space
    {22, kKeyboard, 8},   // Backspace
    {23, kKeyboard, 9},   // Tab
    {25, kKeyboard, 73},  // I
    {42, kKeyboard, 107}, // keypad +
    {43, kKeyboard, 109}, // keypad -
    {44, kKeyboard, 106}, // keypad *
    {45, kKeyboard, 34},  // Page Down
    {45, kMouse, kWheelForward},
    {46, kKeyboard, 33}, // Page Up
    {46, kMouse, kWheelBack},
    {47, kKeyboard, 97}, // keypad 1
    {47, kMouse, kMouseMiddle},
    {48, kKeyboard, 90}, // Z
    {49, kKeyboard, 46}, // Delete
    {49, kMouse, kMouseUpward},
    {49, kJoystick, 20},
    {50, kKeyboard, 45}, // Insert
    {50, kMouse, kMouseDownward},
    {50, kJoystick, 19},
    {51, kKeyboard, 111}, // keypad /
    {51, kMouse, kMouseLeftward},
    {51, kJoystick, 17},
    {52, kKeyboard, 106}, // keypad *
    {52, kMouse, kMouseRightward},
    {52, kJoystick, 18},
    {57, kKeyboard, 17}, // Ctrl
    {57, kMouse, kWheelForward},
    {57, kJoystick, 1},
    {58, kKeyboard, 16}, // Shift
    {58, kMouse, kWheelBack},
    {58, kJoystick, 2},
    {59, kKeyboard, 37},  // Left
    {59, kKeyboard2, 65}, // A
    {59, kJoystick, 11},
    {60, kKeyboard, 39},  // Right
    {60, kKeyboard2, 68}, // D
    {60, kJoystick, 12},
    {61, kKeyboard, 38},  // Up
    {61, kKeyboard2, 87}, // W
    {61, kJoystick, 9},
    {62, kKeyboard, 40},  // Down
    {62, kKeyboard2, 83}, // S
    {62, kJoystick, 10},
    {63, kKeyboard, 46}, // Delete
    {64, kKeyboard, 45}, // Insert
    {67, kKeyboard, 38}, // Up
    {67, kJoystick, 27},
    {68, kKeyboard, 40}, // Down
    {68, kJoystick, 28},
    {69, kKeyboard, 37}, // Left
    {69, kJoystick, 17},
    {70, kKeyboard, 39}, // Right
    {70, kJoystick, 18},
    {71, kKeyboard, 71}, // G
    {72, kKeyboard, 84}, // T
    {73, kKeyboard, 88}, // X
    {73, kJoystick, 8},
    {74, kKeyboard, 90}, // Z
    {74, kJoystick, 7},
    {75, kKeyboard, 83}, // S
    {76, kKeyboard, 87}, // W
    {77, kKeyboard, 65}, // A
    {78, kKeyboard, 68}, // D
    {79, kMouse, kMouseDownward},
    {80, kMouse, kMouseUpward},
    {81, kMouse, kMouseLeftward},
    {82, kMouse, kMouseRightward},
    {83, kJoystick, 19},
    {84, kJoystick, 20},
    {85, kJoystick, 17},
    {86, kJoystick, 18},
    {87, kKeyboard, 76}, // L
    {88, kKeyboard, 17}, // Ctrl
    {88, kJoystick, 10},
    {89, kKeyboard, 16}, // Shift
    {89, kJoystick, 1},
    {90, kKeyboard, 45}, // Insert
    {90, kJoystick, 9},
    {91, kKeyboard, 17}, // Ctrl
    {92, kKeyboard, 16}, // Shift
    {93, kKeyboard, 17}, // Ctrl
    {94, kKeyboard, 46}, // Delete
    {95, kKeyboard, 16}, // Shift
    {96, kKeyboard, 75}, // K
    {96, kJoystick, 2},
    {97, kKeyboard, 76}, // L
    {97, kJoystick, 5},
    {98, kKeyboard, 13}, // Enter
    {98, kMouse, kMouseLeft},
    {98, kJoystick, 1},
    {99, kKeyboard, 221},  // ]
    {100, kKeyboard, 219}, // [
};
} // namespace

// Sets the field and the static s_bLowDetail together, so a value stored straight into the field
// leaves the flag stale. 0.5 turns low detail on, 0.75 does not. The flag is shared by all
// CRenderOptions objects.
void CRenderOptions::SetDetailScalar(float value)
{
    m_DetailScalar = std::clamp(value, 0.0f, 1.0f);
    s_bLowDetail = m_DetailScalar < 0.75f;
}

void CRenderOptions::SetFullDetail()
{
    m_DistanceScale = 1.0f;
    m_RenderValueB = 1.0f;
    m_EnvMapDetail = 1.0f;
    m_ShaderDetail = 1.0f;
    SetDetailScalar(1.0f);
}

CSettings::CSettings()
{
    // The flag is static, so creating any settings object resets it for the whole program.
    CRenderOptions::s_bLowDetail = false;
    // A derived class sets its own version and control count in its
    // constructor; the table comes with the defaults or the file.
    m_Version = CSettings::GetVersion();
    m_ControlCount = CSettings::GetControlCount();
}

CSettings::~CSettings()
{
    FreeBindings();
    // Both outside pointers are cleared only when they name this object, so destroying settings
    // that are not in use leaves the ones in use attached.
    if (g_pActiveSettings == this)
        g_pActiveSettings = nullptr;
    if (CInputMan* input = CInputMan::GetGlobal(); input && input->GetBindingTable() == this)
        input->SetBindingTable(nullptr);
}

// Setting the pointer to null makes a second call harmless. The control count is not changed here;
// ApplyDefaults and TransferFields set it to 0 themselves after the call.
void CSettings::FreeBindings()
{
    delete[] m_pBindings;
    m_pBindings = nullptr;
}

// Runs last in ApplyDefaults, so a value set here takes precedence over the machine defaults and
// the default bindings.
void CSettings::ApplyGameDefaults() {}

// Without a table the input manager still gets this object, an emptied binding list and the cursor
// sensitivity, but no bindings are added.
void CSettings::ApplyBindings(CInputMan* inputManager)
{
    if (!inputManager)
        return;
    inputManager->SetBindingTable(this);
    // Cleared before the loop adds anything, so applying changed settings again does not leave the
    // former keys bound.
    inputManager->ClearBindings();
    inputManager->SetCursorSensitivity({m_MouseSensitivity, m_MouseSensitivity}, -1);
    if (!m_pBindings)
        return;
    // The cell for control 5 on slot 3 is at 5 * kDeviceSlots + 3. Cells holding 0 are unbound and
    // skipped.
    for (int control = 0; control < m_ControlCount; ++control)
        for (int slot = 0; slot < kDeviceSlots; ++slot)
            if (const uint32_t code = m_pBindings[control * kDeviceSlots + slot])
                inputManager->AddBinding(slot, static_cast<int>(code), control);
}

// Answers 0 for a missing table or an index out of range, the same as for an unbound cell.
uint32_t CSettings::GetBinding(int slot, int control)
{
    if (!m_pBindings || slot < 0 || slot >= kDeviceSlots || control < 0 ||
        control >= m_ControlCount)
        return 0;
    return m_pBindings[control * kDeviceSlots + slot];
}

void CSettings::SetBinding(int slot, int control, uint32_t code, bool unique)
{
    if (!m_pBindings || slot < 0 || slot >= kDeviceSlots || control < 0 ||
        control >= m_ControlCount)
        return;
    // The old code must stay in this cell until the loop is done, because the loop hands it on.
    // With 37 on control 59 and 39 on control 60, giving 59 the code 39 uniquely leaves 60 with
    // 37.
    uint32_t& cell = m_pBindings[control * kDeviceSlots + slot];
    if (unique)
    {
        // Another control with the same code takes this control's old code.
        for (int other = 0; other < m_ControlCount; ++other)
        {
            // Only the same slot is compared: equal numbers on two devices do not conflict.
            uint32_t& otherCell = m_pBindings[other * kDeviceSlots + slot];
            if (other != control && otherCell == code)
                otherCell = cell;
        }
    }
    cell = code;
}

// Rows run from 0 to 101. TransferFields refuses a file with any other count, so changing this
// number makes Load replace existing settings files with the defaults.
int CSettings::GetControlCount()
{
    return 102;
}

// The weaker of the two amounts decides. With 8000000000 bytes of system memory and 30000000 of
// video memory the answer is Medium. An amount equal to a limit counts as reaching it.
CSettings::Quality CSettings::ChooseQuality(uint64_t physicalMemory, uint64_t videoMemory)
{
    if (physicalMemory < 200000000u || videoMemory < 25000000u)
        return Quality::Low;
    if (physicalMemory < 400000000u || videoMemory < 48000000u)
        return Quality::Medium;
    return Quality::High;
}

// Fills in the render values only. It writes into the existing options, so flag bits above the
// lowest three survive, and ApplyDefaults has to replace the options before calling it.
void CSettings::ApplyMachineDefaults()
{
    CRenderOptions& options = m_RenderOptions;
    options.m_Width = 800;
    options.m_Height = 600;
    options.m_ColorDepth = 32;
    options.m_Adapter = 0;
    options.m_DisplayValue2 = 0;
    options.m_RenderFlags |= 0x7u;
    options.m_DistanceScale = 0.0f;

    const uint64_t physicalMemory = platform::GetTotalPhysicalMemory();
    DebugPrintf("System Memory Available: %llu\n", static_cast<unsigned long long>(physicalMemory));
    // Video memory is a constant rather than a measurement, so on a given build only the physical
    // memory changes the outcome.
    const uint64_t videoMemory = kAssumedVideoMemory;
    DebugPrintf("VideoMemoryAvailable: %llu\n", static_cast<unsigned long long>(videoMemory));

    float quality;
    switch (ChooseQuality(physicalMemory, videoMemory))
    {
    case Quality::Low:
        DebugPrintf("Default Settings Set To Low!\n");
        quality = 0.0f;
        options.m_RenderFlags &= ~0x7u;
        options.m_Width = 800;
        options.m_Height = 600;
        break;
    case Quality::Medium:
        DebugPrintf("Default Settings Set To Medium!\n");
        quality = 0.5f;
        // Medium keeps bits 0 and 1 and drops bit 2: 0x7 becomes 0x3. Low clears all three bits
        // and High sets them.
        options.m_RenderFlags = (options.m_RenderFlags | 0x3u) & ~0x4u;
        break;
    default:
        DebugPrintf("Default Settings Set To High!\n");
        quality = 1.0f;
        options.m_RenderFlags |= 0x7u;
        break;
    }
    options.m_DistanceScale = quality;
    options.m_EnvMapDetail = quality;
    options.m_ShaderDetail = quality;
    // Goes through the setter so that s_bLowDetail follows: the Medium value of 0.5 lies below
    // 0.75, so Medium counts as low detail just like Low.
    options.SetDetailScalar(quality);
    options.m_RenderValueB = 1.0f;
    options.m_ColorDepth = 32;
}

// An existing table is kept, and cells without a default entry keep their codes. ApplyDefaults
// frees the table first to start from an empty one.
void CSettings::SetDefaultBindings()
{
    if (!m_pBindings)
    {
        // The count must be set before the loop below, since SetBinding checks every row against
        // it. The new table starts zeroed, which leaves unlisted controls unbound.
        m_ControlCount = GetControlCount();
        m_pBindings = new uint32_t[static_cast<size_t>(m_ControlCount) * kDeviceSlots]();
    }
    // Not unique, because defaults share codes on purpose: a unique 45 for control 50 would take
    // that key away from control 15.
    for (const DefaultBinding& binding : kDefaultBindings)
        SetBinding(binding.slot, binding.control, binding.code, false);
}

std::string CSettings::GetSettingsPath() const
{
    std::string folder;
    GetSaveFolderFor(m_GameFolderName.c_str(), folder);
    // The name is appended without a separator, so the folder has to end in one.
    return folder + kFileName;
}

bool CSettings::Save()
{
    std::string folder;
    // The folder may not exist before the first save.
    if (GetSaveFolderFor(m_GameFolderName.c_str(), folder))
        CreateDirectoryPath(folder.c_str());

    // The record is built in memory and the file replaced in one step, so an
    // interrupted or failed save leaves the previous file as it was.
    CMemoryIOStream stream;
    stream.OpenFile(kFileName, true);
    if (!Write(&stream))
    {
        DebugPrintf("CSettings: the settings could not be written\n");
        return false;
    }
    const std::string path = folder + kFileName;
    if (!SaveFile(path.c_str(), stream.GetMemory(), static_cast<uint32_t>(stream.GetSize())))
    {
        DebugPrintf("CSettings: could not save %s\n", path.c_str());
        return false;
    }
    return true;
}

// The version is what tells Read that the field layout matches, so it has to change whenever the
// fields in TransferFields change in order, size or number.
uint32_t CSettings::GetVersion()
{
    return 42;
}

void CSettings::Load()
{
    const std::string path = GetSettingsPath();
    if (!FileExists(path.c_str()))
    {
        ResetToDefaults();
        return;
    }
    CFileIOStream stream;
    if (!stream.OpenFile(path.c_str(), false))
    {
        // Present but unreadable: play with the defaults, and leave the file
        // alone rather than replace what could not even be looked at.
        DebugPrintf("CSettings: %s could not be read; using the defaults\n", path.c_str());
        ApplyDefaults();
        return;
    }
    // The result alone does not say what went wrong; the members do. Read leaves the file's
    // version in m_Version, and a refused binding count leaves m_ControlCount at 0. A file that
    // ends before the count changes neither further and is caught by the test for completeness.
    const bool complete = Read(&stream);
    // Taken before the stream is closed, while its size and position can still be asked for.
    const int extra = stream.GetSize() - stream.Tell();
    stream.CloseFile();

    // A file that cannot be used is replaced by the defaults, but the
    // player's copy is kept beside it first.
    if (m_Version != GetVersion())
    {
        DebugPrintf("CSettings: %s has version %u, not %u; using the defaults\n", path.c_str(),
                    m_Version, GetVersion());
        KeepUnusableFile(path);
        ResetToDefaults();
    }
    else if (m_ControlCount != GetControlCount())
    {
        DebugPrintf("CSettings: %s holds another control count; using the defaults\n",
                    path.c_str());
        KeepUnusableFile(path);
        ResetToDefaults();
    }
    else if (!complete || !m_pBindings)
    {
        DebugPrintf("CSettings: %s is damaged (cut short); using the defaults\n", path.c_str());
        KeepUnusableFile(path);
        ResetToDefaults();
    }
    else if (extra > 0)
    {
        // Everything the settings hold was read: keep it.
        DebugPrintf("CSettings: %s has %d unexpected bytes at its end; ignoring them\n",
                    path.c_str(), extra);
    }
}

// The copy always has the same name, so a later unusable file takes the place of an earlier copy.
// If the file cannot be loaded nothing is kept, and Load goes on to the defaults all the same.
void CSettings::KeepUnusableFile(const std::string& path)
{
    const std::string kept = path + ".bad";
    uint32_t size = 0;
    uint8_t* bytes = LoadFile(path.c_str(), &size);
    if (!bytes)
        return;
    if (!SaveFile(kept.c_str(), bytes, size))
        DebugPrintf("CSettings: could not keep a copy of %s as %s\n", path.c_str(), kept.c_str());
    else
        DebugPrintf("CSettings: the unusable file is kept as %s\n", kept.c_str());
    // The buffer belongs to this method and is released whether or not the copy could be saved.
    FreeFileBuffer(bytes);
}

// Each chain stops at the first failure, with the fields before it already overwritten. A caller
// that gets false on reading must therefore not use the object as it is; Load sets all the
// defaults again.
bool CSettings::TransferFields(CIOStream& stream, bool write)
{
    CRenderOptions& o = m_RenderOptions;
    bool ok = SerializeInt32(&o.m_DistanceScale, stream, write) &&
              SerializeInt32(&o.m_RenderValueB, stream, write) &&
              SerializeInt32(&o.m_EnvMapDetail, stream, write) &&
              SerializeInt32(&o.m_ShaderDetail, stream, write) &&
              SerializeInt32(&o.m_DetailScalar, stream, write);
    if (!ok)
        return false;
    // A non-finite number in the file would pass every clamp: such a value
    // takes its default.
    const CRenderOptions defaults;
    // Acts on reading only, so saving never alters the values in use.
    auto finite = [write](float& value, float fallback)
    {
        if (!write && !std::isfinite(value))
            value = fallback;
    };
    finite(o.m_DistanceScale, defaults.m_DistanceScale);
    finite(o.m_RenderValueB, defaults.m_RenderValueB);
    finite(o.m_EnvMapDetail, defaults.m_EnvMapDetail);
    finite(o.m_ShaderDetail, defaults.m_ShaderDetail);
    finite(o.m_DetailScalar, defaults.m_DetailScalar);
    // Must follow the finite check, since clamping does not remove a NaN. It limits the value, so
    // 1.7 becomes 1.0, and brings s_bLowDetail up to date, which reading the field alone would not
    // do.
    if (!write)
        o.SetDetailScalar(o.m_DetailScalar);
    ok = SerializeInt32(&o.m_Gamma, stream, write) &&
         SerializeUInt32(&o.m_RenderFlags, stream, write) &&
         SerializeByteBlock(&o.m_bForceHardAlpha, 1, stream, write) &&
         SerializeByteBlock(&o.m_bSafeMode, 1, stream, write) &&
         SerializeByteBlock(&o.m_bLowVideoMemory, 1, stream, write) &&
         SerializeByteBlock(&o.m_bFullScreen, 1, stream, write) &&
         SerializeInt32(&o.m_Width, stream, write) && SerializeInt32(&o.m_Height, stream, write) &&
         SerializeInt32(&o.m_ColorDepth, stream, write) &&
         SerializeInt32(&o.m_Adapter, stream, write) &&
         SerializeInt32(&o.m_DisplayValue2, stream, write) &&
         SerializeInt32(&m_EffectsVolume, stream, write) &&
         SerializeInt32(&m_MusicVolume, stream, write) &&
         SerializeInt32(&m_AmbientVolume, stream, write) &&
         SerializeInt32(&m_VoiceVolume, stream, write) &&
         SerializeInt32(&m_SoundQuality, stream, write) &&
         SerializeByteBlock(&m_bNo3DVirtualization, 1, stream, write) &&
         SerializeByteBlock(&m_OptionByte6, 1, stream, write) &&
         SerializeByteBlock(&m_MouseMode, 1, stream, write) &&
         SerializeByteBlock(&m_bInvertLook, 1, stream, write) &&
         SerializeByteBlock(&m_OptionByte8, 1, stream, write) &&
         SerializeInt32(&m_MouseSensitivity, stream, write) &&
         SerializeInt32(&m_OptionValue, stream, write) &&
         SerializeByteBlock(&m_OptionByte9, 1, stream, write) &&
         SerializeInt32(&m_OptionFloat, stream, write);
    if (!ok)
        return false;
    // Only the floating-point fields need this; every bit pattern of an integer is a number.
    finite(o.m_Gamma, defaults.m_Gamma);
    finite(m_EffectsVolume, kDefaultEffectsVolume);
    finite(m_MusicVolume, kDefaultMusicVolume);
    finite(m_AmbientVolume, kDefaultAmbientVolume);
    finite(m_VoiceVolume, kDefaultVoiceVolume);
    finite(m_SoundQuality, kDefaultSoundQuality);
    finite(m_MouseSensitivity, kDefaultMouseSensitivity);
    finite(m_OptionFloat, kDefaultOptionFloat);

    const int rowSize = kDeviceSlots * static_cast<int>(sizeof(uint32_t));
    if (write)
    {
        uint32_t count = static_cast<uint32_t>(std::max(m_ControlCount, 0));
        if (!SerializeUInt32(&count, stream, true))
            return false;
        if (m_pBindings)
            return SerializeUInt32Array(m_pBindings, m_ControlCount * kDeviceSlots, stream, true);
        // No table yet: every control unbound.
        const uint32_t empty[kDeviceSlots] = {};
        // Writing zero rows gives the file the same layout as with a table, so the count and the
        // data after it still agree when it is read back.
        for (uint32_t row = 0; row < count; ++row)
            if (!stream.WriteToStream(empty, rowSize, 1))
                return false;
        return true;
    }

    uint32_t count = 0;
    if (!SerializeUInt32(&count, stream, false))
        return false;
    FreeBindings();
    // Stays 0 if the count is refused, which is how Load tells a different control count from a
    // file cut short.
    m_ControlCount = 0;
    // The count comes from the file: only our own count is accepted, so a
    // damaged one never decides how much is allocated.
    if (count != static_cast<uint32_t>(GetControlCount()))
        return false;
    m_ControlCount = static_cast<int>(count);
    // Zeroed, so cells that a short file does not reach are unbound rather than undefined. The
    // false result still makes Load discard the table.
    m_pBindings = new uint32_t[static_cast<size_t>(count) * kDeviceSlots]();
    return SerializeUInt32Array(m_pBindings, m_ControlCount * kDeviceSlots, stream, false);
}

bool CSettings::Read(CIOStream* stream)
{
    if (!stream || !SerializeUInt32(&m_Version, *stream, false))
        return false;
    // Nothing more is read from another version, whose fields may lie elsewhere. m_Version keeps
    // the file's number for Load to report.
    if (m_Version != GetVersion())
        return false;
    return TransferFields(*stream, false);
}

bool CSettings::Write(CIOStream* stream)
{
    return stream && SerializeUInt32(&m_Version, *stream, true) && TransferFields(*stream, true);
}

// The order matters: the options are replaced before full screen and the machine values are
// written into them, and the old table is freed before SetDefaultBindings, which would otherwise
// reuse it. Nothing is saved here, which lets Load use the defaults without touching a file it
// could not open.
void CSettings::ApplyDefaults()
{
    // Every render value starts again from the defaults, so nothing of a
    // file that was refused part way through (a NaN gamma, a safe-mode
    // byte) reaches the renderer or is saved again.
    m_RenderOptions = CRenderOptions();
    FreeBindings();
    m_ControlCount = 0;
    m_Version = GetVersion();
    m_EffectsVolume = kDefaultEffectsVolume;
    m_MusicVolume = kDefaultMusicVolume;
    m_AmbientVolume = kDefaultAmbientVolume;
    m_VoiceVolume = kDefaultVoiceVolume;
    m_SoundQuality = kDefaultSoundQuality;
    m_bNo3DVirtualization = 1;
    m_OptionByte6 = 1;
    m_MouseMode = 1;
    m_bInvertLook = 0;
    m_OptionByte8 = 1;
    m_MouseSensitivity = kDefaultMouseSensitivity;
    m_OptionValue = 1000000;
    m_OptionByte9 = 0;
    m_OptionFloat = kDefaultOptionFloat;
    m_RenderOptions.m_bFullScreen = 1;
    ApplyMachineDefaults();
    SetDefaultBindings();
    ApplyGameDefaults();
}

// The result of the save is ignored: if it fails, the defaults still apply for this run.
void CSettings::ResetToDefaults()
{
    ApplyDefaults();
    Save();
}

CSettings* CSettings::GetActive()
{
    return g_pActiveSettings;
}

// The former settings object is not deleted. Passing null leaves none active, and GetRenderOptions
// then answers null.
void CSettings::SetActive(CSettings* settings)
{
    g_pActiveSettings = settings;
}

// The result points into the active settings object, so it must not be kept beyond that object's
// life or after another one is made active.
CRenderOptions* CSettings::GetRenderOptions()
{
    return g_pActiveSettings ? &g_pActiveSettings->m_RenderOptions : nullptr;
}
