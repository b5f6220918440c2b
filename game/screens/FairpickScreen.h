#pragma once

#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <utility>
#include <vector>

class C3DUIButton;
class C3DUIButtonGroup;
class C3DUIManager;
class C3DUITextField;
class C3DUIElement;
class CFairpickLogic;
class CInputEvent;
class CInputMan;
class CMaterial;
class CRenderContext;
class CUIMovie;
class CUIAttachPoint;
class CUINode;
struct CLockedSurfaceInfo;
struct CQuadVertex;

// A case that opens like a lid: the button the player clicks, the lid node
// that opens and the case node under it.
class CButtoncase
{
public:
    CButtoncase(CUINode* lid, CUINode* caseNode, C3DUIButton* button)
        : m_pLid(lid), m_pCase(caseNode), m_pButton(button)
    {
    }

    // Gives lid, case and button the state (only when all three exist).
    void SetState(int32_t state);
    int32_t GetButtonState() const;
    void PlayLidAnimation(const char* name);
    // Queues the lid's animation and the case's transition and animation,
    // restarts the case's time and makes the case the logic's awaited
    // element; false when lid or case is missing.
    bool OpenCase(const char* lidAnimation, const char* caseTransition, const char* caseAnimation);
    bool PlayCaseAnimation(const char* transition, const char* animation);

    uint8_t m_bOpen = 0;
    CUINode* m_pLid = nullptr;
    CUINode* m_pCase = nullptr;
    C3DUIButton* m_pButton = nullptr;
};

// The base of the in-game screens: the game's board mesh in the layer's own
// manager and, over it, the common elements every mini-game shares (the
// side panel with quit, help and scores, a foreground movie box, the begin
// banner) in a second manager. It watches the keyboard for the skip word and
// raises a request the running game polls.
class CFairpickScreen : public C3DUIActionLayer
{
public:
    static constexpr const char* kSkipWord = "QUILTER";
    // The input control a board's click comes on.
    static constexpr int kSelectControl = 1;
    // The moving frame behind the boards that show one.
    static constexpr const char* kFrameMoviePath =
        "data/ui/ingame/MovingForward/bink/background1.bik";
    static constexpr const char* kCommonElementsPath =
        "Data/ui/ingame/commonelements/commonelements.mesh";

    CFairpickScreen();
    ~CFairpickScreen() override;

    // Builds the board (Build) when the screen is shown while it needs one.
    void Activate(bool flag) override;
    void Tick(float seconds) override;
    void Destroy() override;
    void Render(CRenderContext* renderContext, CLockedSurfaceInfo** backBufferLock) override;
    void HandleInputEvent(CInputEvent* event) override;

    // Loads the game's mesh and the common elements and binds the latter.
    virtual void LoadCommonElements(CRenderContext* renderContext, const char* meshPath);

    // True once per typed skip word.
    bool TakeSkipRequest();
    void WatchSkipWord(const CInputEvent& event);
    void PlayBustMovie();
    void PlayStrikeMovie();
    bool ShowBeginBanner();
    bool HideBeginBannerWhenDone();
    void SetPanelExpanded(bool expand);
    void ShowScoresPopup();
    // "textfield_Rounds" of the game group shows round index + 1.
    void ShowRoundNumber(int32_t roundIndex);
    // Fills the list with a record per index from first to last; false (the
    // records so far kept) at the first index missing a button, lid or case.
    bool BuildCaseButtons(C3DUIButtonGroup* group, std::vector<CButtoncase*>& list,
                          const char* buttonPrefix, const char* lidPrefix, const char* casePrefix,
                          int32_t last, int32_t first, int32_t rolloverCue, int32_t selectCue);

    C3DUIManager* GetCommonElements() const { return m_pCommonElements; }
    C3DUIButtonGroup* GetGameGroup() const { return m_pGameGroup; }
    CUIMovie* GetForegroundMovieBox() const { return m_pForegroundMovieBox; }
    bool IsPanelExpanded() const { return m_bPanelExpanded != 0; }

    // A material of the world's data set by its name; null without a data
    // set or without a material of that name. The boards' elements take
    // their pictures this way.
    static CMaterial* FindDataSetMaterial(const char* name);
    // Fills a flat quad at depth x: corner i at positions[i] (y, z) with
    // texture coordinate uv[i], all of one colour; the boards' elements draw
    // their tiles with it.
    // The data set's material of the path (see FindDataSetMaterial), given
    // the blend mode when there is one.
    static CMaterial* FindBlendedMaterial(const char* path, uint32_t blendMode);
    // The same for the board picture "DATA/UI/ingame/<folder>/<name>.tga".
    static CMaterial* FindBoardPicture(const char* folder, const char* name, uint32_t blendMode);
    // A flat quad with every corner at the origin and of the colour.
    static void ClearFlatQuad(CQuadVertex (&quad)[4], uint32_t colour);
    static void FillFlatQuad(CQuadVertex (&quad)[4], float x, const float (*positions)[2],
                             const float (*uv)[2], uint32_t colour);

protected:
    // Where a board element is drawn: the game mesh's "attach" point and the
    // corners (min x, y, z, then max x, y, z) of its box attach point.
    struct CBoardBox
    {
        CUIAttachPoint* m_pAttach = nullptr;
        int32_t m_AttachIndex = -1;
        float m_Corners[6] = {};
    };

