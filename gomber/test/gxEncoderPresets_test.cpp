// The encoder preset store: loaded from the application's preset files and
// the preferences, answering lookups by name, changed, merged from documents,
// saved and read back.
#include <gtest/gtest.h>

#include "bBeamFunctions.h"
#include "bEncoderFormat.h"
#include "eDialog.h"
#include "eMenuRecord.h"
#include "eResources.h"
#include "gxApp.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moStream.h"
#include "moXIMovieFile.h"
#include "moXINetworkPush.h"
#include "xCUnknown.h"
#include "gxEncoderPresets.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moPlim.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

class PresetBootEnv : public testing::Environment {
public:
    void SetUp() override {
        zBoot::Startup();
        moPlim::string_defines();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gPresetBootEnv = testing::AddGlobalTestEnvironment(new PresetBootEnv);

// The application's preference groups, kept in memory.
class Prefs : public bBeamFunctions {
public:
    void ShowHelpHTML(const char*, const char*) override {}
    ePhoenix* GetPhoenix() override { return nullptr; }
    ePurse* GetPurse() override { return nullptr; }
    void ForceAppModal_Begin() override {}
    void ForceAppModal_End() override {}
    int Prefs_GetGroup(const char* name, zRecord& group) override {
        group.MakeEmpty();
        auto it = groups.find(name);
        if (it == groups.end()) return -1;
        group.Copy(*it->second, true, false);
        return 0;
    }
    void Prefs_SetGroup(const char* name, const zRecord& group) override {
        groups[name] = std::make_unique<zRecord>(group);
        ++saves;
    }
    int OpenWindowWithGlass(const char*, const char*, eGlass*, int) override { return -1; }
    const char* VersionCheck_Current() override { return ""; }
    bool Version_ShouldOfferUpgrade() override { return false; }
    void Version_SetUpgradeOffered(bool) override {}
    bPrefs::General& Prefs_GetGeneral(bPrefs::General& view) override { return view; }
    bPrefs::Performance& Prefs_GetPerformance(bPrefs::Performance& view) override { return view; }
    bPrefs::Advanced& Prefs_GetAdvanced(bPrefs::Advanced& view) override { return view; }
    bPrefs::Update& Prefs_GetUpdate(bPrefs::Update& view) override { return view; }
    bPrefs::MRU& Prefs_GetMRU(bPrefs::MRU& view) override { return view; }
    void Prefs_Save() override {}
    void VersionCheck_Start() override {}
    int VersionCheck_Status(unsigned*) override { return -1; }
    void VersionCheck_AddObserver(int) override {}
    void LogUpload_Start() override {}
    int LogUpload_Status(unsigned*) override { return -1; }
    void LogUpload_AddObserver(int) override {}
    void GenerateDetailedTraceLogData() override {}
    bool RedirectToWindow_HandleCommand(int, const char*) override { return false; }
    void RedirectToWindow_Menu_RebuildItem(int, zRecord&, const char*, const char*) override {}

    // The group parsed from XML text, as the preference file would hold it.
    void SetFromXML(const char* name, const std::string& xml) {
        zRecord parsed;
        ASSERT_EQ(zXML::ParseBuffer(1, &parsed, xml.c_str()), 0) << xml;
        zRecord* top = parsed.ChildCount() == 1 && !parsed.ExistsID(zXML::kTagID) ? parsed.Child(0) : &parsed;
        groups[name] = std::make_unique<zRecord>(*top);
    }
    const zRecord* Group(const char* name) const {
        auto it = groups.find(name);
        return it == groups.end() ? nullptr : it->second.get();
    }

    std::map<std::string, std::unique_ptr<zRecord>> groups;
    int saves = 0;
};

class Messages : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (what == gxEncoderPresets::kMessage && message)
            got.push_back(message->AsInt32("exportPresetMsg", 0));
    }
    std::vector<int> got;
};

// One preset element of the files' layout.
std::string preset_xml(const char* name, const char* format, const char* group = "",
                       const char* videoCodec = "H.264", const char* extra = "") {
    return std::string("<preset type=\"encoder\" name=\"") + name + "\" group=\"" + group + "\"" + extra +
           "><movie format=\"" + format +
           "\" output_system=\"\"><track type=\"1986618479\" mo_enabled=\"1\" "
           "codecname=\"" +
           videoCodec +
           "\" mo_width=\"640\" mo_height=\"360\" fps=\"25\" target_bit_rate=\"900\" />"
           "<track type=\"1635083375\" mo_enabled=\"1\" codecname=\"MPEG-4 Audio\" target_bit_rate=\"96\" "
           "samplerate=\"48000\" channels=\"2\" bps=\"16\" /></movie></preset>";
}

class gxEncoderPresetsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxencoderpresets_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        eDialog::SetAlertPresenter([this](const char* message, const char*) {
            alerts.push_back(message ? message : "");
            return 0;
        });
        handler.AddObserver(&messages);
    }
    void TearDown() override {
        gxEncoderPresets::Shutdown();
        eDialog::SetAlertPresenter(nullptr);
        handler.RemoveObserver(messages.ObserverID());
        gxEncoderPresets::SetPluginFormatProc(nullptr);
        fs::remove_all(fDir);
    }
    // A store started as the application starts it, over a resources folder.
    gxEncoderPresets* Start(const fs::path& resources, int* result = nullptr, const zRecord* info = nullptr) {
        gxEncoderPresets::Startup(nullptr);
        gxEncoderPresets* store = gxEncoderPresets::Default();
        store->SetBeamFunctions(&prefs);
        store->SetFileNames("", "encoder_presets.xml");
        zRecord empty;
        store->SetAppInfo(info ? *info : empty);
        res = std::make_unique<eResources>();
        res->SetBasePaths(resources.c_str(), resources.c_str());
        const int status = store->LoadEncoderFromResources(res.get(), false);
        if (result)
            *result = status;
        else
            EXPECT_EQ(status, 0);
        store->Observe(messages.ObserverID());
        return store;
    }
    // A resources folder with the two preset files.
    fs::path Fixture(const std::string& presets, const std::string& legacy) {
        const fs::path dir = fDir / ("res" + std::to_string(++fFixtures));
        fs::create_directories(dir);
        std::ofstream(dir / "encoder_presets.xml") << presets;
        std::ofstream(dir / "encoder_presets_v5.xml") << legacy;
        return dir;
    }
    std::vector<int> Drain() {
        while (handler.ObserveOneMessage() == 0) {
        }
        std::vector<int> got;
        got.swap(messages.got);
        return got;
    }
    static std::vector<std::string> Names(const gxEncoderPresets::PresetList& list) {
        std::vector<std::string> names;
        for (auto* preset : list)
            names.push_back(preset->Name());
        return names;
    }

    fs::path fDir;
    int fFixtures = 0;
    Prefs prefs;
    std::unique_ptr<eResources> res;
    zObserverHandler handler{"presets test"};
    Messages messages;
    std::vector<std::string> alerts;
};

