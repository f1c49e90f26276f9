// Icons: the reference-counted icon and the icon cache; the icon manager
// composing assets into its private shots and rendering them off screen with
// a snapshot maker into pictures that are checked by their pixels.
#include "asset_test_support.h"
#include "icon_test_support.h"
#include "bAssetManager.h"
#include "bIcon.h"
#include "bIconManager.h"
#include "bIconShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShotTemplateManager.h"
#include "bShowKeys.h"
#include "bBeam.h"
#include "eResources.h"
#include "soObjectSettings.h"
#include "bTheaterShow.h"
#include "bVeilRendererMaker.h"
#include "clFontManager.h"
#include "clNure.h"
#include "clPicture.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roSceneList.h"
#include "roSnapshotMaker.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zBoot.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace assets_test;
using namespace icons_test;

namespace {

TEST(BeamIcon, ReferencesKeepThePictureUnlessItIsBorrowed) {
    int deleted = 0;
    auto* icon = new bIcon(new CountedPicture(&deleted));
    icon->AddRef();
    EXPECT_EQ(icon->Release(), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_NE(icon->LockPicture(), nullptr);
    icon->UnlockPicture();
    EXPECT_EQ(icon->Release(), 0);
    EXPECT_EQ(deleted, 1);

    CountedPicture kept(&deleted);
    auto* borrowing = new bIcon(&kept);
    borrowing->DontDeletePicture();
    EXPECT_EQ(borrowing->Release(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST(BeamIconCache, EntriesOwnTheirKeysAndOneReferenceEach) {
    int deleted = 0;
    {
        bIconCache cache;
        bIcon* got = nullptr;
        EXPECT_EQ(cache.Get("a", &got), -1);
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(cache.Get(nullptr, &got), -1);

        // Enough keys to split the tree's nodes; the key text is copied.
        std::map<std::string, bIcon*> added;
        for (int i = 0; i < 200; ++i) {
            std::string key = "asset_" + std::to_string((i * 37) % 200);
            bIcon* icon = nullptr;
            cache.Add(new CountedPicture(&deleted), key.c_str(), &icon);
            ASSERT_NE(icon, nullptr) << key;
            added[key] = icon;
            key.assign(key.size(), 'x');
        }
        EXPECT_EQ(cache.Count(), 200);
        for (auto& [key, icon] : added) {
            bIcon* found = nullptr;
            ASSERT_EQ(cache.Get(key.c_str(), &found), 0) << key;
            EXPECT_EQ(found, icon) << key;
            found->Release();
        }

        // A key taken already: the new picture goes, the old icon stays.
        bIcon* again = reinterpret_cast<bIcon*>(0x1);
        cache.Add(new CountedPicture(&deleted), "asset_7", &again);
        EXPECT_EQ(again, nullptr);
        EXPECT_EQ(deleted, 1);
        ASSERT_EQ(cache.Get("asset_7", &got), 0);
        EXPECT_EQ(got, added["asset_7"]);
        got->Release();
        // An empty key is a key like any other; a null one is none.
        cache.Add(new CountedPicture(&deleted), "", nullptr);
        EXPECT_EQ(cache.Get("", &got), 0);
        got->Release();
        int before = deleted;
        cache.Add(nullptr, "nothing", &got);
        EXPECT_EQ(got, nullptr);
        auto* orphan = new CountedPicture(&deleted);
        cache.Add(orphan, nullptr, &got);
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(deleted, before);
        delete orphan;

        // Removing drops the cache's reference only: the caller's keeps it.
        before = deleted;
        EXPECT_EQ(cache.Remove("asset_7"), 0);
        EXPECT_EQ(cache.Remove("asset_7"), -1);
        EXPECT_EQ(cache.Get("asset_7", &got), -1);
        EXPECT_EQ(deleted, before);
        EXPECT_EQ(added["asset_7"]->Release(), 0);
        EXPECT_EQ(deleted, before + 1);
        added.erase("asset_7");
        for (auto& [key, icon] : added)
            EXPECT_EQ(icon->Release(), 1) << key;
        before = deleted;
    }
    // The cache's own references went with it.
    EXPECT_EQ(deleted, 1 + 1 + 200 + 1);
}

// Random adds, gets and removes against a std::map of the same keys.
TEST(BeamIconCache, BehavesAsAnOrderedMapOfItsKeys) {
    bIconCache cache;
    std::map<std::string, bIcon*> model;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int step = 0; step < 5000; ++step) {
        const std::string key = "k" + std::to_string(next() % 300);
        bIcon* icon = nullptr;
        switch (next() % 3) {
        case 0: {
            cache.Add(new clPicture, key.c_str(), &icon);
            const bool fresh = model.count(key) == 0;
            ASSERT_EQ(icon != nullptr, fresh) << step;
            if (fresh) {
                model[key] = icon;
                icon->Release();
            }
            break;
        }
        case 1: {
            const int status = cache.Get(key.c_str(), &icon);
            auto it = model.find(key);
            ASSERT_EQ(status, it == model.end() ? -1 : 0) << step;
            ASSERT_EQ(icon, it == model.end() ? nullptr : it->second) << step;
            if (icon) icon->Release();
            break;
        }
        default:
            ASSERT_EQ(cache.Remove(key.c_str()), model.erase(key) ? 0 : -1) << step;
            break;
        }
        ASSERT_EQ(cache.Count(), static_cast<int>(model.size())) << step;
    }
}

TEST(BeamIconCache, ReadersAndWritersShareIt) {
    bIconCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 300; ++i) {
                const std::string key = "k" + std::to_string(i % 40);
                bIcon* icon = nullptr;
                if (t % 2) {
                    cache.Add(new clPicture, key.c_str(), &icon);
                    if (icon) icon->Release();
                    if (i % 3 == 0) cache.Remove(key.c_str());
                } else if (cache.Get(key.c_str(), &icon) == 0) {
                    icon->LockPicture();
                    icon->UnlockPicture();
                    icon->Release();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.Count(), 40);
}

// ---------------------------------------------------------------------------
// The icon manager

TEST(BeamIconManager, ItsPrivateShotsAndTransitionStayInAnAuxiliaryContainer) {
    IconRig r;
    bIconManager& m = *r.icons;
    ASSERT_NE(m.Container(), 0);
    EXPECT_NE(m.Container(), r.theater.ArchiveContainer());
    zRecord* container = r.theater.GetRecord(m.Container());
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->ChildCount(), 3);
    EXPECT_EQ(container->Child(0)->RecordID(), m.ShotA().EventID());
    EXPECT_EQ(container->Child(1)->RecordID(), m.ShotB().EventID());
    EXPECT_EQ(container->Child(2)->RecordID(), m.TransitionEvent());
    EXPECT_EQ(container->Child(2)->AsInt32(kRoEventType, 0), kRoEventTransition);
    int associated[3] = {};
    ASSERT_EQ(r.theater.GetAssociations(m.TransitionEvent(), associated, 3), 2u);
    EXPECT_TRUE(r.theater.IsAssociated(m.TransitionEvent(), m.ShotA().EventID()));
    EXPECT_TRUE(r.theater.IsAssociated(m.TransitionEvent(), m.ShotB().EventID()));
    bShot::Layer layer;
    ASSERT_EQ(m.ShotA().GetFirstLayer(layer, false), 0);
    for (int id : {1, 2, 3}) {
        bShot::Channel channel;
        EXPECT_EQ(layer.ChannelByID(channel, id, false), 0) << id;
    }
    EXPECT_NE(m.ShotB().GetFirstLayer(layer, false), 0);
    // Shot counts of the show do not see them.
    EXPECT_EQ(r.show->ShotCount(), 0);
}

TEST(BeamIconManager, AFileIconIsRenderedCachedAndRebuiltWhenForced) {
    IconRig r;
    const int movie = r.add("file", "movie.mov", 0x5A);
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    const int touched = r.touches(movie);
    ASSERT_EQ(r.icons->GetIconFor(movie, &icon, &kind, kBeIconBuild, false), 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(kind, kBeReturnedPictureIcon);
    EXPECT_TRUE(Pixels(icon).all(0x5A));
    EXPECT_EQ(r.renders("movie.mov"), 1);
    EXPECT_EQ(r.touches(movie), touched + 1) << "views showing the asset redraw it";

    // The cache answers without rendering, quick or not.
    for (be_icon_request request : {kBeIconBuild, kBeIconQuick}) {
        bIcon* again = nullptr;
        ASSERT_EQ(r.icons->GetIconFor(movie, &again, &kind, request, false), 0);
        EXPECT_EQ(again, icon);
        EXPECT_EQ(kind, kBeReturnedPictureIcon);
        again->Release();
    }
    EXPECT_EQ(r.renders("movie.mov"), 1);

    // A forced build replaces the cached icon.
    r.mold->fills["movie.mov"] = 0x11;
    bIcon* rebuilt = nullptr;
    ASSERT_EQ(r.icons->GetIconFor(movie, &rebuilt, &kind, kBeIconBuild, true), 0);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, icon);
    EXPECT_EQ(r.renders("movie.mov"), 2);
    bIcon* cached = nullptr;
    ASSERT_EQ(r.cache.Get(r.uniqueID(movie).c_str(), &cached), 0);
    EXPECT_EQ(cached, rebuilt);
    cached->Release();
    // The old icon lives on for its holder.
    EXPECT_TRUE(Pixels(icon).all(0x5A));
    EXPECT_EQ(icon->Release(), 0);
    rebuilt->Release();

    if (const char* path = std::getenv("HALVANE_ICON_PNG")) {
        bIcon* shown = nullptr;
        r.icons->GetIconFor(movie, &shown, &kind, kBeIconBuild, false);
        shown->LockPicture()->WriteToFile(path);
        shown->UnlockPicture();
        shown->Release();
    }
}

bool IsAudio(IconRig& r, bIcon* icon) {
    return icon && icon == r.icons->AudioIcon();
}

TEST(BeamIconManager, QuickAnswersNeverRender) {
    IconRig r;
    bTheaterShow live(*r.assets, &r.scenes, r.theater);
    const int movie = r.add("file", "movie.mov", 0x20);
    const int song = r.add("file", "song.wav", 0x20);
    const int mic = r.add("capture", "mic.wav", 0x20);
    const int scene = r.addOfType(kBeMediaScene, "two_box");
    int songShot = 0, movieShot = 0, emptyShot = 0, emptyShotID = 0;
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(song, *r.assets, live, 0, kBeMasterLayerAudio, "s",
                                                         &songShot),
              0);
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(movie, *r.assets, live, scene, kBeMasterLayerNormal,
                                                         "m", &movieShot),
              0);
    bShotUtils::CreateBlankShot(*r.assets, live, &emptyShotID, &emptyShot, 0, nullptr, false, false);
    ASSERT_NE(emptyShot, 0);
    // The scene's icon stands in for a shot not built yet.
    bIcon* sceneIcon = nullptr;
    r.cache.Add(new clPicture, r.uniqueID(scene).c_str(), &sceneIcon);
    ASSERT_NE(sceneIcon, nullptr);

    const struct {
        const char* what;
        int asset;
        be_returned_icon kind;
        bIcon* icon;
    } cases[] = {
        {"a movie", movie, kBeReturnedNotBuilt, nullptr},
        {"a file of sound only", song, kBeReturnedAudioIcon, r.icons->AudioIcon()},
        {"a microphone", mic, kBeReturnedAudioIcon, r.icons->AudioIcon()},
        {"a scene", scene, kBeReturnedPictureIcon, sceneIcon},
        {"a shot of sound", songShot, kBeReturnedAudioIcon, r.icons->AudioIcon()},
        {"a shot of nothing", emptyShot, kBeReturnedMissingIcon, r.icons->MissingIcon()},
        {"a shot of a movie on the scene", movieShot, kBeReturnedNotBuilt, sceneIcon},
    };
    for (const auto& c : cases) {
        bIcon* icon = reinterpret_cast<bIcon*>(0x1);
        be_returned_icon kind = kBeReturnedPictureIcon;
        EXPECT_EQ(r.icons->GetIconFor(c.asset, &icon, &kind, kBeIconQuick, false), 0) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(icon, c.icon) << c.what;
        if (icon && icon != reinterpret_cast<bIcon*>(0x1)) icon->Release();
    }
    EXPECT_EQ(r.renders("movie.mov"), 0);
    EXPECT_EQ(r.cache.Count(), 1);
    sceneIcon->Release();

    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedPictureIcon;
    EXPECT_EQ(r.icons->GetIconFor(movie, nullptr, &kind, kBeIconQuick, false), -1);
    EXPECT_NE(r.icons->GetIconFor(987654, &icon, &kind, kBeIconBuild, false), 0);
    EXPECT_EQ(icon, nullptr);
}

TEST(BeamIconManager, SoundOnlyAndEmptyAssetsGetTheFixedIcons) {
    IconRig r;
    bTheaterShow live(*r.assets, &r.scenes, r.theater);
    const int mic = r.add("capture", "mic.wav", 0x20);
    const int song = r.add("file", "song.wav", 0x20);
    int emptyShot = 0, emptyShotID = 0;
    bShotUtils::CreateBlankShot(*r.assets, live, &emptyShotID, &emptyShot, 0, nullptr, false, false);

    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    ASSERT_EQ(r.icons->GetIconFor(mic, &icon, &kind, kBeIconBuild, false), 0);
    EXPECT_EQ(kind, kBeReturnedAudioIcon);
    EXPECT_TRUE(IsAudio(r, icon));
    icon->Release();
    EXPECT_EQ(r.renders("mic.wav"), 0);

    // A file whose picture was cached and whose source is now sound only:
    // the forced build drops the cached picture.
    r.cache.Add(new clPicture, r.uniqueID(song).c_str(), nullptr);
    ASSERT_EQ(r.icons->GetIconFor(song, &icon, &kind, kBeIconBuild, false), 0);
    EXPECT_EQ(kind, kBeReturnedPictureIcon) << "not forced: the cached icon";
    EXPECT_FALSE(IsAudio(r, icon));
    icon->Release();
    ASSERT_EQ(r.icons->GetIconFor(song, &icon, &kind, kBeIconBuild, true), 0);
    EXPECT_EQ(kind, kBeReturnedAudioIcon);
    EXPECT_TRUE(IsAudio(r, icon));
    icon->Release();
    EXPECT_EQ(r.cache.Count(), 0);

    ASSERT_EQ(r.icons->GetIconFor(emptyShot, &icon, &kind, kBeIconBuild, false), 0);
    EXPECT_EQ(kind, kBeReturnedMissingIcon);
    EXPECT_EQ(icon, r.icons->MissingIcon());
    icon->Release();

    // The fixed icons' pictures stay their owner's.
    delete r.icons;
    r.icons = nullptr;
    EXPECT_EQ(r.audioDeleted, 0);
    EXPECT_EQ(r.missingDeleted, 0);
}

TEST(BeamIconManager, ABlankShotKeepsItsCachedIconEvenWhenForced) {
    IconRig r;
    const int blank = r.addOfType(kBeMediaBlank, "blank_1");
    bIcon* cached = nullptr;
    r.cache.Add(new clPicture, "blank_1", &cached);
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    ASSERT_EQ(r.icons->GetIconFor(blank, &icon, &kind, kBeIconBuild, true), 0);
    EXPECT_EQ(icon, cached);
    EXPECT_EQ(kind, kBeReturnedPictureIcon);
    icon->Release();
    cached->Release();
}

TEST(BeamIconManager, APictureBeforeTheSourceDeliveredIsKeptAndFailuresKeepTheOldIcon) {
    IconRig r;
    r.mold->renderResult = -2001;
    r.mold->cueResult = -2001;
    const int camera = r.add("capture", "camera.mov", 0x44);
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    const int status = r.icons->GetIconFor(camera, &icon, &kind, kBeIconBuild, false);
    // The engine reads the picture back also when a source had no frame yet.
    EXPECT_TRUE(status == 0 || status == -2001) << status;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(kind, kBeReturnedPictureIcon);
    bIcon* cached = nullptr;
    ASSERT_EQ(r.cache.Get(r.uniqueID(camera).c_str(), &cached), 0);
    EXPECT_EQ(cached, icon);
    cached->Release();

    EXPECT_EQ(icon->Release(), 1) << "the cache holds its reference";

    // The icon device cannot be made: nothing comes back, the cached icon stays.
    IconRig refused;
    refused.group->refuse = true;
    const int movie = refused.add("file", "movie.mov", 0x44);
    bIcon* old = nullptr;
    refused.cache.Add(new clPicture, refused.uniqueID(movie).c_str(), &old);
    bIcon* failed = reinterpret_cast<bIcon*>(0x1);
    EXPECT_EQ(refused.icons->GetIconFor(movie, &failed, &kind, kBeIconBuild, true), -2080);
    EXPECT_EQ(failed, nullptr);
    ASSERT_EQ(refused.cache.Get(refused.uniqueID(movie).c_str(), &cached), 0);
    EXPECT_EQ(cached, old);
    cached->Release();
    EXPECT_EQ(old->Release(), 1);

    // A scene without placeholders to show fails its preparation.
    zRecord inputs;
    inputs.SetInt32(kBeInputCount, 2);
    const int scene = r.addOfType(kBeMediaScene, "two_box", inputs);
    EXPECT_EQ(r.icons->GetIconFor(scene, &failed, &kind, kBeIconBuild, false), -1);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(r.cache.Get("two_box", &cached), -1);
}

TEST(BeamIconManager, AShotIconShowsTheComposedShot) {
    IconRig r;
    bTheaterShow live(*r.assets, &r.scenes, r.theater);
    const int movie = r.add("file", "movie.mov", 0x66);
    int shotAsset = 0;
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(movie, *r.assets, live, 0, kBeMasterLayerNormal, "m",
                                                         &shotAsset),
              0);
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    ASSERT_EQ(r.icons->GetIconFor(shotAsset, &icon, &kind, kBeIconBuild, false), 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(kind, kBeReturnedPictureIcon);
    EXPECT_TRUE(Pixels(icon).all(0x66));
    icon->Release();
    // The private shot A was not used for it.
    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(r.icons->ShotA().GetFirstLayer(layer, false), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    EXPECT_EQ(channel.AssetID(), 0);
}

TEST(BeamIconManager, ASceneIconShowsTheChannelPlaceholders) {
    IconRig r;
    zList<zString> paths;
    for (const char* path : {"A.jpg", "B.jpg", "C.jpg"}) {
        r.mold->fills[path] = static_cast<unsigned char>(path[0]);
        paths.Append(zString(path));
    }
    ASSERT_EQ(r.assets->SetUpChannelImages(paths), 0);
    zRecord inputs;
    inputs.SetInt32(kBeInputCount, 2);
    const int scene = r.addOfType(kBeMediaScene, "two_box", inputs);
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    ASSERT_EQ(r.icons->GetIconFor(scene, &icon, &kind, kBeIconBuild, false), 0);
    ASSERT_NE(icon, nullptr);
    bShot::Layer layer;
    ASSERT_EQ(r.icons->ShotA().GetFirstLayer(layer, false), 0);
    EXPECT_EQ(layer.SceneID(), scene);
    EXPECT_EQ(layer.ChannelCount(), 2);
    for (int id : {1, 2}) {
        bShot::Channel channel;
        ASSERT_EQ(layer.ChannelByID(channel, id, false), 0);
        EXPECT_EQ(channel.AssetID(), r.assets->AssetIDForChannelImages(id - 1)) << id;
    }
    // The top channel's placeholder is what the icon shows.
    EXPECT_TRUE(Pixels(icon).all('B'));
    icon->Release();
}

TEST(BeamIconManager, TransitionIconsShowTheirPrivatePicturesOrThePlaceholders) {
    for (bool privatePictures : {true, false}) {
        SCOPED_TRACE(privatePictures);
        IconRig r;
        zList<zString> paths;
        for (const char* path : {"A.jpg", "B.jpg", "C.jpg"}) {
            r.mold->fills[path] = static_cast<unsigned char>(path[0]);
            paths.Append(zString(path));
        }
        ASSERT_EQ(r.assets->SetUpChannelImages(paths), 0);
        int a = r.assets->AssetIDForChannelImages(0), b = r.assets->AssetIDForChannelImages(1);
        if (privatePictures) {
            a = r.addPrivate("a.png", 0xA0, "A_transition");
            b = r.addPrivate("b.png", 0xB0, "B_transition");
        }
        const int wipe = r.add("transition", "wipe.tr", 0x77);
        bIcon* icon = nullptr;
        be_returned_icon kind = kBeReturnedNotBuilt;
        ASSERT_EQ(r.icons->GetIconFor(wipe, &icon, &kind, kBeIconBuild, false), 0);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(kind, kBeReturnedPictureIcon);
        for (auto [shot, asset] : {std::pair{&r.icons->ShotA(), a}, std::pair{&r.icons->ShotB(), b}}) {
            bShot::Layer layer;
            bShot::Channel channel;
            ASSERT_EQ(shot->GetFirstLayer(layer, false), 0);
            EXPECT_EQ(layer.SceneID(), 42);
            ASSERT_EQ(layer.ChannelA(channel, false), 0);
            EXPECT_EQ(channel.AssetID(), asset);
        }
        zRecord* transition = r.theater.GetRecord(r.icons->TransitionEvent());
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->AsInt32(kRoSourceID, 0), r.assets->GetIDForAssetRenderer(wipe, 0));
        EXPECT_EQ(transition->AsInt32(kRoSceneID, 0), 0);
        EXPECT_FLOAT_EQ(r.icons->TransitionPosition(), 0.5f);
        EXPECT_GE(r.renders("wipe.tr"), 1);
        EXPECT_TRUE(Pixels(icon).all(0x77)) << "the transition's picture is on top";
        icon->Release();
    }
}

TEST(BeamIconManager, SpecialTransitionsAreCaughtWhereTheyAskAndTheCutAtItsStart) {
    IconRig r;
    zList<zString> paths;
    for (const char* path : {"A.jpg", "B.jpg"})
        paths.Append(zString(path));
    ASSERT_EQ(r.assets->SetUpChannelImages(paths), 0);
    zRecord early;
    early.SetFloat("icon_pos", 0.25f);
    const int cut = r.show->AssetIDForCut();
    const int smooth = r.show->AssetIDForSmooth();
    const int push = r.addOfType(kBeMediaSpecialTransition, "push", early);
    const int fade = r.addOfType(kBeMediaSpecialTransition, "fade");
    ASSERT_NE(cut, 0);
    ASSERT_NE(smooth, 0);
    const struct {
        const char* what;
        int asset;
        float position;
        int scene;
    } cases[] = {
        {"the cut", cut, 0.0f, 0},
        {"the smooth", smooth, 0.5f, 0},
        {"a transition at its icon position", push, 0.25f, push},
        {"a transition without one", fade, 0.5f, fade},
    };
    for (const auto& c : cases) {
        bIcon* icon = nullptr;
        be_returned_icon kind = kBeReturnedNotBuilt;
        const int status = r.icons->GetIconFor(c.asset, &icon, &kind, kBeIconBuild, false);
        EXPECT_TRUE(status == 0 || status == -2001) << c.what << " " << status;
        EXPECT_FLOAT_EQ(r.icons->TransitionPosition(), c.position) << c.what;
        EXPECT_EQ(r.theater.GetRecord(r.icons->TransitionEvent())->AsInt32(kRoSceneID, 0), c.scene) << c.what;
        if (icon) icon->Release();
    }

    // Without a default scene no transition is composed.
    IconRig bare(0);
    const int bareFade = bare.addOfType(kBeMediaSpecialTransition, "fade");
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    EXPECT_EQ(bare.icons->GetIconFor(bareFade, &icon, &kind, kBeIconBuild, false), -1);
    EXPECT_EQ(icon, nullptr);
}

TEST(BeamIconManager, StrippingATitleRemovesEveryText) {
    BootTitles();
    zRecord title;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &title,
                                "<veil_graphic width=\"96\" height=\"32\" text=\"top\">"
                                "<text rect=\"0,0,9,9\" text=\"Hello\"><text text=\"deeper\"/></text>"
                                "<color rect=\"0,0,7,7\" color=\"#FF0000FF\"/></veil_graphic>"),
              0);
    bIconManager::strip_veil_text(title);
    std::vector<const zRecord*> all{&title};
    for (size_t i = 0; i < all.size(); ++i)
        for (int c = 0; c < all[i]->ChildCount(); ++c)
            all.push_back(all[i]->Child(static_cast<unsigned>(c)));
    ASSERT_EQ(all.size(), 4u);
    for (const zRecord* r : all)
        EXPECT_EQ(r->AsCString("text", nullptr), nullptr);
    EXPECT_NE(all[2]->AsCString("rect", nullptr), nullptr) << "other attributes stay";
}

