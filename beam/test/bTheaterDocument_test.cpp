// Show documents written and read back into a second show: assets, shots
// with their layers, channels, filters, titles and chroma keys keep their
// references across the change of ids; dropped assets and shots stay out;
// media moved with the document are found again; wrong versions, broken XML
// and missing sections give their errors.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bBeam.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterDocument.h"
#include "bTheaterShow.h"
#include "roEventKeys.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zFileStream.h"
#include "zList.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace assets_test;

namespace {

constexpr int kVersion = 6;

void register_names() {
    for (const ro_event_key_name& key : kRoEventKeyNames)
        zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
    bBeam::RegisterKeyNames();
    zStringID::Default()->Add(static_cast<int>(kBeBorderDecor), "border_decor", false);
}

// Before any test: a name first used without its registration gets an id of
// its own, and files would then read back under the wrong keys.
const bool gDocumentTestNames = (register_names(), true);

// A folder of the test's own, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/theater_document_XXXXXX";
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

// One show over its own assets and theater. Every rig's mold knows the same
// media, as two runs of the program on one machine would.
struct DocRig {
    FactoryRig factory;
    bAssetManager assets{&factory.factory};
    roTheater theater{1000000};
    bTheaterShow* show = nullptr;

    DocRig() {
        register_names();
        factory.mold->Set("dev-cam", {{Video()}});
        factory.mold->Set("dev-mic", {{Audio()}});
        show = new bTheaterShow(assets, nullptr, theater);
    }
    ~DocRig() { delete show; }

    int addFile(const std::string& url, const char* uniqueID, bool dontSave = false) {
        factory.mold->Set(url, {{Video(), Audio()}});
        zRecord d = Describe("file", url.c_str(), uniqueID, uniqueID);
        if (dontSave) d.SetBool(kBeDontSave, true);
        int id = 0;
        EXPECT_EQ(assets.AddAsset(d, &id, nullptr, false), 0) << url;
        return id;
    }
    int addCapture(const char* url, const char* uniqueID) {
        int id = 0;
        EXPECT_EQ(assets.AddAsset(Describe("capture", url, uniqueID, uniqueID), &id, nullptr, false), 0);
        return id;
    }
    int addPlain(int mediaType, const char* uniqueID, int shotID = 0, bool dontSave = false) {
        zRecord d = Describe(nullptr, nullptr, uniqueID, uniqueID);
        d.SetInt32(kBeMediaType, mediaType);
        if (shotID) d.SetInt32(kBeShotID, shotID);
        if (dontSave) d.SetBool(kBeDontSave, true);
        int id = 0;
        EXPECT_EQ(assets.AddAsset(d, &id, nullptr, false), 0);
        return id;
    }
    zRecord* record(int event) { return theater.GetRecord(event); }
    int archivedShot(int n) {
        int id = 0;
        theater.GetEventChild(theater.ArchiveContainer(), static_cast<unsigned>(n), &id);
        return id;
    }
    int archivedCount() { return record(theater.ArchiveContainer())->ChildCount(); }

    int save(const std::string& path) {
        bTheaterDocument document(assets, *show);
        document.RegisterAssetVariableID(kBeBorderDecor);
        zFileStream file(path.c_str(), zStream::kWrite);
        EXPECT_EQ(file.Open(), 0);
        const int result = document.Save(file, kVersion);
        file.Close();
        return result;
    }
    // Load and parse; the code of the first step that failed.
    int load(const std::string& path, bTheaterDocument& document, int expected = kVersion) {
        document.RegisterAssetVariableID(kBeBorderDecor);
        zFileStream file(path.c_str(), zStream::kRead | zStream::kSeek);
        if (file.Open() != 0) return -9999;
        zRecord fullText;
        int result = document.Load(file, expected, fullText);
        file.Close();
        if (result == 0) result = document.Parse(expected);
        return result;
    }
};

// The layer children of an event, in order.
std::vector<zRecord*> children_of_type(zRecord* record, int type) {
    std::vector<zRecord*> found;
    for (zRecord* child : record->ChildList())
        if (child->AsInt32(kRoEventType, 0) == type) found.push_back(child);
    return found;
}

zRecord* find_tagged(zRecord* record, const char* tag) {
    return zXML::LocateTag(*record, zXML::kTagID, tag);
}

} // namespace