TEST_F(gxEncoderPresetsTest, TheApplicationFilesLoadAndResolveToFormatNameAndMediaRecord) {
    gxEncoderPresets* store = Start(kResources);
    zString format;
    ASSERT_EQ(store->GetFormatNameForEncoderPreset("720p 30 fps", format), 0);
    EXPECT_STREQ(format.Str(), "Flash");
    gxEncoderFormatPreset* preset = store->GetPresetForName("720p 30 fps");
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(preset->IsDefaultInGUI());
    EXPECT_STREQ(store->GetIDForName("720p 30 fps"), "6B1E8C52-1F0A-4C39-9E0B-0E4A1D7C3001");
    EXPECT_EQ(store->GetEncoderPresetForName("720p 30 fps")->GetVideoFormat(0)->Width(), 1280u);

    // The record an output session gets: the movie record and its tracks; the
    // MainConcept switch is on by default and marks only the video track.
    zRecord media;
    ASSERT_EQ(store->GetMediaRecordForName("720p 30 fps", media), 0);
    EXPECT_STREQ(media.AsCString(zXML::kTagID, ""), "movie");
    EXPECT_STREQ(media.AsCString("format", ""), "Flash");
    ASSERT_EQ(media.ChildCount(), 2);
    EXPECT_EQ(media.Child(0)->AsInt32(kMoWidth, 0), 1280);
    EXPECT_EQ(media.Child(0)->AsInt64(kMoTimescale, 0), 3000);
    EXPECT_TRUE(media.Child(0)->AsBool("main_concept", false));
    EXPECT_FALSE(media.Child(0)->ExistsName("disable_x264"));
    EXPECT_FALSE(media.Child(1)->ExistsName("main_concept"));

    moMediaRecord audio;
    ASSERT_EQ(store->GetTrackForPreset("720p 30 fps", kMoAudio, audio), 0);
    EXPECT_EQ(audio.SampleRate(), 48000);

    // Every application preset is of a format that the files name.
    gxEncoderPresets::PresetList list;
    store->GetEncoderList(list, false, true);
    ASSERT_GE(list.size(), 4u);
    for (auto* p : list)
        EXPECT_STRNE(p->FormatName(), "") << p->Name();

    // Legacy presets: found by name, never listed.
    ASSERT_NE(store->GetPresetForName("Windows Media 320x240 (legacy)"), nullptr);
    EXPECT_STREQ(store->GetPresetForName("Windows Media 320x240 (legacy)")->FormatName(), "Windows Media");
    for (auto* p : list)
        EXPECT_NE(std::string(p->Name()).find("legacy"), 0u);
    for (const std::string& name : Names(list))
        EXPECT_EQ(name.find("(legacy)"), std::string::npos) << name;

    // Unknown names.
    zRecord untouched("kept");
    EXPECT_EQ(store->GetMediaRecordForName("720p 30 FPS", untouched), -1);
    EXPECT_STREQ(untouched.AsCString(zXML::kTagID, ""), "kept");
    EXPECT_EQ(store->GetFormatNameForEncoderPreset("nope", format), -1);
    EXPECT_EQ(store->GetIDForName("nope"), nullptr);
    EXPECT_EQ(store->GetTrackForPreset("nope", kMoVideo, audio), -1);
}

TEST_F(gxEncoderPresetsTest, BothEncoderSwitchesMarkOnlyVideoTracks) {
    zRecord info;
    info.SetBool("forceAllQTH264toMainConcept", true);
    info.SetBool("disableEncoderX264", true);
    gxEncoderPresets* store = Start(kResources, nullptr, &info);
    zRecord media;
    ASSERT_EQ(store->GetMediaRecordForName("Windows Media 320x240 (legacy)", media), 0);
    int videos = 0;
    for (const zRecord* stream : media.ChildList())
        for (const zRecord* track : stream->ChildList()) {
            const bool video = static_cast<unsigned>(track->AsInt32(kMoType, 0)) == kMoVideo;
            videos += video;
            EXPECT_EQ(track->ExistsName("main_concept"), video);
            EXPECT_EQ(track->ExistsName("disable_x264"), video);
        }
    EXPECT_EQ(videos, 1);

    zRecord off;
    off.SetBool("forceAllQTH264toMainConcept", false);
    store->SetAppInfo(off);
    ASSERT_EQ(store->GetMediaRecordForName("720p 30 fps", media), 0);
    EXPECT_FALSE(media.Child(0)->ExistsName("main_concept"));
    EXPECT_FALSE(media.Child(0)->ExistsName("disable_x264"));
}

