#pragma once

#include "world/3DUIActionLayer.h"

#include <string>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIElement;
class CUIMovie;

// The round results: the outcome of the round with its scores and the
// round's line from the results texts, over the instructions popup's mesh.
// Closing it lets the game's end-of-round flow go on.
class CResults : public C3DUIActionLayer
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/instructions/instructions.mesh";

    CResults(const char* message, const char* text);
    ~CResults() override;

    // The popup builds itself when the world pushes it.
    void Activate(bool flag) override;
    const char* GetName() override { return "CResults"; }
    virtual void Build();
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    void Destroy() override;

    const std::string& GetMessage() const { return m_Message; }
    const std::string& GetText() const { return m_Text; }

private:
    std::string m_Message;
    std::string m_Text;
    C3DUIButtonGroup* m_pMainGroup = nullptr;
    C3DUIButton* m_pOkay = nullptr;
    C3DUIElement* m_pYes = nullptr;
    C3DUIElement* m_pYesHighlight = nullptr;
    CUIMovie* m_pMovieBox = nullptr;
};
