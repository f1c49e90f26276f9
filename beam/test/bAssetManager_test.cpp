// The asset manager over a renderer factory of the test's own: what an added
// asset's record says about its renderers, lazily made renderers, unlinked
// assets and the missing-media placeholder, removal and what it leaves in
// the renderers, data-flow news from source threads, and the lookups.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "roBufferGroup.h"
#include "roRendererList.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace assets_test;

namespace {

// Keeps the unique ids the base would hand to the sources manager.
class WatchedManager : public bAssetManager {
public:
    using bAssetManager::bAssetManager;
    std::vector<std::string> removed;

protected:
    void asset_will_be_removed(const char* uniqueID) override { removed.push_back(uniqueID); }
};

struct ManagerRig {
    FactoryRig rig;
    WatchedManager manager{&rig.factory};
    RecipeMold& mold() { return *rig.mold; }

    int add(const zRecord& description, bool allowUnlinked = false, int expect = 0) {
        int id = -1;
        EXPECT_EQ(manager.AddAsset(description, &id, nullptr, allowUnlinked), expect);
        return id;
    }
    zRecord info(int id) {
        zRecord out;
        EXPECT_EQ(manager.GetAssetInformation(id, out), 0);
        return out;
    }
};

TEST(AssetManager, MediaTypeAndMarksFollowTheDescriptionAndTheRenderers) {
    ManagerRig r;
    r.mold().Set("cam", {{Video()}});
    r.mold().Set("mic", {{Audio()}});
    r.mold().Set("both", {{Video(), Audio()}});
    r.mold().Set("nothing-known", {{Video()}});
    r.mold().Set("movie", {{Video()}});
    for (const char* url : {"title", "tpl", "wipe", "blur", "frame"})
        r.mold().Set(url, {{Video()}});
    const struct {
        const char* type;
        const char* url;
        int mediaType;
        bool dontSave;
        int veilTracks;
    } cases[] = {
        {"file", "movie", kBeMediaFile, false, 0},
        {"capture", "cam", kBeMediaLiveVideo, false, 0},
        {"capture", "mic", kBeMediaLiveAudio, false, 0},
        {"capture", "both", kBeMediaLiveMultiple, false, 0},
        {"veil", "title", kBeMediaTitle, false, 1},
        {"veil_template", "tpl", kBeMediaTitleTemplate, true, 1},
        {"transition", "wipe", kBeMediaTransition, true, 0},
        {"filter", "blur", kBeMediaFilter, true, 0},
        {"border", "frame", kBeMediaBorder, true, 0},
        {"something", "nothing-known", kBeMediaUndetermined, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + std::string(" ") + c.url);
        const int id = r.add(Describe(c.type, c.url, c.url, c.url));
        ASSERT_GT(id, 0);
        be_media_type type = kBeMediaUndetermined;
        ASSERT_EQ(r.manager.GetAssetMediaType(id, &type), 0);
        EXPECT_EQ(type, c.mediaType);
        const zRecord asset = r.info(id);
        bAssetAccessorRO access(&asset);
        EXPECT_EQ(access.DontSaveToDisk(), c.dontSave);
        EXPECT_EQ(access.VeilTrackCount(), c.veilTracks);
        EXPECT_STREQ(access.Type(), c.type);
        EXPECT_FALSE(access.IsUnLinked());
        EXPECT_TRUE(asset.ExistsID(kBeIconChanged));
    }
    // A media type the description brings is kept; shots, blanks and scenes
    // need no renderer, so the factory is not asked.
    zRecord shot = Describe(nullptr, "shot-url", "Shot");
    shot.SetInt32(kBeMediaType, kBeMediaShot);
    const int shotID = r.add(shot);
    be_media_type type = kBeMediaUndetermined;
    ASSERT_EQ(r.manager.GetAssetMediaType(shotID, &type), 0);
    EXPECT_EQ(type, kBeMediaShot);
    EXPECT_EQ(r.mold().Calls("shot-url"), 0);
    EXPECT_EQ(r.manager.CountRendererForAsset(shotID), 0);
}

TEST(AssetManager, AFileKeepsTheLongestDurationInWholeSecondsAndCountsAlphaTracks) {
    ManagerRig r;
    RendererRecipe ten{kMoVideo, 600, 6000, z4CC("rgba"), 0, 0};
    RendererRecipe twentyFour{kMoAudio, 1000, 24000, 0, 0, 0};
    RendererRecipe tenAgain{kMoVideo, 90000, 900000, z4CC("rgba"), 0, 0};
    // 24.5 s is 24 whole seconds: not longer than what is stored.
    RendererRecipe sameSeconds{kMoAudio, 48000, 1176000, 0, 0, 0};
    r.mold().Set("clip.mov", {{ten, twentyFour, tenAgain, sameSeconds}});
    const int id = r.add(Describe("file", "clip.mov"));
    const zRecord asset = r.info(id);
    EXPECT_EQ(asset.AsUInt64(kMoTimescale, 0), 1000u);
    EXPECT_EQ(asset.AsUInt64(kMoDuration, 0), 24000u);
    EXPECT_EQ(asset.AsInt32(kBeAlphaTrackCount, 0), 2);
    EXPECT_EQ(r.manager.CountRendererForAsset(id), 4);

    // Only files carry a duration; square pixels come from any format.
    RendererRecipe square{kMoVideo, 600, 6000, 0, 640, 480};
    r.mold().Set("dev", {{square}});
    const zRecord device = r.info(r.add(Describe("capture", "dev")));
    EXPECT_FALSE(device.ExistsID(kMoDuration));
    EXPECT_FALSE(device.ExistsID(kBeAlphaTrackCount));
    EXPECT_EQ(device.AsInt32(kBeSquarePixelWidth, 0), 640);
    EXPECT_EQ(device.AsInt32(kBeSquarePixelHeight, 0), 480);
}

TEST(AssetManager, UniqueIDsAreKeptOrMadeFromTheURLsLeaf) {
    ManagerRig r;
    r.mold().Set("/media/show/clip.mov", {{Video()}});
    r.mold().Set("/media/other.mov", {{Video()}});
    const int made = r.add(Describe("file", "/media/show/clip.mov"));
    const int made2 = r.add(Describe("file", "/media/show/clip.mov"));
    const int kept = r.add(Describe("file", "/media/other.mov", nullptr, "given-id"));
    const std::string first = bAssetAccessorRO(&static_cast<const zRecord&>(r.info(made))).UniqueID();
    zRecord second = r.info(made2);
    const std::string suffix = "_clip.mov";
    ASSERT_GT(first.size(), suffix.size() + 8);
    EXPECT_EQ(first.compare(first.size() - suffix.size(), suffix.size(), suffix), 0);
    EXPECT_NE(first, bAssetAccessorRO(&second).UniqueID());
    EXPECT_EQ(r.manager.FindAssetForUniqueID(first.c_str()), made);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("given-id"), kept);
    // Without URL or unique id the asset has none.
    zRecord blank;
    blank.SetInt32(kBeMediaType, kBeMediaBlank);
    const zRecord plain = r.info(r.add(blank));
    EXPECT_FALSE(plain.ExistsID(kRoUniqueID));
}