TEST_F(gxEncoderPresetsTest, FormatNamesSelectTheFormatClass) {
    gxEncoderPresets::SetPluginFormatProc([](const char* name) -> bEncoderFormat* {
        return std::strcmp(name, "Flashpoint Out") == 0 ? new bEncoderFormatReplay : nullptr;
    });
    const struct {
        const char* name;
        unsigned type; // 0: none
    } cases[] = {{"Flash", 10},
                 {"flash", 10},
                 {"F", 10},
                 {"Quick", 11},
                 {"quicktime", 11},
                 {"Windows", 12},
                 {"Virtual", z4CC("vcmo")},
                 {"Replay", z4CC("rply")},
                 {"Flashy", 0},
                 {"", 0},
                 {"QuickTime Pro", 0},
                 {"Flashpoint Out", z4CC("rply")},
                 {"flashpoint out", 0}};
    for (const auto& c : cases) {
        std::unique_ptr<gxEncoderFormatPreset> preset(gxEncoderPresets::CreatePreset(c.name));
        if (!c.type) {
            EXPECT_EQ(preset, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(preset, nullptr) << c.name;
        EXPECT_EQ(preset->FormatType(), c.type) << c.name;
        EXPECT_STREQ(preset->Name(), "");
    }
}

TEST_F(gxEncoderPresetsTest, APresetRecordKeepsEveryAttribute) {
    const std::string xml = "<list>" +
                            preset_xml("Mine", "QuickTime", "Quicktime", "H.264",
                                       " merge_version=\"7\" uuid=\"ABC-1\" supported=\"0\" isDefault=\"1\" "
                                       "show_in_gui=\"0\" save_to_disk=\"0\" isDefaultInGUI=\"1\"") +
                            "</list>";
    zRecord list;
    ASSERT_EQ(zXML::ParseBuffer(1, &list, xml.c_str()), 0);
    const zRecord* top = list.ExistsID(zXML::kTagID) ? &list : list.Child(0);
    const zRecord& element = *top->Child(0);
    std::unique_ptr<gxEncoderFormatPreset> preset(gxEncoderPresets::CreatePreset("QuickTime"));
    ASSERT_EQ(preset->Read(element, 0), 0);
    zRecord written;
    ASSERT_EQ(preset->Write(written, false), 0);
    EXPECT_EQ(preset->Write(written, true), -1);
    std::unique_ptr<gxEncoderFormatPreset> back(gxEncoderPresets::CreatePreset("QuickTime"));
    ASSERT_EQ(back->Read(written, 0), 0);
    EXPECT_STREQ(back->Name(), "Mine");
    EXPECT_STREQ(back->GroupName(), "Quicktime");
    EXPECT_STREQ(back->ID(), "ABC-1");
    EXPECT_EQ(back->MergeVersion(), 7u);
    EXPECT_FALSE(back->IsSupported());
    EXPECT_TRUE(back->IsDefault());
    EXPECT_FALSE(back->ShowInGui());
    EXPECT_FALSE(back->SaveToDisk());
    EXPECT_TRUE(back->IsDefaultInGUI());
    EXPECT_STREQ(written.AsCString("type", ""), "encoder");
    EXPECT_EQ(back->GetFormat()->GetVideoFormat(0)->Width(), 640u);

    // Without a uuid each reading keeps a fresh id.
    written.RemoveVariable("uuid");
    std::unique_ptr<gxEncoderFormatPreset> a(gxEncoderPresets::CreatePreset("QuickTime"));
    std::unique_ptr<gxEncoderFormatPreset> b(gxEncoderPresets::CreatePreset("QuickTime"));
    ASSERT_EQ(a->Read(written, 0), 0);
    ASSERT_EQ(b->Read(written, 0), 0);
    EXPECT_STRNE(a->ID(), b->ID());
    EXPECT_EQ(std::strlen(a->ID()), 36u);

    // Not a preset element, or one without children.
    zRecord other("preset");
    EXPECT_EQ(a->Read(other, 0), -1);
    zRecord wrongTag(written);
    wrongTag.SetCString(zXML::kTagID, "presets");
    EXPECT_EQ(a->Read(wrongTag, 0), -1);
}

TEST_F(gxEncoderPresetsTest, BadPresetFilesFailTheLoad) {
    const std::string good = "<encoder_presets>" + preset_xml("A", "Flash") + "</encoder_presets>";
    const std::string noMovie = "<encoder_presets><preset name=\"B\"><film /></preset></encoder_presets>";
    const struct {
        const char* what;
        std::string presets, legacy;
        int result;
    } cases[] = {
        {"both good", good, good, 0},
        {"unparsable application file", "<encoder_presets><preset name=\"x", good, -1},
        {"unparsable legacy file", good, "<encoder_presets", -1},
        {"a bad last element",
         "<encoder_presets>" + preset_xml("A", "Flash") +
             "<preset name=\"B\"><film/></preset></encoder_presets>",
         good, -1},
        {"a bad element before a good one",
         "<encoder_presets><preset name=\"B\"><film/></preset>" + preset_xml("A", "Flash") +
             "</encoder_presets>",
         good, 0},
        {"a format no plug-in has is skipped",
         "<encoder_presets>" + preset_xml("A", "Flash") + preset_xml("C", "Nowhere") + "</encoder_presets>",
         good, 0},
        {"another system's element is skipped",
         "<encoder_presets>" + preset_xml("A", "Flash") +
             "<preset only_for_os=\"win\"><film/></preset></encoder_presets>",
         good, 0},
        {"only bad elements", noMovie, good, -1},
        {"a track missing",
         "<encoder_presets><preset name=\"D\"><movie format=\"Flash\"><track "
         "type=\"1986618479\"/></movie></preset></encoder_presets>",
         good, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int result = 99;
        gxEncoderPresets* store = Start(Fixture(c.presets, c.legacy), &result);
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            EXPECT_NE(store->GetPresetForName("A"), nullptr);
            EXPECT_EQ(store->GetPresetForName("B"), nullptr);
            EXPECT_EQ(store->GetPresetForName("C"), nullptr);
        }
    }
    // Missing files.
    const fs::path noLegacy = Fixture(good, good);
    fs::remove(noLegacy / "encoder_presets_v5.xml");
    int result = 0;
    Start(noLegacy, &result);
    EXPECT_EQ(result, -1);
}

TEST_F(gxEncoderPresetsTest, LegacyNamesWinLookupsButListsShowTheApplicationPreset) {
    const fs::path dir = Fixture(
        "<encoder_presets>" + preset_xml("Same", "Flash", "Flash") +
            preset_xml("Old", "Flash", "RiverletLegacy") +
            preset_xml("Hidden", "Flash", "Flash", "H.264", " show_in_gui=\"0\"") + "</encoder_presets>",
        "<encoder_presets>" + preset_xml("Same", "QuickTime", "Quicktime") + "</encoder_presets>");
    gxEncoderPresets* store = Start(dir);
    EXPECT_STREQ(store->GetPresetForName("Same")->FormatName(), "QuickTime");
    gxEncoderPresets::PresetList list;
    store->GetEncoderList(list, false, false);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"Same", "Hidden"}));
    EXPECT_STREQ(list[0]->FormatName(), "Flash");
    list.clear();
    store->GetEncoderList(list, true, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Same", "Old"}));
}

