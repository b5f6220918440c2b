#pragma once

#include "game/screens/PopupLayer.h"

#include <cstdint>
#include <string>

// A text with an OK button, optionally over a movie and with a mini-game's
// picture: the games' rule messages and the options screen's notices.
class CMessage : public COkayPopup
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/MESSAGE/Message.mesh";
    // Line breaks in front of the text when a movie plays, so that the text
    // starts below the movie.
    static constexpr int32_t kLinesBelowMovie = 19;
    // The button frame that keeps the mesh's own frame.
    static constexpr int32_t kMeshButtonFrame = 3;

    CMessage(const char* text, bool centreText, int32_t buttonFrame, const char* moviePath,
             bool loopMovie, int32_t pictureFrame);
    ~CMessage() override;

    const char* GetName() override { return "CMessage"; }
    void Build() override;
    void SetButtonFrame(int32_t frame);

private:
    std::string m_Text;
    std::string m_MoviePath;
    uint8_t m_bCentreText = 0;
    uint8_t m_bLoopMovie = 0;
    uint8_t m_ButtonFrame = kMeshButtonFrame;
    int8_t m_PictureFrame = -1;
};
