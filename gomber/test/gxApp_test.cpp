// The application object in this process, without a display: its list of
// open documents, messages, commands and preference groups, and a preference
// write killed half way.
#include <gtest/gtest.h>

#include "appkit/akAlert.h"
#include "eAppInfo.h"
#include "eCocoa.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "eResources.h"
#include "asset_test_support.h"
#include "bShotTemplateManager.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "gxDocument.h"
#include "roBufferGroup.h"
#include "roRendererFactory.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "gxMediaSystem.h"
#include "gxPrefs.h"
#include "bShotEditShow.h"
#include "bShot.h"
#include "zCmdLine.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

// Document windows are counted rather than made: there is no display here.
// A document that finds two capture devices besides what the factory gives.
class DevicesDocument : public gxDocument {
public:
    using gxDocument::gxDocument;
    int Initialize(roBufferGroup* group, roRendererFactory* factory, bAssetManager* assets) override {
        const int result = gxDocument::Initialize(group, factory, assets);
        if (result != 0 || !AssetManager()) return result;
        const struct {
            const char* name;
            be_media_type type;
        } devices[] = {{"Built-in Audio", kBeMediaLiveAudio}, {"Desk Camera", kBeMediaLiveVideo}};
        for (const auto& d : devices) {
            zRecord description;
            bAssetAccessor asset(&description);
            asset.SetName(d.name);
            asset.SetMediaType(d.type);
            asset.SetUniqueID((std::string("device-") + d.name).c_str());
            int id = 0;
            AssetManager()->AddAsset(description, &id, nullptr, true);
        }
        return 0;
    }
};

class TestApp : public gxApp {
public:
    // Documents made with two capture devices.
    bool withDevices = false;
    gxDocument* allocateDocument() override {
        return withDevices ? new DevicesDocument(AppInfo()) : gxApp::allocateDocument();
    }
    using gxApp::initialize_resource_images_for_plim;
    using gxApp::load_shot_templates;
    bool LoadPhoenixXML() override { return true; }
    // The help pages asked for, as page and anchor.
    void ShowHelpHTML(const char* page, const char* anchor) override {
        help.push_back(std::string(page ? page : "") + "#" + (anchor ? anchor : ""));
    }
    std::vector<std::string> help;
    int OpenDocumentWindow(gxBasket* basket) override {
        basket->SetWindowID(++fNextWindow);
        opened.push_back(basket->FileName());
        return 0;
    }
    std::vector<std::string> opened;

private:
    int fNextWindow = 100;
};

class gxAppTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxapp_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        ASSERT_TRUE(fs::exists(kResources / "halvane.xml")) << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        setenv("XDG_DATA_HOME", (fDir / "data").c_str(), 1); // the desktop's recent list
        // What the show-model module's boot does in the program.
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kResources.c_str(), (fDir / "PlugIns").c_str());
        app = std::make_unique<TestApp>();
    }
    void TearDown() override {
        app.reset();
        fs::remove_all(fDir);
    }
    std::string prefs_text() {
        std::ifstream in(fDir / "net.orvelle.halvane.xml");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A document file as the application saves it.
    fs::path document(const char* name) {
        fs::path path = fDir / name;
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        gxDocument doc(info);
        info->Release();
        roRendererFactory factory;
        roBufferGroup* group = new roBufferGroup;
        EXPECT_EQ(doc.Initialize(group, &factory, nullptr), 0);
        group->Release();
        const fs::path saved = fDir / "saved.hlvd";
        EXPECT_EQ(doc.SaveAs(saved.c_str()), 0);
        fs::rename(saved, path);
        return path;
    }
    void closed(int windowID) {
        zRecord message;
        message.SetInt32(z4CC("wnID"), windowID);
        app->HandleMessage(eApp::kWindowClosed, &message, nullptr, nullptr);
    }
    fs::path fDir;
    std::unique_ptr<TestApp> app;
};