TEST_F(gxEncoderPresetsTest, UserPresetsComeFromThePreferencesAndOldOnesMoveOver) {
    prefs.SetFromXML("encoder_presets_v2",
                     "<encoder_presets_v2>" + preset_xml("Mine", "Flash") + "</encoder_presets_v2>");
    prefs.SetFromXML("encoder_presets", "<encoder_presets>" + preset_xml("Mine", "Flash") +
                                            preset_xml("Windows Media 320x240 (legacy)", "Flash") +
                                            preset_xml("Older", "Replay") + "</encoder_presets>");
    gxEncoderPresets* store = Start(kResources);
    EXPECT_TRUE(store->IsUserPreset("Mine"));
    EXPECT_TRUE(store->IsUserPreset("Older"));
    EXPECT_FALSE(store->IsUserPreset("Windows Media 320x240 (legacy)"));
    EXPECT_EQ(Names(store->UserPresets()), (std::vector<std::string>{"Mine", "Older"}));
    // Saved into the new group; the old one is left as it was.
    const zRecord* saved = prefs.Group("encoder_presets_v2");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->ChildCount(), 2);
    EXPECT_STREQ(saved->Child(1)->AsCString("name", ""), "Older");
    EXPECT_EQ(prefs.Group("encoder_presets")->ChildCount(), 3);

    // A user preset wins over an application preset of its name.
    gxEncoderPresets::Shutdown();
    prefs.SetFromXML("encoder_presets_v2",
                     "<encoder_presets_v2>" + preset_xml("720p 30 fps", "Replay") + "</encoder_presets_v2>");
    store = Start(kResources);
    EXPECT_STREQ(store->GetPresetForName("720p 30 fps")->FormatName(), "Replay");
}

TEST_F(gxEncoderPresetsTest, QuickTimeUserPresetsAreUpgradedWithOneAlert) {
    prefs.SetFromXML("encoder_presets_v2", "<encoder_presets_v2>" +
                                               preset_xml("Q1", "QuickTime", "", "MPEG-4 Video") +
                                               preset_xml("Q2", "quicktime", "", "H.263") +
                                               preset_xml("F", "Flash", "", "VP6") + "</encoder_presets_v2>");
    const fs::path dir = Fixture("<encoder_presets>" + preset_xml("Q3", "QuickTime", "", "MPEG-4 Video") +
                                     "</encoder_presets>",
                                 "<encoder_presets/>");
    gxEncoderPresets* store = Start(dir);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(store->GetEncoderPresetForName("Q1")->GetVideoFormat(0)->CodecName(), "H.264");
    EXPECT_STREQ(store->GetEncoderPresetForName("Q2")->GetAudioFormat(0)->CodecName(),
                 "MPEG 4 Low Complexity AAC");
    EXPECT_STREQ(store->GetEncoderPresetForName("F")->GetVideoFormat(0)->CodecName(), "VP6");
    EXPECT_STREQ(store->GetEncoderPresetForName("Q3")->GetVideoFormat(0)->CodecName(), "MPEG-4 Video");
    // The upgraded presets were stored.
    const zRecord* saved = prefs.Group("encoder_presets_v2");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->ChildCount(), 3);
    EXPECT_STREQ(saved->Child(0)->Child(0)->Child(0)->AsCString(kMoCodecName, ""), "H.264");
}

