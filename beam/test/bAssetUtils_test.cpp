// Adding assets of each kind, reading asset list files, the standard filters
// and the settings passed to the renderers of live sources.
#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bBeam.h"
#include "bShowKeys.h"
#include "eDialog.h"
#include "ePurse.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "patois_test_support.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "roXIAudioLiveDelay.h"
#include "roXIRPC_Settings.h"
#include "xCUnknown.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A renderer that keeps what the asset utilities give it. Its duplicates are
// itself with one more reference, so the references show what was released.
class SettingsRenderer : public roRenderer, public roXIAudioLiveDelay, public roXIRPC_Settings {
public:
    SettingsRenderer(unsigned kind, bool delays, bool companion)
        : m_kind(kind), m_delays(delays), m_companion(companion) {}

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (m_delays && xCUnknown::CompareInterfaceName(name, "roXIAudioLiveDelay"))
            return GetInterface(static_cast<roXIAudioLiveDelay*>(this), out);
        if (m_companion && xCUnknown::CompareInterfaceName(name, "roXIRPC_Settings"))
            return GetInterface(static_cast<roXIRPC_Settings*>(this), out);
        return roRenderer::Concrete_QueryInterface(name, out);
    }
    XCUNKNOWN_FORWARD_IUNKNOWN
    int ClassID() override { return static_cast<int>(z4CC("Tset")); }
    roRenderer* Duplicate() override {
        AddRef();
        return this;
    }
    int OutputFormat(moMediaRecord& out, int) override {
        out.SetInt32(kMoType, static_cast<int>(m_kind));
        return 0;
    }
    int ChangeQuality(const zRecord& quality, const moMediaRecord* format) override {
        qualities.push_back(quality.AsInt32("quality", -1));
        qualityHadFormat = qualityHadFormat || format != nullptr;
        return 0;
    }
    void SetAudioDelay(double seconds) override { delays.push_back(seconds); }
    void SetGlobalSettings(const zRecord& settings) override { fps.push_back(settings.AsInt32("fps", -1)); }

    std::vector<int> qualities;
    bool qualityHadFormat = false;
    std::vector<double> delays;
    std::vector<int> fps;

private:
    unsigned m_kind;
    bool m_delays;
    bool m_companion;
};

struct RendererSpec {
    unsigned kind = kMoVideo;
    bool delays = false;
    bool companion = false;
};

// Makes renderers by URL (a failure code for a URL it is told to fail) and
// keeps every description it was asked for.
class UtilsMold : public roXIFactoryMold, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord*) override {
        *handled = true;
        std::lock_guard<std::mutex> hold(m_mutex);
        auto* seen = new zRecord;
        seen->Copy(description, true, false);
        descriptions.emplace_back(seen);
        const std::string url = description.AsCString(kBeURL, "");
        if (auto fail = failures.find(url); fail != failures.end()) return fail->second;
        auto it = specs.find(url);
        if (it == specs.end()) return -43;
        for (const RendererSpec& spec : it->second) {
            auto* renderer = new SettingsRenderer(spec.kind, spec.delays, spec.companion);
            renderer->AddRef();
            made[url].push_back(renderer);
            out.Append(renderer);
        }
        return 0;
    }
    void InitDescriptions() override {}
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord&) override { return -1; }
    ~UtilsMold() override {
        for (auto& [url, list] : made)
            for (auto* r : list)
                r->Release();
    }

    size_t Calls(const std::string& url) {
        size_t n = 0;
        for (const auto& d : descriptions)
            n += url == d->AsCString(kBeURL, "") ? 1 : 0;
        return n;
    }

    std::map<std::string, std::vector<RendererSpec>> specs;
    std::map<std::string, int> failures;
    std::map<std::string, std::vector<SettingsRenderer*>> made;
    std::vector<std::unique_ptr<zRecord>> descriptions;

private:
    std::mutex m_mutex;
};