TEST(bTheaterDocument, AShowReadsBackWithItsReferencesMappedToTheNewIDs) {
    TempDir dirFolder;
    const std::string& dir = dirFolder.path;
    const std::string clipPath = dir + "/clip.mov";
    write_text(clipPath, "clip");
    const std::string docPath = dir + "/show.hvd";

    DocRig saved;
    // A few assets first so the second show's ids differ.
    const int clip = saved.addFile(clipPath, "clip-uid");
    const int scene = saved.addPlain(5, "scene-uid");
    const int camera = saved.addCapture("dev-cam", "cam-uid");
    saved.addFile(dir + "/temp.mov", "temp-uid", true); // never saved

    bShot shot, dropped, orphan;
    ASSERT_EQ(saved.show->CreateNewShot(shot, false), 0);
    ASSERT_EQ(saved.show->CreateNewShot(dropped, false), 0);
    ASSERT_EQ(saved.show->CreateNewShot(orphan, false), 0);
    saved.addPlain(9, "shot-uid", shot.EventID());
    saved.addPlain(9, "dropped-uid", dropped.EventID(), true);

    // Three layers; the first shows the scene, its channel the clip.
    bShot::Layer layers[3];
    for (auto& layer : layers)
        ASSERT_EQ(shot.CreateLayer(layer), 0);
    layers[0].SetSceneID(scene);
    bShot::Channel channel;
    ASSERT_EQ(layers[0].ChannelA(channel, true), 0);
    ASSERT_EQ(saved.show->SetAssetToChannel(clip, channel, 6), 0);
    bShot::Channel live;
    ASSERT_EQ(layers[1].ChannelA(live, true), 0);
    ASSERT_EQ(saved.show->SetAssetToChannel(camera, live, 6), 0);

    int configID = 0;
    {
        saved.theater.LockWrite();
        zRecord* channelRecord = saved.record(channel.EventID());
        channelRecord->SetInt32(kBeBorderDecor, clip);
        // A title text, a chroma-key configuration and a filter with a picture.
        auto* veil = new zRecord("veil_graphic");
        auto* text = new zRecord("text");
        text->SetCString("text", "Goal #1 & #2");
        veil->AddChild(text);
        channelRecord->AddChild(veil);
        zRecord* configurations = saved.show->GetChromaConfigRecord();
        auto* config = new zRecord("config");
        config->SetFloat("ck_key_angle", 0.5f);
        configID = configurations->AddChild(config);
        channelRecord->SetInt32(kRoChromaConfigID, configID);
        int filter = 0;
        ASSERT_TRUE(saved.theater.AddEvent(kRoEventFilter, channel.EventID(), &filter, 777));
        zRecord* filterRecord = saved.record(filter);
        filterRecord->SetCString(kRoUniqueID, "no-such-filter");
        auto* list = new zRecord("filter_list");
        auto* entry = new zRecord;
        roFilterAccessor(entry).SetFilterInfo("Mask", "CIMask");
        roFilterAccessor(entry).Param_AddImageID("image", clip);
        list->AddChild(entry);
        filterRecord->AddChild(list);
        saved.theater.UnlockWrite();
    }
    ASSERT_EQ(saved.save(docPath), 0);

    const std::string xml = read_text(docPath);
    EXPECT_EQ(xml.rfind("<document", 0), 0u) << "no declaration before the root";
    EXPECT_NE(xml.find("Goal &amp;#35;1 &amp; &amp;#35;2"), std::string::npos);
    EXPECT_EQ(xml.find("temp-uid"), std::string::npos);
    EXPECT_EQ(xml.find("dropped-uid\" event_type"), std::string::npos);
    EXPECT_NE(xml.find("\n\t<assets"), std::string::npos);
    // The peer reads what we wrote.
    ASSERT_EQ(std::system(("xmllint --noout " + docPath).c_str()), 0);

    DocRig loaded;
    loaded.addPlain(5, "unrelated-1");
    loaded.addPlain(5, "unrelated-2");
    loaded.addPlain(5, "scene-uid"); // scenes come with the program, never from the file
    loaded.factory.mold->Set(clipPath, {{Video(), Audio()}});
    bTheaterDocument document(loaded.assets, *loaded.show);
    ASSERT_EQ(loaded.load(docPath, document), 0);
    EXPECT_STREQ(document.OldPath(), docPath.c_str());

    const int newClip = loaded.assets.FindAssetForUniqueID("clip-uid");
    const int newScene = loaded.assets.FindAssetForUniqueID("scene-uid");
    const int newShotAsset = loaded.assets.FindAssetForUniqueID("shot-uid");
    ASSERT_NE(newClip, 0);
    ASSERT_NE(newScene, 0);
    ASSERT_NE(newShotAsset, 0);
    EXPECT_NE(newClip, clip);
    EXPECT_EQ(loaded.assets.FindAssetForUniqueID("temp-uid"), 0);
    EXPECT_EQ(loaded.assets.FindAssetForUniqueID("dropped-uid"), 0);

    ASSERT_EQ(loaded.archivedCount(), 1);
    const int shotID = loaded.archivedShot(0);
    zRecord* newShot = loaded.record(shotID);
    EXPECT_EQ(newShot->AsInt32(kRoSourceID, 0), newShotAsset);
    int assetForShot = 0;
    EXPECT_EQ(loaded.assets.AssetIDForShotID(shotID, &assetForShot), 0);
    EXPECT_EQ(assetForShot, newShotAsset);

    auto newLayers = children_of_type(newShot, kRoEventLayer);
    ASSERT_EQ(newLayers.size(), 3u);
    EXPECT_EQ(newLayers[0]->AsInt32(kRoZOrder, 0), 5);
    EXPECT_EQ(newLayers[1]->AsInt32(kRoZOrder, 0), 10);
    EXPECT_EQ(newLayers[2]->AsInt32(kRoZOrder, 0), 15);
    EXPECT_EQ(newLayers[0]->AsInt32(kRoSceneID, 0), newScene);
    EXPECT_FALSE(newLayers[0]->ExistsID(kRoUniqueID));

    auto channels = children_of_type(newLayers[0], kRoEventGroup);
    ASSERT_EQ(channels.size(), 1u);
    zRecord* newChannel = channels[0];
    EXPECT_EQ(newChannel->AsInt32(kRoSourceID, 0), newClip);
    EXPECT_EQ(newChannel->AsInt32(kBeBorderDecor, 0), newClip);
    auto infos = children_of_type(newChannel, kRoEventMedia);
    ASSERT_EQ(infos.size(), 2u);
    for (zRecord* info : infos) {
        const int slot = info->AsInt32(kRoMediaType, 0) == static_cast<int>(kMoVideo) ? 0 : 1;
        EXPECT_EQ(info->AsInt32(kRoSourceID, 0), loaded.assets.GetIDForAssetRenderer(newClip, slot));
    }

    zRecord* text = find_tagged(newChannel, "text");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->AsCString("text", ""), "Goal #1 & #2");

    // The channel names the configuration by its new record id.
    zRecord* configurations = loaded.show->GetChromaConfigRecord();
    ASSERT_EQ(configurations->ChildCount(), 1);
    EXPECT_STREQ(configurations->AsCString(zXML::kTagID, ""), "chroma_key_data");
    EXPECT_EQ(newChannel->AsInt32(kRoChromaConfigID, 0), configurations->Child(0)->RecordID());
    EXPECT_FLOAT_EQ(configurations->Child(0)->AsFloat("ck_key_angle", 0), 0.5f);

    auto filters = children_of_type(newChannel, kRoEventFilter);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_FALSE(filters[0]->ExistsID(kRoSourceID)); // the filter asset is not there
    zRecord* list = find_tagged(filters[0], "filter_list");
    ASSERT_NE(list, nullptr);
    roFilterAccessor entry(list->Child(0));
    zString name;
    int picture = 0;
    ASSERT_EQ(entry.Param_GetImageID(0, name, picture), 0);
    EXPECT_EQ(picture, newClip);

    // The live source keeps its channel.
    auto liveChannels = children_of_type(newLayers[1], kRoEventGroup);
    ASSERT_EQ(liveChannels.size(), 1u);
    EXPECT_EQ(liveChannels[0]->AsInt32(kRoSourceID, 0), loaded.assets.FindAssetForUniqueID("cam-uid"));

    // Section lookups do not descend into the parsed shots.
    zRecord found;
    EXPECT_EQ(document.GetNamedData("text", found), -1);
}

