/*
 * Exercises effect attach points and the carrier that brings their effects to life, using a small
 * test kind in place of real effects. Text or stream bytes go into an attach point, which holds
 * one source per effect; the carrier then turns the sources into live objects. Those objects
 * append every spawn, tick, render and delete to one shared list, so the tests can compare call
 * order as plain strings. The fixture has to register the kind before a test parses or reads
 * anything, because kinds are looked up by name.
 */
#include "core/MemoryIOStream.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "mesh/AttachObject.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/AttachObjectSourceData.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/MeshInstanceFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using mesh_testing::MakeNode;
using mesh_testing::WrittenBytes;

namespace
{
// What the test effects did, in order.
std::vector<std::string>& EffectEvents()
{
    // Created on first use and kept until the program ends, so it carries over from one test to
    // the next. Tests that compare events clear it right before the step they measure.
    static std::vector<std::string> events;
    return events;
}

class CRecordedEffect : public CAttachObject
{
public:
    // The body reads m_Name and not the parameter, whose text has already been moved away by then.
    explicit CRecordedEffect(std::string name) : m_Name(std::move(name))
    {
        EffectEvents().push_back("spawn " + m_Name);
    }
    ~CRecordedEffect() override { EffectEvents().push_back("delete " + m_Name); }
    void Tick(float) override { EffectEvents().push_back("tick " + m_Name); }
    void Render(CRenderContext&) override { EffectEvents().push_back("render " + m_Name); }
    // Logs nothing, so an effect counts as spawned from its constructor alone. That lets
    // MakeSoundGroup skip Init and still produce the same kind of event.
    void Init(CAttachObjectCarrier*, CMeshInstance*, int32_t, CAttachObjectSourceData*) override {}

private:
    std::string m_Name;
};

// The test kind: its "name" property, stored as a text after a marker word.
class CNamedEffect : public CAttachObjectSourceData
{
public:
    bool Serialize(CIOStream& stream, bool write) override
    {
        // One path serves both directions. Writing stores 77, and the comparison holds trivially.
        // Reading overwrites the local first, so any other value fails the body before the name is
        // touched. This catches a reader that starts at the wrong offset.
        int32_t marker = 77;
        return SerializeInt32(&marker, stream, write) && marker == 77 &&
               SerializeZString(&m_Name, stream, write);
    }
    const char* GetTypeName() const override { return "named"; }
    bool ReadProperties(const char* text, const CAttachNodeShape&, const CXForm&) override
    {
        // The key in the text is "label", which is why all the property texts below use it. The
        // result is true whatever the text holds.
        m_Name = GetPropertyString(text, "label", false, false, "");
        return true;
    }
    CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                  int32_t index) override
    {
        // The label "none" stands for a source that yields no live object. The carrier test uses
        // it to show that such a source leaves no entry behind.
        if (m_Name == "none")
            return nullptr;
        auto* object = new CRecordedEffect(m_Name);
        object->Init(carrier, instance, index, this);
        return object;
    }

    std::string m_Name;
};

CAttachObjectSourceData* MakeNamedEffect()
{
    return new CNamedEffect();
}

CAttachObject* MakeSoundGroup(CAttachObjectCarrier&, CMeshInstance& instance)
{
    // Puts the mesh's name into the event, so the log shows which node the group was made for.
    return new CRecordedEffect(std::string("sounds of ") + instance.m_pSourceMesh->GetName());
}

std::vector<std::string> EffectNames(const CEffectAttachPoint& point)
{
    std::vector<std::string> names;
    // The downcast relies on the fixture having registered a single kind, whose maker returns
    // CNamedEffect. Registering a second class for these tests would make it invalid.
    for (int32_t i = 0; i < point.GetEffectCount(); ++i)
        names.push_back(static_cast<CNamedEffect*>(point.GetEffect(i))->m_Name);
    return names;
}

class EffectAttachPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAttachObjectKind("named", MakeNamedEffect);
        EffectEvents().clear();
    }
    void TearDown() override
    {
        // Both settings are global to the process and would leak into later tests. Resetting them
        // here and not at the end of a test body also covers a test that an ASSERT ends early.
        RegisterAttachObjectKind("named", nullptr);
        CAttachObjectCarrier::SetSoundTriggerGroupMaker(nullptr);
    }
};
} // namespace

