// Duplicating shots under copy-of names (numbered when taken, never
// stacked), with titles of their own, playlists with copies of their
// members; the filter popups and criteria of the resources, the workspaces'
// default filter states and the social-media defaults.
#include "gxPlaylistTestRig.h"

#include "bAssetUtils.h"
#include "bFilterStateAccessor.h"
#include "eAppInfo.h"
#include "ePatois.h"
#include "eResources.h"
#include "zXML.h"

#include <filesystem>
#include <fstream>

using namespace playlist_test;

namespace {

namespace fs = std::filesystem;

// Localised texts from the application's own tables, forgotten afterwards.
class gxShotDuplication : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/gxshotduplication_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fDir = folder;
        const fs::path tables = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
        ASSERT_TRUE(fs::exists(tables / "patois_playlists_en.xml")) << "the application's resources are not built";
        zRecord info;
        ePatois::Default()->Initialize(info, (tables / "patois_en").c_str());
        ePatois::Default()->LoadLanguage("en");
        resources.SetBasePaths(fDir.c_str(), fDir.c_str());
        r.app.Purse()->resources = &resources;
    }
    void TearDown() override {
        ePatois::Shutdown();
        ePatois::Startup();
        fs::remove_all(fDir);
    }
    void write(const char* file, const char* xml) {
        std::ofstream out(fDir / file);
        out << xml;
    }
    std::string name(int asset) {
        const char* n = bAssetAccessorRO(&r.info(asset)).Name();
        return n ? n : "";
    }
    int named_shot(const char* shotName, int layer = kBeMasterLayerNormal) {
        const int shot = r.shot(layer, 2000);
        EXPECT_EQ(r.assets().SetAssetPrettyName(shot, shotName), 0);
        return shot;
    }

    Rig r;
    eResources resources;
    fs::path fDir;
};

} // namespace

TEST_F(gxShotDuplication, CopiesTakeCopyOfNamesThatAreFreeAndNeverStack) {
    ASSERT_STREQ(ePatois::Lookup("copy_of"), "Copy of ");
    const int interview = named_shot("Interview");
    const int first = r.actions().DuplicateShot(interview, nullptr);
    ASSERT_GT(first, 0);
    EXPECT_EQ(name(first), "Copy of Interview");
    const int second = r.actions().DuplicateShot(interview, nullptr);
    EXPECT_EQ(name(second), "Copy 2 of Interview");
    const int ofCopy = r.actions().DuplicateShot(first, nullptr);
    EXPECT_EQ(name(ofCopy), "Copy 3 of Interview") << "the prefix is not stacked";
    const int ofNumbered = r.actions().DuplicateShot(second, nullptr);
    EXPECT_EQ(name(ofNumbered), "Copy 4 of Interview") << "a numbered copy's base is read back";
    const int named = r.actions().DuplicateShot(interview, "Backstage");
    EXPECT_EQ(name(named), "Backstage");
    EXPECT_EQ(r.actions().DuplicateShot(0, nullptr), 0);
    EXPECT_EQ(r.actions().DuplicateShot(424242, nullptr), 0);

    // A copy is a shot of its own showing the same media.
    const zRecord& source = r.info(interview, 0);
    const zRecord& copy = r.info(first, 1);
    EXPECT_NE(bAssetAccessorRO(&copy).ShotID(), bAssetAccessorRO(&source).ShotID());
    EXPECT_STRNE(bAssetAccessorRO(&copy).UniqueID(), bAssetAccessorRO(&source).UniqueID());
    EXPECT_EQ(bAssetAccessorRO(&copy).CreatedForLayer(), kBeMasterLayerNormal);
    bShot original, made;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), interview, original), 0);
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), first, made), 0);
    EXPECT_EQ(made.AssetID(), first);
    EXPECT_EQ(made.LayerCount(), original.LayerCount());
}

TEST_F(gxShotDuplication, ACopyGetsTitlesOfItsOwn) {
    const int shot = named_shot("Lower third");
    // Titles are drawn by a source of their own (no URL).
    r.factory.mold->Set("", assets_test::SourceRecipe{{assets_test::Video()}, 0});
    int title = 0;
    ASSERT_EQ(bAssetUtils::AddEmptyVeilAsset(&r.assets(), "Guest name", nullptr, &title), 0);
    bShot view;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), shot, view), 0);
    bShot::Layer layer;
    ASSERT_EQ(view.CreateLayer(layer), 0);
    bShot::Channel channel;
    ASSERT_EQ(layer.ChannelA(channel, true), 0);
    ASSERT_EQ(r.show().SetAssetToChannel(title, channel, 6), 0);
    ASSERT_EQ(bAssetAccessorRO(&r.info(title)).MediaType(), kBeMediaTitle);

    const int copy = r.actions().DuplicateShot(shot, nullptr);
    ASSERT_GT(copy, 0);
    bShot made;
    ASSERT_EQ(bShotUtils::GetShotForShotAssetID(r.show(), copy, made), 0);
    bShot::Layer madeLayer;
    ASSERT_EQ(made.LayerByIndex(madeLayer, 1), 0);
    bShot::Channel madeChannel;
    ASSERT_EQ(madeLayer.ChannelA(madeChannel, false), 0);
    const int ownTitle = madeChannel.AssetID();
    EXPECT_NE(ownTitle, title);
    EXPECT_EQ(name(ownTitle), "Guest name");
    EXPECT_EQ(bAssetAccessorRO(&r.info(ownTitle)).MediaType(), kBeMediaTitle);
}