TEST(BeamIconManager, ATitleIconIsTheTitleWithoutItsText) {
    IconRig r(42, true);
    zRecord title;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &title,
                                "<veil_graphic width=\"96\" height=\"32\">"
                                "<color rect=\"0,0,7,7\" color=\"#FF0000FF\" />"
                                "<text rect=\"16,0,95,31\" text=\"WWWW\" font_family=\"DejaVu Sans\" "
                                "font_size=\"24\" color=\"#FFFFFF\" /></veil_graphic>"),
              0);
    zRecord d;
    d.SetCString(kBeType, "veil");
    d.SetCString(kRoUniqueID, "lower_third");
    d.AddChild(new zRecord(title));
    int veil = 0;
    ASSERT_EQ(r.assets->AddAsset(d, &veil, nullptr, false), 0);
    bIcon* icon = nullptr;
    be_returned_icon kind = kBeReturnedNotBuilt;
    ASSERT_EQ(r.icons->GetIconFor(veil, &icon, &kind, kBeIconBuild, false), 0);
    ASSERT_NE(icon, nullptr);
    Pixels p(icon);
    ASSERT_FALSE(p.bytes.empty());
    const size_t row = p.bytes.size() / kH;
    auto at = [&](int x, int y) {
        uint32_t v = 0;
        std::memcpy(&v, &p.bytes[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 4], 4);
        return v;
    };
    if (const char* path = std::getenv("HALVANE_TITLE_ICON_PNG")) {
        icon->LockPicture()->WriteToFile(path);
        icon->UnlockPicture();
    }
    EXPECT_NE(at(3, 3), 0u) << "the box is drawn";
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 96; ++x)
            lit += at(x, y) != 0;
    EXPECT_EQ(lit, 0) << "no text";

    bShot::Layer layer;
    bShot::Channel channel;
    ASSERT_EQ(r.icons->ShotA().GetFirstLayer(layer, false), 0);
    ASSERT_EQ(layer.ChannelA(channel, false), 0);
    EXPECT_EQ(channel.AssetID(), veil);
    zRecord kept;
    ASSERT_EQ(channel.GetVeilRecord(kept), 0);
    EXPECT_EQ(kept.ChildCount(), 2);
    icon->Release();
}

