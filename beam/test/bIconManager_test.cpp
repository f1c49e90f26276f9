// Icons: the reference-counted icon and the icon cache; the icon manager
// composing assets into its private shots and rendering them off screen with
// a snapshot maker into pictures that are checked by their pixels.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bIcon.h"
#include "bIconManager.h"
#include "bIconShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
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

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace assets_test;

namespace {

// A picture that counts its deletions.
class CountedPicture : public clPicture {
public:
    explicit CountedPicture(int* deleted) : fDeleted(deleted) {}
    ~CountedPicture() override { ++*fDeleted; }

private:
    int* fDeleted;
};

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

constexpr int kW = 320, kH = 240;

// Copies its first input's picture whole onto its output: what the icon
// shows is the source's picture.
class CopyMixer : public PaintRenderer {
public:
    explicit CopyMixer(CallLog* log) : PaintRenderer(log, "mix", 0, moMediaRecord()) {}

protected:
    void draw(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
              ro_render_settings&) override {
        for (int o = 0; o < outCount; ++o) {
            roBuffer* out = outputs[o].buffer;
            unsigned char* to = out->Lock();
            const size_t size = out->AllocatedSize();
            if (to) std::memset(to, 0, size);
            if (to && inCount > 0) {
                const unsigned char* from = inputs[inCount - 1].buffer->LockForReading();
                if (from) std::memcpy(to, from, std::min<size_t>(size, inputs[inCount - 1].buffer->AllocatedSize()));
                inputs[inCount - 1].buffer->UnlockForReading();
            }
            out->Unlock();
        }
    }
};

// Makes the icon-sized devices the snapshot maker asks for.
class IconGroup : public roBufferGroup {
public:
    IconGroup(CallLog* log, roRenderer* mixer) : fLog(log), fMixer(mixer) {}
    int CreateOutputDevice(xIUnknown*, const moMediaRecord& format, int, roOutputDevice** out) override {
        if (refuse) {
            *out = nullptr;
            return -9;
        }
        moMediaRecord sized(format);
        sized.SetBytesPerRowBasedOnFormat();
        auto* device = new CanvasDevice(fLog, sized);
        device->m_mixer = fMixer;
        *out = device;
        return 0;
    }
    bool refuse = false;

private:
    CallLog* fLog;
    roRenderer* fMixer;
};

// A painting source whose show copies paint alike.
class FillRenderer : public PaintRenderer {
public:
    using PaintRenderer::PaintRenderer;
    roRenderer* Duplicate() override {
        auto* copy = new FillRenderer(m_log, m_name, m_fill, m_format);
        copy->m_renderResult = m_renderResult;
        copy->m_hasCue = m_hasCue;
        copy->m_cueResult = m_cueResult;
        return copy;
    }
};

// A painting source per URL: pictures of the icon size filled with the
// URL's byte, sound for URLs ending in ".wav".
class IconMold : public RecipeMold {
public:
    explicit IconMold(CallLog* log) : fLog(log) {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord& info, bool* handled, zRecord*) override {
        *handled = true;
        const std::string url = description.AsCString(kBeURL, "");
        const bool sound = url.size() > 4 && url.compare(url.size() - 4, 4, ".wav") == 0;
        auto it = fills.find(url);
        auto* made = new FillRenderer(fLog, url, it == fills.end() ? 0x33 : it->second,
                                       sound ? AudioFormat() : VideoFormat(kW, kH, z4CC("rgb ")));
        made->m_renderResult = renderResult;
        made->m_hasCue = true;
        made->m_cueResult = cueResult;
        out.Append(made);
        info.SetInt32(sound ? kMoAudioTracks : kMoVideoTracks, 1);
        return 0;
    }
    std::map<std::string, unsigned char> fills;
    int renderResult = 0;
    int cueResult = 0;

private:
    CallLog* fLog;
};

class CountingObserver : public zObserver {
public:
    void HandleMessage(unsigned int, zRecord*, zRecord*, zRecord*) override { ++heard; }
    int heard = 0;
};

struct IconRig {
    zObserverHandler handler{"icon observers"};
    CountingObserver redraws;
    std::set<int> watched;
    CallLog log;
    roRendererFactory factory;
    IconMold* mold = new IconMold(&log);
    bAssetManager* assets;
    roTheater theater{1000000};
    roSceneList scenes;
    bIconShow* show;
    Ref<CopyMixer> mixer{&log};
    Ref<IconGroup> group{&log, mixer.get()};
    roSnapshotMaker* maker;
    bIconCache cache;
    int audioDeleted = 0, missingDeleted = 0;
    CountedPicture audioPicture{&audioDeleted};
    CountedPicture missingPicture{&missingDeleted};
    bIconManager* icons;

