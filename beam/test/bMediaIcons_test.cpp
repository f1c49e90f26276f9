// The icon service of a document: quick answers that never render, builds on
// a real worker thread, pending icons drawn with the spinner and let go after
// 15 s, and rebuilds when an asset's data flow changes, for the asset and the
// shots showing it.
#include "asset_test_support.h"
#include "bMediaIcons.h"
#include "bBeam.h"
#include "bShotTemplateManager.h"
#include "bShotUtils.h"
#include "eResources.h"
#include "soObjectSettings.h"
#include "bTheaterShow.h"
#include "bWorkerThread.h"
#include "icon_test_support.h"
#include "zBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace assets_test;
using namespace icons_test;

namespace {

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class Aspect : public bIconAspect {
public:
    explicit Aspect(float ratio) : fRatio(ratio) {}
    float IconAspectRatio() override { return fRatio; }

private:
    float fRatio;
};

struct ServiceRig {
    CountingObserver redraws;
    zObserverHandler handler{"media icon observers"};
    CallLog log;
    roRendererFactory factory;
    IconMold* mold = new IconMold(&log);
    bAssetManager* assets;
    roTheater theater{1000000};
    roSceneList scenes;
    bIconShow* iconShow;
    bTheaterShow* mainShow;
    Ref<CopyMixer> mixer{&log};
    Ref<IconGroup> group{&log, mixer.get()};
    bMediaIcons* icons = new bMediaIcons;
    bWorkerThread worker;

    // A channel picture named here cannot be opened.
    explicit ServiceRig(const char* unreadableChannelPicture = nullptr) {
        mold->AddRef();
        factory.InstallRenderer(mold);
        assets = new bAssetManager(&factory);
        iconShow = new bIconShow(*assets, &scenes, theater);
        mainShow = new bTheaterShow(*assets, &scenes, theater);
        zList<zString> paths;
        for (const char* path : {"A.jpg", "B.jpg", "C.jpg"}) {
            mold->fills[path] = static_cast<unsigned char>(path[0]);
            paths.Append(zString(path));
        }
        if (unreadableChannelPicture) mold->refused.insert(unreadableChannelPicture);
        setUp = icons->Initalize(*group, *iconShow, *mainShow, *assets, scenes, paths);
        if (!unreadableChannelPicture) {
            EXPECT_EQ(setUp, 0);
        }
        icons->UseWorkerThread(&worker);
        handler.AddObserver(icons);
        handler.AddObserver(&redraws);
    }
    ~ServiceRig() {
        worker.StopThread();
        handler.RemoveObserver(icons->ObserverID());
        handler.RemoveObserver(redraws.ObserverID());
        delete icons;
        delete mainShow;
        delete iconShow;
        delete assets;
        mold->Release();
    }
    ServiceRig(const ServiceRig&) = delete;
    ServiceRig& operator=(const ServiceRig&) = delete;
    int setUp = 0;