TEST(bTheaterDocument, NamedSectionsComeFirstAndAShowWithoutChromaKeysWritesAnEmptyElement) {
    TempDir dirFolder;
    const std::string& dir = dirFolder.path;
    const std::string docPath = dir + "/plain.hvd";
    DocRig saved;
    {
        bTheaterDocument document(saved.assets, *saved.show);
        zRecord settings;
        settings.SetCString("preset", "Web");
        auto* destination = new zRecord("destination");
        destination->SetCString("url", "rtmp://example/live");
        settings.AddChild(destination);
        ASSERT_EQ(document.SetNamedData("output", settings), 0);
        zFileStream file(docPath.c_str(), zStream::kWrite);
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(document.Save(file, kVersion), 0);
        file.Close();
    }
    const std::string xml = read_text(docPath);
    const size_t output = xml.find("<output");
    const size_t assets = xml.find("<assets");
    const size_t empty = xml.find("<xml_tag />");
    const size_t shots = xml.find("<shots");
    ASSERT_NE(empty, std::string::npos) << xml;
    EXPECT_LT(output, assets);
    EXPECT_LT(assets, empty);
    EXPECT_LT(empty, shots);
    EXPECT_NE(xml.find("os=\"macosx\""), std::string::npos);

    DocRig loaded;
    bTheaterDocument document(loaded.assets, *loaded.show);
    ASSERT_EQ(loaded.load(docPath, document), 0);
    EXPECT_EQ(document.LoadedVersion(0), kVersion);
    zRecord output_;
    ASSERT_EQ(document.GetNamedData("output", output_), 0);
    EXPECT_STREQ(output_.AsCString("preset", ""), "Web");
    ASSERT_EQ(output_.ChildCount(), 1);
    EXPECT_STREQ(output_.Child(0)->AsCString("url", ""), "rtmp://example/live");
    EXPECT_EQ(loaded.show->GetChromaConfigRecord()->ChildCount(), 0);
}

