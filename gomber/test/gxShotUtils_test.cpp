// Shot durations, the time left of live media, countdown assets of the
// preview, live and preview states of shots, and the preview controls'
// entries.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxShotUtils.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <string>

using namespace assets_test;

namespace {

constexpr long long kSecond = 1000000;

RendererRecipe Clip(unsigned kind, long long milliseconds) {
    RendererRecipe r;
    r.kind = kind;
    r.duration = milliseconds; // timescale 1000
    return r;
}

struct Rig {
    FactoryRig factory;
    eAppInfo* info = new eAppInfo;
    roBufferGroup* group = new roBufferGroup;
    gxDocument* doc;

    Rig() {
        doc = new gxDocument(info);
        info->Release();
        EXPECT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        group->Release();
    }
    ~Rig() { delete doc; }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bAssetManager& assets() { return *doc->AssetManager(); }
    bTheaterShow& show() { return *doc->LiveShow(); }

    // A shot on the layer playing a file of that length (milliseconds);
    // the file asset stores its length as 'dura' at timescale 600.
    int shot(gx_master_layer layer, const std::string& path, long long milliseconds) {
        factory.mold->Set(path, SourceRecipe{{Clip(kMoVideo, milliseconds)}, 0});
        int asset = 0;
        EXPECT_EQ(doc->AddShotWithMedia(layer, path.c_str(), &asset), 0) << path;
        store_length(assets().FindAssetForURL(path.c_str()), milliseconds);
        return asset;
    }
    void store_length(int file, long long milliseconds) {
        zRecord record;
        ASSERT_EQ(assets().GetAssetInformation(file, record), 0);
        record.SetInt64(kMoTimescale, 600);
        record.SetUInt64(kMoDuration, static_cast<unsigned long long>(milliseconds * 600 / 1000));
        ASSERT_EQ(assets().UpdateAssetInformation(file, record), 0);
    }
    // Adds a layer to the shot whose one channel shows the asset.
    void addChannel(int shotAsset, int asset) {
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(show(), shotAsset, shot), 0);
        bShot::Layer layer;
        ASSERT_EQ(shot.CreateLayer(layer), 0);
        bShot::Channel channel;
        ASSERT_TRUE(layer.AddChannel(channel));
        ASSERT_EQ(show().SetAssetToChannel(asset, channel, 6), 0);
    }
    int add(const char* type, const char* url, const char* name, RendererRecipe recipe) {
        factory.mold->Set(url, SourceRecipe{{recipe}, 0});
        int id = 0;
        EXPECT_EQ(assets().AddAsset(Describe(type, url, name), &id, nullptr, false), 0) << url;
        return id;
    }
    void goLive(int shotAsset, int showLayer) {
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(show(), shotAsset, shot), 0);
        bTheaterShow::be_transition_layers request;
        request.layer[0] = {showLayer, &shot, show().AssetIDForCut(), false};
        ASSERT_EQ(show().Transition(0, 0, request, 0, nullptr), 0);
    }
    void preview(int shotAsset, int showLayer) {
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(show(), shotAsset, shot), 0);
        ASSERT_EQ(doc->PreviewShow()->SetPreviewShot(shot, showLayer), 0);
    }
};

} // namespace

