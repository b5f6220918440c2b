// The path panel "PathEdit": the AI manager's paths in "ListBox", a new
// path by the name typed in "PathName", saving, and the path edit mode that
// builds the graph with the keyboard and the pick point.
#include "editors/ParamEditPanels.h"

#include "ai/3DPath.h"
#include "ai/AIMan.h"
#include "ai/Cameras.h"
#include "assets/ParamDef.h"
#include "assets/ParamEditorInterface.h"
#include "assets/PathParamDef.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/InputEvent.h"
#include "core/Random.h"
#include "core/math/Box.h"
#include "core/math/XForm.h"
#include "editors/ParamEditWidgets.h"
#include "physics/objects/Creature.h"
#include "platform/DebugPrint.h"
#include "platform/KeyCodes.h"
#include "render/DebugDrawing.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "world/GameWorld.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace param_edit;

namespace
{
// The editor's own pick and step-back controls (unbound by default; in
// edit mode a left or right click in the world view does the same).
constexpr int32_t kPathControlPickNode = 65;
constexpr int32_t kPathControlStepBack = 66;

// Used twice: as the height above the pick point where new nodes start, and as the distance the
// pick must travel during a drag before the space key adds another node.
constexpr float kNewNodeLift = 0.5f;
constexpr float kHoverReach = 3.0f;
constexpr uint32_t kPickBoxYellow = 0xFFFFFF00u;

constexpr const char* kKeyHelp = "<CTRL-S> save, <L-CLICK> Select, <L-CLICK> cancel, <SPACE> new, "
                                 "<M> move, <L> link, <U> unlink, <DEL> delete, <ESC> quit";

float Distance(const CVector3& a, const CVector3& b)
{
    const CVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The local player's creature, or null.
CCreature* LocalCreature()
{
    // The cast gives null for a missing avatar and also for one that is not a creature; the
    // callers then work from the camera instead.
    return dynamic_cast<CCreature*>(LocalPlayerAvatar());
}

// The level's active camera; without one, a camera at the origin looking
// along x.
CXForm CameraFrame()
{
    CXForm frame;
    frame.SetIdentity();
    IGameLevel* level = GetCurrentLevel();
    // A missing level, a missing camera and a camera that is not a CGenericCam all end in a null
    // cast, which leaves the identity frame in place.
    if (auto* camera = dynamic_cast<CGenericCam*>(level ? level->GetActiveCamera() : nullptr))
        frame = camera->GetView().m_XForm;
    return frame;
}

// Row 0 of the orientation is taken as the viewing direction, so with the identity frame a
// distance of 2 gives the point (2, 0, 0).
CVector3 Ahead(const CXForm& camera, float distance)
{
    return camera.position + camera.orientation.row[0] * distance;
}

// Where path editing puts and finds nodes: the local creature's position,
// else the point 2 units ahead of the camera.
CVector3 PathPickPoint()
{
    if (CCreature* creature = LocalCreature())
        return creature->GetWorldOrientation().position;
    return Ahead(CameraFrame(), 2.0f);
}

// Distance from the point to the nearest place on the segment a-b, ends included. With a = (0, 0,
// 0), b = (20, 0, 0) and the point (25, 0, 3), t is 500 / 400 = 1.25, is clamped to 1, and the
// distance is measured to b: about 5.83.
float SegmentDistance(const CVector3& point, const CVector3& a, const CVector3& b)
{
    const CVector3 ab = b - a;
    const float length2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    const CVector3 ap = point - a;
    // A segment of no length would divide by zero; t = 0 then measures to a.
    float t = length2 > 0.0f ? (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Distance(point, a + ab * t);
}

// The node under the pick: within 3 units of the creature's position
// (nearest first), or else nearest the camera's line of sight from 2 to 22
// units ahead and within 3 units of it; -1 for none.
int32_t HoveredNode(const C3DPath& path)
{
    // Decided once for the whole scan, so that distances to the creature are not compared with
    // distances to the line of sight.
    const bool byCreature = LocalCreature() != nullptr;
    const CVector3 pick = PathPickPoint();
    const CXForm camera = CameraFrame();
    const CVector3 from = Ahead(camera, 2.0f);
    const CVector3 to = Ahead(camera, 22.0f);
    int32_t best = -1;
    float bestDistance = kHoverReach;
    float bestFromEye = 0.0f;
    for (int32_t i = 0; i < path.GetNodeCount(); ++i)
    {
        const CVector3& at = path.GetNode(i)->m_Position;
        const float d = byCreature ? Distance(at, pick) : SegmentDistance(at, from, to);
        // Of two nodes as near the line, the one nearer the eye is in front.
        const float fromEye = Distance(at, camera.position);
        // The first test lets in a node at exactly 3 units while nothing is found yet; after that
        // only a smaller distance wins, or an equal one nearer the camera. Two nodes on the line
        // of sight, 5 and 10 units ahead, are both at distance 0, and the one at 5 wins whichever
        // index comes first.
        if ((best < 0 && d <= kHoverReach) || d < bestDistance ||
            (d == bestDistance && fromEye < bestFromEye))
        {
            best = i;
            bestDistance = d;
            bestFromEye = fromEye;
        }
    }
    return best;
}

// Edges that start or end at the node cost their new length.
void UpdateEdgeCosts(C3DPath& path, int32_t node)
{
    // Link stores one edge for each direction, so both ends are compared and both directions get
    // the new length. An edge with a negative start is skipped before its ends are used as node
    // indices.
    for (int32_t i = 0; i < path.GetEdgeCount(); ++i)
    {
        CPathEdge* edge = path.GetEdge(i);
        if (edge->m_From < 0 || (edge->m_From != node && edge->m_To != node))
            continue;
        edge->m_Cost =
            Distance(path.GetNode(edge->m_From)->m_Position, path.GetNode(edge->m_To)->m_Position);
    }
}

// A pair of edges between two nodes, one each way; a direction that exists
// already is not doubled.
void Link(C3DPath& path, int32_t a, int32_t b)
{
    // The same edge value serves both directions, since the straight-line cost is equal either
    // way. Both indices must name existing nodes, because their positions are read without a
    // check.
    CPathEdge edge = path.NewEdge();
    edge.m_Cost = Distance(path.GetNode(a)->m_Position, path.GetNode(b)->m_Position);
    if (path.FindEdgeTo(a, b) < 0)
        path.AddEdge(a, b, edge);
    if (path.FindEdgeTo(b, a) < 0)
        path.AddEdge(b, a, edge);
}

// A new node at the point, joined to another node (none for -1).
int32_t AddJoinedNode(C3DPath& path, int32_t joinedTo, const CVector3& point)
{
    // A negative snap distance never reuses a node.
    const int32_t node = path.FindOrAddNode(point, -1.0f);
    if (joinedTo >= 0)
        Link(path, joinedTo, node);
    return node;
}

// One object serves every path definition, with a State for each. UpdateEditor polls the widgets
// and moves a dragged node; HandleEditorEvent turns clicks and keys into mode changes. A drag
// started by a key therefore only shows its effect at the next UpdateEditor. The value is passed
// into each call and its path is read from it anew, never kept in the State as the current one.
class CPathPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        // The first use of a definition creates its State with the default values; later openings
        // find the old one, so what is left of an earlier edit is cleared before the list is
        // filled.
        State& state = m_States[&def];
        LeaveEditMode(def, value, state);
        Refresh(def, value, state);
    }

    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        State& state = m_States[&def];
        C3DUIElement* panel = def.GetEditPanel();
        bool changed = false;
        const int32_t row = GetListLine(FindList(panel, "ListBox"));
        // Row 0 is "NULL" and row n stands for paths[n - 1], hence the <= against the size: with
        // three paths, row 3 is valid and stores paths[2].
        if (row != state.row && row >= 0 && size_t(row) <= state.paths.size())
        {
            // Must come before the store: it clears the selected node on the path the value still
            // names. After the store it would reach the new path, and the old one would keep its
            // mark.
            LeaveEditMode(def, value, state);
            ParamStore<C3DPath*>(value, row == 0 ? nullptr : state.paths[size_t(row) - 1]);
            // Also brings state.row in line with the value, so that the next update does not take
            // the same row for a new choice.
            Refresh(def, value, state);
            changed = true;
        }
        if (C3DUIButton* add = FindButton(panel, "NewButton"); IsOn(add))
        {
            // Put back to normal at once, or the button would still count as on at the next update
            // and the click would be handled again.
            SetState(add, UIState::kNormal);
            const std::string name = GetText(FindField(panel, "PathName"));
            CAIMan* ai = GetCurrentAIManager();
            // "NULL" is the list's word for no path, and Refresh writes it into this field when
            // the value has none, so it is not accepted as a name in any letter case.
            if (ai && !name.empty() && strcasecmp(name.c_str(), "NULL") != 0)
            {
                LeaveEditMode(def, value, state);
                ParamStore<C3DPath*>(value, ai->FindOrLoadPath(name.c_str()));
                Refresh(def, value, state);
                changed = true;
            }
        }
        if (C3DUIButton* save = FindButton(panel, "SaveButton"); IsOn(save))
        {
            SetState(save, UIState::kNormal);
            SavePath(value);
        }

        // The button decides and state.editing follows it. A change of path above has already
        // reset the button through LeaveEditMode, so editing does not carry over to the new path.
        const bool modeOn = IsOn(FindButton(panel, "EditMode"));
        if (modeOn && !state.editing)
        {
            state.editing = true;
            state.mode = Mode::kNothing;
            state.selected = -1;
            ShowEditorMessage(std::string("Path Editing Mode ON. ") + kKeyHelp);
        }
        else if (!modeOn && state.editing)
            LeaveEditMode(def, value, state);

        // Read only now, because the row and the new button above may have put another path in the
        // value.
        C3DPath* path = CPathParamDef::GetPath(value);
        if (state.editing && path && state.mode == Mode::kDragging)
        {
            if (CPathNode* node = path->GetNode(state.selected))
            {
                // The offset keeps the node's place relative to the pick: with an offset of 0.5 in
                // z, a pick point at height 3 puts the node at 3.5. The edge costs are lengths, so
                // they are renewed with every move.
                node->m_Position = PathPickPoint() + state.offset;
                UpdateEdgeCosts(*path, state.selected);
            }
        }
        if (path)
            path->m_SelectedNode = state.editing ? state.selected : -1;
        SetText(FindField(panel, "CurrentNode"), std::to_string(state.selected));
        SetText(FindField(panel, "NumNodes"), std::to_string(path ? path->GetNodeCount() : 0));
        // True only after a list row or a typed name was stored in the value. Moving nodes,
        // linking and saving work on the path itself and do not count as a change here.
        return changed;
    }

