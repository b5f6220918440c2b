/*
 * Scrolls the credits through a text window, starting over when they have run out, until the
 * player returns to the main menu. Build fills the field once and works out how far the text has
 * to travel; Tick moves the offset and checks the back button. The button and the back control
 * both end in LeaveToMenu, which destroys this layer and then pushes the menu. The m_bDestroyed
 * flag keeps that from happening twice.
 */
#include "game/screens/Credits.h"

#include "core/InputEvent.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/screens/ShellCommon.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/StringTable.h"

#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

// The credits, block by block: a heading, its entries and the empty lines
// after them. Every name, firm, address and notice is our own invention.
const char* const CCredits::kCreditsLines[kCreditsLineCount] = {
    "Featuring the Voice of",
    "Barnaby Quillfeather",
    "",
    "Developed by",
    "Lanternfold Interactive",
    "www.lanternfold.example",
    "",
    "",
    "Studio Manager/Producer",
    "Odessa Marrowgate",
    "",
    "Development Manager",
    "Tobiah Wrenfield",
    "",
    "Development",
    "Ilse Crowthorne",
    "Peregrin Alder",
    "Mireille Vantwood",
    "Casimir Holloway",
    "Junie Brackenridge",
    "Ansel Oakhurst",
    "",
    "Art ",
    "Delphine Marsh",
    "Rook Penhallow",
    "Sable Ingleby",
    "Fenwick Dray",
    "Leontyne Foss",
    "Corwin Ashdown",
    "Maribel Stroud",
    "Emrys Tallow",
    "Quenby Larkspur",
    "",
    "Sound Design and Music",
    "Hollis Bellweather",
    "",
    "Special Thanks to:",
    "Agatha Pennywhistle",
    "Bram Thistlewood",
    "Clementine Orrery",
    "Dorian Fallowmere",
    "Eulalie Copperfield",
    "Fitzroy Gale",
    "Ginevra Hatchling",
    "Horace Underbough",
    "Isadora Fernsby",
    "Jasper Quimby",
    "Kestrel Moorcroft",
    "Lavinia Sturgess",
    "Montague Reedling",
    "Nerys Ambergate",
    "",
    "Brightwater Publishing Company",
    "",
    "Vice President of Business",
    "Development",
    "Octavia Greaves",
    "",
    "Producers",
    "Percival Loam",
    "Rosalind Tarrant",
    "Silas Whitcombe",
    "",
    "Sr. Product Manager",
    "Theodora Blackmere",
    "",
    "Product Manager",
    "Ulric Hazeldene",
    "",
    "Art Direction",
    "Verity Oldcastle",
    "Wystan Crane",
    "Paper Kite Design Works",
    "",
    "Special Thanks",
    "Xanthe Merriweather",
    "Yardley Pike",
    "Zinnia Cobb",
    "Alaric Dunmore",
    "Beatrix Sallow",
    "Cyprian Vale",
    "Dulcie Harrow",
    "Evander Knoll",
    "Flavia Rushmore",
    "Gideon Tuck",
    "Honora Bexley",
    "Ignatius Fell",
    "Juniper Stowe",
    "Killian Marbury",
    "Linnea Coldwell",
    "Quality Assurance",
    "",
    "Vice President of QA",
    "Magnus Everly",
    "",
    "QA Manager",
    "Nola Fairbairn",
    "",
    "Lead Tester",
    "Osric Pemberton",
    "",
    "QA Team",
    "Prudence Lyle",
    "Quill Abernathy",
    "Reuben Sedgwick",
    "Saffron Dale",
    "Thaddeus Moss",
    "",
    "Standards Lead",
    "Ursula Kettering",
    "",
    "Senior Standards Tester",
    "Valentin Osgood",
    "",
    "Standards Team",
    "Winifred Ashcombe",
    "",
    "Production Development Coordinator",
    "Xavier Lindqvist",
    "",
    "Special Thanks",
    "Yolanda Brisk",
    "Zebedee Hartwell",
    "Araminta Cole",
    "Benedikt Sorrel",
    "Celestine Vayne",
    "Desmond Ripley",
    "",
    "Silver Lantern Formats Limited",
    "",
    "President & CEO",
    "Eleanor Quintrell",
    "",
    "Executive in Charge of the Show",
    "Felix Ambrose",
    "",
    "Director of Production",
    "Georgiana Pell",
    "",
    "Manager of Production",
    "Hugo Wainwright",
    "",
    "Starfield Television Studios",
    "President",
    "Imogen Castellane",
    "",
    "Senior Director",
    "Jerome Alcott",
    "",
    "Our thanks go to everyone who played the early",
    "versions, sent us their notes and kept asking",
    "for one more case to open. This game is",
    "better for every one of you, and we hope",
    "you enjoy playing it as much as we did.",
    "",
    "",
    "Fairpick is a trademark of Silver Lantern Formats Limited.",
    "",
    "Format created by:",
    "Kettle & Finch Productions, devised by Lucian Kettle",
    "",
    "Lanternfold and its logo are trademarks of Lanternfold Interactive.",
    "",
    "The ratings icon is a trademark of the Invented Software Ratings Board.",
    "",
    "Movies play through the Cinderbox Video Library, (c) Cinderbox Labs.",
};