TEST(AssetManager, LazyRenderersAreMadeOnFirstUseIntoTheirSlots) {
    ManagerRig r;
    r.mold().Set("lazy", {{Video(), Audio()}});
    zRecord description = Describe("file", "lazy", "Lazy", "lazy-id");
    description.SetInt32(kBeLazyTracks, 2);
    const int id = r.add(description);
    EXPECT_EQ(r.mold().Calls("lazy"), 0);
    ASSERT_EQ(r.manager.CountRendererForAsset(id), 2);
    EXPECT_EQ(r.manager.RendererList()->Count(), 0);

    roRenderer* audio = nullptr;
    ASSERT_EQ(r.manager.CreateRenderer(id, &audio, 1, true), 0);
    EXPECT_EQ(r.mold().Calls("lazy"), 1);
    EXPECT_EQ(r.manager.RendererList()->Count(), 2);
    const auto made = r.mold().Made("lazy");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(audio, made[1]);
    // Both slots now hold their renderer: a second use makes nothing.
    roRenderer* video = nullptr;
    ASSERT_EQ(r.manager.DuplicateRenderer(r.manager.GetIDForAssetRenderer(id, 0), &video), 0);
    EXPECT_EQ(video, made[0]);
    EXPECT_EQ(r.mold().Calls("lazy"), 1);
    moMediaRecord format;
    ASSERT_EQ(r.manager.GetFormatForRenderer(r.manager.GetIDForAssetRenderer(id, 1), format), 0);
    EXPECT_EQ(static_cast<unsigned>(format.MediaType()), kMoAudio);
    audio->Release();
    video->Release();

    // A slot past the end, and an asset without lazy tracks whose slot is empty.
    roRenderer* none = nullptr;
    EXPECT_EQ(r.manager.CreateRenderer(id, &none, 2, true), -1);
    EXPECT_EQ(r.manager.CreateRenderer(id, nullptr, 0, true), -1);

    // A damaged document asking for a huge number of lazy slots is refused.
    description.SetInt32(kBeLazyTracks, 1 << 30);
    description.SetCString(kRoUniqueID, "huge");
    int hugeID = 7;
    EXPECT_NE(r.manager.AddAsset(description, &hugeID, nullptr, true), 0);
    EXPECT_EQ(hugeID, 0);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("huge"), 0);
}

TEST(AssetManager, LazySourcesThatAnnounceTheirFlowDoNotStallTheirFirstUse) {
    ManagerRig r;
    RendererRecipe live = Video();
    live.announceState = 0x4;
    r.mold().Set("lazy-live", {{live}});
    zRecord description = Describe("capture", "lazy-live");
    description.SetInt32(kBeLazyTracks, 1);
    const int id = r.add(description);
    // The first use runs under the table's read lock: a flow report then
    // would wait for that lock forever.
    auto use = std::async(std::launch::async, [&] {
        roRenderer* out = nullptr;
        const int result = r.manager.CreateRenderer(id, &out, 0, false);
        if (out) out->Release();
        return result;
    });
    if (use.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "the first use of a lazy source never finished\n");
        std::_Exit(1);
    }
    EXPECT_EQ(use.get(), 0);
    EXPECT_EQ(r.manager.RendererList()->Count(), 1);
}

