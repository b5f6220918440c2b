/*
 * Fills an OK popup with a text, an optional movie and an optional picture. The constructor only
 * stores the choices, and Build applies them once the popup's mesh is loaded. Whether a movie path
 * was given decides both the popup's background and where the text starts.
 */
#include "game/screens/Message.h"

#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/screens/PopupElements.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"

// A null text or path becomes an empty string, and Build takes an empty path to mean no movie.
CMessage::CMessage(const char* text, bool centreText, int32_t buttonFrame, const char* moviePath,
                   bool loopMovie, int32_t pictureFrame)
    : m_Text(text ? text : ""), m_MoviePath(moviePath ? moviePath : ""),
      m_bCentreText(centreText ? 1 : 0), m_bLoopMovie(loopMovie ? 1 : 0),
      m_ButtonFrame(uint8_t(buttonFrame)), m_PictureFrame(int8_t(pictureFrame))
{
}

CMessage::~CMessage() = default;

void CMessage::Build()
{
    if (!LoadOkayPopup(kMeshPath))
        return;
    C3DUIManager* manager = Get3DUIManager();
    if (m_ButtonFrame != kMeshButtonFrame)
        SetButtonFrame(m_ButtonFrame);

    const bool withMovie = !m_MoviePath.empty();
    if (withMovie)
    {
        m_pMovieBox = FindElementAs<CUIMovie>(manager, "moviebox_bg");
        PlayBoxMovie(m_pMovieBox, m_MoviePath.c_str(), m_bLoopMovie != 0, 3);
    }
    else if (C3DUIElement* popup = m_pMainGroup->FindElementByName("node_popup"))
        popup->SetMultiTextureFrame("multitexture_message", 1, false);

    if (C3DUITextField* field = FindElementAs<C3DUITextField>(m_pMainGroup, "textfield_message"))
    {
        // With a movie the text "Hi" becomes 19 line breaks and then "Hi", so it starts on the
        // twentieth line.
        std::string shown = withMovie ? std::string(size_t(kLinesBelowMovie), '\n') : "";
        shown += m_Text;
        WriteFieldText(field, shown.c_str());
        if (m_bCentreText)
        {
            // The text is already in the field, so its layout is redone after the alignment
            // changes.
            field->SetAlignment(1);
            field->RefreshLayout(true);
        }
    }

    if (C3DUIElement* picture = m_pMainGroup->FindElementByName("node_minigames"))
    {
        if (m_PictureFrame == -1)
            picture->SetState(UIState::kHidden);
        else
        {
            picture->SetState(UIState::kNormal);
            picture->SetMultiTextureFrame("multitexture_minigames", uint32_t(m_PictureFrame),
                                          false);
        }
    }
}

void CMessage::SetButtonFrame(int32_t frame)
{
    // The button and its highlight change together or not at all.
    if (!m_pYes || !m_pYesHighlight)
        return;
    m_pYes->SetMultiTextureFrame("multitexture_but", uint32_t(frame), false);
    m_pYesHighlight->SetMultiTextureFrame("multitexture_but", uint32_t(frame), false);
}