    bool HandleEditorEvent(CParamDef& def, void* value, CInputEvent* event) override
    {
        State& state = m_States[&def];
        C3DPath* path = CPathParamDef::GetPath(value);
        if (!event || !state.editing || !path)
            return false;
        // The event's m_X has two meanings below: the horizontal position for a mouse button, the
        // key code for a typed key.
        const int32_t control = event->m_Control;
        // The editor's own controls act wherever the pointer is, while the mouse buttons must be
        // inside the world view, so that a click on a panel does not also pick a node.
        if (control == kPathControlPickNode ||
            (control == kControlLeftButton && InWorldView(*event)))
            Pick(*path, state);
        else if (control == kPathControlStepBack ||
                 (control == kControlRightButton && InWorldView(*event)))
            StepBack(def, value, state);
        // Keys typed into a field are the field's.
        else if (control == kTypedKeyControl && !event->IsConsumed())
            HandleKey(def, value, state, *path, int(event->m_X),
                      (event->m_Flags & kInputFlagControl) != 0);
        return false;
    }

    void CloseEditor(CParamDef& def, void* value) override
    {
        State& state = m_States[&def];
        if (state.editing)
            LeaveEditMode(def, value, state);
        // Whatever the path editor said no longer holds once its row is left.
        ClearEditorMessage();
    }

