#pragma once

#include "game/screens/PopupLayer.h"

#include <string>

// The round results: the outcome of the round with its scores and the
// round's line from the results texts, over the instructions popup's mesh.
// Closing it lets the game's end-of-round flow go on.
class CResults : public COkayPopup
{
public:
    static constexpr const char* kMeshPath = "DATA/UI/POPUPS/instructions/instructions.mesh";

    CResults(const char* message, const char* text);
    ~CResults() override;

    const char* GetName() override { return "CResults"; }
    void Build() override;

    const std::string& GetMessage() const { return m_Message; }
    const std::string& GetText() const { return m_Text; }

private:
    std::string m_Message;
    std::string m_Text;
};
