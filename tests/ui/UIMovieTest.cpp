// The movie element on a UI mesh written by the mesh tool, with a movie of
// the test's own that reports what the element asks of it.

#include "ui/UIMovie.h"
#include "assets/SourceDataSet.h"
#include "core/math/XForm.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "tests/support/TempDir.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIManager.h"
#include "ui/OMCachedBinkMovie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// What the element did to the movie, kept after the movie is gone.
struct MovieCalls
{
    std::vector<float> m_Updates;
    int m_Prepared = 0;
    int m_Stopped = 0;
    int m_Category = -1;
    bool m_bDeleted = false;
};

class CReportingMovie : public OMCachedBinkMovie
{
public:
    CReportingMovie(MovieCalls& calls, CMaterial* material) : m_Calls(calls), m_pShown(material) {}
    ~CReportingMovie() override { m_Calls.m_bDeleted = true; }

    void Update(float seconds) override { m_Calls.m_Updates.push_back(seconds); }
    bool PrepareFrame() override
    {
        ++m_Calls.m_Prepared;
        return true;
    }
    CMaterial* GetMaterial() override { return m_pShown; }
    // A 400 x 300 picture in a 512 x 512 texture.
    void GetTextureScale(float& u, float& v) override
    {
        u = 0.78125f;
        v = 0.5859375f;
    }
    bool Stop() override
    {
        ++m_Calls.m_Stopped;
        return true;
    }
    bool Open(const char* path, bool asTexture) override
    {
        m_Opened = path ? path : "";
        m_bAsTexture = asTexture;
        return m_bOpens;
    }
    void SetSoundCategory(int32_t index) override { m_Calls.m_Category = index; }

private:
    MovieCalls& m_Calls;

public:
    CMaterial* m_pShown;
    bool m_bOpens = true;
    std::string m_Opened;
    bool m_bAsTexture = false;
};

class UIMovieTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetWorldDataSet(&m_DataSet);
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        desc.panels = {
            {"box", {"type=node\nID=Box", "type=movie\nID=Film\nmaterial_name=ui_box"}, 0, 0, 1},
            {"lid", {}, 0, 1, 1, 0xFFFFFFFFu, 0}};
        const std::string path = (m_Dir.Path() / "box.mesh").string();
        ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        m_Manager.LoadUIMesh(path.c_str(), true);
        m_pFilm = dynamic_cast<CUIMovie*>(m_Manager.FindElementByName("Film"));
        ASSERT_NE(m_pFilm, nullptr);
        m_pNode = m_pFilm->GetMeshInstance();
        m_pLid = m_pNode->FindNodeByName("lid", false);
        ASSERT_NE(m_pLid, nullptr);
        m_pOwn = m_pNode->GetMaterial(m_pFilm->GetMaterialIndex());
        ASSERT_NE(m_pOwn, nullptr);
    }
    void TearDown() override
    {
        m_Manager.Unload();
        SetWorldDataSet(nullptr);
    }

    // The slot shows the material on the node and below it, scaled by
    // (u, v).
    void ExpectShown(CMaterial* material, float u, float v)
    {
        const int32_t slot = m_pFilm->GetMaterialIndex();
        for (CMeshInstance* instance : {m_pNode, m_pLid})
        {
            EXPECT_EQ(instance->GetMaterial(slot), material);
            const CXForm* transform = instance->GetTextureMatrix(slot);
            if (u == 1.0f && v == 1.0f && !transform)
                continue;
            ASSERT_NE(transform, nullptr);
            EXPECT_FLOAT_EQ(transform->Row(0).x, u);
            EXPECT_FLOAT_EQ(transform->Row(1).y, v);
        }
    }

    testing_support::TempDir m_Dir;
    CSourceDataSet m_DataSet;
    C3DUIManager m_Manager;
    CUIMovie* m_pFilm = nullptr;
    CMeshInstance* m_pNode = nullptr;
    CMeshInstance* m_pLid = nullptr;
    CMaterial* m_pOwn = nullptr;
    CMaterial m_Video;
};