TEST_F(gxEncoderPresetsTest, ChangesSaveAtOnceAndTellTheObservers) {
    gxEncoderPresets* store = Start(kResources);
    Drain();
    ASSERT_EQ(store->CreateNewUserPreset("Quick", "Studio"), 0);
    EXPECT_EQ(store->CreateNewUserPreset("Nowhere", "Lost"), -1);
    EXPECT_EQ(Drain(), (std::vector<int>{111}));
    ASSERT_NE(prefs.Group("encoder_presets_v2"), nullptr);
    EXPECT_EQ(prefs.Group("encoder_presets_v2")->ChildCount(), 1);

    // Replace the preset with a new object: lookups give the new one.
    gxEncoderFormatPreset* replacement = gxEncoderPresets::CreatePreset("Replay");
    replacement->SetName("Studio");
    ASSERT_EQ(store->SetEncoderPresetForName("Studio", replacement), 0);
    EXPECT_EQ(store->GetPresetForName("Studio"), replacement);
    EXPECT_EQ(store->UserPresets().size(), 1u);
    // The same object again only announces and saves.
    replacement->GetFormat()->SetOutputSystem("changed");
    const int saves = prefs.saves;
    ASSERT_EQ(store->SetEncoderPresetForName("Studio", replacement), 0);
    EXPECT_EQ(prefs.saves, saves + 1);
    EXPECT_STREQ(prefs.Group("encoder_presets_v2")->Child(0)->Child(0)->AsCString("output_system", ""),
                 "changed");
    // Not a user preset: nothing happens; unknown: -1.
    EXPECT_EQ(store->SetEncoderPresetForName("720p 30 fps", store->GetPresetForName("720p 30 fps")), 0);
    EXPECT_EQ(store->SetEncoderPresetForName("nope", replacement), -1);
    EXPECT_EQ(Drain(), (std::vector<int>{333, 333}));

    // A preset from a format record, and one replaced from a record.
    zRecord media;
    ASSERT_EQ(store->GetMediaRecordForName("720p 30 fps", media), 0);
    ASSERT_EQ(store->CreateNewPreset("From record", media), 0);
    EXPECT_STREQ(store->GetPresetForName("From record")->FormatName(), "Flash");
    EXPECT_STREQ(store->GetPresetForName("From record")->GroupName(), "");
    EXPECT_EQ(store->GetEncoderPresetForName("From record")->GetVideoFormat(0)->Width(), 1280u);
    zRecord broken("movie");
    broken.SetCString("format", "QuickTime");
    EXPECT_EQ(store->CreateNewPreset("Broken", broken), -1);
    EXPECT_EQ(store->GetPresetForName("Broken"), nullptr);
    ASSERT_EQ(store->SetPresetRecordForName("Studio", media), 0);
    EXPECT_STREQ(store->GetPresetForName("Studio")->FormatName(), "Flash");
    EXPECT_EQ(store->SetPresetRecordForName("720p 30 fps", media), -1);
    EXPECT_EQ(store->SetPresetRecordForName(gxEncoderPresets::kVirtualCameraPreset, media), -1);
    EXPECT_EQ(Drain(), (std::vector<int>{111, 333}));

    // Removing.
    EXPECT_EQ(store->RemovePreset("720p 30 fps"), -1);
    ASSERT_EQ(store->RemovePreset("Studio"), 0);
    EXPECT_EQ(store->GetPresetForName("Studio"), nullptr);
    EXPECT_EQ(store->RemovePreset("Studio"), -1);
    EXPECT_EQ(Drain(), (std::vector<int>{222}));

    // Saved and read back by the next start; a preset not for disk stays out.
    store->GetPresetForName("From record")->SetSaveToDisk(true);
    ASSERT_EQ(store->CreateNewUserPreset("Flash", "Temporary"), 0);
    store->GetPresetForName("Temporary")->SetSaveToDisk(false);
    store->SaveEncoderToResources();
    gxEncoderPresets::Shutdown();
    store = Start(kResources);
    EXPECT_EQ(Names(store->UserPresets()), (std::vector<std::string>{"From record"}));
    EXPECT_EQ(store->GetEncoderPresetForName("From record")->GetVideoFormat(0)->Width(), 1280u);
}

TEST_F(gxEncoderPresetsTest, DocumentPresetsMergeUnderTheirOwnNames) {
    gxEncoderPresets* store = Start(kResources);
    Drain();
    // A document section: each preset is named by 'mPRS' and holds the media record.
    zRecord section("output_presets");
    auto add = [&](const char* name, const char* format) {
        auto* element = new zRecord("preset");
        element->SetCString(z4CC("mPRS"), name);
        zRecord media;
        if (std::strcmp(format, "Nowhere") == 0) {
            ASSERT_EQ(store->GetMediaRecordForName("720p 30 fps", media), 0);
            media.SetCString("format", "Nowhere");
        } else {
            ASSERT_EQ(store->GetMediaRecordForName(format, media), 0);
        }
        element->AddChild(new zRecord(media));
        section.AddChild(element);
    };
    add("Doc one", "1080p 30 fps");
    add("720p 30 fps", "480p 30 fps");                                       // known: the store's own wins
    add("Doc three", "Nowhere");                                             // no such format: skipped
    add("Windows Media 320x240 (legacy)", "Windows Media 320x240 (legacy)"); // a legacy name
    add("Doc five", "480p 30 fps");
    store->MergeOutputPresetsFromDocument(section);
    EXPECT_EQ(Drain(), (std::vector<int>{111}));
    EXPECT_EQ(Names(store->UserPresets()), (std::vector<std::string>{"Doc one", "Doc five"}));
    EXPECT_EQ(store->GetEncoderPresetForName("Doc one")->GetVideoFormat(0)->Width(), 1920u);
    EXPECT_EQ(store->GetEncoderPresetForName("720p 30 fps")->GetVideoFormat(0)->Width(), 1280u);
    EXPECT_EQ(store->GetPresetForName("Doc three"), nullptr);
    ASSERT_NE(prefs.Group("encoder_presets_v2"), nullptr);
    EXPECT_EQ(prefs.Group("encoder_presets_v2")->ChildCount(), 2);
    gxEncoderPresets::PresetList list;
    store->GetEncoderList(list, false, true);
    EXPECT_EQ(Names(list).back(), "Windows Media 320x240 (legacy)");

    // The same document again: its legacy preset is not taken twice.
    store->MergeOutputPresetsFromDocument(section);
    list.clear();
    store->GetEncoderList(list, false, true);
    int legacyCount = 0;
    for (const std::string& name : Names(list))
        legacyCount += name == "Windows Media 320x240 (legacy)";
    EXPECT_EQ(legacyCount, 1);
    EXPECT_EQ(store->UserPresets().size(), 2u);
    Drain();

    // A section whose last element is bad merges nothing.
    zRecord bad("output_presets");
    auto* element = new zRecord("preset");
    element->SetCString(z4CC("mPRS"), "Doc six");
    element->AddChild(new zRecord("nothing"));
    bad.AddChild(element);
    store->MergeOutputPresetsFromDocument(bad);
    EXPECT_EQ(store->GetPresetForName("Doc six"), nullptr);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(gxEncoderPresetsTest, TheMenuListsVisiblePresetsInGroupsWithSeparators) {
    prefs.SetFromXML("encoder_presets_v2", "<encoder_presets_v2>" + preset_xml("U1", "Flash", "Flash") +
                                               preset_xml("U2", "Flash", "Flash", "ProRes") +
                                               "</encoder_presets_v2>");
    const fs::path dir =
        Fixture("<encoder_presets>" + preset_xml("A1", "Flash", "Flash") +
                    preset_xml("A2", "QuickTime", "Quicktime") + preset_xml("A3", "Flash", "RiverletLegacy") +
                    preset_xml("A4", "QuickTime", "Quicktime", "H.264", " show_in_gui=\"0\"") +
                    preset_xml("A5", "Replay", "Replay") + "</encoder_presets>",
                "<encoder_presets/>");
    zRecord info;
    info.SetBool("disableEncoderProRes", true);
    gxEncoderPresets* store = Start(dir, nullptr, &info);
    zRecord menu;
    store->BuildEncoderMenu(menu, 0, true);
    eMenuRecord items(menu);
    std::vector<std::string> titles;
    for (int i = 0; i < items.ItemCount(); ++i)
        titles.push_back(items.Item_Title(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"U1 (Flash)", "A1 (Flash)", "---", "A2 (QuickTime)", "---",
                                                "A5 (Replay)"}));
    ASSERT_EQ(items.ItemCount(), 6);
    EXPECT_STREQ(items.Item_Command(1), "A1");
    // The walk index counts every preset walked, listed or not.
    EXPECT_EQ(menu.Child(1)->AsInt32("idx", -1), 2);
    EXPECT_EQ(menu.Child(5)->AsInt32("idx", -1), 6);
    zRecord plain;
    store->BuildEncoderMenu(plain, 0, false);
    EXPECT_STREQ(eMenuRecord(plain).Item_Title(0), "U1");

    EXPECT_FALSE(store->IsPresetCodecsEnabledWithFlags(0, store->GetPresetForName("U2")));
    EXPECT_TRUE(store->IsPresetCodecsEnabledWithFlags(0, store->GetPresetForName("U1")));
    EXPECT_TRUE(store->IsPresetCodecsEnabledWithFlags(0, nullptr));
}