TEST_F(gxAppTest, OpenDocumentsAndTheFrontmostOne) {
    ASSERT_EQ(app->OpenEmptyDocument(false), 0);
    ASSERT_EQ(app->OpenEmptyDocument(false), 0);
    ASSERT_EQ(app->BasketCount(), 2);
    gxBasket* first = nullptr;
    gxBasket* second = nullptr;
    ASSERT_EQ(app->BasketByIndex(0, &first), 0);
    ASSERT_EQ(app->BasketByIndex(1, &second), 0);
    gxBasket* none = first;
    EXPECT_EQ(app->BasketByIndex(2, &none), -1);
    EXPECT_EQ(none, nullptr);
    gxBasket* byID = nullptr;
    EXPECT_EQ(app->BasketByID(second->BasketID(), &byID), 0);
    EXPECT_EQ(byID, second);
    ASSERT_NE(first->WorkerThread(), nullptr);

    EXPECT_EQ(app->FrontmostBasket(), first); // the first one when none is set
    closed(9999);                             // no document's window: nothing changes
    EXPECT_EQ(app->BasketCount(), 2);
    closed(first->WindowID());
    EXPECT_EQ(app->BasketCount(), 1);
    EXPECT_EQ(app->FrontmostBasket(), second);
}

TEST_F(gxAppTest, DocumentsOpenOnceAndSettingsDocumentsStayOutOfTheRecentList) {
    fs::path show = document("show.hlvd");
    fs::path settings = document("look.HLVDSET");
    fs::path broken = fDir / "broken.hlvd";
    std::ofstream(broken) << "<show";
    EXPECT_EQ(app->OpenDocument(show.c_str(), false), 0);
    EXPECT_EQ(app->OpenDocument(show.c_str(), false), 0); // brought forward, not opened again
    EXPECT_EQ(app->BasketCount(), 1);
    EXPECT_EQ(app->OpenDocument(settings.c_str(), false), 0);
    EXPECT_EQ(app->BasketCount(), 2);
    gxBasket* second = nullptr;
    ASSERT_EQ(app->BasketByIndex(1, &second), 0);
    EXPECT_STREQ(second->FileName(), "");
    EXPECT_EQ(app->OpenDocument(broken.c_str(), false), -1);
    EXPECT_EQ(app->OpenDocument((fDir / "missing.hlvd").c_str(), false), -1);
    EXPECT_EQ(app->OpenDocument("", false), -1);
    EXPECT_EQ(app->BasketCount(), 2);

    bPrefs::MRU recent;
    app->Prefs_GetMRU(recent);
    ASSERT_EQ(recent.Count(), 1);
    EXPECT_STREQ(recent.FileByIndex(0, ""), show.c_str());
}

