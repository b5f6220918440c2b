#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <string>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class CUIMovie;

// A text with an OK button, optionally over a movie and with a mini-game's
// picture: the games' rule messages and the options screen's notices.
class CMessage : public C3DUIActionLayer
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

    // The popup builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CMessage"; }
    virtual void Build();
    void SetButtonFrame(int32_t frame);
    void UpdateHighlight();
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;

private:
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    std::string m_Text;
    std::string m_MoviePath;
    C3DUIButton* m_pOkay = nullptr;
    C3DUIElement* m_pYes = nullptr;
    C3DUIElement* m_pYesHighlight = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
    uint8_t m_bCentreText = 0;
    uint8_t m_bLoopMovie = 0;
    uint8_t m_ButtonFrame = kMeshButtonFrame;
    int8_t m_PictureFrame = -1;
};