namespace
{
// Compared directly in HandleInputEvent, so going back by this control does not depend on the mesh
// having a back button.
constexpr int32_t kCreditsBackControl = 124;
} // namespace

CCredits::CCredits()
{
    SetModal(true);
}

CCredits::~CCredits() = default;

void CCredits::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    // A second build would append all the lines again and keep adding to m_LineCount, so only the
    // first activation builds.
    if (flag && !m_bBuilt)
    {
        m_bBuilt = true;
        Build();
    }
}

void CCredits::Build()
{
    SetClearBeforeDrawing(false);
    LoadUI(kMeshPath, true);
    m_pMain = FindUIElement<C3DUIButtonGroup>(Get3DUIManager(), "ButG_Main");
    // Without the main group Tick does nothing, but the back control can still close the screen.
    if (!m_pMain)
        return;
    if (C3DUIButton* back = FindUIElement<C3DUIButton>(m_pMain, "but_back"))
        if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        {
            back->SetRolloverSoundById(world->GetClickSoundCue(0), false);
            back->SetSelectSoundById(world->GetClickSoundCue(1), false);
        }

    m_pText = FindUIElement<C3DUITextField>(m_pMain, "textfield_credits");
    // A missing text field leaves an empty page that still works: m_pMain is set, so Tick goes on
    // reading the back button.
    if (!m_pText)
        return;
    // The padding and the wrap length below read the number back through GetVisibleLines, so they
    // follow what the field reports and not the constant requested here.
    m_pText->SetVisibleLines(kVisibleLines);
    // The credits begin just below the window: one empty line per visible
    // line goes first.
    m_pText->ClearText(kKeptLines);
    for (uint32_t i = 0; i < m_pText->GetVisibleLines(); ++i)
        m_pText->AppendText("\n", false);
    // A string-table entry may replace a line; the lines without one (the
    // names above all) are the norm here, so a miss is not logged.
    const CStringTable* table = GetCurrentStringTable();
    for (const char* line : kCreditsLines)
    {
        // The line itself is the lookup key, so rewording a credit also changes which string-table
        // entry it matches. The line break is added after the lookup and is not part of the key.
        const CStringTableEntry* entry = table ? table->FindEntry(line, false) : nullptr;
        const std::string text = (entry ? entry->m_Text : std::string(line)) + "\n";
        m_pText->AppendText(text.c_str(), true);
        // Counts the credit lines only; the empty lines in front are added separately to the wrap
        // length.
        ++m_LineCount;
    }
    m_ScrollOffset = 0.0f;
    m_pText->SetScrollOffset(m_ScrollOffset);
    m_VisibleLineCount = int32_t(m_pText->GetVisibleLines());
    // The full distance is the leading empty lines plus the credits. For example, 100 lines in a
    // window of 20 give 120, the point where the last line has moved out of view.
    m_WrapLength = m_LineCount + m_VisibleLineCount;
}

void CCredits::Tick(float seconds)
{
    if (!m_pMain)
        return;
    C3DUIActionLayer::Tick(seconds);
    // Tested again because Destroy clears m_pMain; if the base tick leads there, the rest must not
    // run.
    if (!m_pMain)
        return;
    if (m_pText && m_ScrollSpeed != 0.0f)
    {
        // The offset is measured in lines and runs from 0 into the negative, hence the comparison
        // by absolute value. At a speed of 2, a frame of half a second moves the text by one line.
        // Past the wrap length it jumps back to 0, where the empty lines fill the window again.
        m_ScrollOffset -= seconds * m_ScrollSpeed;
        if (std::fabs(m_ScrollOffset) > float(m_WrapLength))
            m_ScrollOffset = 0.0f;
        m_pText->SetScrollOffset(m_ScrollOffset);
    }
    std::vector<std::string> names;
    m_pMain->CollectSelectedNames(names);
    for (const std::string& name : names)
        if (strcasecmp(name.c_str(), "but_back") == 0)
        {
            LeaveToMenu();
            // The layer is destroyed at this point and m_pMain is null, so the remaining names are
            // not looked at.
            return;
        }
}

void CCredits::LeaveToMenu()
{
    if (m_bDestroyed)
        return;
    // Destroy sets m_bDestroyed, so a second request ends at the check above. No member is used
    // after this call. The menu is created only if there is a world to take it, so it is never
    // left without an owner.
    Destroy();
    if (CFairpickWorld* world = CFairpickWorld::GetInstance())
        if (CGameActionLayer* menu = MakeScreen("CMainScreen", CScreenArgs()))
            world->PushLayer(menu);
}

void CCredits::Destroy()
{
    // The world may destroy a layer again when it clears its stack.
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    // Tick depends on this pointer, so clearing it stops the scrolling and the button checks even
    // if the object lives on for a while.
    m_pMain = nullptr;
    m_pText = nullptr;
    C3DUIActionLayer::Destroy();
}

void CCredits::HandleInputEvent(CInputEvent* event)
{
    if (!event || m_bDestroyed)
        return;
    C3DUIActionLayer::HandleInputEvent(event);
    // The base class sees the event first. If that already closed the screen, the check in
    // LeaveToMenu turns this call into a no-op. There is no leave animation, so the menu follows
    // at once.
    if (event->m_Control == kCreditsBackControl)
        LeaveToMenu();
}

const char* CCredits::GetName()
{
    return "CCredits";
}