    // The path is drawn whenever the value has one; the yellow box, 0.25 units wide and centred on
    // the pick point, is added only in edit mode.
    void DrawEditGizmo(CParamDef& def, CRenderContext* renderContext, void* value) override
    {
        C3DPath* path = CPathParamDef::GetPath(value);
        if (!renderContext || !path)
            return;
        path->Render(*renderContext);
        // A lookup with find, so that drawing does not create a State for a definition that has
        // none.
        const auto found = m_States.find(&def);
        if (found == m_States.end() || !found->second.editing)
            return;
        CXForm at;
        at.SetIdentity();
        at.position = PathPickPoint();
        DrawDebugOrientedBox(*renderContext,
                             CBox{{-0.125f, -0.125f, -0.125f}, {0.125f, 0.125f, 0.125f}}, at,
                             kPickBoxYellow);
    }

    // The states are keyed by address, so an entry left behind could be taken over by a later
    // definition at the same address.
    void ForgetDefinition(const CParamDef& def) override { m_States.erase(&def); }

private:
    // kNothing goes with a selected index of -1; the other modes work on the node in
    // State::selected. Linking, unlinking and moving start from kSelected and return to it.
    enum class Mode
    {
        kNothing,
        kSelected,
        kDragging,
        kLinking,
        kUnlinking,
    };

