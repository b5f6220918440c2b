/*
 * Finds, reads and writes the parameter editor's widgets, converts between text and numbers, and
 * shows the editor's messages. The typed finders all go through one search by name and give null
 * for a missing widget or one of another type. The readers and setters accept that null, so a
 * panel can pass a search result straight on without a check. Nothing is stored here; all state
 * stays in the widgets and the message list.
 */
#include "editors/ParamEditWidgets.h"

#include "platform/DebugPrint.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "ui/BaseUIContainer.h"
#include "world/GameWorld.h"
#include "world/MessageManager.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace param_edit
{
C3DUIElement* FindWidget(C3DUIElement* container, const char* name)
{
    auto* holder = dynamic_cast<CBaseUIContainer*>(container);
    return holder && name ? holder->FindElementByNameAnyDepth(name) : nullptr;
}

C3DUITextField* FindField(C3DUIElement* container, const char* name)
{
    return dynamic_cast<C3DUITextField*>(FindWidget(container, name));
}

C3DUIButton* FindButton(C3DUIElement* container, const char* name)
{
    return dynamic_cast<C3DUIButton*>(FindWidget(container, name));
}

C3DScrollListBox* FindList(C3DUIElement* container, const char* name)
{
    return dynamic_cast<C3DScrollListBox*>(FindWidget(container, name));
}

bool IsOn(const C3DUIElement* button)
{
    if (!button)
        return false;
    const int32_t state = button->GetState();
    return state == UIState::kPressedSelected || state == UIState::kSelected ||
           state == UIState::kSelectedOver;
}

bool IsHeld(const C3DUIElement* button)
{
    if (!button)
        return false;
    const int32_t state = button->GetState();
    return state == UIState::kPressed || state == UIState::kSelected ||
           state == UIState::kSelectedOver;
}

void SetState(C3DUIElement* element, int32_t state)
{
    if (element)
        element->SetState(state);
}

std::string GetText(const C3DUITextField* field)
{
    return field && field->GetLineCount() > 0 ? field->GetLineText(0) : std::string();
}

void SetText(C3DUITextField* field, const std::string& text)
{
    if (!field)
        return;
    field->ClearText(field->GetMaxLines());
    field->AppendText(text.c_str(), true);
}

void SetListLines(C3DScrollListBox* list, const std::vector<std::string>& lines,
                  const std::vector<uint32_t>& colours, int32_t highlighted)
{
    C3DUITextField* field = list ? list->GetTextField() : nullptr;
    if (!field)
        return;
    // One text with a newline between lines keeps empty lines as lines.
    std::string text;
    // The lines "a", "" and "b" become "a\n\nb", which keeps the empty one in its place and the
    // row numbers equal to the indices.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    field->ClearText(0);
    field->AppendText(text.c_str(), true);
    for (size_t i = 0; i < colours.size() && i < lines.size(); ++i)
        field->SetLineColor(uint32_t(i), colours[i]);
    // A negative index highlights the first line.
    list->SetSelectedLine(highlighted < 0 ? 0 : highlighted);
}

int32_t GetListLine(const C3DScrollListBox* list)
{
    return list ? list->GetSelectedLine() : -1;
}

namespace
{
// Only the space character counts; a tab or a newline makes the text invalid. Empty text passes.
bool OnlySpaces(const char* text)
{
    while (*text == ' ')
        ++text;
    return *text == '\0';
}
} // namespace

bool ParseInteger(const std::string& text, int64_t& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left from an
    // earlier call would reject a good number.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // "12 " gives 12, "12x" fails on the rest, and an empty text fails because nothing was read.
    if (end == begin || errno == ERANGE || !OnlySpaces(end))
        return false;
    out = value;
    return true;
}

bool ParseNumber(const std::string& text, float& out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    if (end == begin || !OnlySpaces(end))
        return false;
    out = value;
    return true;
}

std::string FormatNumber(const char* format, double value)
{
    // A longer result is cut to 63 characters and the terminator.
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

CGameObject* LocalPlayerAvatar()
{
    CGameWorld* world = GetGameWorld();
    CSessionManager* session = world ? world->GetSessionManager() : nullptr;
    if (!session)
        return nullptr;
    std::vector<CPlayer*> players;
    session->GetLocalPlayers(players);
    // Only the first entry is looked at; when it is null, a second local player is not tried.
    return players.empty() || !players[0] ? nullptr : players[0]->GetCurrentAvatar();
}

void ShowEditorMessage(const std::string& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a path name is
    // printed as it stands. The log gets the message even without a message manager.
    DebugPrintf("%s\n", text.c_str());
    if (CMessageManager* messages = GetMessageManager())
    {
        messages->ClearLine(0);
        messages->SetMessageLine(text.c_str(), 0);
    }
}

void ClearEditorMessage()
{
    if (CMessageManager* messages = GetMessageManager())
        messages->ClearLine(0);
}
} // namespace param_edit