TEST_F(EffectAttachPoints, PropertyTextGivesOneEffectPerBlock)
{
    // The kind is matched without regard to case, hence "Named" and "NAMED". Where no complete
    // block is found, the whole text describes one effect: the unclosed case therefore gives "all"
    // and not "open". An unknown kind drops only its own block, so "y" survives after "sparkle".
    const struct
    {
        const char* what;
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"two blocks in order",
         "attach = { type = named, label = a }\nattach = { type = Named, label = b }",
         {"a", "b"}},
        {"nested braces stay in the block",
         "attach = { type = named, label = outer, extra = { x = { y } } }",
         {"outer"}},
        {"no blocks: the whole text", "type = NAMED\nlabel = whole", {"whole"}},
        {"a block of no kind makes nothing",
         "attach = { type = sparkle, label = x }\nattach = { type = named, label = y }",
         {"y"}},
        {"an unclosed block is skipped",
         "type = named, label = all, attach = { label = open",
         {"all"}},
        {"no kind at all", "label = lonely", {}},
        {"a commented block is no block",
         "// attach = { type = named, label = hidden }\ntype = named, label = shown",
         {"shown"}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases)
    {
        CEffectAttachPoint point;
        // Success is expected in every case, including those that make no effect: a text without a
        // kind is not an error.
        EXPECT_TRUE(point.InitFromNode(c.text, CAttachNodeShape())) << c.what;
        EXPECT_EQ(EffectNames(point), c.names) << c.what;
    }
    // Parsing again replaces the effects.
    CEffectAttachPoint point;
    point.ParseProperties(
        "attach = { type = named, label = a } attach = { type = named, label = b }",
        CAttachNodeShape());
    point.ParseProperties("type = named, label = c", CAttachNodeShape());
    EXPECT_EQ(EffectNames(point), std::vector<std::string>{"c"});
}

TEST_F(EffectAttachPoints, StoredBodyReadsBackAndOldBodiesSkipTheirLegacyWords)
{
    // Round trip of the current format: two effects are written, then read into a fresh point, and
    // must come back in the same order.
    CEffectAttachPoint written;
    written.ParseProperties(
        "attach = { type = named, label = a } attach = { type = named, label = b }",
        CAttachNodeShape());
    const auto bytes = WrittenBytes([&](CIOStream& s) { return written.Serialize(s, true, -1); });
    ASSERT_FALSE(bytes.empty());
    CMemoryIOStream in;
    mesh_testing::ReadFrom(in, bytes);
    CEffectAttachPoint read;
    ASSERT_TRUE(read.Serialize(in, false, -1));
    EXPECT_EQ(EffectNames(read), (std::vector<std::string>{"a", "b"}));

    // Version 1000 holds one legacy word per effect before the records.
    const auto old = WrittenBytes(
        [](CIOStream& s)
        {
            // Version 1000, a count of 2, then one word for each of the two effects. The 9s are
            // arbitrary, as the reader has to step over them; if it did not, it would take them
            // for the first kind name.
            int32_t words[] = {1000, 2, 9, 9};
            std::string kind = "named";
            std::string names[] = {"x", "y"};
            for (int32_t& w : words)
                if (!SerializeInt32(&w, s, true))
                    return false;
            for (std::string& name : names)
            {
                // Repeats by hand what CNamedEffect::Serialize stores, a 77 and then the name, so
                // the two must change together.
                int32_t marker = 77;
                if (!SerializeZString(&kind, s, true) || !SerializeInt32(&marker, s, true) ||
                    !SerializeZString(&name, s, true))
                    return false;
            }
            return true;
        });
    // Reuses both the stream and the point. As the point still holds a and b, getting exactly x
    // and y also shows that reading replaces earlier effects.
    mesh_testing::ReadFrom(in, old);
    ASSERT_TRUE(read.Serialize(in, false, -1));
    EXPECT_EQ(EffectNames(read), (std::vector<std::string>{"x", "y"}));
}