    // Loads the game's mesh and the common elements; the mesh's "ButG_Main"
    // group, null without it.
    C3DUIButtonGroup* LoadBoard(const char* meshPath);
    // A board screen's parts, made when it is shown while NeedsBuild() says
    // so; a screen that builds itself elsewhere keeps both defaults.
    virtual void Build() {}
    virtual bool NeedsBuild() const { return false; }
    // The group's intro movie box ("Moviebox", hidden until it plays) and
    // frame movie ("Movie_frame"), which starts to loop the given movie
    // (none for null).
    static void FindBoardMovies(C3DUIButtonGroup* group, CUIMovie*& movieBox, CUIMovie*& frameMovie,
                                const char* frameMoviePath = nullptr);
    // A cursor point of a width x height window in the pixels of the
    // 800 x 600 layout the boards' hit areas are given in; an unknown size
    // leaves the point as it is.
    static void ToLayoutPixels(int32_t& x, int32_t& y, int32_t width, int32_t height);
    // The cursor in the pixels of the 800 x 600 layout; false (and the
    // point untouched) without the world's input.
    static bool GetLayoutCursor(int32_t& x, int32_t& y);
    // The box of the "attach" point: the mesh's box attach point at the
    // point's index, else the mesh's first box. False (and the board has no
    // place) without the point, its mesh or a box.
    bool FindBoardBox(CBoardBox& box);
    // Hangs the board element on the attach point's node and hands it to
    // the layer's manager, which owns it from then on (without a manager it
    // is deleted).
    void AddBoardElement(C3DUIElement* board, const CBoardBox& box);
    // Makes the board element (make is given the box) and adds it as
    // AddBoardElement does; null, and nothing made, without the box.
    template <typename TMake>
    auto PlaceBoardElement(TMake make) -> decltype(make(std::declval<const CBoardBox&>()))
    {
        CBoardBox box;
        if (!FindBoardBox(box))
            return nullptr;
        auto* board = make(box);
        AddBoardElement(board, box);
        return board;
    }
    // LoadBoard; once the mesh is there, the game's running logic (when one
    // of the screen's game runs) becomes the screen's.
    template <typename TLogic>
    C3DUIButtonGroup* LoadBoardFor(const char* meshPath, TLogic*& logic)
    {
        C3DUIButtonGroup* group = LoadBoard(meshPath);
        if (group)
            if (auto* running = dynamic_cast<TLogic*>(FindRunningLogic()))
                logic = running;
        return group;
    }
    static CFairpickLogic* FindRunningLogic();
    // The group's text field of that name, emptied; null without it.
    static C3DUITextField* FindClearedField(C3DUIButtonGroup* group, const char* name);

    // What the pointer does over a board this tick.
    struct CBoardPointer
    {
        // The world's input; null without a world.
        CInputMan* m_pInput = nullptr;
        // The cursor in layout pixels (0, 0 without input).
        int32_t m_X = 0;
        int32_t m_Y = 0;
        // A popup holds the board: the player's moves wait.
        bool m_bPopupOpen = false;
    };
    // Ticks the common elements and reads the pointer for the board.
    CBoardPointer TickBoardPointer(float seconds);
    // True on the tick the select control goes down; the latch holds it
    // until it is released. Without input nothing is pressed.
    static bool TakeNewPress(CInputMan* input, uint8_t& latch);

    C3DUIManager* m_pCommonElements = nullptr; // owned
    C3DUIButtonGroup* m_pGameGroup = nullptr;
    CUIMovie* m_pForegroundMovieBox = nullptr;
    C3DUIButton* m_pQuitButton = nullptr;
    C3DUIButton* m_pExpandButton = nullptr;
    C3DUIButton* m_pRetractButton = nullptr;
    C3DUIButton* m_pHelpButton = nullptr;
    C3DUIButton* m_pScoresButton = nullptr;
    uint8_t m_bPanelExpanded = 0;
    CUINode* m_pPanelNode = nullptr;
    uint8_t m_bSkipRequest = 0;
    int32_t m_SkipWordPosition = 0;
    CUINode* m_pBeginBanner = nullptr;
};