TEST(AssetManager, RendererLazyLoadingWithTheWrongNumberOfRenderersInstallsNothing) {
    ManagerRig r;
    r.mold().Set("lazy", {{Video()}});
    zRecord description = Describe("file", "lazy");
    description.SetInt32(kBeLazyTracks, 2);
    const int id = r.add(description);
    roRenderer* out = nullptr;
    EXPECT_EQ(r.manager.CreateRenderer(id, &out, 0, false), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(r.manager.RendererList()->Count(), 0);
}

TEST(AssetManager, SourcesThatFailToOpenAreRefusedOrAddedUnlinked) {
    ManagerRig r;
    r.mold().Set("empty", {{}});
    // A failure code: refused, or added unlinked with one empty slot.
    const int before = r.manager.CountAssets(0);
    int id = 5;
    EXPECT_EQ(r.manager.AddAsset(Describe("file", "gone.mov", "Gone"), &id, nullptr, false), -43);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(r.manager.CountAssets(0), before);
    id = r.add(Describe("file", "gone.mov", "Gone"), true);
    ASSERT_GT(id, 0);
    bool linked = true;
    ASSERT_EQ(r.manager.GetAssetLinkStatus(id, &linked), 0);
    EXPECT_FALSE(linked);
    EXPECT_EQ(r.manager.CountRendererForAsset(id), 1);
    EXPECT_NE(r.manager.GetIDForAssetRenderer(id, 0), 0);

    // Success without a renderer: nothing and no error, or unlinked.
    id = 5;
    EXPECT_EQ(r.manager.AddAsset(Describe("file", "empty"), &id, nullptr, false), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(r.manager.CountAssets(0), before + 1);
    id = r.add(Describe("file", "empty"), true);
    ASSERT_GT(id, 0);
    ASSERT_EQ(r.manager.GetAssetLinkStatus(id, &linked), 0);
    EXPECT_FALSE(linked);
}

TEST(AssetManager, UnlinkedAssetsShowThePlaceholderButKeepTheirOwnSound) {
    ManagerRig r;
    r.mold().Set("/pictures/missing.png", {{Video()}});
    ASSERT_EQ(r.manager.SetUpMissingImage("/pictures/missing.png"), 0);
    const int placeholder = r.manager.MissingImageAssetID();
    ASSERT_GT(placeholder, 0);
    const auto pictures = r.mold().Made("/pictures/missing.png");
    ASSERT_EQ(pictures.size(), 1u);
    const zRecord placeholderRecord = r.info(placeholder);
    EXPECT_STREQ(bAssetAccessorRO(&placeholderRecord).UniqueID(), "missing.png");
    EXPECT_STREQ(bAssetAccessorRO(&placeholderRecord).Name(), "/pictures/missing.png");

    const int gone = r.add(Describe("file", "gone.mov"), true);
    roRenderer* out = nullptr;
    ASSERT_EQ(r.manager.CreateRenderer(gone, &out, 0, true), 0);
    EXPECT_EQ(out, pictures[0]);
    EXPECT_TRUE(r.manager.IsMissingRenderer(out));
    out->Release();
    out = nullptr;
    EXPECT_EQ(r.manager.CreateRenderer(gone, &out, 0, false), -1);
    EXPECT_EQ(out, nullptr);

    // A device that failed, then came back: its renderers are in place but
    // the caller has not cleared the unlinked mark yet.
    zRecord micDescription = Describe("capture", "mic", "Mic", "mic-id");
    const int mic = r.add(micDescription, true);
    r.mold().Set("mic", {{Audio()}});
    ASSERT_EQ(r.manager.RestoreUnlinkedDevice(micDescription), 0);
    bool linked = true;
    ASSERT_EQ(r.manager.GetAssetLinkStatus(mic, &linked), 0);
    EXPECT_FALSE(linked);
    const auto sound = r.mold().Made("mic");
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0]->FunctorCount(), 1u);
    for (bool useMissing : {true, false}) {
        ASSERT_EQ(r.manager.CreateRenderer(mic, &out, 0, useMissing), 0);
        EXPECT_EQ(out, sound[0]);
        EXPECT_FALSE(r.manager.IsMissingRenderer(out));
        out->Release();
    }
    // Restoring again does not add a second functor, and a source still
    // missing leaves the asset as it was.
    ASSERT_EQ(r.manager.RestoreUnlinkedDevice(micDescription), 0);
    EXPECT_EQ(r.mold().Made("mic")[1]->FunctorCount(), 1u);
    zRecord stillGone = Describe("file", "gone.mov", nullptr, r.info(gone).AsCString(kRoUniqueID, ""));
    EXPECT_EQ(r.manager.RestoreUnlinkedDevice(stillGone), -1);
    EXPECT_EQ(r.manager.CountRendererForAsset(gone), 1);
    EXPECT_EQ(r.manager.CountRendererForAsset(mic), 1);
    EXPECT_EQ(r.manager.RendererList()->Count(), 2); // the picture and the sound
    EXPECT_EQ(r.manager.Validate(), 0);
    EXPECT_EQ(r.manager.RestoreUnlinkedDevice(Describe("capture", "mic", nullptr, "nobody")), -1);

    // Without its placeholder an unlinked asset has nothing to show.
    ASSERT_EQ(r.manager.RemoveAsset(placeholder), 0);
    EXPECT_EQ(r.manager.MissingImageAssetID(), 0);
    EXPECT_EQ(r.manager.CreateRenderer(gone, &out, 0, true), -1);
    EXPECT_FALSE(r.manager.IsMissingRenderer(pictures[0]));
}