    // Refresh sets paths and row together, and they must stay in step with the list box, because
    // UpdateEditor turns a row straight into an index of paths.
    struct State
    {
        std::vector<C3DPath*> paths; // the list's rows after "NULL"
        int32_t row = -1;            // the row the list showed last
        bool editing = false;
        Mode mode = Mode::kNothing;
        int32_t selected = -1;
        CVector3 offset = {0.0f, 0.0f, 0.0f};    // of the dragged node from the pick point
        CVector3 dragStart = {0.0f, 0.0f, 0.0f}; // the pick point when the drag began
    };

    // Lists the paths, highlights the value's, and shows its name and size.
    static void Refresh(CParamDef& def, void* value, State& state)
    {
        C3DUIElement* panel = def.GetEditPanel();
        C3DPath* current = CPathParamDef::GetPath(value);
        state.paths.clear();
        std::vector<std::string> lines = {"NULL"};
        // Row 0 stays when the value is null, when there is no AI manager, or when the manager
        // does not list the value's path.
        state.row = 0;
        if (CAIMan* ai = GetCurrentAIManager())
            for (size_t i = 0; i < ai->GetNumPaths(); ++i)
            {
                C3DPath* path = ai->GetPath(i);
                state.paths.push_back(path);
                lines.emplace_back(path->GetName());
                // The size after the push is the row number, as "NULL" takes row 0: the first path
                // is row 1.
                if (path == current)
                    state.row = int32_t(state.paths.size());
            }
        SetListLines(FindList(panel, "ListBox"), lines, {}, state.row);
        SetText(FindField(panel, "PathName"), lines[size_t(state.row)]);
        SetText(FindField(panel, "NumNodes"),
                std::to_string(current ? current->GetNodeCount() : 0));
        SetState(FindButton(panel, "NewButton"), UIState::kNormal);
        SetState(FindButton(panel, "EditMode"), UIState::kNormal);
    }

    // Call it while the value still names the edited path. Outside edit mode it just writes the
    // resting values again, so callers need not check. The button is reset too, or the next
    // UpdateEditor would see it on and enter the mode again.
    static void LeaveEditMode(CParamDef& def, void* value, State& state)
    {
        if (C3DPath* path = CPathParamDef::GetPath(value))
            path->m_SelectedNode = -1;
        state.editing = false;
        state.mode = Mode::kNothing;
        state.selected = -1;
        SetState(FindButton(def.GetEditPanel(), "EditMode"), UIState::kNormal);
    }