TEST_F(gxAppTest, Commands) {
    fs::path a = document("a.hlvd");
    fs::path b = document("b.hlvd");
    app->MRU_AddDocument(a.c_str());
    app->MRU_AddDocument(b.c_str());
    struct Case {
        const char* command;
        bool handled;
        std::vector<std::string> opened;
    } cases[] = {
        {"cmd_recent_file_3", true, {}},
        {"cmd_recent_file_x", true, {}},
        {"cmd_recent_file_1", true, {a.string()}},
        {"cmd_menu_add_src_", true, {}},
        {"cmd_show_window_4", true, {}}, // the application base's
        {"cmd_new", true, {""}},
        {"cmd_no_such_thing", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        app->opened.clear();
        EXPECT_EQ(app->HandleCommand(c.command), c.handled);
        EXPECT_EQ(app->opened, c.opened);
    }
}

// Without a window system no window is made: the openers say so and keep no
// window id, and the sync window needs a frontmost document first.
TEST_F(gxAppTest, SingleWindowsThatCannotBeMadeLeaveNoWindowBehind) {
    EXPECT_EQ(app->OpenSyncWindow(), -1);
    EXPECT_EQ(app->SyncWindowID(), 0);
    EXPECT_TRUE(app->HandleCommand("cmd_open_sync_window"));
    EXPECT_EQ(app->showAudioInspector(), -1);
    EXPECT_TRUE(app->HandleCommand("cmd_open_audio_inspector"));
    EXPECT_EQ(app->AudioInspectorWindowID(), 0);
    EXPECT_TRUE(app->HandleCommand("cmd_edit_encoder"));
    EXPECT_EQ(app->EncoderPresetWindowID(), 0);
}

TEST_F(gxAppTest, Messages) {
    // A command line arrives as the one child of 'cmLn'; two children are ignored.
    zRecord two;
    two.AddChild(new zRecord);
    two.AddChild(new zRecord);
    zCmdLine::Parse(*two.Child(0), "-k", false);
    app->HandleMessage(z4CC("cmLn"), &two, nullptr, nullptr);
    EXPECT_FALSE(app->IsKiosk());
    zRecord one;
    one.AddChild(new zRecord);
    zCmdLine::Parse(*one.Child(0), "-k", false);
    app->HandleMessage(z4CC("cmLn"), &one, nullptr, nullptr);
    EXPECT_TRUE(app->IsKiosk());

    zRecord plugin;
    plugin.SetCString("PluginName", "Net_Cam");
    zRecord settings;
    settings.SetInt32("port", 8554);
    app->HandleMessage(z4CC("SDKP"), &plugin, &settings, nullptr);
    EXPECT_NE(prefs_text().find("<Net_Cam port=\"8554\""), std::string::npos) << prefs_text();

    zRecord answer;
    answer.Set4CCCC(z4CC("dgWh"), z4CC("xGPc"));
    answer.SetBool(z4CC("chk."), true);
    EXPECT_FALSE(app->GetDialogCheckbox("cannot_capture_with_GPU"));
    app->HandleMessage(z4CC("DlgW"), &answer, nullptr, nullptr);
    EXPECT_TRUE(app->GetDialogCheckbox("cannot_capture_with_GPU"));
}

TEST_F(gxAppTest, ApplicationPreferenceGroups) {
    EXPECT_FALSE(app->DestinationIsVisible("Partner TV"));
    app->SetDestinationVisibilityDefaultState("Partner TV", true);
    app->SetDestinationVisibilityState("Partner TV", false); // the user's choice
    app->SetDestinationVisibilityDefaultState("Partner TV", true);
    EXPECT_FALSE(app->DestinationIsVisible("Partner TV"));
    EXPECT_EQ(app->GetVisibiltyCount(), 1);

    EXPECT_TRUE(app->IsPresetVisible("720p"));
    app->SetPresetVisiblityState("720p", false, true);
    EXPECT_FALSE(app->IsPresetVisible("720p"));

    app->AddUserDestination("rtmp://one");
    app->AddUserDestination("rtmp://two");
    app->AddUserDestination("rtmp://two");
    app->RemoveUserDestination("rtmp://two");
    zList<const char*> users;
    app->GetUserDestinationList(users);
    ASSERT_EQ(users.Count(), 1u);
    EXPECT_STREQ(users.First(), "rtmp://one");

    zRecord first("settings"), second("settings"), out;
    first.SetInt32("gain", 1);
    second.SetInt32("gain", 2);
    EXPECT_EQ(app->GetSourceSettings("dev", "src", out), -1);
    EXPECT_EQ(app->SaveSourceSettings("dev", "src", first), 0);
    EXPECT_EQ(app->SaveSourceSettings("dev", "src", second), 0);
    ASSERT_EQ(app->GetSourceSettings("dev", "src", out), 0);
    EXPECT_EQ(out.AsInt32("gain", 0), 2);
    std::string text = prefs_text();
    EXPECT_EQ(text.find("<source "), text.rfind("<source ")) << text; // one entry, the second settings

    int width = 0, height = 0;
    app->GetSourceSettingsDimensions(width, height);
    EXPECT_EQ(width, 460);
    EXPECT_EQ(height, 610);

    // The cached partner document goes into the file enciphered and comes back whole.
    zRecord record;
    gxPrefs prefs(&record);
    EXPECT_EQ(prefs.GetDestinationDocVersion("Partner TV"), -1);
    zString doc("<destination name=\"Partner TV\"/>");
    prefs.SetCachedDestinationDoc("Partner TV", doc, 2.5f, "key-00:11:22:33:44:55");
    EXPECT_EQ(std::string(doc.Str()).find("destination"), std::string::npos);
    zString back;
    prefs.GetCachedDestinationDoc("Partner TV", back, "key-00:11:22:33:44:55");
    EXPECT_STREQ(back.Str(), "<destination name=\"Partner TV\"/>");
    EXPECT_FLOAT_EQ(prefs.GetDestinationDocVersion("Partner TV"), 2.5f);
}

// The tutorial gets a shot for the built-in audio device only.
TEST_F(gxAppTest, TheTutorialListensToTheBuiltInAudio) {
    // The resources with a tutorial that loads.
    const fs::path resources = fDir / "Resources";
    fs::create_directories(resources / "startup_media");
    for (const auto& entry : fs::directory_iterator(kResources))
        if (entry.path().filename() != "startup_media")
            fs::create_symlink(entry.path(), resources / entry.path().filename());
    fs::rename(document("tutorial.hlvd"), resources / "startup_media" / "tutorial.hlvd");
    eResources::Default()->SetBasePaths(resources.c_str(), (fDir / "PlugIns").c_str());
    app->withDevices = true;
    ASSERT_EQ(app->OpenTutorialDocument(), 0);
    ASSERT_EQ(app->BasketCount(), 1);
    gxBasket* basket = nullptr;
    ASSERT_EQ(app->BasketByIndex(0, &basket), 0);
    EXPECT_STREQ(basket->FileName(), "");
    bAssetManager& assets = *basket->document->AssetManager();
    auto named = [&](const char* name) {
        int count = 0;
        for (int n = 0, id = 0; (id = assets.AssetAt(n, 0)) != 0; ++n) {
            zRecord info;
            if (assets.GetAssetInformation(id, info) != 0) continue;
            const char* own = bAssetAccessorRO(&info).Name();
            count += own && std::string(own) == name ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(named("Built-in Audio"), 2) << "the device and its shot";
    EXPECT_EQ(named("Desk Camera"), 1) << "the device alone";
}

// Every file the documents name, as the picture and movie plug-ins would give them.
class AnyFileMold : public assets_test::RecipeMold {
public:
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& errors, bool* handled, zRecord* extra) override {
        Set(description.AsCString(kBeURL, ""), assets_test::SourceRecipe{{assets_test::Video()}, 0});
        return RecipeMold::CreateRenderer(description, out, group, metrics, errors, handled, extra);
    }
};

// The decor pictures of a virtual set live only as long as the program runs:
// a document opened again shows them on the same layers.
TEST_F(gxAppTest, AVirtualSetShotShowsItsDecorAgainWhenItsDocumentIsOpened) {
    auto* mold = new AnyFileMold;
    mold->AddRef(); // the factory keeps the one it is given
    app->GetRendererFactory()->InstallRenderer(mold);
    app->load_shot_templates();
    const char* const newsDesk = "6C1E4D2B-93A7-4F0E-B8D5-2A7F31C9E604";
    const int set = app->GetShotTemplates()->TemplateForUUID(newsDesk);
    ASSERT_NE(set, 0) << "the shipped templates hold the news desk";
    // The decor layers of the shot made from the set: the unique ids of what they show.
    const auto decor = [newsDesk](gxDocument& document) {
        std::vector<std::string> shown;
        bTheaterShow& show = *document.LiveShow();
        for (int n = 0; n < show.ShotCount(); ++n) {
            bShot shot;
            zString uuid;
            if (show.ShotAt(n, shot) != 0 || shot.TemplateUUID(uuid) != 0 ||
                std::string(uuid.Str()) != newsDesk)
                continue;
            bShot::Layer layer;
            for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
                bShot::Channel a;
                if (!layer.AsInt32(kRoIsVirtualSetDecor, 0) || layer.ChannelA(a, false) != 0) continue;
                zRecord info;
                const bool found = document.AssetManager()->GetAssetInformation(a.AssetID(), info) == 0;
                shown.push_back(found ? bAssetAccessorRO(&info).UniqueID() : "(nothing)");
            }
        }
        return shown;
    };
    const std::vector<std::string> pictures{"news_desk_back.png", "news_desk_front.png"};
    const fs::path path = fDir / "set.hlvd";
    {
        ASSERT_EQ(app->OpenEmptyDocument(false), 0);
        gxBasket* basket = nullptr;
        ASSERT_EQ(app->BasketByIndex(0, &basket), 0);
        gxDocument& document = *basket->document;
        int camera = 0;
        ASSERT_EQ(document.AddShotWithMedia(z4CC("mst2"), "/media/camera.mov", &camera), 0);
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*document.LiveShow(), camera, shot), 0);
        app->GetShotTemplates()->ApplyTemplateTo(set, shot, *document.LiveShow());
        ASSERT_EQ(decor(document), pictures);
        ASSERT_EQ(document.SaveAs(path.c_str()), 0);
        closed(basket->WindowID());
        ASSERT_EQ(app->BasketCount(), 0);
    }
    ASSERT_EQ(app->OpenDocument(path.c_str(), false), 0);
    gxBasket* reopened = nullptr;
    ASSERT_EQ(app->BasketByIndex(0, &reopened), 0);
    EXPECT_EQ(decor(*reopened->document), pictures);
    mold->Release();
}