TEST_F(gxEncoderPresetsTest, DestinationPresetsAreListedAndLookedUpButStayTheirs) {
    static gxEncoderFormatPreset* offered = nullptr;
    offered = gxEncoderPresets::CreatePreset("Flash");
    offered->SetName("Partner 720p");
    offered->SetGroupName("vidmoor");
    gxEncoderPresets::SetDestinationPresetsProc(
        [](gxEncoderPresets::PresetList& out) { out.push_back(offered); });
    prefs.SetFromXML("encoder_presets_v2",
                     "<encoder_presets_v2>" + preset_xml("U1", "Flash") + "</encoder_presets_v2>");
    gxEncoderPresets* store = Start(kResources);
    EXPECT_EQ(store->GetPresetForName("Partner 720p"), offered);
    gxEncoderPresets::PresetList list;
    store->GetEncoderList(list, false, false);
    ASSERT_GE(list.size(), 3u);
    EXPECT_STREQ(list.front()->Name(), "U1");
    EXPECT_EQ(list.back(), offered);
    // Not a user preset: it cannot be removed or replaced from a record.
    EXPECT_EQ(store->RemovePreset("Partner 720p"), -1);
    zRecord media;
    ASSERT_EQ(store->GetMediaRecordForName("U1", media), 0);
    EXPECT_EQ(store->SetPresetRecordForName("Partner 720p", media), -1);
    // Gone from the destinations: gone from the store at the next reload.
    gxEncoderPresets::SetDestinationPresetsProc(nullptr);
    store->ReloadDynamicPresets();
    EXPECT_EQ(store->GetPresetForName("Partner 720p"), nullptr);
    gxEncoderPresets::Shutdown();
    delete offered;
}

TEST_F(gxEncoderPresetsTest, TheVirtualCameraPresetIsReplacedWithoutFreeingAPresetOfAnotherList) {
    // The application file carries a virtual camera preset: replacing it from a
    // record adds a user preset and leaves the application's own in its list.
    const fs::path dir =
        Fixture("<encoder_presets>" +
                    preset_xml(gxEncoderPresets::kVirtualCameraPreset, "Virtual Camera", "VirtualCamera") +
                    preset_xml("A1", "Flash") + "</encoder_presets>",
                "<encoder_presets/>");
    gxEncoderPresets* store = Start(dir);
    gxEncoderFormatPreset* original = store->GetPresetForName(gxEncoderPresets::kVirtualCameraPreset);
    ASSERT_NE(original, nullptr);
    zRecord media;
    ASSERT_EQ(store->GetMediaRecordForName(gxEncoderPresets::kVirtualCameraPreset, media), 0);
    media.Child(0)->SetInt32(kMoWidth, 1920);
    ASSERT_EQ(store->SetPresetRecordForName(gxEncoderPresets::kVirtualCameraPreset, media), 0);
    gxEncoderFormatPreset* now = store->GetPresetForName(gxEncoderPresets::kVirtualCameraPreset);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetFormat()->GetVideoFormat(0)->Width(), 1920u);
    EXPECT_TRUE(store->IsUserPreset(gxEncoderPresets::kVirtualCameraPreset));
    gxEncoderPresets::PresetList list;
    store->GetEncoderList(list, false, true);
    // The application's preset is still a live object of its list.
    bool found = false;
    for (auto* p : list)
        if (p == original) found = std::strcmp(p->FormatName(), "Virtual Camera") == 0;
    EXPECT_TRUE(found);
    // Replacing it again replaces the user preset.
    media.Child(0)->SetInt32(kMoWidth, 1280);
    ASSERT_EQ(store->SetPresetRecordForName(gxEncoderPresets::kVirtualCameraPreset, media), 0);
    EXPECT_EQ(store->UserPresets().size(), 1u);
    EXPECT_EQ(
        store->GetEncoderPresetForName(gxEncoderPresets::kVirtualCameraPreset)->GetVideoFormat(0)->Width(),
        1280u);
}

} // namespace

