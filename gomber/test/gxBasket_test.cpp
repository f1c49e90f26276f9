// A basket and what it owns: ids, the audio devices the media system can or
// cannot make, destruction that waits for the worker thread, and a saved
// document reopened through the application into a basket.
#include "asset_test_support.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "bPrefs.h"
#include "bWorkerThread.h"
#include "eAppInfo.h"
#include "eResources.h"
#include "ePurse.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxAssetManagerDocuments.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxAssetManager.h"
#include "gxShotGlass.h"
#include "gxSplashBuilder.h"
#include "gxSourcesManager.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "roOutputDevice.h"
#include "roRendererFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace basket_test {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class QuietApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    int OpenDocumentWindow(gxBasket* basket) override {
        basket->SetWindowID(++fWindow);
        return 0;
    }
    using gxApp::create_empty_document;
    using gxApp::make_sources_manager;

private:
    int fWindow = 500;
};

// An audio group that makes devices, or fails.
class AudioGroup : public roBufferGroup {
public:
    explicit AudioGroup(int error) : fError(error) {}
    int CreateOutputDevice(xIUnknown*, const moMediaRecord&, int, roOutputDevice** out) override {
        if (fError) return fError;
        auto* device = new roOutputDevice;
        device->SetInt32(kMoType, static_cast<int>(kMoAudio));
        device->SetInt32(kMoSampleRate, 48000);
        *out = device;
        return 0;
    }

private:
    int fError;
};

gxDocument* new_document(roRendererFactory& factory) {
    gxDocument::RegisterKeyNames();
    eAppInfo* info = new eAppInfo;
    info->Record().SetCString("documentExtension", "hlvd");
    auto* doc = new gxDocument(info);
    info->Release();
    roBufferGroup* group = new roBufferGroup;
    EXPECT_EQ(doc->Initialize(group, &factory, nullptr), 0);
    group->Release();
    return doc;
}

} // namespace basket_test

using namespace basket_test;