class AssetUtils : public testing::Test {
protected:
    AssetUtils() {
        for (const ro_event_key_name& key : kRoEventKeyNames)
            zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
        bBeam::RegisterKeyNames();
        mold->AddRef();
        factory.InstallRenderer(mold);
        manager = std::make_unique<bAssetManager>(&factory);
        eDialog::SetAlertPresenter([this](const char* message, const char* informative) {
            alerts.push_back(std::string(message) + "|" + informative);
            return 1;
        });
    }
    ~AssetUtils() override {
        eDialog::SetAlertPresenter(nullptr);
        manager.reset();
        mold->Release();
    }

    zRecord Info(int assetID) {
        zRecord r;
        EXPECT_EQ(manager->GetAssetInformation(assetID, r), 0) << assetID;
        return r;
    }
    int AddLive(const char* url, std::vector<RendererSpec> renderers) {
        mold->specs[url] = std::move(renderers);
        zRecord d;
        bAssetAccessor access(&d);
        access.SetType("capture");
        access.SetURL(url);
        access.SetName(url);
        int id = 0;
        EXPECT_EQ(manager->AddAsset(d, &id, nullptr, false), 0) << url;
        return id;
    }
    // A temporary folder that goes with the test.
    std::string Folder() {
        if (m_folder.empty()) {
            char tmpl[] = "/tmp/beam_assetutils_XXXXXX";
            EXPECT_NE(mkdtemp(tmpl), nullptr);
            m_folder = tmpl;
        }
        return m_folder;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Folder() + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        return path;
    }
    void TearDown() override {
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    roRendererFactory factory;
    UtilsMold* mold = new UtilsMold;
    std::unique_ptr<bAssetManager> manager;
    std::vector<std::string> alerts;
    ePurse purse;

private:
    std::string m_folder;
};

TEST_F(AssetUtils, AFilePathIsAddedOnce) {
    mold->specs["/media/clips/intro.mov"] = {RendererSpec{}};
    int first = 0, second = -5;
    ASSERT_EQ(bAssetUtils::AddFileAsset(manager.get(), "/media/clips/intro.mov", &purse, &first, nullptr,
                                        false, nullptr),
              0);
    ASSERT_NE(first, 0);
    ASSERT_EQ(bAssetUtils::AddFileAsset(manager.get(), "/media/clips/intro.mov", &purse, &second,
                                        "Other name", false, nullptr),
              0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(manager->CountAssets(0), 1);
    EXPECT_EQ(mold->Calls("/media/clips/intro.mov"), 1u);
    zRecord asset = Info(first);
    bAssetAccessorRO access(&asset);
    EXPECT_STREQ(access.Name(), "intro.mov");
    EXPECT_STREQ(access.Type(), "file");
    EXPECT_EQ(access.MediaType(), kBeMediaFile);

    mold->specs["/media/b.wav"] = {RendererSpec{kMoAudio}};
    int named = 0;
    ASSERT_EQ(
        bAssetUtils::AddFileAsset(manager.get(), "/media/b.wav", nullptr, &named, "Bells", false, nullptr),
        0);
    asset.MakeEmpty();
    asset.RemoveAndDeleteAllChildren();
    asset.Copy(Info(named), true, false);
    EXPECT_STREQ(bAssetAccessorRO(&asset).Name(), "Bells");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(AssetUtils, AFailedFileIsReportedOnceEitherInTheListOrAsAnAlert) {
    mold->failures["/m/broken.avi"] = -1251;
    const struct {
        bool list, collect, window;
        size_t records, alerts;
    } cases[] = {
        {true, true, true, 1, 0},  {true, true, false, 0, 0},  {true, false, true, 0, 0},
        {false, true, true, 0, 0}, {false, false, true, 0, 1}, {false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "list " << c.list << " collect " << c.collect << " window " << c.window);
        alerts.clear();
        zRecord errors;
        int id = 7;
        EXPECT_EQ(bAssetUtils::AddFileAsset(manager.get(), "/m/broken.avi", c.window ? &purse : nullptr, &id,
                                            nullptr, c.collect, c.list ? &errors : nullptr),
                  -1251);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(static_cast<size_t>(errors.ChildCount()), c.records);
        if (errors.ChildCount() == 1) {
            EXPECT_STREQ(errors.Child(0)->AsCString("file name", ""), "broken.avi");
            EXPECT_EQ(errors.Child(0)->AsInt32("error value", 0), -1251);
        }
        EXPECT_EQ(alerts.size(), c.alerts);
    }
    EXPECT_EQ(manager->CountAssets(0), 0);
}

TEST_F(AssetUtils, TheAlertSaysWhyTheFileDidNotOpen) {
    patois_test::PatoisTexts texts({{"unable_to_open_vid_codec", "No codec"},
                                    {"unable_to_open_vid_codec_sub", "Install a codec for"},
                                    {"unable_to_open_no_divx_codec_sub", "Install the old codec for"},
                                    {"unable_to_open_mpeg", "No MPEG"},
                                    {"unable_to_open_mpeg_sub", "MPEG needs a component:"},
                                    {"unable_to_open_media", "Cannot open"},
                                    {"unable_to_open_media_sub", "The file is damaged:"}});
    const struct {
        int code;
        const char* alert;
    } cases[] = {
        {-1007, "No codec|Install a codec for\n\nClip"},
        {-1251, "No MPEG|MPEG needs a component:\n\nClip"},
        {-1008, "No codec|Install the old codec for\n\nClip"},
        {-43, "Cannot open|The file is damaged:\n\nClip"},
        {-2, "Cannot open|The file is damaged:\n\nClip"},
    };
    for (const auto& c : cases) {
        alerts.clear();
        mold->failures["/m/x.mov"] = c.code;
        EXPECT_EQ(
            bAssetUtils::AddFileAsset(manager.get(), "/m/x.mov", &purse, nullptr, "Clip", false, nullptr),
            c.code);
        ASSERT_EQ(alerts.size(), 1u) << c.code;
        EXPECT_EQ(alerts[0], c.alert);
    }
}

TEST_F(AssetUtils, SpecialTransitionCompanionAndPrivateAssets) {
    patois_test::PatoisTexts texts({{"p_remote_viewing_name", "Screen of %s (%d%% %n)"}, {"unused", "x"}});
    int cut = 0;
    ASSERT_EQ(bAssetUtils::AddSpecialTransitionAsset(manager.get(), "-- CUT --", "Cut", nullptr, &cut), 0);
    zRecord asset;
    asset.Copy(Info(cut), true, false);
    EXPECT_EQ(asset.AsInt32(kBeMediaType, 0), kBeMediaSpecialTransition);
    EXPECT_STREQ(asset.AsCString(kRoName, ""), "Cut");
    EXPECT_STREQ(asset.AsCString(kRoUniqueID, ""), "-- CUT --");
    EXPECT_FALSE(asset.ExistsID(kBeURL));
    EXPECT_FALSE(asset.ExistsID(kBeType));
    EXPECT_EQ(manager->IndexForAsset(cut, 0), 0) << "a public asset";
    EXPECT_TRUE(mold->descriptions.empty()) << "no renderer is made for it";

    mold->specs["10.0.0.5"] = {RendererSpec{kMoVideo, false, true}};
    int remote = 0;
    ASSERT_EQ(bAssetUtils::AddRPCAsset(manager.get(), "10.0.0.5", nullptr, &remote, 2, 25), 0);
    zRecord rpc;
    rpc.Copy(Info(remote), true, false);
    EXPECT_EQ(rpc.AsInt32(kBeMediaType, 0), kBeMediaLiveVideo);
    EXPECT_STREQ(rpc.AsCString(kBeType, ""), "rpc");
    EXPECT_STREQ(rpc.AsCString(kBeURL, ""), "10.0.0.5");
    EXPECT_STREQ(rpc.AsCString(kRoUniqueID, ""), "10.0.0.5");
    // Only the host is filled in: other directives of the text stay as they are.
    EXPECT_STREQ(rpc.AsCString(kRoName, ""), "Screen of 10.0.0.5 (%d% %n)");
    EXPECT_EQ(rpc.AsInt32("quality", -1), 2);
    EXPECT_EQ(rpc.AsInt32("fps", -1), 25);
    mold->failures["10.0.0.6"] = -36;
    EXPECT_EQ(bAssetUtils::AddRPCAsset(manager.get(), "10.0.0.6", nullptr, nullptr, 1, 30), -36);

    zString url("untouched");
    EXPECT_EQ(bAssetUtils::GetRPCAsset(manager.get(), remote, url), 0);
    EXPECT_STREQ(url.Str(), "10.0.0.5");
    zRecord change;
    change.SetCString(kBeType, "gxSourcesManager");
    change.SetCString(kBeURL, "source://7");
    manager->UpdateAssetInformation(remote, change);
    EXPECT_EQ(bAssetUtils::GetRPCAsset(manager.get(), remote, url), 0);
    EXPECT_STREQ(url.Str(), "source://7");
    url = "untouched";
    for (int id : {0, cut, 4242})
        EXPECT_EQ(bAssetUtils::GetRPCAsset(manager.get(), id, url), -1) << id;
    EXPECT_STREQ(url.Str(), "untouched");

    // Private files: every one of URL, name and unique id is needed.
    const struct {
        const char *url, *name, *unique;
        int result;
    } privates[] = {
        {"/r/check.png", "check", "private_check", 0},
        {nullptr, "a", "b", -1},
        {"/r/a.png", nullptr, "b", -1},
        {"/r/a.png", "", "b", -1},
        {"/r/a.png", "a", "", -1},
    };
    for (const auto& p : privates) {
        int id = 99;
        EXPECT_EQ(bAssetUtils::AddPrivateFileAsset(manager.get(), p.url, p.name, p.unique, &id, 1), p.result)
            << (p.url ? p.url : "no url");
        EXPECT_EQ(id != 0, p.result == 0);
    }
    int lazy = 0;
    ASSERT_EQ(bAssetUtils::AddPrivateFileAsset(manager.get(), "/r/logo.png", "logo", &lazy, 2), 0);
    EXPECT_EQ(manager->FindPrivateAssetForUniqueID("logo"), lazy) << "the name is the unique id";
    EXPECT_EQ(manager->FindPrivateAssetForUniqueID("private_check"),
              manager->FindPrivateAssetForUniqueID("private_check"));
    EXPECT_NE(manager->FindPrivateAssetForUniqueID("private_check"), 0);
    EXPECT_EQ(manager->IndexForAsset(lazy, 0), -1) << "private assets are not listed";
    zRecord logo;
    logo.Copy(Info(lazy), true, false);
    EXPECT_EQ(logo.AsInt32(kBeLazyTracks, 0), 2);
    EXPECT_EQ(logo.AsInt32(kBeMediaType, 0), kBeMediaFile);
    EXPECT_STREQ(logo.AsCString(kBeType, ""), "file");
    EXPECT_EQ(mold->Calls("/r/logo.png"), 0u) << "renderers are made on first use";

    mold->specs["/r/now.png"] = {RendererSpec{}};
    int now = 0;
    ASSERT_EQ(bAssetUtils::AddPrivateFileAsset(manager.get(), "/r/now.png", "now", &now, 0), 0);
    EXPECT_EQ(mold->Calls("/r/now.png"), 1u);
    zRecord nowRecord;
    nowRecord.Copy(Info(now), true, false);
    EXPECT_FALSE(nowRecord.ExistsID(kBeLazyTracks));
}

TEST_F(AssetUtils, EmptyTitlesGetAGeneratedUniqueIDAndAnEmptyGraphic) {
    zRecord record;
    bAssetUtils::create_empty_veil_asset_record(record, kBeMediaTitle, nullptr);
    const std::string unique = record.AsCString(kRoUniqueID, "");
    ASSERT_EQ(unique.rfind("veil_title_", 0), 0u) << unique;
    const std::string digits = unique.substr(11);
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << unique;
    EXPECT_GT(std::stoll(digits), 1500000000000000LL) << "microseconds of the wall clock";
    EXPECT_STREQ(record.AsCString(kBeType, ""), "veil");
    EXPECT_EQ(record.AsInt32(kBeMediaType, 0), kBeMediaTitle);
    zRecord named;
    bAssetUtils::create_empty_veil_asset_record(named, kBeMediaTitleTemplate, "lower_third");
    EXPECT_STREQ(named.AsCString(kRoUniqueID, ""), "lower_third");
    EXPECT_EQ(named.AsInt32(kBeMediaType, 0), kBeMediaTitleTemplate);

    mold->specs[""] = {RendererSpec{}};
    int title = 0;
    ASSERT_EQ(bAssetUtils::AddEmptyVeilAsset(manager.get(), "Score", nullptr, &title), 0);
    zRecord asset;
    asset.Copy(Info(title), true, false);
    EXPECT_STREQ(asset.AsCString(kRoName, ""), "Score");
    EXPECT_EQ(asset.AsInt32(kBeMediaType, 0), kBeMediaTitle);
    EXPECT_EQ(std::string(asset.AsCString(kRoUniqueID, "")).rfind("veil_title_", 0), 0u);
    ASSERT_EQ(mold->descriptions.size(), 1u);
    const zRecord& given = *mold->descriptions[0];
    ASSERT_EQ(given.ChildCount(), 1) << "the renderer is made from one empty graphic";
    EXPECT_STREQ(given.Child(0)->AsCString(zXML::kTagID, ""), "veil_graphic");
    EXPECT_EQ(given.Child(0)->ChildCount(), 0);
}

TEST_F(AssetUtils, ReadingAnAssetList) {
    patois_test::PatoisTexts texts(
        {{"scene_quad", "Four up"}, {"t_title", "Lower third"}, {"t_hello", "Hello"}});
    // A scene given relative to the base folder, one given by a path that
    // exists as it stands, a matte below the base folder, a title graphic
    // whose texts are keys, a border, and elements that are no assets.
    Write("quad.scene", "scene");
    const std::string kept = Write("kept.scene", "scene");
    Write("m1.png", "picture");
    const std::string list = Write(
        "list.xml", "<assets>"
                    "<scene url='quad.scene' name='scene_quad' unique_id='one_quad' media-type='5'>"
                    "<screen name='s1' text='t_hello'/></scene>"
                    "<scene url='" +
                        kept +
                        "' unique_id='kept' media-type='5'/>"
                        "<matte url='m1.png' type='file' unique_id='m1' name='Matte'/>"
                        "<veil_graphic unique_id='lower' name='t_title' input_count='2' category='News'>"
                        "<text text='t_hello' name='untranslated key'/></veil_graphic>"
                        "<border type='border' url='b.xml' unique_id='b1' name='Frame'/>"
                        "<music url='song.mp3' type='file'/>"
                        "</assets>");
    const std::string base = Folder();
    mold->specs[base + "/m1.png"] = {RendererSpec{}};
    mold->specs[""] = {RendererSpec{}};
    mold->specs[base + "/b.xml"] = {RendererSpec{}};
    ASSERT_EQ(bAssetUtils::ReadFromDisk(manager.get(), list.c_str(), false, base.c_str()), 0);
    ASSERT_EQ(manager->CountAssets(0), 5);

    zRecord scene;
    scene.Copy(Info(manager->FindAssetForUniqueID("one_quad")), true, false);
    EXPECT_STREQ(scene.AsCString(kBeURL, ""), (base + "/quad.scene").c_str());
    EXPECT_STREQ(scene.AsCString(kRoName, ""), "Four up");
    zRecord keptScene;
    keptScene.Copy(Info(manager->FindAssetForUniqueID("kept")), true, false);
    EXPECT_STREQ(keptScene.AsCString(kBeURL, ""), kept.c_str());
    EXPECT_NE(manager->FindAssetForUniqueID("m1"), 0);
    EXPECT_EQ(mold->Calls(base + "/m1.png"), 1u);
    EXPECT_NE(manager->FindAssetForUniqueID("b1"), 0);
    EXPECT_EQ(mold->Calls("song.mp3"), 0u);

    const int titleID = manager->FindAssetForUniqueID("lower");
    ASSERT_NE(titleID, 0);
    zRecord title;
    title.Copy(Info(titleID), true, false);
    EXPECT_EQ(title.AsInt32(kBeMediaType, 0), kBeMediaTitleTemplate);
    EXPECT_STREQ(title.AsCString(kBeType, ""), "veil");
    EXPECT_STREQ(title.AsCString(kRoName, ""), "Lower third");
    EXPECT_EQ(title.AsInt32(kBeInputCount, 0), 2);
    EXPECT_STREQ(title.AsCString("category", ""), "News");
    // The title renderer is made from the whole graphic, texts localised.
    const zRecord* made = nullptr;
    for (const auto& d : mold->descriptions)
        if (std::string(d->AsCString(kRoUniqueID, "")) == "lower") made = d.get();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->ChildCount(), 1);
    const zRecord& graphic = *made->Child(0);
    EXPECT_STREQ(graphic.AsCString(zXML::kTagID, ""), "veil_graphic");
    ASSERT_EQ(graphic.ChildCount(), 1);
    EXPECT_STREQ(graphic.Child(0)->AsCString("text", ""), "Hello");
    EXPECT_STREQ(graphic.Child(0)->AsCString(kRoName, ""), "untranslated key");
}

TEST_F(AssetUtils, ReadingAnAssetListThatIsMissingDamagedOrPrivate) {
    EXPECT_EQ(bAssetUtils::ReadFromDisk(manager.get(), (Folder() + "/none.xml").c_str(), false, nullptr), -1);
    EXPECT_EQ(bAssetUtils::ReadFromDisk(manager.get(), Folder().c_str(), false, nullptr), -1) << "a folder";
    EXPECT_EQ(bAssetUtils::ReadFromDisk(manager.get(), nullptr, false, nullptr), -1);
    const std::string broken = Write(
        "broken.xml", "<assets><scene unique_id='a' media-type='5'/><scene unique_id='b' media-type='5'");
    EXPECT_EQ(bAssetUtils::ReadFromDisk(manager.get(), broken.c_str(), false, nullptr), 0);
    EXPECT_EQ(bAssetUtils::ReadFromDisk(manager.get(), Write("empty.xml", "").c_str(), false, nullptr), 0);
    EXPECT_EQ(manager->CountAssets(0), 0);
    EXPECT_EQ(manager->FindPrivateAssetForUniqueID("a"), 0) << "nothing of a damaged file is added";

    const std::string list =
        Write("private.xml", "<assets><scene unique_id='p1' url='nowhere.scene' media-type='5'/>"
                             "<scene unique_id='p2' media-type='5'/></assets>");
    ASSERT_EQ(bAssetUtils::ReadFromDisk(manager.get(), list.c_str(), true, nullptr), 0);
    EXPECT_EQ(manager->CountAssets(0), 0);
    const int p1 = manager->FindPrivateAssetForUniqueID("p1");
    ASSERT_NE(p1, 0);
    EXPECT_NE(manager->FindPrivateAssetForUniqueID("p2"), 0);
    zRecord asset;
    asset.Copy(Info(p1), true, false);
    EXPECT_STREQ(asset.AsCString(kBeURL, ""), "nowhere.scene") << "no base folder: the URL stays";
}

TEST_F(AssetUtils, CaptureDeviceFlagsAreOnlyEverSet) {
    const int video = AddLive("cam", {RendererSpec{kMoVideo}});
    const int audio = AddLive("mic", {RendererSpec{kMoAudio}});
    const int both = AddLive("deck", {RendererSpec{kMoVideo}, RendererSpec{kMoAudio}});
    const int silentDeck = AddLive("deck2", {RendererSpec{kMoVideo}, RendererSpec{kMoVideo}});
    mold->specs["/f.mov"] = {RendererSpec{}};
    int file = 0;
    ASSERT_EQ(bAssetUtils::AddFileAsset(manager.get(), "/f.mov", nullptr, &file, nullptr, false, nullptr), 0);
    zRecord tracks;
    tracks.SetInt32(kMoVideoTracks, 1);
    tracks.SetInt32(kMoAudioTracks, 1);
    manager->UpdateAssetInformation(both, tracks);
    manager->UpdateAssetInformation(file, tracks);
    zRecord videoOnly;
    videoOnly.SetInt32(kMoVideoTracks, 2);
    videoOnly.SetInt32(kMoAudioTracks, 0);
    manager->UpdateAssetInformation(silentDeck, videoOnly);

    const struct {
        int asset;
        bool startVideo, startAudio, video, audio;
    } cases[] = {
        {video, false, false, true, false},    {audio, false, false, false, true},
        {both, false, false, true, true},      {silentDeck, false, false, true, false},
        {file, false, false, false, false},    {file, true, true, true, true},
        {silentDeck, false, true, true, true},
    };
    for (const auto& c : cases) {
        bool v = c.startVideo, a = c.startAudio;
        EXPECT_EQ(bAssetUtils::IsCaptureDevice(manager.get(), c.asset, &v, &a), 0);
        EXPECT_EQ(v, c.video) << c.asset;
        EXPECT_EQ(a, c.audio) << c.asset;
    }
    EXPECT_EQ(bAssetUtils::IsCaptureDevice(manager.get(), video, nullptr, nullptr), 0);
    bool v = false;
    EXPECT_EQ(bAssetUtils::IsCaptureDevice(manager.get(), 4242, &v, nullptr), -1);
    EXPECT_FALSE(v);
}

TEST_F(AssetUtils, StandardFiltersListTheirKindsAndFollowChanges) {
    const int cam = AddLive("cam", {RendererSpec{kMoVideo}});
    const int mic = AddLive("mic", {RendererSpec{kMoAudio}});
    const int deck = AddLive("deck", {RendererSpec{kMoVideo}, RendererSpec{kMoAudio}});
    auto addFile = [&](const char* path, int videoTracks, int stillTracks, int audioTracks) {
        mold->specs[path] = {RendererSpec{}};
        int id = 0;
        EXPECT_EQ(bAssetUtils::AddFileAsset(manager.get(), path, nullptr, &id, nullptr, false, nullptr), 0);
        zRecord tracks;
        tracks.SetInt32(kMoVideoTracks, videoTracks);
        tracks.SetInt32(kMoStillImageTracks, stillTracks);
        tracks.SetInt32(kMoAudioTracks, audioTracks);
        manager->UpdateAssetInformation(id, tracks);
        return id;
    };
    const int movie = addFile("/movie.mov", 1, 0, 1);
    const int still = addFile("/still.png", 0, 1, 0);
    const int song = addFile("/song.wav", 0, 0, 2);
    int cut = 0;
    bAssetUtils::AddSpecialTransitionAsset(manager.get(), "-- CUT --", "Cut", nullptr, &cut);

    auto list = [](bAssetFilter* f) {
        std::vector<int> ids;
        for (int i = 0; i < f->CountAssets(); ++i)
            ids.push_back(f->AssetAt(i));
        return ids;
    };
    using ids = std::vector<int>;
    bAssetFilter* capture = bAssetUtils::FilterForCaptureSources(manager.get());
    bAssetFilter* liveAudio = bAssetUtils::FilterForLiveAudioSources(manager.get());
    bAssetFilter* liveImage = bAssetUtils::FilterForLiveImageSources(manager.get());
    bAssetFilter* fileImage = bAssetUtils::FilterForFileImageSources(manager.get());
    bAssetFilter* audioFiles = bAssetUtils::FilterForAudioFiles(manager.get());
    for (bAssetFilter* f : {capture, liveAudio, liveImage, fileImage, audioFiles})
        ASSERT_NE(f, nullptr);
    EXPECT_EQ(list(capture), (ids{cam, mic, deck}));
    EXPECT_EQ(list(liveAudio), (ids{mic, deck}));
    EXPECT_EQ(list(liveImage), (ids{cam, deck}));
    EXPECT_EQ(list(fileImage), (ids{movie, still}));
    EXPECT_EQ(list(audioFiles), (ids{movie, song}));

    // The file filters keep their operators as texts.
    zRecord stored;
    ASSERT_EQ(fileImage->GetFilterCriteria(stored), 0);
    EXPECT_STREQ(stored.AsCString(kBeFilterOperator, ""), "and");
    ASSERT_EQ(stored.ChildCount(), 2);
    EXPECT_STREQ(stored.Child(1)->AsCString(kBeFilterOperator, ""), "or");
    ASSERT_EQ(stored.Child(1)->ChildCount(), 2);
    EXPECT_STREQ(stored.Child(1)->Child(0)->AsCString(kBeFilterOperator, ""), "not");

    // A sound file that turns out to hold pictures, and a movie that loses its sound.
    zRecord change;
    change.SetInt32(kMoVideoTracks, 1);
    manager->UpdateAssetInformation(song, change);
    zRecord mute;
    mute.SetInt32(kMoAudioTracks, 0);
    manager->UpdateAssetInformation(movie, mute);
    EXPECT_EQ(list(fileImage), (ids{movie, still, song}));
    EXPECT_EQ(list(audioFiles), (ids{song}));
    manager->RemoveAsset(mic);
    EXPECT_EQ(list(capture), (ids{cam, deck}));

    for (bAssetFilter* f : {capture, liveAudio, liveImage, fileImage, audioFiles})
        EXPECT_EQ(f->Release(), 0);
}

TEST_F(AssetUtils, SettingsReachTheRenderersOfLiveSourcesAndNoReferenceIsLeft) {
    const int cam = AddLive("cam", {RendererSpec{kMoVideo}});
    const int deck = AddLive("deck", {RendererSpec{kMoVideo, true}, RendererSpec{kMoAudio, true}});
    const int mic = AddLive("mic", {RendererSpec{kMoAudio, true}});
    const int plain = AddLive("plain", {RendererSpec{kMoAudio, false}});
    mold->specs["10.0.0.5"] = {RendererSpec{kMoVideo, false, true}};
    mold->specs["10.0.0.9"] = {RendererSpec{kMoVideo, false, true}};
    int remoteA = 0, remoteB = 0;
    ASSERT_EQ(bAssetUtils::AddRPCAsset(manager.get(), "10.0.0.5", nullptr, &remoteA, 1, 30), 0);
    ASSERT_EQ(bAssetUtils::AddRPCAsset(manager.get(), "10.0.0.9", nullptr, &remoteB, 1, 30), 0);
    std::map<SettingsRenderer*, int> references;
    for (auto& [url, list] : mold->made)
        for (auto* r : list)
            references[r] = r->RefCount();

    zRecord quality;
    quality.SetInt32("quality", 2);
    for (int id : {cam, deck, mic, remoteA})
        EXPECT_EQ(bAssetUtils::ChangeCaptureDevicesQuality(manager.get(), id, quality), 0);
    EXPECT_EQ(bAssetUtils::ChangeCaptureDevicesQuality(manager.get(), 4242, quality), -1);
    EXPECT_EQ(mold->made["cam"][0]->qualities, (std::vector<int>{2}));
    EXPECT_EQ(mold->made["deck"][0]->qualities, (std::vector<int>{2}));
    EXPECT_EQ(mold->made["deck"][1]->qualities, (std::vector<int>{2}));
    EXPECT_TRUE(mold->made["mic"][0]->qualities.empty()) << "live sound takes no picture quality";
    EXPECT_EQ(mold->made["10.0.0.5"][0]->qualities, (std::vector<int>{2}));
    EXPECT_FALSE(mold->made["cam"][0]->qualityHadFormat);

    for (int id : {deck, mic, plain})
        EXPECT_EQ(bAssetUtils::SetDelayForAudioAsset(manager.get(), id, 0.25f), 0);
    EXPECT_EQ(mold->made["deck"][0]->delays, (std::vector<double>{0.25}));
    EXPECT_EQ(mold->made["deck"][1]->delays, (std::vector<double>{0.25}));
    EXPECT_EQ(mold->made["mic"][0]->delays, (std::vector<double>{0.25}));

    zRecord settings;
    settings.SetInt32("fps", 15);
    EXPECT_EQ(bAssetUtils::ChangeGlobalGlimmerpostSettings(manager.get(), settings), 0);
    EXPECT_EQ(mold->made["10.0.0.5"][0]->fps, (std::vector<int>{15}));
    EXPECT_EQ(mold->made["10.0.0.9"][0]->fps, (std::vector<int>{15}));
    settings.SetInt32("fps", 5);
    EXPECT_EQ(bAssetUtils::ChangeGlimmerpostGlobalSettingsForAsset(manager.get(), remoteB, settings), 0);
    EXPECT_EQ(mold->made["10.0.0.5"][0]->fps, (std::vector<int>{15}));
    EXPECT_EQ(mold->made["10.0.0.9"][0]->fps, (std::vector<int>{15, 5}));
    EXPECT_TRUE(mold->made["cam"][0]->fps.empty());

    for (const auto& [renderer, count] : references)
        EXPECT_EQ(renderer->RefCount(), count) << "duplicates and interfaces are all released";
}

} // namespace