TEST_F(UIMovieTest, TheMovieShowsOnTheNamedMaterialOnlyWhereThePictureIs)
{
    EXPECT_STREQ(m_pFilm->GetTypeName(), "UI Movie");
    ASSERT_EQ(m_pFilm->GetMaterialIndex(), 0);
    MovieCalls calls;
    auto* movie = new CReportingMovie(calls, &m_Video);
    m_pFilm->SetMovie(movie);
    ExpectShown(&m_Video, 0.78125f, 0.5859375f);

    // Ticks reach the movie, not the hover timer; drawing copies the frame
    // first.
    m_pFilm->SetState(UIState::kOver);
    m_Manager.Tick(0.25f);
    EXPECT_EQ(calls.m_Updates, std::vector<float>{0.25f});
    EXPECT_FLOAT_EQ(m_pFilm->GetHoverTime(), 0.0f);
    m_pFilm->PreRender();
    EXPECT_EQ(calls.m_Prepared, 1);
    m_pFilm->SetSoundCategory(5);
    EXPECT_EQ(calls.m_Category, 5);

    // A movie without a material yet leaves the mesh's own one showing,
    // unscaled.
    movie->m_pShown = nullptr;
    m_pFilm->PreRender();
    ExpectShown(m_pOwn, 1.0f, 1.0f);
    movie->m_pShown = &m_Video;
    m_pFilm->PreRender();
    ExpectShown(&m_Video, 0.78125f, 0.5859375f);

    // Setting the movie it already has keeps it.
    m_pFilm->SetMovie(movie);
    EXPECT_FALSE(calls.m_bDeleted);
    EXPECT_EQ(m_pFilm->GetMovie(), movie);

    m_pFilm->StopMovie(true);
    EXPECT_EQ(calls.m_Stopped, 1);
    EXPECT_TRUE(calls.m_bDeleted);
    EXPECT_EQ(m_pFilm->GetMovie(), nullptr);
    ExpectShown(m_pOwn, 1.0f, 1.0f);
    // Nothing left to tick or draw.
    m_Manager.Tick(0.25f);
    m_pFilm->PreRender();
    EXPECT_EQ(calls.m_Updates.size(), 1u);
}

TEST_F(UIMovieTest, OpeningShowsTheMovieOnlyWhenTheFileOpens)
{
    EXPECT_FALSE(m_pFilm->OpenMovie("movies/logo.bik"));
    MovieCalls calls;
    auto* movie = new CReportingMovie(calls, &m_Video);
    movie->m_bOpens = false;
    m_pFilm->SetMovie(movie);
    EXPECT_FALSE(m_pFilm->OpenMovie("movies/missing.bik"));
    EXPECT_EQ(movie->m_Opened, "movies/missing.bik");
    EXPECT_TRUE(movie->m_bAsTexture);
    ExpectShown(m_pOwn, 1.0f, 1.0f);
    movie->m_bOpens = true;
    EXPECT_TRUE(m_pFilm->OpenMovie("movies/logo.bik"));
    ExpectShown(&m_Video, 0.78125f, 0.5859375f);

    // A second movie replaces the first, which is stopped and deleted.
    MovieCalls nextCalls;
    m_pFilm->SetMovie(new CReportingMovie(nextCalls, &m_Video));
    EXPECT_EQ(calls.m_Stopped, 1);
    EXPECT_TRUE(calls.m_bDeleted);
    ExpectShown(&m_Video, 0.78125f, 0.5859375f);

    // Stopped without restoring, the slot keeps what it showed.
    m_pFilm->StopMovie(false);
    EXPECT_TRUE(nextCalls.m_bDeleted);
    ExpectShown(&m_Video, 0.78125f, 0.5859375f);
    m_pFilm->StopMovie(true);
    ExpectShown(m_pOwn, 1.0f, 1.0f);
}

TEST_F(UIMovieTest, TheElementStopsItsMovieWhenItGoes)
{
    MovieCalls calls;
    m_pFilm->SetMovie(new CReportingMovie(calls, &m_Video));
    m_Manager.Unload();
    EXPECT_EQ(calls.m_Stopped, 1);
    EXPECT_TRUE(calls.m_bDeleted);
}
} // namespace