    static void SavePath(void* value)
    {
        C3DPath* path = CPathParamDef::GetPath(value);
        CAIMan* ai = GetCurrentAIManager();
        if (!path || !ai)
            return;
        ShowEditorMessage("Saving Path...");
        // A failed save must not read as done.
        if (!ai->SavePath(path))
        {
            ShowEditorMessage(std::string("Could not save path ") + path->GetName() + "!");
            return;
        }
        ShowEditorMessage("Done Saving...");
        DebugPrintf("Path saved.\n");
    }

    static bool InWorldView(const CInputEvent& event)
    {
        CGameWorld* world = GetGameWorld();
        if (!world || event.IsConsumed())
            return false;
        const CBox view = ComputeParamEditorWorldViewBox(float(world->GetScreenWidth()),
                                                         float(world->GetScreenHeight()));
        // The lower bounds are inside and the upper bounds outside, so a click exactly on the
        // right or far edge is not in the view.
        return event.m_X >= view.min.x && event.m_X < view.max.x && event.m_Y >= view.min.y &&
               event.m_Y < view.max.y;
    }

    // Moves nothing itself: UpdateEditor places the node from the offset. The pick point is kept
    // so that the space key can tell how far the drag has gone.
    void StartDrag(State& state, int32_t node, const CVector3& pick, const CVector3& offset)
    {
        state.selected = node;
        state.mode = Mode::kDragging;
        state.offset = offset;
        state.dragStart = pick;
    }

    // The node under the pick acts on the state: it becomes the selection,
    // or the other end of a link or an unlink.
    void Pick(C3DPath& path, State& state)
    {
        // A pick that hits no node changes nothing, so a pending link or unlink goes on waiting
        // for its second node.
        const int32_t hovered = HoveredNode(path);
        if (hovered < 0)
            return;
        switch (state.mode)
        {
        case Mode::kNothing:
        case Mode::kSelected:
            ShowEditorMessage("Selecting Node.");
            state.selected = hovered;
            state.mode = Mode::kSelected;
            break;
        case Mode::kLinking:
            if (hovered == state.selected)
                ShowEditorMessage("Cannot Build Edge!");
            else
            {
                ShowEditorMessage("Building Edge.");
                Link(path, state.selected, hovered);
            }
            // One try ends the link, whether or not an edge was built, and the first node stays
            // selected.
            state.mode = Mode::kSelected;
            break;
        case Mode::kUnlinking:
        {
            const int32_t there = path.FindEdgeTo(state.selected, hovered);
            const int32_t back = path.FindEdgeTo(hovered, state.selected);
            // Refused only when neither direction has an edge; one direction is enough to go on.
            if (there < 0 && back < 0)
                ShowEditorMessage("Cannot Delete Edge!");
            else
            {
                ShowEditorMessage("Deleting Edge.");
                path.UnlinkEdge(there);
                path.UnlinkEdge(back);
            }
            state.mode = Mode::kSelected;
            break;
        }
        // Picks are ignored during a drag; StepBack ends it.
        case Mode::kDragging:
            break;
        }
    }

    void StepBack(CParamDef& def, void* value, State& state)
    {
        // Goes back one stage at a time: from linking, the first step returns to the selection,
        // the second drops it and the third leaves edit mode. A dragged node stays where it was
        // last placed.
        switch (state.mode)
        {
        case Mode::kNothing:
            LeaveEditMode(def, value, state);
            break;
        case Mode::kSelected:
            state.mode = Mode::kNothing;
            state.selected = -1;
            break;
        default:
            state.mode = Mode::kSelected;
            break;
        }
    }