TEST(GomberBasket, EachBasketOwnsItsRuntimeAndItsAudioDevicesWhenTheyCanBeMade) {
    const struct Case {
        const char* what;
        bool audioGroup;
        int error;
        bool devices;
    } cases[] = {
        {"audio group", true, 0, true},
        {"failing audio group", true, -50, false},
        {"no audio group", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuietApp app;
        ePurse purse;
        roRendererFactory factory;
        AudioGroup* audio = new AudioGroup(c.error);
        gxMediaSystem media(nullptr, c.audioGroup ? audio : nullptr, 0);
        audio->Release();
        gxDocument* first = new_document(factory);
        gxDocument* second = new_document(factory);
        auto* a = new gxBasket(purse, media, first, app, app, nullptr);
        auto* b = new gxBasket(purse, media, second, app, app, nullptr);
        EXPECT_GT(b->BasketID(), a->BasketID());
        EXPECT_EQ(a->document, first);
        EXPECT_EQ(a->BufferGroup(), first->BufferGroup());
        EXPECT_EQ(a->MediaSystem(), &media);
        EXPECT_EQ(a->StartupVeilShotAssetID(), 0);
        ASSERT_NE(a->Actions(), nullptr);
        EXPECT_EQ(a->Actions()->Document(), first);
        EXPECT_NE(a->MasterDisplay(), nullptr);
        ASSERT_NE(a->ShotEditorShow(), nullptr);
        EXPECT_EQ(&a->ShotEditorShow()->Theater(), first->Theater());
        EXPECT_NE(a->WorkerThread(), b->WorkerThread());
        EXPECT_EQ(a->fDocumentWindowID, 0u);
        EXPECT_EQ(a->fOutputSettingsWindowID, 0u);

        EXPECT_EQ(a->AudioOutputDevice() != nullptr, c.devices);
        EXPECT_EQ(a->PreviewAudioOutputDevice() != nullptr, c.devices);
        roOutputDevice* program = a->AudioOutputDevice();
        if (program) {
            EXPECT_NE(program, a->PreviewAudioOutputDevice());
            program->AddRef();
        }
        a->Release();
        if (program) {
            EXPECT_EQ(program->RefCount(), 1) << "the basket let its device go";
            program->Release();
        }
        b->Release();
    }
}

TEST(GomberBasket, DestructionWaitsForTheWorkerThreadToEnd) {
    QuietApp app;
    ePurse purse;
    roRendererFactory factory;
    gxMediaSystem media(nullptr, nullptr, 0);
    auto* basket = new gxBasket(purse, media, new_document(factory), app, app, nullptr);
    std::atomic<int> started{0}, finished{0};
    struct Work {
        std::atomic<int>* started;
        std::atomic<int>* finished;
    } work{&started, &finished};
    auto slow = [](void* data, int) {
        auto* w = static_cast<Work*>(data);
        ++*w->started;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++*w->finished;
    };
    basket->WorkerThread()->QueueWork(slow, &work, 0, false);
    basket->WorkerThread()->QueueWork(slow, &work, 0, false);
    ASSERT_TRUE(WaitFor([&] { return started.load() == 1; }));
    basket->Release();
    EXPECT_EQ(finished.load(), 1) << "the running work ended before the basket was gone";
    EXPECT_EQ(started.load(), 1) << "queued work never runs";
}

TEST(GomberBasket, ASavedDocumentReopensIntoABasketWithItsLiveShot) {
    const fs::path resources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
    ASSERT_TRUE(fs::exists(resources / "halvane.xml")) << "the application's resources are not built";
    char tmpl[] = "/tmp/gxbasket_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1); // the desktop's recent list
    bPrefs::RegisterKeyNames();
    eResources::Default()->SetBasePaths(resources.c_str(), (dir / "PlugIns").c_str());
    const fs::path path = dir / "show.hlvd";
    std::string uniqueID;
    {
        // A document with a blank shot live on the normal layer, saved.
        roRendererFactory factory;
        gxDocument* doc = new_document(factory);
        int shotID = 0, shotAsset = 0;
        const auto layer = kBeMasterLayerNormal;
        ASSERT_EQ(bShotUtils::CreateBlankShot(*doc->AssetManager(), *doc->LiveShow(), &shotID, &shotAsset, 0,
                                              &layer, false, false),
                  0);
        bShot shot;
        ASSERT_EQ(doc->LiveShow()->GetShotForID(shotID, shot), 0);
        bTheaterShow::be_transition_layers go;
        go.layer[0] = {kBeMasterLayerNormal, &shot, 0, false};
        doc->LiveShow()->Transition(0, 0, go, 0, nullptr);
        zRecord info;
        ASSERT_EQ(doc->AssetManager()->GetAssetInformation(shotAsset, info), 0);
        uniqueID = info.AsCString(kRoUniqueID, "");
        ASSERT_EQ(doc->SaveAs(path.c_str()), 0);
        delete doc;
    }
    {
        QuietApp app;
        app.make_sources_manager();
        ASSERT_EQ(app.OpenDocument(path.c_str(), false), 0);
        ASSERT_EQ(app.BasketCount(), 1);
        gxBasket* basket = nullptr;
        ASSERT_EQ(app.BasketByIndex(0, &basket), 0);
        ASSERT_NE(basket->document, nullptr);
        EXPECT_STREQ(basket->FileName(), path.c_str());
        const int asset = basket->document->AssetManager()->FindAssetForUniqueID(uniqueID.c_str());
        ASSERT_NE(asset, 0) << "the saved shot is one of the basket's assets";
        zRecord info;
        ASSERT_EQ(basket->document->AssetManager()->GetAssetInformation(asset, info), 0);
        const int shotID = info.AsInt32(kBeShotID, 0);
        // The shot live at saving goes live again on the worker thread.
        EXPECT_TRUE(WaitFor([&] {
            return basket->document->LiveShow()->OriginalShotIDOnLayer(kBeMasterLayerNormal) == shotID;
        }));
        EXPECT_EQ(basket->document->GetShotOnLayer(kgxMasterLayerNormal, 0), asset);
        // The sources manager and its list of documents know the basket.
        gxSourcesManager& sources = *app.GetSourcesManager();
        EXPECT_EQ(std::count(sources.Baskets().begin(), sources.Baskets().end(), basket), 1);
        EXPECT_EQ(app.GetSourceDocuments()->BasketAssets(*basket), basket->document->AssetManager());
        EXPECT_EQ(app.GetSourceDocuments()->BasketShow(*basket), basket->document->LiveShow());
        basket->AddRef(); // to see what the close leaves behind

        // Closing its window closes the document.
        zRecord closed;
        closed.SetInt32(z4CC("wnID"), basket->WindowID());
        app.HandleMessage(eApp::kWindowClosed, &closed, nullptr, nullptr);
        EXPECT_EQ(app.BasketCount(), 0);
        EXPECT_TRUE(sources.Baskets().empty());
        EXPECT_EQ(app.GetSourceDocuments()->BasketAssets(*basket), nullptr);
        EXPECT_EQ(basket->RefCount(), 1) << "only the test's reference is left";
        basket->Release();
        // A file that is no document leaves no basket behind.
        const fs::path broken = dir / "broken.hlvd";
        std::ofstream(broken) << "<show";
        EXPECT_EQ(app.OpenDocument(broken.c_str(), false), -1);
        EXPECT_EQ(app.BasketCount(), 0);
        EXPECT_TRUE(sources.Baskets().empty());
    }
    fs::remove_all(dir);
}

TEST(GomberBasket, ANewDocumentsShotEditorShowsTheCheckerboardAsThePreferenceSays) {
    const fs::path built = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
    ASSERT_TRUE(fs::exists(built / "halvane.xml")) << "the application's resources are not built";
    char tmpl[] = "/tmp/gxbasket_board_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path resources = dir / "Resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(built))
        fs::create_symlink(entry.path(), resources / entry.path().filename());
    std::ofstream(resources / "checkerboard.png") << "board";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1); // the desktop's recent list
    bPrefs::RegisterKeyNames();
    eResources::Default()->SetBasePaths(resources.c_str(), (dir / "PlugIns").c_str());
    const std::string board = (resources / "checkerboard.png").string();
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        QuietApp app;
        auto* mold = new assets_test::RecipeMold;
        mold->Set(board, {{assets_test::Video()}});
        app.GetRendererFactory()->InstallRenderer(mold);
        bPrefs::General general;
        app.Prefs_GetGeneral(general).SetCheckerboardBackground(shown);
        ASSERT_EQ(app.prefs_save(), 0); // the preference is read from its file
        gxBasket* basket = app.create_empty_document();
        ASSERT_NE(basket, nullptr);
        const int asset = basket->document->AssetManager()->FindPrivateAssetForUniqueID(gxApp::kCheckerboardAsset);
        ASSERT_NE(asset, 0);
        bShot::Layer layer;
        ASSERT_EQ(basket->ShotEditorShow()->GetCheckerboardLayer(layer), 0);
        bShot::Channel channel;
        ASSERT_EQ(layer.ChannelA(channel, false), 0);
        EXPECT_EQ(channel.AssetID(), asset);
        EXPECT_EQ(layer.IsInvisible(), !shown);
        roPositionSettings settings;
        ASSERT_EQ(channel.AssignToPositionSettings(settings), 0);
        EXPECT_FLOAT_EQ(settings.GetScale().x, 1.2f);
        EXPECT_FLOAT_EQ(settings.GetScale().y, 1.2f);
    }
    fs::remove_all(dir);
}