TEST(AssetManager, RemovingAnAssetTakesItsRenderersAndFunctorsAway) {
    ManagerRig r;
    r.mold().Set("cam", {{Video(), Audio()}});
    const int cam = r.add(Describe("capture", "cam", "Cam", "cam-id"));
    const int other = r.add(Describe("capture", "cam", "Cam 2", "cam-2"));
    const auto made = r.mold().Made("cam");
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->FunctorCount(), 1u);
    EXPECT_EQ(r.manager.RendererList()->Count(), 4);
    const int slot = r.manager.GetIDForAssetRenderer(cam, 0);

    // Only ids of assets are removed: not a slot, not the assets root.
    EXPECT_EQ(r.manager.RemoveAsset(slot), -1);
    EXPECT_EQ(r.manager.RemoveAsset(r.manager.AssetsRootID()), -1);
    EXPECT_EQ(r.manager.RemoveAsset(0), -1);
    EXPECT_EQ(r.manager.RendererList()->Count(), 4);

    ASSERT_EQ(r.manager.RemoveAsset(cam), 0);
    EXPECT_EQ(r.manager.RendererList()->Count(), 2);
    EXPECT_EQ(made[0]->FunctorCount(), 0u);
    EXPECT_EQ(made[1]->FunctorCount(), 0u);
    EXPECT_EQ(made[0]->RefCount(), 1); // the mold's own
    EXPECT_EQ(r.manager.removed, std::vector<std::string>{"cam-id"});
    EXPECT_EQ(r.manager.FindAssetForUniqueID("cam-id"), 0);
    EXPECT_EQ(r.manager.RemoveAsset(cam), -1);
    zRecord gone;
    EXPECT_EQ(r.manager.GetAssetInformation(cam, gone), -1);
    roRenderer* out = nullptr;
    EXPECT_EQ(r.manager.DuplicateRenderer(slot, &out), -1);
    EXPECT_EQ(r.manager.IndexForAsset(other, 0), 0);
    EXPECT_EQ(r.manager.Validate(), 0);
}

TEST(AssetManager, DeletingTheManagerLeavesNoFunctorInARendererAShowStillHolds) {
    FactoryRig rig;
    rig.mold->Set("cam", {{Video()}});
    roBufferGroup* group = new roBufferGroup;
    roRenderer* held = nullptr;
    {
        bAssetManager manager(&rig.factory);
        manager.InitalizeBufferGroup(group);
        EXPECT_EQ(group->RefCount(), 2);
        int id = 0;
        ASSERT_EQ(manager.AddAsset(Describe("capture", "cam"), &id, nullptr, false), 0);
        ASSERT_EQ(manager.CreateRenderer(id, &held, 0, false), 0);
        ASSERT_EQ(manager.AttachAssetToBufferGroup(id), 0);
        EXPECT_EQ(static_cast<TestRenderer*>(held)->Group(), group);
    }
    auto* renderer = static_cast<TestRenderer*>(held);
    EXPECT_EQ(renderer->FunctorCount(), 0u);
    EXPECT_EQ(group->RefCount(), 1);
    EXPECT_EQ(renderer->RefCount(), 2); // the mold's and the show's
    renderer->ReportFlow(1, 1);         // nobody left to hear it
    held->Release();
    group->Release();
}

TEST(AssetManager, DataFlowNewsFromSourceThreadsReachTheAssetRecord) {
    ManagerRig r;
    r.mold().Set("cam", {{Video()}});
    const int cam = r.add(Describe("capture", "cam", "Cam", "cam-id"));
    TestRenderer* source = r.mold().Made("cam")[0];

    // The mask says which bits the news is about; the others stay.
    const struct {
        unsigned mask, state;
        int expect;
    } steps[] = {{0x3, 0x1, 0x1}, {0x4, 0x4, 0x5}, {0x1, 0x0, 0x4}, {0x0, 0xFF, 0x4}};
    for (const auto& s : steps) {
        std::thread([&] { source->ReportFlow(s.mask, s.state); }).join();
        EXPECT_EQ(r.info(cam).AsInt32(kBeDataFlowState, -1), s.expect) << s.mask << " " << s.state;
    }
    std::thread([&] { source->ReportSquarePixels(720, 405, 1.5f); }).join();
    const zRecord asset = r.info(cam);
    EXPECT_EQ(asset.AsInt32(kBeSquarePixelWidth, 0), 720);
    EXPECT_EQ(asset.AsInt32(kBeSquarePixelHeight, 0), 405);
    EXPECT_FLOAT_EQ(asset.AsFloat(kRoDeviceAspectRatio, 0), 1.5f);

    // News keeps coming while the show adds and removes assets.
    std::atomic<bool> stop{false};
    std::thread reporter([&] {
        for (unsigned i = 0; !stop; ++i)
            source->ReportFlow(0x10, (i & 1) ? 0x10 : 0);
    });
    for (int i = 0; i < 200; ++i) {
        const int id = r.add(Describe("capture", "cam", "Other"));
        ASSERT_EQ(r.manager.RemoveAsset(id), 0);
    }
    stop = true;
    reporter.join();
    EXPECT_EQ(r.manager.CountAssets(0), 1);
    // News for ids that name no asset is dropped: a slot gains nothing.
    r.manager.DataFlowStateChanged(9999999, 1, 1);
    const int slot = r.manager.GetIDForAssetRenderer(cam, 0);
    r.manager.DataFlowAspectRatioChanged(slot, 2.0f);
    zRecord slotRecord;
    EXPECT_EQ(r.manager.GetAssetInformation(slot, slotRecord), -1);
    EXPECT_FLOAT_EQ(r.info(cam).AsFloat(kRoDeviceAspectRatio, 0), 1.5f);
    EXPECT_FALSE(r.info(cam).Child(0)->ExistsID(kRoDeviceAspectRatio));
}