TEST(bTheaterDocument, BadFilesGiveTheirErrors) {
    TempDir dirFolder;
    const std::string& dir = dirFolder.path;
    struct {
        const char* name;
        const char* xml;
        int load;  // Load's answer
        int parse; // Parse's answer when Load succeeded
    } cases[] = {
        {"newer", "<document version=\"7\"><assets/><shots/></document>", -11301, 0},
        {"older", "<document version=\"5\"><assets/><shots/></document>", -11302, 0},
        {"no version", "<document><assets/><shots/></document>", -11302, 0},
        {"broken", "<document version=\"6\"><assets></document>", -1, 0},
        {"not xml", "this is no document", -1, 0},
        {"empty", "", -1, 0},
        {"no shots", "<document version=\"6\"><assets/></document>", 0, -1},
        {"no assets", "<document version=\"6\"><shots/></document>", 0, -1},
        {"version text", "<document version=\"six\"><assets/><shots/></document>", -11302, 0},
        // Wrong types and stray values load without a crash.
        {"odd values",
         "<document version=\"6\"><assets><asset unique_id=\"42\" media-type=\"x\"/><asset/>text</assets>"
         "<chroma_key_configurations><chroma_key_configuration chroma_config_id=\"zz\"/>"
         "</chroma_key_configurations><shots><shot unique_id=\"nope\"><event event_type=\"4\" unique_id=\"\">"
         "<event event_type=\"2\" unique_id=\"\" chroma_config_id=\"99\"><event event_type=\"1\"/></event>"
         "<event event_type=\"7\"><filter_list><filter><parameter type=\"imag\" value=\"q\"/></filter>"
         "</filter_list></event></event></shot>stray</shots></document>",
         0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/case.hvd";
        write_text(path, c.xml);
        DocRig rig;
        bTheaterDocument document(rig.assets, *rig.show);
        zFileStream file(path.c_str(), zStream::kRead | zStream::kSeek);
        ASSERT_EQ(file.Open(), 0);
        zRecord fullText;
        EXPECT_EQ(document.Load(file, kVersion, fullText), c.load) << c.name;
        file.Close();
        if (c.load == 0) {
            EXPECT_EQ(document.Parse(kVersion), c.parse) << c.name;
        }
    }
}

TEST(bTheaterDocument, OddValuesStillBuildAShot) {
    TempDir dirFolder;
    const std::string& dir = dirFolder.path;
    const std::string path = dir + "/odd.hvd";
    write_text(path, "<document version=\"6\"><assets><asset unique_id=\"42\" media-type=\"5\"/></assets>"
                     "<shots><shot unique_id=\"nope\"><event event_type=\"4\"><event event_type=\"2\" "
                     "chroma_config_id=\"99\"/></event></shot></shots></document>");
    DocRig rig;
    bTheaterDocument document(rig.assets, *rig.show);
    ASSERT_EQ(rig.load(path, document), 0);
    // A numeric unique id is kept as text.
    EXPECT_NE(rig.assets.FindAssetForUniqueID("42"), 0);
    ASSERT_EQ(rig.archivedCount(), 1);
    zRecord* shot = rig.record(rig.archivedShot(0));
    EXPECT_EQ(shot->AsInt32(kRoSourceID, -1), 0);
    auto layers = children_of_type(shot, kRoEventLayer);
    ASSERT_EQ(layers.size(), 1u);
    auto channels = children_of_type(layers[0], kRoEventGroup);
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_FALSE(channels[0]->ExistsID(kRoChromaConfigID)); // names no configuration
}

TEST(bTheaterDocument, APresentLiveSourceTakesTheSavedDescriptionInsteadOfASecondAsset) {
    TempDir dirFolder;
    const std::string& dir = dirFolder.path;
    const std::string docPath = dir + "/live.hvd";
    {
        DocRig saved;
        saved.addCapture("dev-cam", "cam-uid");
        saved.addCapture("dev-mic", "mic-uid");
        ASSERT_EQ(saved.save(docPath), 0);
    }
    // The test renderers describe their source as its "reference".
    EXPECT_NE(read_text(docPath).find("reference=\"dev-cam\""), std::string::npos);

    DocRig loaded;
    const int camera = loaded.addCapture("dev-cam", "cam-uid");
    zRecord newDevice = Describe("capture", "dev-new", "New", "new-uid");
    loaded.factory.mold->Set("dev-new", {{Video()}});
    int fresh = 0;
    ASSERT_EQ(loaded.assets.AddAsset(newDevice, &fresh, nullptr, false), 0);
    const int before = loaded.assets.CountAssets(0);

    bTheaterDocument document(loaded.assets, *loaded.show);
    ASSERT_EQ(loaded.load(docPath, document), 0);
    EXPECT_EQ(loaded.assets.FindAssetForUniqueID("cam-uid"), camera);
    EXPECT_EQ(loaded.assets.CountAssets(0), before + 1); // the microphone only
    auto made = loaded.factory.mold->Made("dev-cam");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.front()->ChangedTo(), "dev-cam");

    zList<int> news;
    ASSERT_EQ(document.GetNewCaptureDevices(news), 0);
    ASSERT_EQ(news.Count(), 1u);
    EXPECT_EQ(*news.begin(), fresh);
}