// A saved preference change reaches every open document's checkerboard and the display clock.
TEST_F(gxAppTest, SavedPreferencesReachTheCheckerboardAndTheDisplayRate) {
    ASSERT_EQ(app->OpenEmptyDocument(false), 0);
    ASSERT_EQ(app->OpenEmptyDocument(false), 0);
    auto checkerboardShown = [&](int index) {
        gxBasket* basket = nullptr;
        EXPECT_EQ(app->BasketByIndex(index, &basket), 0);
        bShot::Layer layer;
        EXPECT_EQ(basket->ShotEditorShow()->GetCheckerboardLayer(layer), 0);
        return !layer.IsInvisible();
    };
    gxMediaSystem* media = app->GetMediaSystem();
    ASSERT_NE(media, nullptr);
    struct Case {
        bool checkerboard;
        int rate;
        double clockRate;
    } cases[] = {{false, 25, 25.0}, {true, bPrefs::kMonitorRate, 60.0}, {false, 0, 30.0}, {true, 50, 50.0}};
    for (const Case& c : cases) {
        bPrefs::General general;
        app->Prefs_GetGeneral(general).SetCheckerboardBackground(c.checkerboard);
        app->Prefs_Save(); // each group read loads the file again
        bPrefs::Performance performance;
        app->Prefs_GetPerformance(performance).SetVideoDisplayRate(c.rate);
        app->Prefs_Save();
        EXPECT_EQ(checkerboardShown(0), c.checkerboard) << c.rate;
        EXPECT_EQ(checkerboardShown(1), c.checkerboard) << c.rate;
        EXPECT_DOUBLE_EQ(media->DisplayRate(), c.clockRate) << c.rate;
    }
}