TEST(AssetManager, AssetsGoAwayWhileTheirSourcesReport) {
    ManagerRig r;
    RendererRecipe live = Video();
    live.announceState = 0x2;
    r.mold().Set("cam", {{live, Audio()}});
    for (int round = 0; round < 50; ++round) {
        const int id = r.add(Describe("capture", "cam", "Cam"));
        // The state a source announces on install is in the record at once.
        ASSERT_EQ(r.info(id).AsInt32(kBeDataFlowState, 0), 0x2);
        TestRenderer* source = r.mold().Made("cam")[static_cast<size_t>(round) * 2];
        std::atomic<bool> stop{false};
        std::thread reporter([&] {
            for (unsigned i = 0; !stop; ++i)
                source->ReportFlow(0x1, i & 1);
        });
        auto removal = std::async(std::launch::async, [&] { return r.manager.RemoveAsset(id); });
        if (removal.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            std::fprintf(stderr, "removing an asset while its source reports never finished\n");
            std::_Exit(1);
        }
        stop = true;
        reporter.join();
        ASSERT_EQ(removal.get(), 0);
        EXPECT_EQ(source->FunctorCount(), 0u);
    }
    EXPECT_EQ(r.manager.RendererList()->Count(), 0);
}

TEST(AssetManager, PublicAndPrivateLookupsSeeOnlyTheirOwnAssets) {
    ManagerRig r;
    r.mold().Set("/p/placeholder.png", {{Video()}});
    r.mold().Set("cam", {{Video()}});
    int privateID = 0;
    ASSERT_EQ(r.manager.AddPrivateAsset(Describe("file", "/p/placeholder.png", "P", "shared-id"), &privateID),
              0);
    EXPECT_EQ(r.manager.FindPrivateAssetForUniqueID("shared-id"), privateID);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("shared-id"), 0);
    EXPECT_EQ(r.manager.FindAssetForURL("/p/placeholder.png"), 0);
    EXPECT_EQ(r.manager.CountAssets(0), 0);

    const int cam = r.add(Describe("capture", "cam", "Camera", "cam-id"));
    EXPECT_EQ(r.manager.FindPrivateAssetForUniqueID("cam-id"), 0);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("cam-id"), cam);
    EXPECT_EQ(r.manager.FindAssetForURL("cam"), cam);
    EXPECT_EQ(r.manager.FindAssetForName("Camera"), cam);
    EXPECT_EQ(r.manager.FindAssetForName("camera"), 0);
    EXPECT_EQ(r.manager.FindAssetForName(nullptr), 0);
    EXPECT_EQ(r.manager.FindPrivateAssetForUniqueID(nullptr), 0);
    EXPECT_EQ(r.manager.CountAssets(0), 1);
    EXPECT_EQ(r.manager.AssetAt(0, 0), cam);
    EXPECT_EQ(r.manager.AssetAt(1, 0), 0);
    EXPECT_EQ(r.manager.AssetAt(-1, 0), 0);
    EXPECT_EQ(r.manager.IndexForAsset(privateID, 0), -1);
    // The private asset is an asset all the same.
    zRecord copy;
    EXPECT_EQ(r.manager.GetAssetInformation(privateID, copy), 0);

    // The default scene is the public asset "one_quad".
    zRecord scene = Describe("scene", "quad.scene", "Quad", "one_quad");
    scene.SetInt32(kBeMediaType, kBeMediaScene);
    const int sceneID = r.add(scene);
    EXPECT_EQ(r.manager.GetDefaultSceneID(), sceneID);
}