namespace {

// Preset files damaged at random (attributes dropped or given other values,
// elements removed or retagged) load with 0 or -1, never worse, and every
// preset that loads answers its lookups and writes its media record.
TEST_F(gxEncoderPresetsTest, DamagedPresetFilesLoadOrFailCleanly) {
    std::ifstream in(kResources / "encoder_presets.xml");
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(original.empty());
    std::ifstream legacyIn(kResources / "encoder_presets_v5.xml");
    const std::string legacy((std::istreambuf_iterator<char>(legacyIn)), std::istreambuf_iterator<char>());
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char* replacements[] = {"", "0", "-1", "99999999999", "x", "1.5", "Windows", "vido", "\"&amp;\""};
    for (int round = 0; round < 60; ++round) {
        std::string text = original;
        for (int edit = 0; edit < 6; ++edit) {
            // Replace the value of a random attribute, or drop a random element's closing part.
            size_t at = next(static_cast<unsigned>(text.size()));
            size_t quote = text.find("=\"", at);
            if (quote == std::string::npos) continue;
            size_t end = text.find('"', quote + 2);
            if (end == std::string::npos) continue;
            const char* value = replacements[next(sizeof(replacements) / sizeof(*replacements))];
            if (value[0] == '"') continue; // keep the text well-formed
            if (next(5) == 0) {
                size_t open = text.rfind("<track", at);
                size_t close = open == std::string::npos ? std::string::npos : text.find("/>", open);
                if (close != std::string::npos) text.erase(open, close + 2 - open);
                continue;
            }
            text.replace(quote + 2, end - quote - 2, value);
        }
        gxEncoderPresets::Shutdown();
        int result = 99;
        gxEncoderPresets* store = Start(Fixture(text, legacy), &result);
        EXPECT_TRUE(result == 0 || result == -1) << result;
        gxEncoderPresets::PresetList list;
        store->GetEncoderList(list, false, true);
        for (gxEncoderFormatPreset* preset : list) {
            EXPECT_EQ(store->GetPresetForName(preset->Name()) != nullptr, true);
            zRecord media;
            EXPECT_EQ(store->GetMediaRecordForName(preset->Name(), media), 0) << preset->Name();
        }
        zRecord menu;
        store->BuildEncoderMenu(menu, 0, true);
    }
}

} // namespace

namespace {

class PresetApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
};

// The application object as the store's function table: user presets and
// visibility go into the application's preference file and come back from it.
TEST_F(gxEncoderPresetsTest, UserPresetsAndVisibilityLiveInTheApplicationsPreferenceFile) {
    setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
    auto start = [this](gxApp& app) {
        gxEncoderPresets::Startup(&app);
        gxEncoderPresets* store = gxEncoderPresets::Default();
        store->SetBeamFunctions(&app);
        store->SetFileNames("", "encoder_presets.xml");
        zRecord info;
        store->SetAppInfo(info);
        res = std::make_unique<eResources>();
        res->SetBasePaths(kResources.c_str(), kResources.c_str());
        EXPECT_EQ(store->LoadEncoderFromResources(res.get(), false), 0);
        store->Observe(messages.ObserverID());
        return store;
    };
    {
        PresetApp app;
        gxEncoderPresets* store = start(app);
        ASSERT_EQ(store->CreateNewUserPreset("Replay", "Kept"), 0);
        store->GetEncoderPresetForName("Kept")->GetVideoFormat(0)->SetSize(1024, 576);
        ASSERT_EQ(store->SetEncoderPresetForName("Kept", store->GetPresetForName("Kept")), 0);
        EXPECT_TRUE(store->IsVisible(store->GetPresetForName("720p 30 fps")));
        store->StoreVisibleState(store->GetPresetForName("720p 30 fps"), false, true);
        EXPECT_FALSE(store->IsVisible(store->GetPresetForName("720p 30 fps")));
        EXPECT_EQ(Drain(), (std::vector<int>{111, 333, 222}));
        gxEncoderPresets::Shutdown();
    }
    PresetApp again;
    gxEncoderPresets* store = start(again);
    ASSERT_TRUE(store->IsUserPreset("Kept"));
    EXPECT_STREQ(store->GetPresetForName("Kept")->FormatName(), "Replay");
    EXPECT_EQ(store->GetEncoderPresetForName("Kept")->GetVideoFormat(0)->Width(), 1024u);
    EXPECT_FALSE(store->IsVisible(store->GetPresetForName("720p 30 fps")));
    EXPECT_TRUE(store->IsVisible(store->GetPresetForName("1080p 30 fps")));
    gxEncoderPresets::Shutdown();
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace

namespace {

class SdpStream : public moStream {
public:
    explicit SdpStream(const moMediaRecord& format) : fFormat(format) {}
    const moMediaRecord& DisplayFormat() const override { return fFormat; }
    const moMediaRecord& EncodedFormat() const override { return fFormat; }
    moMediaRecord fFormat;
};

// A network movie: one stream per enabled track, a description naming them.
class SdpMovie : public moMovie, public moXINetworkPush {
public:
    int CreateWriteStream(moMediaRecord& format, moStream** out) override {
        kinds.push_back(static_cast<unsigned>(format.MediaType()));
        *out = new SdpStream(format);
        return 0;
    }
    int BeginWritingFromDestination(const zRecord& outputs, const zRecord*, zRecord& result) override {
        began = true;
        outputEnabled = outputs.ChildCount() == 1 && moOutputAccessor(*outputs.Child(0)).OutputEnabled();
        result.SetCString("began", "yes");
        return beginResult;
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "moXINetworkPush") == 0) {
            moMovie::AddRef();
            *out = static_cast<moXINetworkPush*>(this);
            return 0;
        }
        return moMovie::QueryInterface(name, out);
    }
    int AddRef() override { return moMovie::AddRef(); }
    int Release() override { return moMovie::Release(); }
    int GetSessionDescription(zString& out) override {
        std::string text = "v=0\r\n";
        for (unsigned kind : kinds)
            text += kind == kMoVideo ? "m=video 0 RTP/AVP 96\r\n" : "m=audio 0 RTP/AVP 97\r\n";
        out = text.c_str();
        return 0;
    }
    unsigned CountTracks() const override { return 0; }
    int TrackInformation(unsigned, moMediaRecord&) override { return -1; }
    unsigned FormatID() const override { return 10; }
    const char* FormatName() const override { return "Flash"; }
    int GetDescription(zRecord&) override { return 0; }
    int GetFileExtension(unsigned, zString&) override { return -1; }

    static SdpMovie*& Last() {
        static SdpMovie* last = nullptr;
        return last;
    }
    std::vector<unsigned> kinds;
    bool began = false, outputEnabled = false;
    int beginResult = 0;
};