TEST_F(gxShotDuplication, APlaylistIsCopiedWithCopiesOfItsMembers) {
    const int pl = r.playlist(kBeMasterLayerNormal);
    gxPlaylistShot source(*r.doc, &r.actions(), pl);
    const char* names[3] = {"Opener", "Interview", "Closer"};
    std::vector<int> members;
    for (const char* n : names) {
        members.push_back(named_shot(n));
        ASSERT_EQ(source.AddShotAssetToPlaylist(members.back()), 0);
    }
    source.SetCompletionBehavior(gxPlaylistShot::kHoldLast);

    const int copy = r.actions().DuplicateShot(pl, nullptr);
    ASSERT_GT(copy, 0);
    gxPlaylistShot made(*r.doc, &r.actions(), copy);
    ASSERT_TRUE(made.IsValidPlaylist());
    EXPECT_STRNE(made.UniqueID(), source.UniqueID());
    ASSERT_EQ(made.AssetCount(), 3);
    EXPECT_EQ(source.AssetCount(), 3) << "the source keeps its members";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const int member = made.GetAssetAtIndex(i);
        EXPECT_EQ(std::find(members.begin(), members.end(), member), members.end()) << "a new shot";
        EXPECT_EQ(name(member), std::string("Copy of ") + names[i]);
    }
    EXPECT_EQ(made.GetComletionBehavior(), gxPlaylistShot::kHoldLast) << "the settings come along";
}

TEST_F(gxShotDuplication, FilterPopupsAndCriteriaComeFromTheResources) {
    zRecord out;
    EXPECT_EQ(r.actions().LoadFilterPopoup("media", out), -1) << "no filters.xml yet";
    zRecord state;
    EXPECT_EQ(r.actions().GetWorkspaceDefault(gxActions::gx_workspace_filter, state), 0);
    bFilterStateAccessor filterState(&state);
    ASSERT_NE(filterState.BaseCriteria(), nullptr) << "the base criteria are set without a popup";
    EXPECT_EQ(filterState.BaseCriteria()->AsInt32(kBeMediaType, 0), kBeMediaShot);
    EXPECT_EQ(filterState.PopupData(), nullptr);

    write("filters.xml", "<filters><group><entry name='media'><item name='Movies'/></entry>"
                         "<entry name='playlist_shot'/></group></filters>");
    write("criteria.xml", "<criteria><entry name='shots'><match medt='9'/></entry><entry name='empty'/></criteria>");
    ASSERT_EQ(r.actions().LoadFilterPopoup("media", out), 0);
    EXPECT_STREQ(out.AsCString(kRoName, ""), "media");
    EXPECT_EQ(out.ChildCount(), 1);
    EXPECT_EQ(r.actions().LoadFilterPopoup("Media", out), -1) << "names match exactly";
    ASSERT_EQ(r.actions().LoadCriteriaByName("shots", out), 0);
    EXPECT_EQ(out.AsInt32("medt", 0), 9);
    EXPECT_EQ(r.actions().LoadCriteriaByName("empty", out), -1);

    zRecord withPopup;
    EXPECT_EQ(r.actions().GetWorkspaceDefault(gxActions::gx_workspace_filter, withPopup), 0);
    EXPECT_NE(bFilterStateAccessor(&withPopup).PopupData(), nullptr);
    zRecord untouched;
    untouched.SetInt32("kept", 7);
    EXPECT_EQ(r.actions().GetWorkspaceDefault(gxActions::gx_workspace_document, untouched), 0);
    EXPECT_EQ(r.actions().GetWorkspaceDefault(gxActions::gx_workspace_editor, untouched), 0);
    EXPECT_EQ(untouched.AsInt32("kept", 0), 7);
    EXPECT_EQ(untouched.ChildCount(), 0);
    EXPECT_EQ(r.actions().GetWorkspaceDefault(static_cast<gxActions::gx_workspace_type>(z4CC("what")), untouched),
              -1);
}

TEST_F(gxShotDuplication, SocialMediaSettingsGetTheirDefaults) {
    zRecord bare, filled;
    EXPECT_EQ(r.actions().GetSocialMediaSettings(bare, false), 0);
    EXPECT_TRUE(bare.ExistsName("GUID_prefix"));
    EXPECT_FALSE(bare.ExistsName("rotation_frequency")) << "only a new prefix";
    EXPECT_EQ(r.actions().GetSocialMediaSettings(filled, true), 0);
    EXPECT_EQ(filled.AsInt32("rotation_frequency", 0), 5);
    EXPECT_TRUE(filled.ExistsName("refresh_mode"));
    EXPECT_FALSE(filled.AsBool("use_twitter", true));
    EXPECT_STRNE(filled.AsCString("GUID_prefix", ""), bare.AsCString("GUID_prefix", ""))
        << "made again until stored";
    zRecord stored;
    stored.SetCString("GUID_prefix", "kept-prefix");
    stored.SetInt32("rotation_frequency", 9);
    r.doc->SetSocialMediaSettings(stored);
    zRecord read;
    EXPECT_EQ(r.actions().GetSocialMediaSettings(read, true), 0);
    EXPECT_STREQ(read.AsCString("GUID_prefix", ""), "kept-prefix");
    EXPECT_EQ(read.AsInt32("rotation_frequency", 0), 9);
}