TEST(GomberBasket, ANewDocumentHoldsThePrivateTitlesAmongThemTheSplashTitle) {
    const fs::path built = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
    ASSERT_TRUE(fs::exists(built / "veil_private.xml")) << "the application's resources are not built";
    char tmpl[] = "/tmp/gxbasket_private_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path resources = dir / "Resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(built))
        fs::create_symlink(entry.path(), resources / entry.path().filename());
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1); // the desktop's recent list
    bPrefs::RegisterKeyNames();
    eResources::Default()->SetBasePaths(resources.c_str(), (dir / "PlugIns").c_str());
    {
        QuietApp app;
        auto* mold = new assets_test::RecipeMold;
        mold->Set("", {{assets_test::Video()}}); // titles are drawn from their description, not a file
        app.GetRendererFactory()->InstallRenderer(mold);
        gxBasket* basket = app.create_empty_document();
        ASSERT_NE(basket, nullptr);
        bAssetManager& assets = *basket->document->AssetManager();
        const int splash = assets.FindPrivateAssetForUniqueID(gxSplashBuilder::kSplashTitle);
        ASSERT_NE(splash, 0) << "the splash title of the private titles";
        EXPECT_EQ(assets.FindAssetForUniqueID(gxSplashBuilder::kSplashTitle), 0) << "private, not in the asset list";
        // The title templates are in the asset list, where the shot editor and new title shots find them.
        const int lowerThird = assets.FindAssetForUniqueID(gxShotGlass::kDefaultTitleTemplate);
        ASSERT_NE(lowerThird, 0) << "the title templates of the application's resources";
        zRecord info;
        ASSERT_EQ(assets.GetAssetInformation(lowerThird, info), 0);
        EXPECT_EQ(bAssetAccessorRO(&info).MediaType(), kBeMediaTitleTemplate);
    }
    fs::remove_all(dir);
}
