// The application's document: master layers and their names, the operator's
// settings, output lists, the canvas, hot keys and source plug-in settings;
// a filled document saved, read into a fresh one and compared, with the
// shots that were live; older and foreign files; and the sections' saved
// forms.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bBeam.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterDocument.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxmState.h"
#include "moOutputAccessor.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace assets_test;

namespace {

const bool gAppDocumentNames = [] {
    for (const ro_event_key_name& key : kRoEventKeyNames)
        zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
    bBeam::RegisterKeyNames();
    moOutputAccessor::RegisterVariableNames(); // as the output library's boot does
    return true;
}();

constexpr unsigned kMst0 = kgxMasterLayerTitle;
constexpr unsigned kMst1 = kgxMasterLayerOverlay;
constexpr unsigned kMst2 = kgxMasterLayerNormal;
constexpr unsigned kMst3 = kgxMasterLayerUnderlay;
constexpr unsigned kMst4 = kgxMasterLayerAudio;
constexpr unsigned kMst5 = kgxMasterLayerLiveAudio;
constexpr unsigned kMscp = kgxMasterLayerShow8;

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/app_document_XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path = made ? made : "";
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

RendererRecipe Timed(unsigned kind, long long duration) {
    RendererRecipe r;
    r.kind = kind;
    r.duration = duration;
    return r;
}

struct DocRig {
    FactoryRig factory;
    eAppInfo* info = new eAppInfo;
    roBufferGroup* group = new roBufferGroup;
    gxDocument* doc;

    explicit DocRig(bool removeOrphans = false) {
        info->Record().SetCString("documentExtension", "hlvd");
        info->Record().SetUInt32("defaultAspectRatioType", z4CC("AutC"));
        if (removeOrphans) info->Record().SetBool("removeOrphanAssetsOnSave", true);
        doc = new gxDocument(info);
        info->Release(); // the document keeps its own reference
        EXPECT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        group->Release();
    }
    ~DocRig() { delete doc; }
    DocRig(const DocRig&) = delete;
    DocRig& operator=(const DocRig&) = delete;