TEST(BeamIconManager, TemplatePreviewShotsGetTheirIconsBuilt) {
    zStringID* names = zStringID::Default();
    for (const ro_event_key_name& key : kRoEventKeyNames)
        names->Add(static_cast<int>(key.id), key.name, false);
    names->Add(static_cast<int>(kSoPos), "obj_pos", false);
    names->Add(static_cast<int>(kSoScale), "obj_scale", false);
    bBeam::RegisterKeyNames();

    char dir[] = "/tmp/beam_icon_templates_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream(std::string(dir) + "/shot_templates.xml")
        << "<?xml version=\"1.0\"?><shot_templates>"
           "<template name=\"full\" uuid=\"FULL\"><source template_tag=\"1\" obj_pos=\"0.0,0.0\" "
           "obj_scale=\"1.0,1.0\" ro_user_scale=\"1.0,1.0\"/></template>"
           "<template name=\"two\" uuid=\"TWO\"><source template_tag=\"1\"/><source template_tag=\"2\"/>"
           "</template></shot_templates>";
    eResources resources;
    resources.SetBasePaths(dir, nullptr);

    IconRig r;
    zList<zString> paths;
    for (const char* path : {"A.jpg", "B.jpg", "C.jpg"}) {
        r.mold->fills[path] = static_cast<unsigned char>(path[0]);
        paths.Append(zString(path));
    }
    ASSERT_EQ(r.assets->SetUpChannelImages(paths), 0);
    bShotTemplateManager templates;
    templates.LoadTemplatesFromXML(&resources);
    zList<int> shots, ids;
    ASSERT_EQ(templates.GeneratePrivateShotsAndIconsForTemplates(2, *r.show, nullptr, shots, ids, r.icons),
              0);
    ASSERT_EQ(shots.Count(), 2u);
    EXPECT_EQ(r.renders("A.jpg"), 2) << "one build per shot";
    const unsigned char expected[] = {'A', 'B'};
    size_t n = 0;
    for (int shot : shots) {
        bIcon* icon = nullptr;
        ASSERT_EQ(r.cache.Get(r.uniqueID(shot).c_str(), &icon), 0) << n;
        EXPECT_TRUE(Pixels(icon).all(expected[n])) << n;
        // The cache holds the only other reference: the build's went back.
        EXPECT_EQ(icon->Release(), 1);
        ++n;
    }
    templates.CleanUpPrivateShotsAndIconsForTemplates(*r.show, shots);
    std::filesystem::remove_all(dir);
}

} // namespace