TEST(AssetManager, ShotAssetsAreFoundByShotAndByLayer) {
    ManagerRig r;
    auto shotAsset = [&](const char* unique, int layer, bool blank) {
        zRecord d = Describe(nullptr, nullptr, unique, unique);
        d.SetInt32(kBeMediaType, kBeMediaShot);
        d.SetInt32(kBeCreatedForLayer, layer);
        if (blank) d.SetBool(kBeBlankShot, true);
        return r.add(d);
    };
    const int normal = shotAsset("shot-a", kBeMasterLayerNormal, false);
    const int blankOverlay = shotAsset("blank-1", kBeMasterLayerOverlay, true);
    const int blankNormal = shotAsset("blank-2", kBeMasterLayerNormal, true);
    EXPECT_EQ(r.manager.FindBlankShotForMasterLayer(kBeMasterLayerNormal), blankNormal);
    EXPECT_EQ(r.manager.FindBlankShotForMasterLayer(kBeMasterLayerOverlay), blankOverlay);
    EXPECT_EQ(r.manager.FindBlankShotForMasterLayer(kBeMasterLayerTitle), 0);

    ASSERT_EQ(r.manager.set_shot_id_for_unique_id("shot-a", 42), 0);
    EXPECT_EQ(r.manager.set_shot_id_for_unique_id("nobody", 43), -1);
    int found = -1;
    EXPECT_EQ(r.manager.AssetIDForShotID(42, &found), 0);
    EXPECT_EQ(found, normal);
    EXPECT_TRUE(r.manager.IsPublicShot(42));
    EXPECT_EQ(r.manager.AssetIDForShotID(43, &found), -1);
    EXPECT_EQ(found, 0);
    // Assets without a shot are not the shot 0.
    EXPECT_FALSE(r.manager.IsPublicShot(0));
}

TEST(AssetManager, AssetsAreChangedThroughTheManager) {
    ManagerRig r;
    r.mold().Set("cam", {{Video(), Audio()}});
    const int cam = r.add(Describe("capture", "cam", "Cam", "cam-id"));
    zRecord change;
    change.SetCString(kRoName, "Renamed");
    change.SetInt32(kBeInputCount, 4);
    EXPECT_EQ(r.manager.UpdateAssetInformation(cam, change), 0);
    EXPECT_EQ(r.manager.UpdateAssetInformation(999999, change), 0);
    zRecord asset = r.info(cam);
    EXPECT_STREQ(asset.AsCString(kRoName, ""), "Renamed");
    EXPECT_EQ(bAssetAccessorRO(&asset).InputCount(), 4);
    EXPECT_EQ(r.manager.SetAssetPrettyName(cam, "Pretty"), 0);
    EXPECT_STREQ(r.info(cam).AsCString(kRoName, ""), "Pretty");
    EXPECT_EQ(r.manager.SetAssetPrettyName(0, "x"), -1);

    // A new source reference: the renderer changes, the asset counts the
    // change and takes the variables it lacks.
    zRecord source;
    source.SetCString("reference", "cam-2");
    source.SetCString(kRoName, "Not taken");
    source.SetInt32("resolution", 1080);
    int stamp = 0;
    ASSERT_EQ(r.manager.set_asset_source(cam, source, &stamp, 1), 0);
    EXPECT_EQ(stamp, 1);
    ASSERT_EQ(r.manager.set_asset_source(cam, source, &stamp, 1), 0);
    EXPECT_EQ(stamp, 2);
    EXPECT_EQ(r.mold().Made("cam")[1]->ChangedTo(), "cam-2");
    asset.Copy(r.info(cam), true, true);
    EXPECT_STREQ(asset.AsCString(kRoName, ""), "Pretty");
    EXPECT_EQ(asset.AsInt32("resolution", 0), 1080);
    EXPECT_EQ(r.manager.set_asset_source(cam, source, &stamp, 2), -1);

    // Descriptions of the renderers' references.
    zRecord described;
    ASSERT_EQ(r.manager.GetAssetSourceRecord(cam, described, true, 0), 0);
    EXPECT_STREQ(described.AsCString("reference", ""), "cam");
    EXPECT_FALSE(described.ExistsName("kind"));
    zRecord all;
    ASSERT_EQ(r.manager.GetRendererDescription(cam, all), 0);
    EXPECT_EQ(all.AsUInt32("kind", 0), kMoAudio); // the last slot writes last
    EXPECT_EQ(r.manager.GetAssetSourceRecord(cam, described, true, 5), -1);
    const int gone = r.add(Describe("file", "gone"), true);
    EXPECT_EQ(r.manager.GetRendererDescription(gone, all), -1);

    void* iface = nullptr;
    ASSERT_EQ(r.manager.RendererQueryInterface(cam, 0, "roXIDataFlowNotification", &iface), 0);
    static_cast<xIUnknown*>(iface)->Release();
    EXPECT_EQ(r.manager.RendererQueryInterface(gone, 0, "roXIDataFlowNotification", &iface), -1);
    EXPECT_EQ(iface, nullptr);

    // A touch reaches the table's observers even though nothing changes.
    ASSERT_EQ(r.manager.TouchAssetForRedraw(cam), 0);
    EXPECT_EQ(r.manager.TouchAssetForRedraw(0), -1);
}