    // A shot on the layer showing a movie file.
    int shot(unsigned layer, const std::string& path) {
        factory.mold->Set(path, SourceRecipe{{Timed(kMoVideo, 10000), Timed(kMoAudio, 10000)}, 0});
        int asset = 0;
        EXPECT_EQ(doc->AddShotWithMedia(layer, path.c_str(), &asset), 0) << path;
        return asset;
    }
    std::string uniqueID(int asset) {
        zRecord info;
        doc->AssetManager()->GetAssetInformation(asset, info);
        return info.AsCString(kRoUniqueID, "");
    }
    void goLive(int shotAsset, int showLayer) {
        bShot shot;
        ASSERT_EQ(bShotUtils::GetShotForShotAssetID(*doc->LiveShow(), shotAsset, shot), 0);
        bTheaterShow::be_transition_layers request;
        request.layer[0] = {showLayer, &shot, doc->LiveShow()->AssetIDForCut(), false};
        ASSERT_EQ(doc->LiveShow()->Transition(0, 0, request, 0, nullptr), 0);
    }
    int liveAsset(int showLayer) {
        bShot live;
        if (doc->LiveShow()->GetLiveShot(live, showLayer) != 0) return 0;
        return doc->LiveShow()->OriginalShotIDOnLayer(showLayer);
    }
};

unsigned fourcc(const char* t) {
    return (unsigned(t[0]) << 24) | (unsigned(t[1]) << 16) | (unsigned(t[2]) << 8) | unsigned(t[3]);
}

zRecord* Output(int type, const char* preset = nullptr, int uniqueID = -1) {
    auto* o = new zRecord("output");
    o->SetInt32(moOutputAccessor::kOutputType, type);
    if (preset) o->SetCString(moOutputAccessor::kPresetName, preset);
    if (uniqueID >= 0) o->SetInt32(kRoUniqueID, uniqueID);
    return o;
}

std::vector<int> types_of(const zRecord& list) {
    std::vector<int> out;
    for (const zRecord* o : list.ChildList())
        out.push_back(o->AsInt32(moOutputAccessor::kOutputType, -1));
    return out;
}

class CountingObserver : public zObserver {
public:
    void HandleMessage(unsigned int, zRecord*, zRecord*, zRecord*) override { ++heard; }
    int heard = 0;
};

int drain(zObserverHandler& handler) {
    int n = 0;
    while (handler.ObserveOneMessage() == 0)
        ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Master layers

TEST(gxDocument, MasterLayerIdsMapBothWays) {
    const struct {
        unsigned id;
        int index;
        int showLayer;
    } rows[] = {{kMst0, 0, 5}, {kMst1, 1, 1}, {kMst2, 2, 2}, {kMst3, 3, 3},
                {kMst4, 4, 4}, {kMst5, 5, 7}, {kMscp, 6, 8}};
    for (const auto& r : rows) {
        int index = 99;
        EXPECT_EQ(gxDocument::LayerGetIndex(r.id, &index), 0);
        EXPECT_EQ(index, r.index);
        gx_master_layer back = 0;
        EXPECT_EQ(gxDocument::LayerByIndex(&back, r.index), 0);
        EXPECT_EQ(back, r.id);
        EXPECT_EQ(gxDocument::DocLayerToTheaterLayer(r.id), r.showLayer);
    }
    int index = 0;
    EXPECT_EQ(gxDocument::LayerGetIndex(z4CC("mst9"), &index), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(gxDocument::LayerGetIndex(kMst1, nullptr), -1);
    gx_master_layer id = 0;
    EXPECT_EQ(gxDocument::LayerByIndex(&id, 7), -1);
    EXPECT_EQ(id, kMst2);
    EXPECT_EQ(gxDocument::DocLayerToTheaterLayer(z4CC("what")), 2);

    const unsigned byShowLayer[] = {kMst3, kMst1, kMst2, kMst3, kMst4, kMst0, kMst3, kMst5, kMscp, kMst3};
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ(gxDocument::TheaterLayerToDocLayer(n), byShowLayer[n]) << n;
}

TEST(gxDocument, LayerNamesScalesAndVisibility) {
    DocRig r;
    gxDocument& d = *r.doc;
    zString name;
    ASSERT_EQ(d.GetLayerName(kMst2, name), 0);
    EXPECT_STREQ(name.Str(), "p_default_master_layer_3"); // the key stands when no text is loaded
    EXPECT_EQ(d.GetLayerName(kMst5, name), -1);           // no default name

    const struct {
        const char* text;
        int status;
        unsigned id;
    } words[] = {{"Background", 0, kMst3}, {"BACKGROUND", 0, kMst3}, {"foreground", 0, kMst1},
                 {"Text", 0, kMst0},       {"audio", 0, kMst4},       {"p_default_master_layer_2", 0, kMst1},
                 {"foo", -1, kMst2}};
    for (const auto& w : words) {
        gx_master_layer id = 0;
        EXPECT_EQ(d.LayerByName(&id, w.text), w.status) << w.text;
        EXPECT_EQ(id, w.id) << w.text;
    }
    // A layer given the name of a word is found by its name first.
    d.SetLayerName(kMst2, "Background");
    gx_master_layer id = 0;
    ASSERT_EQ(d.LayerByName(&id, "background"), 0);
    EXPECT_EQ(id, kMst2);
    d.SetLayerName(kMst5, "Mics");
    ASSERT_EQ(d.GetLayerName(kMst5, name), 0);
    EXPECT_STREQ(name.Str(), "Mics");

    float scale = 0;
    EXPECT_EQ(d.GetLayerScale(kMst1, &scale), -1);
    d.SetLayerScale(kMst1, 0.75f);
    ASSERT_EQ(d.GetLayerScale(kMst1, &scale), 0);
    EXPECT_FLOAT_EQ(scale, 0.75f);

    bool visible = false;
    ASSERT_EQ(d.GetLayerVisibility(kMst4, &visible), 0);
    EXPECT_TRUE(visible);

    // Visibility is told to observers even when it does not change.
    CountingObserver observer;
    zObserverHandler handler("document observers");
    handler.AddObserver(&observer);
    ASSERT_EQ(d.StartObserving(observer.ObserverID(), d.GetLayerVisibilityID()), 0);
    d.SetLayerVisibility(kMst4, false);
    d.SetLayerVisibility(kMst4, false);
    EXPECT_EQ(drain(handler), 2);
    ASSERT_EQ(d.GetLayerVisibility(kMst4, &visible), 0);
    EXPECT_FALSE(visible);
    d.StopObserving(observer.ObserverID(), d.GetLayerVisibilityID());
    handler.RemoveObserver(observer.ObserverID());
}

// ---------------------------------------------------------------------------
// Shots

TEST(gxDocument, ShotsAreListedAddedAndRemovedByLayer) {
    DocRig r;
    gxDocument& d = *r.doc;
    const int intro = r.shot(kMst2, "/media/intro.mov");
    const int outro = r.shot(kMst2, "/media/outro.mov");
    const int logo = r.shot(kMst1, "/media/logo.mov");
    EXPECT_TRUE(d.IsDirty());
    EXPECT_EQ(d.ShotOnLayerCount(kMst2), 2);
    EXPECT_EQ(d.ShotOnLayerCount(kMst1), 1);
    EXPECT_EQ(d.ShotOnLayerCount(kMst3), 0);
    int asset = 0;
    ASSERT_EQ(d.ShotOnLayerByIndex(&asset, kMst1, 0), 0);
    EXPECT_EQ(asset, logo);
    EXPECT_EQ(d.ShotOnLayerByIndex(&asset, kMst1, 1), -1);
    EXPECT_EQ(asset, 0);

    zRecord info;
    d.AssetManager()->GetAssetInformation(outro, info);
    const std::string outroName = info.AsCString(kRoName, "");
    ASSERT_FALSE(outroName.empty());
    ASSERT_EQ(d.ShotOnLayerByName(&asset, kMst2, outroName.c_str(), 0), 0);
    EXPECT_EQ(asset, outro);
    EXPECT_EQ(d.ShotOnLayerByName(&asset, kMst1, outroName.c_str(), 0), -1);
    ASSERT_EQ(d.ShotByName(&asset, outroName.c_str(), 0), 0);
    EXPECT_EQ(asset, outro) << "the file asset of the same name is not a shot";

    EXPECT_EQ(d.AddShotWithMedia(kMst2, nullptr, &asset), -1);
    d.SetDirty(false);
    ASSERT_EQ(d.RemoveShotByID(intro), 0);
    EXPECT_TRUE(d.IsDirty());
    EXPECT_EQ(d.ShotOnLayerCount(kMst2), 1);

    d.SetShotOnLayer(kMst2, outro);
    EXPECT_EQ(d.GetShotOnLayer(kMst2, -5), outro);
    EXPECT_EQ(d.GetShotOnLayer(kMst3, -5), -5);
}

// ---------------------------------------------------------------------------
// Settings

TEST(gxDocument, AutoLiveIsTheCheckboxExclusiveOrTheSpecialKey) {
    DocRig r;
    gxDocument& d = *r.doc;
    CountingObserver observer;
    zObserverHandler handler("document observers");
    handler.AddObserver(&observer);
    d.StartObserving(observer.ObserverID(), d.AutoLiveID());
    EXPECT_FALSE(d.AutoLive_IsOn());
    d.AutoLive_UserClickedCheckbox(true);
    EXPECT_TRUE(d.AutoLive_IsOn());
    d.AutoLive_UserPressedSpecialKey(true);
    EXPECT_FALSE(d.AutoLive_IsOn());
    d.AutoLive_UserClickedCheckbox(false);
    EXPECT_TRUE(d.AutoLive_IsOn());
    d.AutoLive_UserPressedSpecialKey(false);
    EXPECT_FALSE(d.AutoLive_IsOn());
    EXPECT_EQ(drain(handler), 4);
    d.StopObserving(observer.ObserverID(), d.AutoLiveID());
    handler.RemoveObserver(observer.ObserverID());

    EXPECT_EQ(gxDocument::DurationForName("fast"), 333333);
    EXPECT_EQ(gxDocument::DurationForName("Fast"), 1000000);
    EXPECT_EQ(gxDocument::DurationForName("slowest"), 4000000);
    EXPECT_EQ(d.GetDurationMicro(7), 7);
    d.SetDurationMicro(2000000);
    EXPECT_EQ(d.GetDurationMicro(7), 2000000);
    EXPECT_EQ(d.ActiveTransitionIndex(), 1);
    EXPECT_FLOAT_EQ(d.GetVolume(), 1.0f);
}

TEST(gxDocument, OutputsKeepDistinctIdsAndTheirDynamicOutputs) {
    zRecord list;
    list.AddChild(Output(1, nullptr, 2));
    list.AddChild(Output(2, nullptr, 2));
    list.AddChild(Output(2));
    EXPECT_TRUE(gxDocument::ensureOutputSettingsHaveUniqueIDs(list));
    std::vector<int> ids;
    std::set<std::string> guids;
    for (const zRecord* o : list.ChildList()) {
        ids.push_back(o->AsInt32(kRoUniqueID, -1));
        guids.insert(o->AsCString("output_guid", ""));
    }
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(guids.size(), 3u);
    EXPECT_EQ(guids.count(""), 0u);
    EXPECT_FALSE(gxDocument::ensureOutputSettingsHaveUniqueIDs(list)) << "nothing left to change";

    DocRig r;
    gxDocument& d = *r.doc;
    zRecord all;
    all.AddChild(Output(2, "Web"));
    all.AddChild(Output(6)); // replay
    d.SetAdvancedOutputSettings(all);
    zRecord user;
    user.AddChild(Output(1, "Disk"));
    d.SetUserAdvancedOutputSettings(user);
    zRecord now;
    d.GetAdvancedOutputSettings(now);
    EXPECT_EQ(types_of(now), (std::vector<int>{1, 6}));
    EXPECT_TRUE(d.HasUserAdvancedOutputSettings());
    zRecord onlyUser;
    d.GetUserAdvancedOutputSettings(onlyUser);
    EXPECT_EQ(types_of(onlyUser), (std::vector<int>{1}));
    EXPECT_EQ(d.GetAdvancedSettingMaxUniqueID(), 3); // Web 1, replay 2, Disk 3
}

TEST(gxDocument, CanvasSizesFollowTheAspectType) {
    const struct {
        const char* type;
        int customW, customH; // -1: not stored
        int width, height;
        float ratio;
    } cases[] = {
        {"1080", -1, -1, 1920, 1080, 16.0f / 9},  {"pal.", -1, -1, 720, 576, 1.25f},
        {"vga.", -1, -1, 640, 480, 4.0f / 3},     {"ntsc", -1, -1, 720, 480, 1.5f},
        {"AutC", -1, -1, 1280, 720, 16.0f / 9},   {"CUST", 0, 600, 720, 480, 1.5f},
        {"CUST", 1000, 500, 1000, 500, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        DocRig r;
        gxDocument& d = *r.doc;
        d.SetAspectRatioType(fourcc(c.type));
        if (c.customW >= 0) d.SetCustomAspectRatio(c.customW, c.customH);
        int w = 0, h = 0;
        ASSERT_TRUE(d.CalculateWidthHeightForAspectType(&w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_FLOAT_EQ(d.AspectRatio(), c.ratio);
    }
    DocRig r;
    EXPECT_EQ(r.doc->AspectRatioType(), z4CC("AutC")) << "the application's default";
    EXPECT_FALSE(r.doc->CalculateWidthHeightForAspectType(nullptr, nullptr));
}

TEST(gxDocument, HotKeysToggleShotsOnDigitKeys) {
    DocRig r;
    gxDocument& d = *r.doc;
    const int a = r.shot(kMst2, "/media/a.mov");
    const int b = r.shot(kMst2, "/media/b.mov");
    ASSERT_FALSE(r.uniqueID(a).empty());
    EXPECT_FALSE(d.MapShotAssetIDToKey("x", a));
    EXPECT_FALSE(d.MapShotAssetIDToKey("3", 987654));
    EXPECT_TRUE(d.MapShotAssetIDToKey("3", a));
    EXPECT_TRUE(d.MapShotAssetIDToKey("3", b));
    EXPECT_TRUE(d.MapShotAssetIDToKey("7", b));
    zList<int> shots;
    ASSERT_TRUE(d.GetShotAssetsIDForKey("3", shots));
    EXPECT_EQ(shots.Count(), 2u);
    EXPECT_EQ(shots.First(), a);
    zList<zString> keys;
    ASSERT_TRUE(d.GetKeysForShotAssetID(b, keys));
    ASSERT_EQ(keys.Count(), 2u);
    EXPECT_STREQ(keys.First().Str(), "3");
    EXPECT_STREQ(keys.Last().Str(), "7");

    // The same shot twice: the list is as before, and stays.
    EXPECT_TRUE(d.MapShotAssetIDToKey("7", a));
    EXPECT_TRUE(d.MapShotAssetIDToKey("7", a));
    zList<int> seven;
    ASSERT_TRUE(d.GetShotAssetsIDForKey("7", seven));
    EXPECT_EQ(seven.Count(), 1u);
    EXPECT_TRUE(d.RemoveShotAssetIDFromKey("7", b));
    EXPECT_FALSE(d.RemoveShotAssetIDFromKey("7", b));
    zList<int> none;
    EXPECT_FALSE(d.GetShotAssetsIDForKey("7", none)) << "an empty list finds nothing";
    d.ClearAllShotToKeyMapping();
    EXPECT_FALSE(d.GetShotAssetsIDForKey("3", none));
}

TEST(gxDocument, SourceSettingsAreKeptPerSource) {
    DocRig r;
    gxDocument& d = *r.doc;
    zRecord first("settings");
    first.SetCString("device", "cam-1");
    zRecord second("settings");
    second.SetCString("device", "cam-2");
    EXPECT_EQ(d.SetSourceSettings("src-a", first), 0);
    EXPECT_EQ(d.SetSourceSettings("src-b", first), 0);
    EXPECT_EQ(d.SetSourceSettings("src-a", second), 0); // replaces, goes last
    zRecord out;
    ASSERT_EQ(d.GetSourceSettings("src-a", out), 0);
    EXPECT_STREQ(out.AsCString("device", ""), "cam-2");
    EXPECT_EQ(d.GetSourceSettings("src-z", out), -1);
    d.RemoveSourceSettings("src-b");
    EXPECT_EQ(d.GetSourceSettings("src-b", out), -1);
}

TEST(gxDocument, SectionsAreFoundByTag) {
    DocRig r;
    gxDocument& d = *r.doc;
    zRecord out;
    out.SetInt32("junk", 1);
    EXPECT_EQ(d.GetSection("stream_prefs", out), -1);
    EXPECT_TRUE(out.IsEmpty());
    zRecord prefs;
    prefs.SetCString("channel", "news");
    d.SetDirty(false);
    d.SetSection("stream_prefs", prefs);
    EXPECT_TRUE(d.IsDirty());
    prefs.SetCString("channel", "sport");
    d.SetSection("stream_prefs", prefs); // the same section again
    ASSERT_EQ(d.GetSection("stream_prefs", out), 0);
    EXPECT_STREQ(out.AsCString("channel", ""), "sport");
    zRecord other;
    EXPECT_EQ(d.GetSection("other", other), -1);
}

// ---------------------------------------------------------------------------
// The saved file

TEST(gxDocument, AFilledDocumentComesBackFromItsFile) {
    TempDir temp;
    const std::string path = temp.path + "/show.hlvd";
    DocRig a;
    gxDocument& d = *a.doc;
    const int intro = a.shot(kMst2, "/media/intro.mov");
    const int logo = a.shot(kMst1, "/media/logo.mov");
    d.SetLayerName(kMst2, "Cameras");
    d.SetLayerScale(kMst1, 0.5f);
    d.SetLayerVisibility(kMst3, false);
    d.AutoLive_UserClickedCheckbox(true);
    d.SetFlipFlop(true);
    d.SetDurationMicro(333333);
    d.SetVolume(0.25f);
    d.SetPreviewVolume(0.5f);
    d.SetMediaDirectory("import_video_default_dir", "/home/op/Videos");
    d.SetAspectRatioType(z4CC("CUST"));
    d.SetCustomAspectRatio(1080, 1920);
    ASSERT_TRUE(d.MapShotAssetIDToKey("1", intro));
    ASSERT_TRUE(d.MapShotAssetIDToKey("1", logo));
    zRecord settings("settings");
    settings.SetCString("device", "cam-1");
    d.SetSourceSettings("src-a", settings);
    zRecord section;
    section.SetCString("channel", "news");
    d.SetSection("stream_prefs", section);
    zRecord outputs;
    outputs.AddChild(Output(2, "Web"));
    outputs.AddChild(Output(4)); // virtual camera
    outputs.AddChild(Output(5)); // output plug-in
    outputs.AddChild(Output(6)); // replay
    d.SetAdvancedOutputSettings(outputs);
    zRecord social;
    auto* twitter = new zRecord("twitter_setting");
    twitter->SetCString("user", "op");
    twitter->SetCString(z4CC("pass"), "hunter2");
    social.AddChild(twitter);
    d.SetSocialMediaSettings(social);
    zRecord socialOut;
    d.GetSocialMediaSettings(socialOut);
    ASSERT_EQ(socialOut.ChildCount(), 1);
    EXPECT_FALSE(socialOut.Child(0)->AsBool("is_valid_credential", true));

    // Main window: master audio shown, master mute on, speaker mute off.
    gxmState state;
    d.GetGxmState(state);
    ASSERT_TRUE(state.IsBound());
    state.SetShowMasterAudio(true);
    d.SetMasterMute(true);

    ASSERT_EQ(d.SaveAs(path.c_str()), 0);
    const std::string xml = read_text(path);
    EXPECT_NE(xml.find("master_audio_shown=\"1100\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("transition_selected"), std::string::npos);
    EXPECT_EQ(xml.find("hunter2"), std::string::npos) << "passwords stay out of the file";
    EXPECT_LT(xml.find("<gxm_state"), xml.find("<transition_data"));
    EXPECT_LT(xml.find("<advanced_output"), xml.find("<social_media"));
    EXPECT_TRUE(state.IsMasterAudioShown(false)) << "the live state holds a flag again";

    DocRig b;
    gxDocument& e = *b.doc;
    b.factory.mold->Set("/media/intro.mov", SourceRecipe{{Timed(kMoVideo, 10000)}, 0});
    b.factory.mold->Set("/media/logo.mov", SourceRecipe{{Timed(kMoVideo, 10000)}, 0});
    ASSERT_EQ(e.Load(path.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_FALSE(e.IsDirty());
    zString name;
    ASSERT_EQ(e.GetLayerName(kMst2, name), 0);
    EXPECT_STREQ(name.Str(), "Cameras");
    float scale = 0;
    ASSERT_EQ(e.GetLayerScale(kMst1, &scale), 0);
    EXPECT_FLOAT_EQ(scale, 0.5f);
    bool visible = true;
    e.GetLayerVisibility(kMst3, &visible);
    EXPECT_FALSE(visible);
    e.GetLayerVisibility(kMst2, &visible);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(e.AutoLive_IsOn());
    EXPECT_TRUE(e.FlipFlop_IsOn());
    EXPECT_EQ(e.GetDurationMicro(0), 333333);
    EXPECT_FLOAT_EQ(e.GetVolume(), 0.25f);
    EXPECT_FLOAT_EQ(e.GetPreviewVolume(), 0.5f);
    zString dir;
    e.GetMediaDirectory("import_video_default_dir", dir);
    EXPECT_STREQ(dir.Str(), "/home/op/Videos");
    int w = 0, h = 0;
    ASSERT_TRUE(e.CalculateWidthHeightForAspectType(&w, &h));
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
    EXPECT_EQ(e.ShotOnLayerCount(kMst2), 1);
    EXPECT_EQ(e.ShotOnLayerCount(kMst1), 1);
    zList<int> keyed;
    ASSERT_TRUE(e.GetShotAssetsIDForKey("1", keyed));
    EXPECT_EQ(keyed.Count(), 2u);
    zRecord sourceOut;
    ASSERT_EQ(e.GetSourceSettings("src-a", sourceOut), 0);
    EXPECT_STREQ(sourceOut.AsCString("device", ""), "cam-1");
    zRecord sectionOut;
    ASSERT_EQ(e.GetSection("stream_prefs", sectionOut), 0);
    EXPECT_STREQ(sectionOut.AsCString("channel", ""), "news");
    zRecord outputsOut;
    e.GetAdvancedOutputSettings(outputsOut);
    EXPECT_EQ(types_of(outputsOut), (std::vector<int>{2, 6}));
    zRecord socialBack;
    e.GetSocialMediaSettings(socialBack);
    ASSERT_EQ(socialBack.ChildCount(), 1);
    EXPECT_STREQ(socialBack.Child(0)->AsCString("user", ""), "op");
    EXPECT_TRUE(socialBack.Child(0)->AsBool("is_valid_credential", true));

    gxmState back;
    e.GetGxmState(back);
    EXPECT_TRUE(back.IsMasterAudioShown(false));
    EXPECT_TRUE(e.GetMasterMute());
    EXPECT_FALSE(e.GetSpeakerMute());
}

TEST(gxDocument, ShotsLiveWhenSavedAreHandedOverOnce) {
    TempDir temp;
    const std::string path = temp.path + "/live.hlvd";
    DocRig a;
    const int intro = a.shot(kMst2, "/media/intro.mov");
    const int logo = a.shot(kMst1, "/media/logo.mov");
    a.shot(kMst2, "/media/spare.mov");
    a.goLive(intro, kBeMasterLayerNormal);
    a.goLive(logo, kBeMasterLayerOverlay);
    ASSERT_EQ(a.doc->SaveAs(path.c_str()), 0);

    DocRig b;
    for (const char* url : {"/media/intro.mov", "/media/logo.mov", "/media/spare.mov"})
        b.factory.mold->Set(url, SourceRecipe{{Timed(kMoVideo, 10000)}, 0});
    ASSERT_EQ(b.doc->Load(path.c_str(), 0, nullptr, nullptr), 0);
    zRecord live;
    b.doc->GetShotsLiveAtDocumentSaveAndReset(live);
    ASSERT_EQ(live.ChildCount(), 2);
    // In layer order: 'mst1' (index 1), then 'mst2'.
    const zRecord& overlay = *live.Child(0);
    EXPECT_EQ(overlay.AsInt32("gxLayerIndex", -1), 1);
    EXPECT_EQ(overlay.AsInt32("beLayerEnum", -1), 2) << "the show layer list's entry at the index";
    EXPECT_EQ(static_cast<unsigned>(overlay.AsInt32("gxLayerEnum", 0)), kMst1);
    EXPECT_STREQ(overlay.AsCString(kRoUniqueID, ""), a.uniqueID(logo).c_str());
    EXPECT_STREQ(live.Child(1)->AsCString(kRoUniqueID, ""), a.uniqueID(intro).c_str());

    // What the application does after opening: take each shot live again.
    for (const zRecord* entry : live.ChildList()) {
        const int asset = b.doc->AssetManager()->FindAssetForUniqueID(entry->AsCString(kRoUniqueID, ""));
        ASSERT_GT(asset, 0);
        const auto layer = static_cast<gx_master_layer>(entry->AsInt32("gxLayerEnum", 0));
        b.goLive(asset, gxDocument::DocLayerToTheaterLayer(layer));
    }
    bShot live2;
    EXPECT_EQ(b.doc->LiveShow()->GetLiveShot(live2, kBeMasterLayerNormal), 0);

    zRecord again;
    again.SetInt32("untouched", 1);
    b.doc->GetShotsLiveAtDocumentSaveAndReset(again);
    EXPECT_EQ(again.ChildCount(), 0);
    EXPECT_EQ(again.AsInt32("untouched", 0), 1);
}

TEST(gxDocument, SavingCanDropMediaFilesNoShotUses) {
    TempDir temp;
    DocRig r(true);
    gxDocument& d = *r.doc;
    r.shot(kMst2, "/media/kept.mov");
    r.factory.mold->Set("/media/unused.mov", SourceRecipe{{Timed(kMoVideo, 10000)}, 0});
    r.factory.mold->Set("dev-cam", SourceRecipe{{Timed(kMoVideo, 0)}, 0});
    int unused = 0, camera = 0;
    ASSERT_EQ(d.AssetManager()->AddAsset(Describe("file", "/media/unused.mov", "unused.mov"), &unused, nullptr,
                                         false),
              0);
    ASSERT_EQ(d.AssetManager()->AddAsset(Describe("capture", "dev-cam", "Camera"), &camera, nullptr, false), 0);
    ASSERT_EQ(d.SaveAs((temp.path + "/tidy.hlvd").c_str()), 0);
    EXPECT_EQ(d.AssetManager()->FindAssetForURL("/media/unused.mov"), 0);
    EXPECT_NE(d.AssetManager()->FindAssetForURL("/media/kept.mov"), 0);
    EXPECT_NE(d.AssetManager()->FindAssetForURL("dev-cam"), 0);

    DocRig keep; // the application's default: nothing is removed
    keep.factory.mold->Set("/media/unused.mov", SourceRecipe{{Timed(kMoVideo, 10000)}, 0});
    ASSERT_EQ(keep.doc->AssetManager()->AddAsset(Describe("file", "/media/unused.mov", "unused.mov"), &unused,
                                                 nullptr, false),
              0);
    ASSERT_EQ(keep.doc->SaveAs((temp.path + "/keep.hlvd").c_str()), 0);
    EXPECT_NE(keep.doc->AssetManager()->FindAssetForURL("/media/unused.mov"), 0);
}

TEST(gxDocument, OlderAndForeignFiles) {
    TempDir temp;
    const std::string body = "<source_sdk_settings><entry SOURCE_SDK_ID_DOC=\"src-a\">"
                             "<settings device=\"cam-9\"/></entry></source_sdk_settings>"
                             "<aspectRatio type=\"vga.\"/>";
    const struct {
        const char* what;
        std::string xml;
        int loadStatus;     // Load with conversion
        int sdkStatus;      // LoadSdkSettings
        bool sdkSettings;   // the settings came out
        unsigned aspect;    // after loading; 0: not loaded
    } cases[] = {
        {"current", "<document version=\"6\">" + body + "<assets/><shots/></document>", 0, 0, true,
         z4CC("vga.")},
        {"older, converted", "<document version=\"3\">" + body + "<assets/><shots/></document>", 0, -11302, true,
         z4CC("vga.")},
        {"legacy prefs without a type",
         "<document version=\"6\"><document_prefs other=\"1\"/>" + body + "<assets/><shots/></document>", 0, 0,
         true, z4CC("vga.")},
        {"legacy prefs with a type",
         "<document version=\"6\"><document_prefs aspect_ratio_type=\"1080\"/><assets/><shots/></document>", 0,
         0, false, z4CC("1080")},
        {"newer", "<document version=\"7\">" + body + "<assets/><shots/></document>", -11301, -11301, true, 0},
        {"malformed", "<document version=\"6\"><assets>", -1, -1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp.path + "/case.hlvd";
        write_text(path, c.xml);
        DocRig r;
        zRecord sdk;
        EXPECT_EQ(r.doc->LoadSdkSettings(path.c_str(), sdk), c.sdkStatus);
        EXPECT_EQ(sdk.HasChildren(), c.sdkSettings);
        const int loaded = r.doc->Load(path.c_str(), bDocument::kLoadConvertOlder, nullptr, nullptr);
        if (c.loadStatus < 0) {
            EXPECT_LT(loaded, 0);
            if (c.loadStatus != -1) {
                EXPECT_EQ(loaded, c.loadStatus);
            }
        } else {
            EXPECT_EQ(loaded, 0);
        }
        if (c.aspect) {
            EXPECT_EQ(r.doc->AspectRatioType(), c.aspect);
        }
    }
    DocRig r;
    zRecord sdk;
    sdk.SetInt32("untouched", 1);
    EXPECT_NE(r.doc->LoadSdkSettings((temp.path + "/missing.hlvd").c_str(), sdk), 0);
    EXPECT_EQ(sdk.AsInt32("untouched", 0), 1);
}

namespace {

// The user's preferences in a folder of the test's own; the preset store is
// read again from there.
class PrefsFolder {
public:
    PrefsFolder() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        fHadOld = old != nullptr;
        if (old) fOld = old;
        setenv("XDG_CONFIG_HOME", fDir.path.c_str(), 1);
        gxEncoderPresets::Shutdown();
    }
    ~PrefsFolder() {
        gxEncoderPresets::Shutdown();
        if (fHadOld)
            setenv("XDG_CONFIG_HOME", fOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    TempDir fDir;
    std::string fOld;
    bool fHadOld = false;
};

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(gxDocument, PresetsInUseTravelWithTheDocument) {
    TempDir temp;
    const std::string path = temp.path + "/presets.hlvd";
    {
        PrefsFolder prefs;
        ASSERT_EQ(gxEncoderPresets::Default()->CreateNewUserPreset("QuickTime", "Web HD"), 0);
        DocRig a;
        zRecord outputs;
        outputs.AddChild(Output(2, "Web HD"));
        outputs.AddChild(Output(1, "Web HD"));
        outputs.AddChild(Output(1, "Unknown preset"));
        outputs.AddChild(Output(1, ""));
        a.doc->SetAdvancedOutputSettings(outputs);
        zList<zString> names;
        a.doc->getPresetNameList(names);
        ASSERT_EQ(names.Count(), 2u);
        EXPECT_STREQ(names.First().Str(), "Web HD");
        ASSERT_EQ(a.doc->SaveAs(path.c_str()), 0);
        const std::string xml = read_text(path);
        EXPECT_EQ(count_of(xml, "<preset "), 1u) << "once, and only a preset the store knows\n" << xml;
        EXPECT_EQ(count_of(xml, "Unknown preset"), 1u) << "the output only";
    }
    PrefsFolder elsewhere; // another user's machine: the preset is not known there
    ASSERT_EQ(gxEncoderPresets::Default()->GetPresetForName("Web HD"), nullptr);
    DocRig b;
    ASSERT_EQ(b.doc->Load(path.c_str(), 0, nullptr, nullptr), 0);
    b.doc->MergeDocumentPresetsIntoUserExportPresets();
    const gxEncoderFormatPreset* merged = gxEncoderPresets::Default()->GetPresetForName("Web HD");
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->FormatName(), "QuickTime");
    EXPECT_EQ(gxEncoderPresets::Default()->GetPresetForName("Unknown preset"), nullptr);
    gxEncoderPresets::Shutdown();
    EXPECT_NE(gxEncoderPresets::Default()->GetPresetForName("Web HD"), nullptr) << "kept in the user's file";
}

TEST(gxDocument, AudioFlagsArePackedIntoTheSavedStateAndUnpacked) {
    const struct {
        bool shown, master, speaker;
        const char* packed; // the attribute as written
    } cases[] = {
        {true, true, false, "master_audio_shown=\"1100\""},
        {false, false, false, "master_audio_shown=\"0\""},
        {false, false, true, "master_audio_shown=\"10\""},
        {true, true, true, "master_audio_shown=\"1110\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packed);
        TempDir temp;
        const std::string path = temp.path + "/audio.hlvd";
        DocRig a;
        gxmState state;
        a.doc->GetGxmState(state);
        state.SetShowMasterAudio(c.shown);
        a.doc->SetMasterMute(c.master);
        a.doc->SetSpeakerMute(c.speaker);
        ASSERT_EQ(a.doc->SaveAs(path.c_str()), 0);
        EXPECT_NE(read_text(path).find(c.packed), std::string::npos);

        DocRig b;
        b.doc->SetMasterMute(true); // cleared by the unpacking when the file packed anything
        ASSERT_EQ(b.doc->Load(path.c_str(), 0, nullptr, nullptr), 0);
        gxmState back;
        b.doc->GetGxmState(back);
        EXPECT_EQ(back.IsMasterAudioShown(false), c.shown);
        EXPECT_EQ(b.doc->GetSpeakerMute(), c.speaker);
        if (c.shown || c.master || c.speaker) {
            EXPECT_EQ(b.doc->GetMasterMute(), c.master);
        }
    }
}

TEST(gxDocument, TheSelectedTransitionButtonIsSavedUnlessItIsTheFirst) {
    for (int selected : {1, 3}) {
        SCOPED_TRACE(selected);
        TempDir temp;
        const std::string path = temp.path + "/buttons.hlvd";
        DocRig a;
        gxmState state;
        a.doc->GetGxmState(state);
        gxmState::Transition transition;
        ASSERT_EQ(state.GetTransition(transition), 0);
        ASSERT_EQ(transition.SetSelected(selected), 0);
        EXPECT_EQ(a.doc->ActiveTransitionIndex(), selected);
        ASSERT_EQ(a.doc->SaveAs(path.c_str()), 0);
        const bool written = read_text(path).find("transition_selected=\"3\"") != std::string::npos;
        EXPECT_EQ(written, selected == 3);
    }
}

TEST(gxDocument, OutputsWithoutIdsGetThemOnLoadAndMarkTheDocumentChanged) {
    TempDir temp;
    const std::string path = temp.path + "/ids.hlvd";
    write_text(path, "<document version=\"6\"><advanced_output><list>"
                     "<output output_type=\"2\" unique_id=\"5\" output_guid=\"A\"/>"
                     "<output output_type=\"1\"/></list></advanced_output><assets/><shots/></document>");
    DocRig r;
    ASSERT_EQ(r.doc->Load(path.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_TRUE(r.doc->IsDirty());
    zRecord list;
    r.doc->GetAdvancedOutputSettings(list);
    ASSERT_EQ(list.ChildCount(), 2);
    EXPECT_EQ(list.Child(0)->AsInt32(kRoUniqueID, 0), 5);
    EXPECT_STREQ(list.Child(0)->AsCString("output_guid", ""), "A");
    EXPECT_EQ(list.Child(1)->AsInt32(kRoUniqueID, 0), 6);
    EXPECT_STRNE(list.Child(1)->AsCString("output_guid", ""), "");

    const std::string clean = temp.path + "/clean.hlvd";
    ASSERT_EQ(r.doc->SaveAs(clean.c_str()), 0);
    DocRig again;
    ASSERT_EQ(again.doc->Load(clean.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_FALSE(again.doc->IsDirty());
}

TEST(gxDocument, FilterPicturesTravelByUniqueID) {
    TempDir temp;
    const std::string path = temp.path + "/filters.hlvd";
    DocRig a;
    a.factory.mold->Set("/m/logo.png", SourceRecipe{{Timed(kMoVideo, 0)}, 0});
    int picture = 0;
    ASSERT_EQ(a.doc->AssetManager()->AddAsset(Describe("file", "/m/logo.png", "logo.png", "logo-uid"), &picture,
                                              nullptr, false),
              0);
    auto* filter = new zRecord("filter");
    auto* parameter = new zRecord("parameter");
    parameter->Set4CCCC(z4CC("type"), z4CC("imag"));
    parameter->SetCString(kRoName, "image");
    parameter->SetInt32(kRoValue, picture);
    filter->AddChild(parameter);
    a.doc->TransitionDataStorage().AddChild(filter);
    ASSERT_EQ(a.doc->SaveAs(path.c_str()), 0);
    EXPECT_EQ(parameter->AsInt32(kRoValue, 0), picture) << "the document's own data is left alone";
    const std::string xml = read_text(path);
    const size_t transitions = xml.find("<transition_data");
    const size_t chroma = xml.find("<chroma_key_data");
    ASSERT_NE(transitions, std::string::npos);
    ASSERT_NE(chroma, std::string::npos);
    EXPECT_NE(xml.substr(transitions, chroma - transitions).find("logo-uid"), std::string::npos);

    DocRig b;
    b.factory.mold->Set("/m/logo.png", SourceRecipe{{Timed(kMoVideo, 0)}, 0});
    ASSERT_EQ(b.doc->Load(path.c_str(), 0, nullptr, nullptr), 0);
    const int there = b.doc->AssetManager()->FindAssetForUniqueID("logo-uid");
    ASSERT_GT(there, 0);
    EXPECT_NE(there, picture);
    zRecord& storage = b.doc->TransitionDataStorage();
    ASSERT_EQ(storage.ChildCount(), 1);
    ASSERT_EQ(storage.Child(0)->ChildCount(), 1);
    EXPECT_EQ(storage.Child(0)->Child(0)->AsInt32(kRoValue, 0), there);
}

TEST(gxDocument, APreviewShowComesWithTheFirstInitialisationOnly) {
    FactoryRig factory; // outlives the document's asset manager
    eAppInfo* info = new eAppInfo;
    gxDocument doc(info);
    info->Release();
    EXPECT_EQ(doc.PreviewShow(), nullptr);
    EXPECT_EQ(doc.Initialize(nullptr, nullptr, nullptr), -1) << "no buffer group";
    EXPECT_EQ(doc.PreviewShow(), nullptr);
    roBufferGroup* group = new roBufferGroup;
    ASSERT_EQ(doc.Initialize(group, &factory.factory, nullptr), 0);
    bPreviewShow* preview = doc.PreviewShow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(doc.Initialize(group, &factory.factory, nullptr), -1);
    EXPECT_EQ(doc.PreviewShow(), preview);
    group->Release();
    EXPECT_STREQ(doc.get_save_document_extension(), "");
    EXPECT_EQ(doc.current_version_number(), 6);
}

TEST(gxDocument, APackedStateSavedAgainUnreadKeepsItsFlags) {
    TempDir temp;
    const std::string first = temp.path + "/first.hlvd";
    write_text(first, "<document version=\"6\"><gxm_state master_audio_shown=\"1110\"/><assets/><shots/></document>");
    DocRig r;
    ASSERT_EQ(r.doc->Load(first.c_str(), 0, nullptr, nullptr), 0);
    const std::string second = temp.path + "/second.hlvd";
    ASSERT_EQ(r.doc->SaveAs(second.c_str()), 0); // no window asked for the state in between
    EXPECT_NE(read_text(second).find("master_audio_shown=\"1110\""), std::string::npos) << read_text(second);
}