// Titles look for their pictures in the "graphics" resources, the folder above them and the
// user's own titles folder, which counts only once it exists.
TEST_F(gxAppTest, TitleSearchPathsFollowTheResourcesAndTheUsersTitles) {
    const fs::path resources = fDir / "Resources";
    fs::create_directories(resources / "graphics");
    eResources::Default()->SetBasePaths(resources.c_str(), (fDir / "PlugIns").c_str());
    auto paths = [] {
        zList<zString*> folders;
        gxApp::title_search_paths(folders);
        std::vector<std::string> out;
        for (zString* folder : folders)
            out.emplace_back(folder->Str());
        folders.RemoveAndDeleteAll();
        return out;
    };
    EXPECT_EQ(paths(), (std::vector<std::string>{(resources / "graphics").string(), resources.string()}));

    zString prefsFolder, user;
    ASSERT_EQ(eResources::Default()->GetDataDirectory(prefsFolder, 0 /* the user domain */), 0);
    EXPECT_NE(gxApp::user_titles_get_path(user), 0);
    const fs::path titles = fs::path(prefsFolder.Str()) / "Halvane_User_Titles";
    std::ofstream(titles) << "a file of that name is no folder";
    EXPECT_NE(gxApp::user_titles_get_path(user), 0);
    fs::remove(titles);
    fs::create_directories(titles);
    ASSERT_EQ(gxApp::user_titles_get_path(user), 0);
    EXPECT_EQ(user.Str(), titles.string());
    EXPECT_EQ(paths(), (std::vector<std::string>{(resources / "graphics").string(), resources.string(),
                                                 titles.string()}));
    eResources::Default()->SetBasePaths(kResources.c_str(), (fDir / "PlugIns").c_str());
}