// A movie-file plug-in of the "Flash" format living in the test program: it
// keeps the preset record it is given and answers from it.
class SummaryMovieFile : public moXIMovieFile, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int LoadMovie(const char*, moMovie**, const zRecord&, moAppFunctions&) override { return -1254; }
    int CreateMovie(moMovie** out) override {
        auto* movie = new SdpMovie;
        movie->moMovie::AddRef(); // the test looks at it after the store let go
        SdpMovie::Last() = movie;
        *out = movie;
        return 0;
    }
    bool SupportsCreateMovie() const override { return true; }
    bool SupportsOutput(const zRecord&) const override { return true; }
    int GenerateDestinationSummaryString(zString&, const moOutputAccessor&, mo_lookup_proc, const zRecord*,
                                         bool) override {
        return -1;
    }
    int GenerateSummaryString(const zRecord& preset, zString& out, mo_lookup_proc lookup) override {
        const zRecord* video = preset.Child(0);
        if (!video || !lookup) return -22;
        out = (std::string(preset.AsCString("format", "")) + " " +
               std::to_string(video->AsInt32(kMoWidth, 0)) + " " + lookup("encoder_no_settings"))
                  .c_str();
        return 0;
    }
    int GetEstimatedBitRate(const zRecord& preset, int* out) override {
        int kbits = 0;
        for (const zRecord* track : preset.ChildList())
            kbits += track->AsInt32(kMoTargetBitRate, 0);
        *out = kbits * 1000;
        return 0;
    }
    unsigned FormatID() const override { return 10; }
    const char* FormatName() const override { return "Flash"; }
};

class SummaryPlugin : public jigPlugin {
public:
    int QueryInterface(const char* name, void** out) override {
        if (!name || std::strcmp(name, "moXIMovieFile") != 0) {
            if (out) *out = nullptr;
            return -1;
        }
        if (out) {
            fFile->AddRef();
            *out = static_cast<moXIMovieFile*>(fFile);
        }
        return 0;
    }
    SummaryMovieFile* fFile = new SummaryMovieFile; // lives with the process
};

TEST_F(gxEncoderPresetsTest, SummaryAndBitRateComeFromTheFormatsMovieFilePlugin) {
    static jigManager* manager = [] {
        auto* m = new jigManager;
        m->Add(new SummaryPlugin);
        return m;
    }();
    static jigManager* empty = new jigManager;
    ASSERT_EQ(moFiles::LoadAddons(*manager), 0);
    gxEncoderPresets* store = Start(kResources);
    zString summary;
    ASSERT_EQ(store->CreateSummary("720p 30 fps", summary), 0);
    EXPECT_EQ(std::string(summary.Str()).rfind("Flash 1280 ", 0), 0u) << summary.Str();
    int bits = 0;
    ASSERT_EQ(store->GetBitRateForPreset("720p 30 fps", &bits), 0);
    EXPECT_EQ(bits, (2500 + 128) * 1000);
    // No preset, or no plug-in of the preset's format.
    EXPECT_EQ(store->CreateSummary("nope", summary), -1);
    EXPECT_EQ(store->GetBitRateForPreset("nope", &bits), -1);
    EXPECT_EQ(store->GetBitRateForPreset("720p 30 fps (QuickTime streaming)", &bits), -1);

    // The session description of a network output of the preset.
    const std::string path = (fDir / "out.sdp").string();
    zRecord output("output");
    zRecord result;
    ASSERT_EQ(store->GenerateSDPFileNameForPreset("720p 30 fps", output, result, path.c_str()), 0);
    SdpMovie* movie = SdpMovie::Last();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->began);
    EXPECT_TRUE(movie->outputEnabled);
    EXPECT_STREQ(result.AsCString("began", ""), "yes");
    std::ifstream sdp(path);
    const std::string text((std::istreambuf_iterator<char>(sdp)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "v=0\r\nm=video 0 RTP/AVP 96\r\nm=audio 0 RTP/AVP 97\r\n");
    movie->moMovie::Release();
    // A disabled audio track makes no stream.
    store->GetEncoderPresetForName("480p 30 fps")->GetAudioFormat(0)->SetAudioEnabled(false);
    ASSERT_EQ(store->GenerateSDPFileNameForPreset("480p 30 fps", output, result, path.c_str()), 0);
    EXPECT_EQ(SdpMovie::Last()->kinds, (std::vector<unsigned>{kMoVideo}));
    SdpMovie::Last()->moMovie::Release();
    // No preset: -1 (the file is made first); a path that cannot be made: -1.
    EXPECT_EQ(store->GenerateSDPFileNameForPreset("nope", output, result, path.c_str()), -1);
    EXPECT_EQ(store->GenerateSDPFileNameForPreset("720p 30 fps", output, result, "/nonexistent/dir/x.sdp"),
              -1);
    moFiles::LoadAddons(*empty);
}

} // namespace