TEST(gxShotUtils, CountdownsNeedMovingMediaFiles) {
    Rig r;
    const struct {
        const char* type;
        const char* url;
        const char* name;
        bool valid;
    } cases[] = {
        {"file", "/m/title.PNG", "title.PNG", false}, {"file", "/m/still.jpeg", "still.jpeg", false},
        {"file", "/m/show.mov", "show.mov", true},    {"file", "/m/bed.wav", "bed.wav", true},
        {"capture", "dev-cam", "Camera", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gxShotUtils::IsValidCountDownAsset(r.add(c.type, c.url, c.name, Clip(kMoVideo, 1000)),
                                                     r.assets()),
                  c.valid)
            << c.name;
    EXPECT_FALSE(gxShotUtils::IsValidCountDownAsset(0, r.assets()));
}

TEST(gxShotUtils, AShotLastsAsLongAsItsLongestChannel) {
    {
        Rig r;
        const int shot = r.shot(kgxMasterLayerNormal, "/m/ten.mov", 10000);
        EXPECT_EQ(gxShotUtils::GetDuration(shot, *r.doc, nullptr, true), 10 * kSecond);
        r.addChannel(shot, r.add("file", "/m/twenty.mov", "twenty.mov", Clip(kMoVideo, 20000)));
        r.store_length(r.assets().FindAssetForURL("/m/twenty.mov"), 20000);
        EXPECT_EQ(gxShotUtils::GetDuration(shot, *r.doc, nullptr, true), 20 * kSecond);

        // A stored duration answers unless the shot is measured.
        zRecord record;
        ASSERT_EQ(r.assets().GetAssetInformation(shot, record), 0);
        record.SetUInt64(kMoDuration, 1234);
        ASSERT_EQ(r.assets().UpdateAssetInformation(shot, record), 0);
        EXPECT_EQ(gxShotUtils::GetDuration(shot, *r.doc, nullptr, false), 1234);
        EXPECT_EQ(gxShotUtils::GetDuration(shot, *r.doc, nullptr, true), 20 * kSecond);
    }
    {
        // A live source of no length makes the whole length unknown.
        Rig r;
        const int shot = r.shot(kgxMasterLayerNormal, "/m/ten.mov", 10000);
        r.addChannel(shot, r.add("capture", "dev-cam", "Camera", Clip(kMoVideo, 0)));
        EXPECT_EQ(gxShotUtils::GetDuration(shot, *r.doc, nullptr, true), -1);
        EXPECT_EQ(gxShotUtils::GetDuration(987654, *r.doc, nullptr, true), -1);
    }
}

TEST(gxShotUtils, TheTimeLeftOfALiveFile) {
    Rig r;
    roBufferGroup* video = new roBufferGroup;
    auto* media = new gxMediaSystem(video, nullptr, 0);
    video->Release();
    const int longShot = r.shot(kgxMasterLayerNormal, "/m/long.mov", 3725900);
    const int other = r.shot(kgxMasterLayerOverlay, "/m/other.mov", 5000);
    const int file = r.assets().FindAssetForURL("/m/long.mov");
    zString text;
    gxShotUtils::GetRemainingTimeString(file, *r.doc, *media, text);
    EXPECT_STREQ(text.Str(), "--:--:--:") << "not live";
    EXPECT_FALSE(gxShotUtils::ShotIsLive(longShot, *r.doc));

    r.goLive(longShot, kBeMasterLayerNormal);
    EXPECT_TRUE(gxShotUtils::ShotIsLive(longShot, *r.doc));
    EXPECT_FALSE(gxShotUtils::ShotIsLive(other, *r.doc));
    EXPECT_EQ(gxShotUtils::GetRemainingTime(file, *r.doc, *media), 3725900000LL);
    gxShotUtils::GetRemainingTimeString(file, *r.doc, *media, text);
    EXPECT_STREQ(text.Str(), "01:02:05");
    delete media;
}

TEST(gxShotUtils, PreviewedShotsGiveTheirCountdownAssets) {
    Rig r;
    const int clip = r.shot(kgxMasterLayerNormal, "/m/clip.mov", 4000);
    const int title = r.shot(kgxMasterLayerTitle, "/m/title.png", 0);
    r.addChannel(clip, r.add("capture", "dev-cam", "Camera", Clip(kMoVideo, 0)));
    r.addChannel(clip, r.add("file", "/m/bed.wav", "bed.wav", Clip(kMoAudio, 9000)));
    EXPECT_FALSE(gxShotUtils::ShotIsInPreview(clip, *r.doc));
    r.preview(clip, kBeMasterLayerNormal);
    r.preview(title, kBeMasterLayerTitle);
    EXPECT_TRUE(gxShotUtils::ShotIsInPreview(clip, *r.doc));
    EXPECT_FALSE(gxShotUtils::ShotIsLive(clip, *r.doc));

    zList<gxShotUtils::ShotAssetStruct*> entries;
    gxShotUtils::GetFileMediaAssetsFromPreviewShot(entries, *r.doc, nullptr);
    ASSERT_EQ(entries.Count(), 2u) << "the movie and the sound; not the camera, not the picture";
    const gxShotUtils::ShotAssetStruct& movie = *entries.First();
    EXPECT_EQ(movie.shot, clip);
    EXPECT_EQ(movie.asset, r.assets().FindAssetForURL("/m/clip.mov"));
    EXPECT_EQ(movie.layer, 2);
    EXPECT_EQ(movie.channel, 1);
    EXPECT_EQ(entries.Last()->channel, 3);
    for (auto* e : entries)
        delete e;
}

TEST(gxShotUtils, EntriesCopyTheirNestedEntriesOnlyWhenNested) {
    gxShotUtils::ShotAssetStruct parent;
    parent.shot = 4;
    parent.asset = 5;
    auto* child = new gxShotUtils::ShotAssetStruct;
    child->asset = 9;
    parent.entries->Append(child);

    gxShotUtils::ShotAssetStruct flat(parent);
    EXPECT_EQ(flat.entries->Count(), 0u);
    EXPECT_NE(flat, parent) << "the nested lists differ";

    parent.nested = true;
    gxShotUtils::ShotAssetStruct deep(&parent);
    ASSERT_EQ(deep.entries->Count(), 1u);
    EXPECT_NE(deep.entries->First(), child) << "a copy of its own";
    EXPECT_EQ(deep, parent);
    deep.entries->First()->asset = 10;
    EXPECT_NE(deep, parent);

    gxShotUtils::ShotAssetStruct none(static_cast<const gxShotUtils::ShotAssetStruct*>(nullptr));
    EXPECT_EQ(none.layer, -1);
    EXPECT_EQ(none.channel, -1);
}
