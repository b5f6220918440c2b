#pragma once

#include "editors/BitmapEditorCore.h"
#include "world/3DUIActionLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class C3DDropBox;
class C3DScrollBar;
class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;
class CBitmapLayerGroup;
class CGameLevel;
class CTerrainBitmapLayerDescriptor;
class ITerrainLayerContext;

// The terrain painter's screen: seven tool tabs, each choosing a layer of
// the level's patch terrain (ground types, foliage or heights), a brush and
// its size, a strength and a tool-specific choice; the editing core under
// it paints with the mouse. It also saves the edited layers and the ground
// cache, and toggles the terrain's grid display.
class C3DBitmapEditor : public C3DUIActionLayer, public CBaseBitmapInterface
{
public:
    static constexpr const char* kMeshPath = "data/ombcore/ui/paramedit/bitmap.mesh";
    static constexpr int32_t kTabCount = 7;
    static constexpr int32_t kHeightMapTab = 6;
    static constexpr float kMaxBrushSize = 300.0f;

    // The layer kinds a tab edits.
    enum LayerKind
    {
        kLayerNone = 0,
        kLayerGroundType = 1,
        kLayerFoliage = 2,
        kLayerHeight = 3,
    };

    explicit C3DBitmapEditor(CGameLevel* level);
    ~C3DBitmapEditor() override;

    // On the first activation: the core with its brushes at the bottom of
    // the world's layers, the interface, and the first tab.
    void Activate(bool flag) override;
    void Tick(float seconds) override;
    void HandleInputEvent(CInputEvent* event) override;
    // Nothing for a tab outside 0 to 6 or one whose panel is missing.
    virtual void SelectTab(int32_t tab);

    void OnBrushChanged() override;
    // Nothing under a cursor that rests on the editor's own panels.
    int32_t CursorToLayerPoint(const CVector2& screen, CVector2& layer, int32_t state) override;

    int32_t GetActiveTab() const { return m_ActiveTab; }
    int32_t GetActiveLayerKind() const { return m_ActiveKind; }
    float GetBrushSize(int32_t tab) const { return m_BrushSize[tab]; }
    float GetStrength(int32_t tab) const { return m_Strength[tab]; }
    int32_t GetChoice(int32_t tab) const { return m_Choice[tab]; }
    // The tab's panel, or null.
    C3DUIElement* GetTabGroup(int32_t tab) const;
    CBitmapLayerGroup* GetHeightGroup() const { return m_pHeightGroup; }
    const std::string& GetHeightMapFolder() const { return m_HeightMapFolder; }
    const std::vector<std::string>& GetHeightMapPaths() const { return m_HeightMapPaths; }

    // The terrain's heights as a Targa named name in the height-map folder;
    // false, writing nothing, without a name or a lattice terrain, or when
    // the file could not be written.
    bool SaveHeightMap(const std::string& name);
    // The terrain's heights as text (".omm") in the height-map folder;
    // false without a name or when the export failed.
    bool SaveTerrainMap(const std::string& name);
    // Heights from the image asset at the path, scaled to the height-map
    // tab's strength, over the level's patch frame; the height group is
    // made again from the terrain when next used. False, changing nothing,
    // when the path names no image.
    bool LoadHeightMap(const std::string& path);
    // The height-map list again from the folder's Targa files (made when
    // missing), sorted.
    void RefreshHeightMapList();

private:
    struct TabWidgets
    {
        C3DUIElement* group = nullptr;
        int32_t focus = -1;
        C3DUITextField* title = nullptr;
        C3DDropBox* select = nullptr;
        C3DUITextField* size = nullptr;
        C3DScrollBar* scroll = nullptr;
        C3DUITextField* edit = nullptr;
        C3DUITextField* text = nullptr;
    };

    void CreateCore();
    void FindWidgets();
    void RunCommand(const std::string& name);
    void SaveAll();
    void ToggleGrid();
    void ActivateLayerKind(int32_t kind);
    void FillSelectBox(int32_t tab, const std::vector<std::string>& lines);
    void ApplyChoice(int32_t tab);
    void ApplyStrength(int32_t tab);
    void ConfigureSmoothing();
    void ToolTick(int32_t tab);
    void HeightMapTick();
    void RunHeightMapCommand(const std::string& name);
    // The height group's layer, the group made on first use.
    CTerrainBitmapLayerDescriptor* HeightLayer();
    void RefreshPanel(int32_t tab, bool rewriteEdit);
    float ThumbOf(int32_t tab) const;

    CGameLevel* m_pLevel;
    std::unique_ptr<ITerrainLayerContext> m_pContext;
    CBitmapLayerGroup* m_pGroundGroup = nullptr;  // owned
    CBitmapLayerGroup* m_pFoliageGroup = nullptr; // owned
    CBitmapLayerGroup* m_pHeightGroup = nullptr;  // owned
    float m_BrushSize[kTabCount] = {0.0f, 20.0f, 200.0f, 30.0f, 30.0f, 70.0f, -1.0f};
    int32_t m_Choice[kTabCount] = {};
    float m_Strength[kTabCount] = {1.0f, 1.0f, 1.0f, 0.3f, 2.0f, 1.0f, 200.0f};
    int32_t m_ActiveKind = kLayerNone;
    int32_t m_ActiveTab = -1;
    std::string m_HeightMapFolder = "data/height_maps";
    std::vector<std::string> m_HeightMapPaths;
    int32_t m_LastHeightMapLine = -1;
    C3DScrollListBox* m_pFileList = nullptr;
    C3DUITextField* m_pFilenameEdit = nullptr;
    C3DUITextField* m_pAdditionalInfo = nullptr;
    TabWidgets m_Tabs[kTabCount];
    C3DUITextField* m_pBrushSizeText = nullptr;
    bool m_bSetUp = false;
};

// Installs the opener the bitmap-editor word calls: it opens the editor
// only on a loaded level with patch terrain and while no editing core
// exists.
void InstallBitmapEditor();
// The opener itself.
void OpenBitmapEditorOnLevel();