    explicit IconRig(int defaultScene = 42) {
        handler.AddObserver(&redraws);
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
        show = new bIconShow(*assets, &scenes, theater);
        maker = new roSnapshotMaker(*group, scenes, defaultScene);
        icons = new bIconManager(*assets, *show, *maker, cache, &audioPicture, &missingPicture);
    }
    ~IconRig() {
        delete icons;
        delete maker;
        delete show;
        delete assets;
        mold->Release();
    }
    IconRig(const IconRig&) = delete;
    IconRig& operator=(const IconRig&) = delete;

    int add(const char* type, const char* url, unsigned char fill, const char* uniqueID = nullptr) {
        mold->fills[url] = fill;
        int id = 0;
        EXPECT_EQ(assets->AddAsset(Describe(type, url, url, uniqueID), &id, nullptr, false), 0) << url;
        return id;
    }
    int addPrivate(const char* url, unsigned char fill, const char* uniqueID) {
        mold->fills[url] = fill;
        int id = 0;
        EXPECT_EQ(assets->AddPrivateAsset(Describe("file", url, url, uniqueID), &id), 0) << url;
        return id;
    }
    int addOfType(be_media_type type, const char* uniqueID, zRecord extra = zRecord()) {
        zRecord d = Describe(nullptr, nullptr, uniqueID, uniqueID);
        d.SetInt32(kBeMediaType, type);
        d.Copy(extra, false, true);
        d.SetCString(kRoUniqueID, uniqueID);
        d.SetInt32(kBeMediaType, type);
        int id = 0;
        EXPECT_EQ(assets->AddAsset(d, &id, nullptr, true), 0) << uniqueID;
        return id;
    }
    std::string uniqueID(int asset) {
        zRecord r;
        assets->GetAssetInformation(asset, r);
        return r.AsCString(kRoUniqueID, "");
    }
    // Touches of the asset's "icon-changed" delivered so far.
    int touches(int asset) {
        if (watched.insert(asset).second) {
            assets->LockWrite();
            assets->Observe(redraws.ObserverID(), asset, kBeIconChanged);
            assets->UnlockWrite();
        }
        while (handler.ObserveOneMessage() == 0) {
        }
        return redraws.heard;
    }
    int renders(const std::string& source) {
        int n = 0;
        for (const std::string& call : log.calls())
            n += call == "render:" + source;
        return n;
    }
};

// The bytes of the icon's picture, past the tick the sources write first.
struct Pixels {
    std::vector<unsigned char> bytes;
    explicit Pixels(bIcon* icon) {
        clPicture* picture = icon->LockPicture();
        unsigned* pixels = nullptr;
        unsigned rowBytes = 0;
        if (picture && picture->LockPixels(&pixels, &rowBytes) == 0 && pixels) {
            const auto* p = reinterpret_cast<const unsigned char*>(pixels);
            bytes.assign(p, p + static_cast<size_t>(rowBytes) * kH);
            picture->UnlockPixels();
        }
        icon->UnlockPicture();
    }
    // True when every byte past the first 8 is the fill.
    bool all(unsigned char fill) const {
        if (bytes.size() < 16) return false;
        for (size_t i = 8; i < bytes.size(); ++i)
            if (bytes[i] != fill) return false;
        return true;
    }
};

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

} // namespace