TEST(AssetManager, ScenesAreFoundThroughTheSearchDirectoriesInOrder) {
    char pattern[] = "/tmp/bAssetScenesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    fs::create_directories(dir / "three");
    std::ofstream(dir / "two" / "quad.scene") << "scene";
    std::ofstream(dir / "three" / "quad.scene") << "scene";
    {
        ManagerRig r;
        r.manager.SetSceneSearchPaths((dir / "one").c_str(), nullptr, (dir / "two").c_str());
        r.manager.SetSceneSearchPaths((dir / "three").c_str(), nullptr, nullptr);
        zRecord scene = Describe("scene", "quad.scene", "Quad", "q");
        scene.SetInt32(kBeMediaType, kBeMediaScene);
        zRecord asset = r.info(r.add(scene));
        EXPECT_EQ(std::string(asset.AsCString(kBeResolvedPath, "")), (dir / "two" / "quad.scene").string());
        EXPECT_TRUE(bAssetAccessorRO(&asset).DontSaveToDisk());

        // An existing path is taken as it is; one found nowhere gets none.
        const std::string absolute = (dir / "three" / "quad.scene").string();
        scene.SetCString(kBeURL, absolute.c_str());
        asset.Copy(r.info(r.add(scene)), true, true);
        EXPECT_EQ(std::string(asset.AsCString(kBeResolvedPath, "")), absolute);
        scene.SetCString(kBeURL, "nowhere.scene");
        asset.Copy(r.info(r.add(scene)), true, true);
        EXPECT_FALSE(asset.ExistsID(kBeResolvedPath));
    }
    fs::remove_all(dir);
}

TEST(AssetManager, FillingFromTheFactoryAddsNewListedSourcesAndReportsFailures) {
    ManagerRig r;
    r.mold().Set("cam", {{Video()}});
    r.mold().Set("clip", {{Video()}});
    r.mold().Set("known", {{Video()}});
    r.add(Describe("file", "known", "Known", "known-id"));
    r.mold().List(Describe("capture", "cam", "Camera", "cam-id"));
    r.mold().List(Describe("file", nullptr, "No URL", "no-url"));
    r.mold().List(Describe(nullptr, "clip", "No type", "no-type"));
    r.mold().List(Describe("file", "clip", "No unique id"));
    r.mold().List(Describe("file", "known", "Known again", "known-id"));
    r.mold().List(Describe("file", "broken", "Broken", "broken-id"));
    r.mold().List(Describe("file", "clip", "Clip", "clip-id"));

    zRecord errors;
    ASSERT_EQ(r.manager.FillAssetsFromFactory(&errors, false), 0);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("cam-id"), 0);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("no-type"), 0);
    EXPECT_EQ(r.manager.FindAssetForName("No unique id"), 0);
    EXPECT_EQ(r.manager.FindAssetForName("Known again"), 0);
    EXPECT_NE(r.manager.FindAssetForUniqueID("clip-id"), 0);
    EXPECT_EQ(r.manager.FindAssetForUniqueID("broken-id"), 0);
    ASSERT_EQ(errors.ChildCount(), 1);
    EXPECT_EQ(errors.Child(0)->AsInt32("error", 0), -43);
    EXPECT_STREQ(errors.Child(0)->AsCString(kRoName, ""), "Broken");

    // With devices wanted the capture source and the untyped one come in too.
    zRecord again;
    ASSERT_EQ(r.manager.FillAssetsFromFactory(&again, true), 0);
    EXPECT_NE(r.manager.FindAssetForUniqueID("cam-id"), 0);
    EXPECT_NE(r.manager.FindAssetForUniqueID("no-type"), 0);
    EXPECT_EQ(again.ChildCount(), 1);
    EXPECT_EQ(r.manager.CountAssets(0), 4);
}

TEST(AssetManager, ChannelPlaceholdersAreNamedAToCThenByPath) {
    ManagerRig r;
    zList<zString> paths;
    for (const char* p : {"/c/a.png", "/c/b.png", "/c/c.png", "/c/d.png"}) {
        r.mold().Set(p, {{Video()}});
        paths.Append(zString(p));
    }
    ASSERT_EQ(r.manager.SetUpChannelImages(paths), 0);
    const char* names[] = {"p_shot_editor_A_placeholder", "p_shot_editor_B_placeholder",
                           "p_shot_editor_C_placeholder", "/c/d.png"};
    for (int i = 0; i < 4; ++i) {
        const int id = r.manager.AssetIDForChannelImages(i);
        ASSERT_GT(id, 0);
        const zRecord asset = r.info(id);
        // Without localisation tables a key reads as itself.
        EXPECT_STREQ(asset.AsCString(kRoName, ""), names[i]);
        EXPECT_EQ(r.manager.IndexForAsset(id, 0), -1);
    }
    EXPECT_STREQ(r.info(r.manager.AssetIDForChannelImages(1)).AsCString(kRoUniqueID, ""), "b.png");
    EXPECT_EQ(r.manager.AssetIDForChannelImages(4), 0);
    EXPECT_EQ(r.manager.AssetIDForChannelImages(-1), 0);

    // A picture that cannot be opened leaves the list short.
    ManagerRig other;
    other.mold().Set("/c/a.png", {{Video()}});
    zList<zString> some;
    some.Append(zString("/c/a.png"));
    some.Append(zString("/c/missing.png"));
    EXPECT_EQ(other.manager.SetUpChannelImages(some), -1);
    EXPECT_GT(other.manager.AssetIDForChannelImages(0), 0);
    EXPECT_EQ(other.manager.AssetIDForChannelImages(1), 0);
    EXPECT_EQ(other.manager.SetUpMissingImage("/c/missing.png"), -43);
    EXPECT_EQ(other.manager.MissingImageAssetID(), 0);
}