TEST_F(gxAppTest, APreferenceWriteKilledHalfWayLosesNothing) {
    // A child rewrites a large group again and again; it is killed at several
    // points, and each time the file holds one whole version of the group.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        int pipeFDs[2];
        ASSERT_EQ(pipe(pipeFDs), 0);
        pid_t child = fork();
        if (child == 0) {
            close(pipeFDs[0]);
            for (int generation = 1;; ++generation) {
                zRecord big;
                for (int i = 0; i < 2000; ++i)
                    big.SetInt32(("k" + std::to_string(i)).c_str(), generation);
                app->Prefs_SetGroup("big", big);
                char tick = 1;
                if (write(pipeFDs[1], &tick, 1) != 1) _exit(1);
            }
        }
        close(pipeFDs[1]);
        char tick;
        for (int i = 0; i < 2 + round * 3; ++i)
            ASSERT_EQ(read(pipeFDs[0], &tick, 1), 1);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(pipeFDs[0]);

        zRecord prefs;
        ASSERT_EQ(zXML::ParseFile(1, &prefs, (fDir / "net.orvelle.halvane.xml").c_str()), 0) << round;
        zRecord group;
        ASSERT_EQ(app->Prefs_GetGroup("big", group), 0);
        int generation = group.AsInt32("k0", -1);
        EXPECT_GE(generation, 1);
        int same = 0;
        for (int i = 0; i < 2000; ++i)
            same += group.AsInt32(("k" + std::to_string(i)).c_str(), -1) == generation;
        EXPECT_EQ(same, 2000);
    }
}

} // namespace

namespace {

TEST(gxAppDrawing, ReplayPlaceholderFillsOnlyAFrameThatFits) {
    setenv("XDG_CONFIG_HOME", "/nonexistent-halvane-test", 1);
    TestApp app;
    std::vector<unsigned char> frame(8 * 4 * 2 + 16, 0xAB);
    EXPECT_EQ(app.DrawPlimResourceImage(1, frame.data(), 8 * 4 * 2, 8, 4, 16), 0);
    EXPECT_EQ(frame[0], 0x80);
    EXPECT_EQ(frame[1], 0x10);
    EXPECT_EQ(frame[8 * 4 * 2 - 1], 0x10);
    EXPECT_EQ(frame[8 * 4 * 2], 0xAB); // nothing past the frame
    struct Case {
        int image;
        unsigned length;
        int width, height, rowBytes;
    } refused[] = {
        {2, 64, 8, 4, 16}, {1, 63, 8, 4, 16}, {1, 64, 8, 4, 15}, {1, 64, 0, 4, 16}, {1, 64, 8, -1, 16}};
    for (const Case& c : refused)
        EXPECT_EQ(app.DrawPlimResourceImage(c.image, frame.data(), c.length, c.width, c.height, c.rowBytes),
                  -22);
}

} // namespace

namespace {

// What the alerts of the application showed: header and text.
std::vector<std::pair<std::string, std::string>> gAlerts;

int note_alert(const char* message, const char* informative) {
    gAlerts.emplace_back(message, informative);
    return eDialog::kButton1;
}

// A desktop opener that notes what it was given: the folder to put first on PATH.
fs::path fake_opener(const fs::path& dir) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                                    << (dir / "opened.txt").string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    return bin;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The application's own alerts, answered by the test: the desktop's
// application is made first in the process, before any picture needs the toolkit.
class gxAppAlertsTest : public gxAppTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(eCocoa::Initialize(), 0); }
};

} // namespace

// The about box: name and version in its header, the product's notice line as its text.
TEST_F(gxAppTest, TheAboutBoxShowsTheNoticeLine) {
    gAlerts.clear();
    eDialog::SetAlertPresenter(note_alert);
    EXPECT_TRUE(app->HandleCommand("cmd_about_box"));
    eDialog::SetAlertPresenter(nullptr);
    ASSERT_EQ(gAlerts.size(), 1u);
    EXPECT_EQ(gAlerts[0].first.rfind("Halvane ", 0), 0u) << gAlerts[0].first;
    EXPECT_NE(gAlerts[0].first.find("64-bit"), std::string::npos) << gAlerts[0].first;
    EXPECT_NE(gAlerts[0].second.find("Copyright"), std::string::npos) << gAlerts[0].second;
}