TEST(bTheaterDocument, MediaMovedWithTheDocumentAreFoundInTheNewFolder) {
    TempDir firstFolder;
    const std::string& first = firstFolder.path;
    TempDir secondFolder;
    const std::string& second = secondFolder.path;
    ASSERT_EQ(mkdir((first + "/media").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((second + "/media").c_str(), 0700), 0);
    const std::string oldClip = first + "/media/clip.mov";
    const std::string newClip = second + "/media/clip.mov";
    write_text(oldClip, "clip");
    {
        DocRig saved;
        saved.addFile(oldClip, "clip-uid");
        saved.addFile(first + "/../elsewhere.mov", "outside-uid");
        // A sibling folder whose name only begins like the document's.
        saved.addFile(first + "reel/clip.mov", "sibling-uid");
        ASSERT_EQ(saved.save(first + "/show.hvd"), 0);
    }
    // The user moves the folder.
    write_text(second + "/show.hvd", read_text(first + "/show.hvd"));
    write_text(newClip, "clip");
    std::remove(oldClip.c_str());
    ASSERT_EQ(mkdir((second + "/reel").c_str(), 0700), 0);
    write_text(second + "/reel/clip.mov", "not the sibling's clip");

    DocRig loaded;
    loaded.factory.mold->Set(newClip, {{Video()}});
    loaded.factory.mold->Set(second + "/reel/clip.mov", {{Video()}}); // would link, were the sibling rebased
    bTheaterDocument document(loaded.assets, *loaded.show);
    ASSERT_EQ(loaded.load(second + "/show.hvd", document), 0);
    zRecord asset;
    ASSERT_EQ(loaded.assets.GetAssetInformation(loaded.assets.FindAssetForUniqueID("clip-uid"), asset), 0);
    EXPECT_STREQ(asset.AsCString(kBeURL, ""), newClip.c_str());
    EXPECT_FALSE(asset.AsBool(kBeIsUnlinked, false));
    // A file outside the document's folder is kept as it was, unlinked.
    ASSERT_EQ(loaded.assets.GetAssetInformation(loaded.assets.FindAssetForUniqueID("outside-uid"), asset), 0);
    EXPECT_TRUE(asset.AsBool(kBeIsUnlinked, false));
    ASSERT_EQ(loaded.assets.GetAssetInformation(loaded.assets.FindAssetForUniqueID("sibling-uid"), asset), 0);
    EXPECT_EQ(std::string(asset.AsCString(kBeURL, "")), first + "reel/clip.mov");
    EXPECT_TRUE(asset.AsBool(kBeIsUnlinked, false));
}

TEST(bTheaterDocument, FullTextSectionsKeepTheirText) {
    TempDir dirFolder;
    const std::string& dir = dirFolder.path;
    const std::string path = dir + "/notes.hvd";
    write_text(path, "<document version=\"6\"><notes>  two  words </notes><other>  gone </other>"
                     "<assets/><shots/></document>");
    for (bool full : {false, true}) {
        DocRig rig;
        bTheaterDocument document(rig.assets, *rig.show);
        zRecord fullText;
        if (full) fullText.AddChild(new zRecord("notes"));
        zFileStream file(path.c_str(), zStream::kRead | zStream::kSeek);
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(document.Load(file, kVersion, fullText), 0);
        zRecord notes, other;
        ASSERT_EQ(document.GetNamedData("notes", notes), 0);
        ASSERT_EQ(document.GetNamedData("other", other), 0);
        EXPECT_STREQ(zXML::GetText(notes, 0), full ? "  two  words " : "two  words ") << full;
        EXPECT_STREQ(zXML::GetText(other, 0), full ? "" : "gone ") << full;
    }
}

TEST(bTheaterDocument, AStreamWithoutAPathWritesNoOriginalPath) {
    DocRig rig;
    bTheaterDocument document(rig.assets, *rig.show);
    zBuffer buffer;
    zBufferStream stream(buffer, 1024);
    ASSERT_EQ(document.Save(stream, kVersion), 0);
    const std::string xml(reinterpret_cast<const char*>(buffer.GetData()), stream.Position());
    EXPECT_EQ(xml.rfind("<document version=\"6\" os=\"macosx\">", 0), 0u) << xml;
    EXPECT_EQ(xml.find("original_document_path"), std::string::npos);
}

// Every cut of a real document, and every attribute value replaced by values
// of the wrong kind, loads to a result or an error: never a crash.
TEST(bTheaterDocument, DamagedCopiesOfARealDocumentNeverCrash) {
    TempDir folder;
    const std::string& dir = folder.path;
    const std::string clipPath = dir + "/clip.mov";
    write_text(clipPath, "clip");
    std::string xml;
    {
        DocRig saved;
        const int clip = saved.addFile(clipPath, "clip-uid");
        saved.addCapture("dev-cam", "cam-uid");
        bShot shot;
        ASSERT_EQ(saved.show->CreateNewShot(shot, false), 0);
        saved.addPlain(9, "shot-uid", shot.EventID());
        bShot::Layer layer;
        ASSERT_EQ(shot.CreateLayer(layer), 0);
        bShot::Channel channel;
        ASSERT_EQ(layer.ChannelA(channel, true), 0);
        ASSERT_EQ(saved.show->SetAssetToChannel(clip, channel, 6), 0);
        saved.theater.LockWrite();
        auto* config = new zRecord("config");
        const int configID = saved.show->GetChromaConfigRecord()->AddChild(config);
        saved.record(channel.EventID())->SetInt32(kRoChromaConfigID, configID);
        saved.record(channel.EventID())->SetInt32(kBeBorderDecor, clip);
        saved.theater.UnlockWrite();
        ASSERT_EQ(saved.save(dir + "/whole.hvd"), 0);
        xml = read_text(dir + "/whole.hvd");
    }
    ASSERT_GT(xml.size(), 200u);

    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < xml.size(); cut += xml.size() / 40 + 1)
        damaged.push_back(xml.substr(0, cut));
    for (const char* value : {"", "-1", "0", "2147483648", "abc", "1e40", "&#35;&#35;"}) {
        std::string copy;
        for (size_t at = 0; at < xml.size();) {
            const size_t open = xml.find("=\"", at);
            if (open == std::string::npos) {
                copy += xml.substr(at);
                break;
            }
            const size_t close = xml.find('"', open + 2);
            copy += xml.substr(at, open + 2 - at);
            // The version stays, so the damaged values reach the show.
            copy += xml.compare(open - 7, 7, "version") == 0 ? xml.substr(open + 2, close - open - 2) : value;
            at = close;
        }
        damaged.push_back(copy);
    }
    const size_t firstMutated = damaged.size() - 7;
    int mutatedLoaded = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        write_text(dir + "/damaged.hvd", damaged[i]);
        DocRig rig;
        bTheaterDocument document(rig.assets, *rig.show);
        const int result = rig.load(dir + "/damaged.hvd", document);
        EXPECT_TRUE(result == 0 || result == -1 || result == bTheaterDocument::kErrNewerVersion ||
                    result == bTheaterDocument::kErrOlderVersion)
            << i << ": " << result;
        if (i >= firstMutated && result == 0) ++mutatedLoaded;
        zList<int> devices;
        document.GetNewCaptureDevices(devices);
    }
    EXPECT_EQ(mutatedLoaded, 7) << "the damaged values must reach the show";
}