TEST(AssetManager, RenderersAreToldTheBufferGroup) {
    ManagerRig r;
    r.mold().Set("cam", {{Video(), Audio()}});
    const int cam = r.add(Describe("capture", "cam"));
    auto made = r.mold().Made("cam");
    // Without a group nothing is attached.
    EXPECT_EQ(r.manager.AttachRenderersToBufferGroup(nullptr), 0);
    EXPECT_EQ(made[0]->Group(), nullptr);
    roBufferGroup* group = new roBufferGroup;
    r.manager.InitalizeBufferGroup(group);
    EXPECT_EQ(r.manager.AttachRenderersToBufferGroup(nullptr), 0);
    EXPECT_EQ(made[0]->Group(), group);
    EXPECT_EQ(made[1]->Group(), group);
    EXPECT_EQ(r.manager.AttachAssetToBufferGroup(cam), 0);
    EXPECT_EQ(r.manager.AttachAssetToBufferGroup(0), -1);
    r.manager.InitalizeBufferGroup(nullptr);
    EXPECT_EQ(group->RefCount(), 1);
    group->Release();
}

// ---- The accessor.

TEST(AssetAccessor, DefaultsAndDerivedAnswers) {
    zRecord asset;
    bAssetAccessor access(&asset);
    EXPECT_EQ(access.CreatedForLayer(), -1);
    EXPECT_STREQ(access.CreatedForPlaylist(), "");
    EXPECT_EQ(access.Type(), nullptr);
    EXPECT_EQ(access.MediaType(), kBeMediaUndetermined);
    EXPECT_FALSE(access.IsPlaylistShot());
    access.SetType("playlist_shot");
    EXPECT_TRUE(access.IsPlaylistShot());

    // A stored "in playlist" above 1 settles on whether a playlist is named.
    const struct {
        unsigned stored;
        const char* playlist;
        unsigned answer;
    } playlists[] = {{0, "pl", 0}, {1, "", 1}, {2, "pl", 1}, {7, "", 0}, {2, nullptr, 0}};
    for (const auto& c : playlists) {
        zRecord shot;
        bAssetAccessor a(&shot);
        a.SetShotInPlaylist(c.stored);
        if (c.playlist) a.SetCreatedForPlaylist(c.playlist);
        const zRecord frozen(shot);
        EXPECT_EQ(bAssetAccessorRO(&frozen).IsShotInPlaylist(), c.answer);
        EXPECT_EQ(frozen.AsUInt32(kBeShotInPlaylist, 99), c.stored);
        EXPECT_EQ(a.IsShotInPlaylist(), c.answer) << c.stored;
        EXPECT_EQ(shot.AsUInt32(kBeShotInPlaylist, 99), c.answer);
    }

    const struct {
        int video, veil, still, alpha, audio;
        bool audioOnly;
    } tracks[] = {{0, 0, 0, 0, 2, true},  {1, 0, 0, 0, 2, false}, {0, 1, 0, 0, 1, false},
                  {0, 0, 1, 0, 1, false}, {0, 0, 0, 1, 1, false}, {0, 0, 0, 0, 0, false}};
    for (const auto& t : tracks) {
        zRecord media;
        if (t.video) media.SetInt32(kMoVideoTracks, t.video);
        if (t.veil) media.SetInt32(kBeVeilTrackCount, t.veil);
        if (t.still) media.SetInt32(kMoStillImageTracks, t.still);
        if (t.alpha) media.SetInt32(kBeAlphaTrackCount, t.alpha);
        if (t.audio) media.SetInt32(kMoAudioTracks, t.audio);
        EXPECT_EQ(bAssetAccessorRO(&media).IsAudioOnly(), t.audioOnly);
    }

    zRecord receiver;
    receiver.SetCString("sourceGUID", "A7A3A83A-5B57-4d84-8650-3CC5E05D46EF");
    EXPECT_TRUE(bAssetAccessorRO(&receiver).IsGlimmerpost());
    receiver.SetCString("sourceGUID", "a7a3a83a-5b57-4d84-8650-3cc5e05d46ef");
    EXPECT_FALSE(bAssetAccessorRO(&receiver).IsGlimmerpost());

    // What a saved asset does not carry.
    zRecord running;
    bAssetAccessor r(&running);
    running.SetInt32(kBeIconChanged, 0);
    r.SetUnLinked(true);
    r.SetShotID(12);
    r.SetDataFlowState(3);
    r.SetDeviceAspectRatio(1.77f);
    r.SetName("keep");
    ASSERT_EQ(r.RemoveState(), 0);
    EXPECT_EQ(running.VariableCount(), 1);
    EXPECT_STREQ(r.Name(), "keep");

    bAssetAccessor none(nullptr);
    EXPECT_EQ(none.SetName("x"), -1);
    EXPECT_EQ(none.IsShotInPlaylist(), 0u);
    EXPECT_EQ(none.CreatedForLayer(), -1);
}

} // namespace