    void HandleKey(CParamDef& def, void* value, State& state, C3DPath& path, int key, bool control)
    {
        // Control combinations end here, so that control with L, for example, does not start a
        // link.
        if (control)
        {
            if (key == 'S')
                SavePath(value);
            else if (key == 'A')
                SearchAtRandom(path);
            return;
        }
        const CVector3 pick = PathPickPoint();
        const CVector3 lift = {0.0f, 0.0f, kNewNodeLift};
        const bool haveSelection = path.GetNode(state.selected) != nullptr;
        switch (key)
        {
        // Leaves edit mode at once from any mode, unlike StepBack.
        case platform::kKeyEscape:
            LeaveEditMode(def, value, state);
            return;
        // Space lays a chain of nodes. During a drag it leaves the held node in place and drags a
        // new one joined to it, but only once the pick has moved more than 0.5 units since the
        // drag began: 0.6 adds a node, 0.5 does not. While linking or unlinking it does nothing.
        case platform::kKeySpace:
            if (state.mode == Mode::kNothing)
            {
                ShowEditorMessage("Creating New Edge From Scratch.");
                // Both nodes start at the same point, so their edges first cost 0. The first stays
                // there, the second is dragged, and UpdateEdgeCosts fills in the length as it
                // moves.
                const int32_t first = AddJoinedNode(path, -1, pick + lift);
                StartDrag(state, AddJoinedNode(path, first, pick + lift), pick, lift);
            }
            else if (state.mode == Mode::kSelected && haveSelection)
            {
                ShowEditorMessage("Creating New Edge From Selected.");
                StartDrag(state, AddJoinedNode(path, state.selected, pick + lift), pick, lift);
            }
            else if (state.mode == Mode::kDragging && haveSelection &&
                     Distance(pick, state.dragStart) > kNewNodeLift)
                StartDrag(state, AddJoinedNode(path, state.selected, pick + lift), pick, lift);
            return;
        default:
            break;
        }
        // The keys below need a selected node and no other action under way; during a drag or a
        // pending link they are ignored.
        if (state.mode != Mode::kSelected || !haveSelection)
            return;
        switch (key)
        {
        case platform::kKeyDelete:
            ShowEditorMessage("Deleting Selected.");
            path.DeleteNodeByIndex(state.selected);
            // The index no longer stands for the deleted node, so it must not stay selected.
            state.selected = -1;
            state.mode = Mode::kNothing;
            break;
        case 'L':
            ShowEditorMessage("Select Node To Link To.");
            state.mode = Mode::kLinking;
            break;
        case 'U':
            ShowEditorMessage("Select Node To Unlink.");
            state.mode = Mode::kUnlinking;
            break;
        case 'M':
            ShowEditorMessage("Moving Node.");
            // The node's present distance from the pick becomes the offset, so it does not jump
            // when the move starts: a node at (4, 0, 1) with the pick at (3, 0, 0) gets (1, 0, 1).
            StartDrag(state, state.selected, pick, path.GetNode(state.selected)->m_Position - pick);
            break;
        default:
            break;
        }
    }

    // A search between two nodes drawn at random, drawn by the path.
    static void SearchAtRandom(C3DPath& path)
    {
        const int32_t count = path.GetNodeCount();
        // Also keeps the remainder below from dividing by zero. The two draws are independent, so
        // start and goal can be the same node.
        if (count < 2)
            return;
        CPathNode* start = path.GetNode(EngineRand() % count);
        CPathNode* goal = path.GetNode(EngineRand() % count);
        std::vector<CDirectedGraph::NodeEdge> route;
        const bool found = path.FindPath(start, goal, &route, std::numeric_limits<float>::max(),
                                         std::numeric_limits<uint32_t>::max(), false);
        DebugPrintf("Path search: %s, %zu steps.\n", found ? "found" : "not found", route.size());
    }

    std::map<const CParamDef*, State> m_States;
};

CPathPanel& PathPanel()
{
    // Built at the first call and kept until the program ends, so the pointer given to
    // SetEditHandler stays valid.
    static CPathPanel panel;
    return panel;
}
} // namespace

namespace param_edit
{
void InstallPathPanel(bool install)
{
    // Removing only clears the handler for the type; the panel object and its states remain.
    CParamDef::SetEditHandler(CParamDef::kTypePath, install ? &PathPanel() : nullptr);
}
} // namespace param_edit