    int add(const char* type, const char* url, unsigned char fill) {
        mold->fills[url] = fill;
        int id = 0;
        EXPECT_EQ(assets->AddAsset(Describe(type, url, url), &id, nullptr, false), 0) << url;
        return id;
    }
    void deliver() {
        while (handler.ObserveOneMessage() == 0) {
        }
    }
    std::string uniqueID(int asset) {
        zRecord r;
        assets->GetAssetInformation(asset, r);
        return r.AsCString(kRoUniqueID, "");
    }
    // The cached icon's picture is all the fill.
    bool cachedShows(int asset, unsigned char fill) {
        bIcon* icon = nullptr;
        if (icons->IconCache()->Get(uniqueID(asset).c_str(), &icon) != 0) return false;
        const bool all = Pixels(icon).all(fill);
        icon->Release();
        return all;
    }
    int renders(const std::string& source) {
        int n = 0;
        for (const std::string& call : log.calls())
            n += call == "render:" + source;
        return n;
    }
    // Waits until the work queued so far has run.
    void settle() {
        const std::string url = "marker" + std::to_string(++markers) + ".mov";
        const int marker = add("file", url.c_str(), 0x01);
        EXPECT_EQ(icons->DirtyIcon(marker), 0);
        EXPECT_TRUE(WaitFor([&] { return cachedShows(marker, 0x01); }));
    }
    int markers = 0;
    int touches(int asset) {
        assets->LockWrite();
        assets->Observe(redraws.ObserverID(), asset, kBeIconChanged);
        assets->UnlockWrite();
        deliver();
        return redraws.heard;
    }
};

TEST(BeamMediaIcons, BeforeItsSetUpNothingIsAnsweredAndSizesFollowTheDocument) {
    bMediaIcons icons;
    bIcon* icon = reinterpret_cast<bIcon*>(0x1);
    EXPECT_EQ(icons.GetIconFor(5, &icon, true), 0);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(icons.GetIconFor(5, nullptr, true), -22);
    EXPECT_EQ(icons.DirtyIcon(5), -1);
    EXPECT_EQ(icons.IconHeight(), 120);
    EXPECT_EQ(icons.IconWidth(), 160);
    Aspect wide(16.0f / 9.0f), square(1.0f);
    icons.SetDocument(&wide);
    EXPECT_EQ(icons.IconWidth(), 213);
    icons.SetDocument(&square);
    EXPECT_EQ(icons.IconWidth(), 120);
    icons.TicklePendingIcons(1000000000);
    EXPECT_EQ(icons.TickCount(), 0) << "no pending icons, no tick";
}

TEST(BeamMediaIcons, QuickAnswersQueueTheBuildOnTheWorker) {
    ServiceRig r;
    const int movie = r.add("file", "movie.mov", 0x5A);
    bIcon* icon = nullptr;
    ASSERT_EQ(r.icons->GetIconFor(movie, &icon, true), 0);
    EXPECT_EQ(icon, nullptr) << "not built yet";
    ASSERT_TRUE(WaitFor([&] { return r.cachedShows(movie, 0x5A); }));
    ASSERT_EQ(r.icons->GetIconFor(movie, &icon, true), 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(Pixels(icon).all(0x5A));
    icon->Release();
    EXPECT_EQ(r.renders("movie.mov"), 1);

    // A forced rebuild on the worker replaces it.
    bIcon* first = nullptr;
    ASSERT_EQ(r.icons->IconCache()->Get(r.uniqueID(movie).c_str(), &first), 0);
    EXPECT_EQ(r.icons->DirtyIcon(movie), 0);
    EXPECT_EQ(r.icons->DirtyIcon(0), -1);
    ASSERT_TRUE(WaitFor([&] { return r.renders("movie.mov") == 2; }));
    ASSERT_TRUE(WaitFor([&] {
        bIcon* now = nullptr;
        r.icons->IconCache()->Get(r.uniqueID(movie).c_str(), &now);
        if (now) now->Release();
        return now && now != first;
    }));
    first->Release();

    // Without the quick flag the build happens at once.
    const int other = r.add("file", "other.mov", 0x42);
    ASSERT_EQ(r.icons->GetIconFor(other, &icon, false), 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(Pixels(icon).all(0x42));
    icon->Release();
}

// A placeholder picture that does not open is reported, yet every other
// icon is still built: the bins would otherwise show no pictures at all.
TEST(BeamMediaIcons, AnUnreadableChannelPictureLeavesTheOtherIconsBuilt) {
    ServiceRig r("B.jpg");
    EXPECT_NE(r.setUp, 0);
    const int movie = r.add("file", "movie.mov", 0x5A);
    bIcon* icon = nullptr;
    ASSERT_EQ(r.icons->GetIconFor(movie, &icon, true), 0);
    ASSERT_TRUE(WaitFor([&] { return r.cachedShows(movie, 0x5A); })) << "the icon was never built";
    ASSERT_EQ(r.icons->GetIconFor(movie, &icon, true), 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(Pixels(icon).all(0x5A));
    icon->Release();
}

TEST(BeamMediaIcons, PendingIconsTurnTheSpinnerAndGoAfterFifteenSeconds) {
    ServiceRig r;
    const int camera = r.add("file", "camera.mov", 0x30);
    bIcon* built = nullptr;
    ASSERT_EQ(r.icons->GetIconFor(camera, &built, false), 0);
    ASSERT_NE(built, nullptr);

    // A strip whose frame f is filled with the byte 0x80 + f, opaque.
    zBuffer strip(768 * 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 192; ++x) {
            const int frame = (y / 32) * 6 + x / 32;
            const uint32_t word = 0xFF000000u | (0x010101u * static_cast<uint32_t>(0x80 + frame));
            std::memcpy(strip.GetData() + y * 768 + x * 4, &word, 4);
        }

    const long long t0 = 5000000000LL;
    r.icons->icon_has_no_frame(camera, t0);
    EXPECT_TRUE(r.icons->IsPending(camera));
    const int touched = r.touches(camera);
    for (bool spinner : {false, true}) {
        SCOPED_TRACE(spinner);
        r.icons->SetPendingSpinnerData(spinner ? &strip : nullptr);
        bIcon* drawn = nullptr;
        ASSERT_EQ(r.icons->GetIconFor(camera, &drawn, true), 0);
        ASSERT_NE(drawn, nullptr);
        EXPECT_NE(drawn, built) << "a copy is drawn";
        Pixels p(drawn);
        const size_t row = p.bytes.size() / 240;
        const unsigned char middle = p.bytes[(120 * row) + 160 * 4];
        const unsigned char corner = p.bytes[(100 * row) + 10 * 4];
        EXPECT_EQ(corner, 0x30);
        EXPECT_EQ(middle, spinner ? 0x80 + (r.icons->TickCount() % 24) : 0x30);
        EXPECT_EQ(drawn->Release(), 0);
    }
    EXPECT_TRUE(Pixels(built).all(0x30)) << "the cached icon is left alone";
    built->Release();

    // Ticks: at most one per 33,333 µs; each redraws the pending assets.
    r.icons->TicklePendingIcons(t0 + 40000);
    EXPECT_EQ(r.icons->TickCount(), 1);
    r.icons->TicklePendingIcons(t0 + 40000 + 33333);
    EXPECT_EQ(r.icons->TickCount(), 1);
    r.icons->TicklePendingIcons(t0 + 40000 + 33334);
    EXPECT_EQ(r.icons->TickCount(), 2);
    EXPECT_EQ(r.touches(camera), touched + 2);
    r.icons->SetPendingSpinnerData(&strip);
    bIcon* drawn = nullptr;
    ASSERT_EQ(r.icons->GetIconFor(camera, &drawn, true), 0);
    Pixels p(drawn);
    EXPECT_EQ(p.bytes[(120 * (p.bytes.size() / 240)) + 160 * 4], 0x82) << "frame 2";
    drawn->Release();

    // Fifteen seconds on, the icon is no longer pending; it is redrawn once more.
    r.icons->TicklePendingIcons(t0 + 15000001);
    EXPECT_FALSE(r.icons->IsPending(camera));
    EXPECT_EQ(r.touches(camera), touched + 3);
    r.icons->TicklePendingIcons(t0 + 16000000);
    EXPECT_EQ(r.icons->TickCount(), 3) << "nothing pending: no tick";

    r.icons->icon_has_no_frame(camera, t0);
    r.icons->ResetPendingList();
    EXPECT_FALSE(r.icons->IsPending(camera));
}

TEST(BeamMediaIcons, DataFlowChangesRebuildTheAssetAndTheShotsShowingIt) {
    ServiceRig r;
    const int camera = r.add("file", "camera.mov", 0x30);
    int shot = 0;
    ASSERT_EQ(bShotUtils::CreateShotForAssetWithDefaults(camera, *r.assets, *r.mainShow, 0,
                                                         kBeMasterLayerNormal, "cam", &shot),
              0);
    // The source starts delivering: both icons are built.
    r.assets->DataFlowStateChanged(camera, 0xFFFFFFFFu, 1);
    r.deliver();
    EXPECT_TRUE(WaitFor([&] { return r.cachedShows(camera, 0x30) && r.cachedShows(shot, 0x30); }));

    // It stops while not pending: a stop mark, consumed by the next
    // frameless build instead of making the icon pending.
    r.assets->DataFlowStateChanged(camera, 0xFFFFFFFFu, 0);
    r.deliver();
    EXPECT_TRUE(r.icons->HasStopMark(camera));
    EXPECT_TRUE(r.icons->HasStopMark(shot));
    r.icons->icon_has_no_frame(camera, 1);
    EXPECT_FALSE(r.icons->HasStopMark(camera));
    EXPECT_FALSE(r.icons->IsPending(camera));

    // Pending when it stops: it leaves the list.
    r.icons->icon_has_no_frame(camera, 1);
    ASSERT_TRUE(r.icons->IsPending(camera));
    r.assets->DataFlowStateChanged(camera, 0xFFFFFFFFu, 1);
    r.deliver();
    EXPECT_FALSE(r.icons->HasStopMark(shot)) << "a start clears the marks";
    r.assets->DataFlowStateChanged(camera, 0xFFFFFFFFu, 0);
    r.deliver();
    EXPECT_FALSE(r.icons->IsPending(camera));
    EXPECT_FALSE(r.icons->HasStopMark(camera));

    // Changes of other values do not rebuild: a build queued after the
    // change is the next to run.
    r.settle();
    const int before = r.renders("camera.mov");
    zRecord renamed;
    renamed.SetCString(kRoName, "renamed");
    r.assets->UpdateAssetInformation(camera, renamed);
    r.deliver();
    r.settle();
    EXPECT_EQ(r.renders("camera.mov"), before);
}

TEST(BeamMediaIcons, TheTemplateChooserGetsItsPreviewIconsAtOnce) {
    zStringID* names = zStringID::Default();
    for (const ro_event_key_name& key : kRoEventKeyNames)
        names->Add(static_cast<int>(key.id), key.name, false);
    names->Add(static_cast<int>(kSoPos), "obj_pos", false);
    bBeam::RegisterKeyNames();
    char dir[] = "/tmp/beam_media_icon_templates_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream(std::string(dir) + "/shot_templates.xml")
        << "<?xml version=\"1.0\"?><shot_templates>"
           "<template name=\"two\" uuid=\"TWO\"><source template_tag=\"1\"/><source template_tag=\"2\"/>"
           "</template><template name=\"set\" uuid=\"SET\" virtual_set=\"true\"><source template_tag=\"1\"/>"
           "</template></shot_templates>";
    eResources resources;
    resources.SetBasePaths(dir, nullptr);
    bShotTemplateManager templates;
    templates.LoadTemplatesFromXML(&resources);

    bMediaIcons unset;
    zList<int> shots, ids;
    EXPECT_EQ(templates.GeneratePrivateShotsAndIconsForTemplates(2, unset, nullptr, shots, ids), -1);

    ServiceRig r;
    ASSERT_EQ(templates.GeneratePrivateShotsAndIconsForTemplates(2, *r.icons, nullptr, shots, ids), 0);
    ASSERT_EQ(shots.Count(), 1u) << "the virtual set is not asked for";
    const int shot = *shots.begin();
    EXPECT_TRUE(r.cachedShows(shot, 'B')) << "built before the call returned";
    const int before = r.iconShow->ShotCount();
    templates.CleanUpPrivateShotsAndIconsForTemplates(*r.icons, shots);
    EXPECT_EQ(r.iconShow->ShotCount(), before - 1);
    std::filesystem::remove_all(dir);
}

} // namespace