TEST_F(EffectAttachPoints, BrokenBodiesAreRefused)
{
    // Builds a body from raw words and, if given, a kind name. No effect data follows the name, so
    // even the registered kind "named" runs out of bytes.
    const auto body = [](std::initializer_list<int32_t> words, const char* kind = nullptr)
    {
        return WrittenBytes(
            [&](CIOStream& s)
            {
                for (int32_t w : words)
                    if (!SerializeInt32(&w, s, true))
                        return false;
                // A std::string must not be built from a null pointer, hence the fallback. With no
                // kind the return below succeeds without writing a string.
                std::string text = kind ? kind : "";
                return !kind || SerializeZString(&text, s, true);
            });
    };
    // The versions 999 and 1002 sit just outside the accepted 1000 to 1001. A null message means
    // that only the refusal is checked, not the log.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"below the oldest version", body({999, 0}), "re-export"},
        {"newer version", body({1002, 0}), nullptr},
        {"negative count", body({1001, -1}), "does not fit"},
        // A huge count is refused before anything is sized by it.
        {"count beyond the bytes left", body({1001, 0x7FFFFFFF}), "does not fit"},
        {"unknown kind", body({1001, 1}, "sparkle"), "unknown effect kind"},
        {"body cut short", body({1001, 1}, "named"), nullptr},
        {"legacy words missing", body({1000, 2}), nullptr},
        {"no count", body({1001}), nullptr},
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so a message logged by an earlier case cannot satisfy this one.
        testing_support::LogCapture log;
        CMemoryIOStream in;
        mesh_testing::ReadFrom(in, c.bytes);
        CEffectAttachPoint point;
        // Gives the point an effect beforehand, so the refusal is tested on a point in use and not
        // just on an empty one.
        point.ParseProperties("type = named, label = before", CAttachNodeShape());
        EXPECT_FALSE(point.Serialize(in, false, -1)) << c.what;
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
        }
    }
}

TEST_F(EffectAttachPoints, CarrierSpawnsParentEffectsThenSoundsThenChildren)
{
    CAttachObjectCarrier::SetSoundTriggerGroupMaker(MakeSoundGroup);
    auto* root = MakeNode("root");
    auto* child = MakeNode("child");
    const auto addEffects = [](CShadedMesh& node, const char* text)
    {
        // The cast depends on kEffect creating a CEffectAttachPoint. The returned index lets the
        // caller hang a child node on the new point.
        auto* point = static_cast<CEffectAttachPoint*>(CreateAttachPoint(AttachTypes::kEffect));
        point->m_Matrix.SetIdentity();
        point->ParseProperties(text, CAttachNodeShape());
        return uint32_t(node.AddAttachPoint(point, false, -1));
    };
    addEffects(*root,
               "attach = { type = named, label = r1 } attach = { type = named, label = none }");
    // The child hangs on the root's second point, the one that carries r2. Its own effect c1 must
    // still come after everything of the root.
    root->AddChild(child, addEffects(*root, "type = named, label = r2"));
    addEffects(*child, "type = named, label = c1");
    // Only the root gets a sound trigger record, so a single "sounds of" event is expected and
    // none for the child.
    root->m_SoundTriggers.push_back(std::make_unique<CSoundTriggerRecord>());
    // Declared before the carrier and thus destroyed after it, so the mesh outlives the effects
    // spawned from it.
    std::unique_ptr<CShadedMesh> owner(root);

    CAttachObjectCarrier carrier;
    ASSERT_TRUE(carrier.InitFromMesh(root));
    // Five sources exist, r1, none, r2, the sounds and c1. The one labelled "none" yields nothing,
    // which leaves four objects.
    const std::vector<std::string> spawned = {"spawn r1", "spawn r2", "spawn sounds of root",
                                              "spawn c1"};
    EXPECT_EQ(EffectEvents(), spawned);
    EXPECT_EQ(carrier.GetAttachedObjects().size(), 4u);

    EffectEvents().clear();
    carrier.Tick(0.1f);
    EXPECT_EQ(EffectEvents(),
              (std::vector<std::string>{"tick r1", "tick r2", "tick sounds of root", "tick c1"}));

    // The same mesh again replaces the effects: none is spawned twice.
    EffectEvents().clear();
    // Without the replacement there would be eight objects. The first event being a delete and the
    // last a spawn shows the old effects going before the new set is complete.
    ASSERT_TRUE(carrier.InitFromMesh(root));
    EXPECT_EQ(carrier.GetAttachedObjects().size(), 4u);
    EXPECT_EQ(EffectEvents().front(), "delete r1");
    EXPECT_EQ(EffectEvents().back(), "spawn c1");

    EXPECT_FLOAT_EQ(carrier.GetTriggerValue(0), 1.0f);
    EXPECT_FLOAT_EQ(carrier.GetTriggerValue(7), 0.0f);
    // Starts as zero, so the comparison with white cannot pass on a colour that was left
    // untouched.
    CColor color = {};
    EXPECT_EQ(*carrier.GetEffectColor(&color), kColorOpaqueWhite);

    EffectEvents().clear();
    carrier.Release();
    // One delete per object; the order of deletion is deliberately left open here.
    EXPECT_EQ(EffectEvents().size(), 4u);
    EXPECT_TRUE(carrier.GetAttachedObjects().empty());
}