// An alert's help button reaches the help pages with its page and anchor;
// a help command that does not parse opens nothing, yet counts as handled.
TEST_F(gxAppTest, HelpButtonsOfAlertsOpenTheirPage) {
    const struct {
        const char* command;
        std::vector<std::string> help;
    } cases[] = {
        {"cmd_dialog_help_html:  outputs streaming", {"outputs#streaming"}},
        {"cmd_dialog_help_html:  outputs", {}},
        {"cmd_dialog_help_html:  a_page_name_far_too_long_for_the_command_to_be_one_at_all x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        app->help.clear();
        EXPECT_TRUE(app->HandleCommand(c.command));
        EXPECT_EQ(app->help, c.help);
    }
}

// The save panel of the support report: the report is written where the user
// chose and the user is told; an open panel's answer or a cancelled one writes nothing.
TEST_F(gxAppAlertsTest, TheSupportReportGoesWhereTheSavePanelSaid) {
    static std::vector<std::string> told;
    told.clear();
    akAlert::SetResponderForTesting([](const akAlert& alert) -> int {
        told.push_back(alert.InformativeText());
        return akAlert::kFirstButtonReturn;
    });
    const fs::path report = fDir / "report.txt";
    const struct {
        unsigned type;
        bool written;
    } cases[] = {{eFilePanelRecord::kOpen, false},
                 {eFilePanelRecord::kCancel, false},
                 {eFilePanelRecord::kSave, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        zRecord answer;
        eFilePanelRecord::SetWhat(answer, z4CC("vGSI"));
        eFilePanelRecord::SetType(answer, c.type);
        eFilePanelRecord::AppendFile(answer, report.c_str());
        app->HandleMessage(z4CC("vGSI"), &answer, nullptr, nullptr);
        EXPECT_EQ(fs::exists(report), c.written);
    }
    akAlert::SetResponderForTesting(nullptr);
    EXPECT_NE(read_all(report).find("HALVANE END"), std::string::npos);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(report.string()), std::string::npos) << told[0];
}

// A document of an older version asks whether to convert it: converting opens it, cancelling
// leaves it closed.
TEST_F(gxAppAlertsTest, AnOlderDocumentIsOpenedOnlyWhenTheUserConvertsIt) {
    const fs::path current = document("current.hlvd");
    std::string text = read_all(current);
    const size_t at = text.find("version=\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, text.find('"', at + 9) - at + 1, "version=\"3\"");
    static std::vector<std::string> buttons;
    static std::vector<std::string> headers;
    static int press = 0;
    akAlert::SetResponderForTesting([](const akAlert& alert) {
        buttons = alert.Buttons();
        headers.push_back(alert.MessageText());
        return akAlert::kFirstButtonReturn + press;
    });
    const struct {
        int press;
        int result;
        int baskets;
    } cases[] = {{1, -1, 0}, {0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        const fs::path older = fDir / ("older" + std::to_string(c.press) + ".hlvd");
        std::ofstream(older) << text;
        press = c.press;
        buttons.clear();
        headers.clear();
        EXPECT_EQ(app->OpenDocument(older.c_str(), false), c.result);
        EXPECT_EQ(app->BasketCount(), c.baskets);
        // No language is loaded here: the alert shows its keys.
        EXPECT_EQ(buttons, (std::vector<std::string>{"dialog_convert_document", "dialog_cancel"}));
        EXPECT_EQ(headers, (std::vector<std::string>{"b_do_upgrade_document_version"}));
    }
    akAlert::SetResponderForTesting(nullptr);
}

// A start-up failure that names an address offers it on the alert's first
// button, which opens it in the browser; Cancel opens nothing. Either way
// start-up fails.
TEST_F(gxAppAlertsTest, AStartupFailureOffersItsAddress) {
    const fs::path bin = fake_opener(fDir);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    static std::vector<std::string> buttons;
    static int press = 0;
    akAlert::SetResponderForTesting([](const akAlert& alert) {
        buttons = alert.Buttons();
        return akAlert::kFirstButtonReturn + press;
    });
    const struct {
        const char* button;
        int press;
        std::vector<std::string> buttons;
        std::string opened;
    } cases[] = {
        // No language is loaded here: the buttons show their keys.
        {nullptr, 1, {"https://system.invalid/requirements", "dialog_cancel"}, ""},
        {nullptr,
         0,
         {"https://system.invalid/requirements", "dialog_cancel"},
         "https://system.invalid/requirements\n"},
        {"dialog_help", 1, {"dialog_help", "dialog_cancel"}, "https://system.invalid/requirements\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        press = c.press;
        EXPECT_EQ(
            app->startup_choke_point("startup_buffergroup", "https://system.invalid/requirements", c.button),
            -1);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(read_all(fDir / "opened.txt"), c.opened);
    }
    akAlert::SetResponderForTesting(nullptr);
    setenv("PATH", path.c_str(), 1);
}
