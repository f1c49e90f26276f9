// The show document base: its file round trip with export settings, window
// records and a subclass's own section; older files refused or brought up to
// date through every conversion; settings-only loads; names, extensions,
// dirty state and a save that cannot reach the disk.
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bBeam.h"
#include "bDocument.h"
#include "bShowKeys.h"
#include "bTheaterDocument.h"
#include "bTheaterShow.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "soObjectSettings.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace assets_test;

namespace {

const bool gDocumentBaseNames = [] {
    for (const ro_event_key_name& key : kRoEventKeyNames)
        zStringID::Default()->Add(static_cast<int>(key.id), key.name, false);
    bBeam::RegisterKeyNames();
    zStringID::Default()->Add(static_cast<int>(kBeBorderDecor), "border_decor", false);
    return true;
}();

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/show_document_XXXXXX";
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

// An application document of version 6 with one section of its own, kept
// in a record of the document's table.
class NotesDocument : public bDocument {
public:
    NotesDocument() {
        zTableAutoLockWrite lock(&Table());
        fNotesID = Table().InsertRecord(new zRecord);
    }
    const char* get_save_document_extension() override { return "hvd"; }
    int current_version_number() override { return 6; }
    int load_document_data(bTheaterDocument& document) override {
        ++loads;
        load_record(document, "notes", fNotesID);
        return 0;
    }
    int save_document_data(bTheaterDocument& document) override {
        return save_record(document, "notes", fNotesID);
    }
    bool perform_minor_document_updates(bTheaterDocument&) override { return updates; }
    int convert_document_1_to_2(zRecord& root) override {
        steps.push_back(12);
        return bDocument::convert_document_1_to_2(root);
    }
    int convert_document_2_to_3(zRecord& root) override {
        steps.push_back(23);
        return failAt == 23 ? -77 : bDocument::convert_document_2_to_3(root);
    }
    int convert_document_3_to_4(zRecord& root) override {
        steps.push_back(34);
        return bDocument::convert_document_3_to_4(root);
    }

    zRecord* notes() { return Table().GetRecord(fNotesID); }

    std::vector<int> steps;
    int failAt = 0;
    bool updates = false;
    int loads = 0;

private:
    int fNotesID = 0;
};

struct DocumentRig {
    FactoryRig factory;
    roBufferGroup* group = new roBufferGroup;
    NotesDocument document;

    DocumentRig() {
        factory.mold->Set("dev-cam", {{Video()}});
        EXPECT_EQ(document.Initialize(group, &factory.factory, nullptr), 0);
        group->Release(); // the document holds its own reference
    }
    int addCapture(const char* name, const char* url, const char* uniqueID) {
        int id = 0;
        EXPECT_EQ(
            document.AssetManager()->AddAsset(Describe("capture", url, name, uniqueID), &id, nullptr, false),
            0);
        return id;
    }
};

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

std::vector<int> destination_ids(const zRecord& settings) {
    std::vector<int> ids;
    for (const zRecord* d : settings.ChildList())
        ids.push_back(d->AsInt32(kRoUniqueID, -1));
    return ids;
}

} // namespace

TEST(bDocument, SettingsAndSectionsSurviveSaveAndLoad) {
    TempDir temp;
    const std::string path = temp.path + "/evening.hvd";
    write_text(path, "<document version=\"6\"><output preset=\"Web\"><export>"
                     "<destination unique_id=\"3\" url=\"a\"/><destination unique_id=\"3\" url=\"b\"/>"
                     "<destination url=\"c\"/></export></output><assets/><shots/></document>");
    DocumentRig first;
    ASSERT_EQ(first.document.Load(path.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_TRUE(first.document.HasExportSettings());
    zString preset;
    zRecord settings;
    first.document.GetExportSettings(preset, settings);
    EXPECT_STREQ(preset.Str(), "Web");
    EXPECT_EQ(destination_ids(settings), (std::vector<int>{3, 4, 5}));

    zRecord windows("open_windows");
    windows.AddChild(new zRecord("editor"));
    first.document.SetOpenWindowInformation(windows);
    first.document.notes()->SetCString("text", "cue the band");
    first.document.SetDirty(true);
    ASSERT_EQ(first.document.SaveAs((temp.path + "/copy.hvd").c_str()), 0);
    EXPECT_FALSE(first.document.IsDirty());
    const std::string xml = read_text(temp.path + "/copy.hvd");
    EXPECT_EQ(xml.find("window_info"), std::string::npos); // empty record: no section
    EXPECT_NE(xml.find("<notes text=\"cue the band\""), std::string::npos);
    EXPECT_LT(xml.find("<output"), xml.find("<assets"));

    DocumentRig second;
    ASSERT_EQ(second.document.Load((temp.path + "/copy.hvd").c_str(), 0, nullptr, nullptr), 0);
    EXPECT_TRUE(second.document.IsLoaded());
    EXPECT_FALSE(second.document.IsDirty());
    EXPECT_EQ(second.document.loads, 1);
    EXPECT_STREQ(second.document.notes()->AsCString("text", ""), "cue the band");
    second.document.GetExportSettings(preset, settings);
    EXPECT_EQ(destination_ids(settings), (std::vector<int>{3, 4, 5}));
    zRecord restored;
    second.document.GetOpenWindowInformation(restored);
    ASSERT_EQ(restored.ChildCount(), 1);
    EXPECT_STREQ(restored.Child(0)->AsCString(zXML::kTagID, ""), "editor");
    second.document.GetWindowInformation(restored);
    EXPECT_TRUE(restored.IsEmpty());
    zString name;
    second.document.GetPrettyName(name);
    EXPECT_STREQ(name.Str(), "copy");
    zString file;
    ASSERT_EQ(second.document.Filename(file), 0);
    EXPECT_EQ(std::string(file.Str()), temp.path + "/copy.hvd");

    // A saved window-information record comes back.
    zRecord info;
    info.AddChild(new zRecord("main"));
    second.document.SetWindowInformation(info);
    ASSERT_EQ(second.document.Save(), 0);
    DocumentRig third;
    ASSERT_EQ(third.document.Load((temp.path + "/copy.hvd").c_str(), 0, nullptr, nullptr), 0);
    third.document.GetWindowInformation(restored);
    ASSERT_EQ(restored.ChildCount(), 1);
}

TEST(bDocument, OlderFilesAreRefusedOrBroughtUpToDate) {
    TempDir temp;
    const std::string path = temp.path + "/old.hvd";
    write_text(path,
               "<document version=\"1\"><assets>"
               "<asset type=\"capture\" name=\"Cam\" url=\"dev-cam\" unique_id=\"old-cam\" media-type=\"2\"/>"
               "</assets><shots><shot event_type=\"2\"><event event_type=\"4\"><event event_type=\"2\" "
               "channel_id=\"1\" unique_id=\"old-cam\" obj_still_scale=\"2\" obj_buildin_pos=\"1\" "
               "obj_buildout_pos=\"2\"/></event></shot></shots></document>");
    {
        DocumentRig rig;
        int version = -1;
        EXPECT_EQ(rig.document.Load(path.c_str(), 0, &version, nullptr), bTheaterDocument::kErrOlderVersion);
        EXPECT_EQ(version, 0);
        EXPECT_TRUE(rig.document.steps.empty());
        EXPECT_FALSE(rig.document.IsLoaded());
        zString file;
        EXPECT_EQ(rig.document.Filename(file), -1);
    }
    DocumentRig rig;
    const int camera = rig.addCapture("Cam", "dev-cam", "cam-now");
    int version = -1;
    ASSERT_EQ(rig.document.Load(path.c_str(), bDocument::kLoadConvertOlder, &version, nullptr), 0);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(rig.document.steps, (std::vector<int>{12, 23, 34}));
    EXPECT_TRUE(rig.document.IsDirty());

    roTheater& theater = *rig.document.Theater();
    int shot = 0, layer = 0, channel = 0;
    ASSERT_TRUE(theater.GetEventChild(theater.ArchiveContainer(), 0, &shot));
    ASSERT_TRUE(theater.GetEventChild(shot, 0, &layer));
    ASSERT_TRUE(theater.GetEventChild(layer, 0, &channel));
    const zRecord* record = theater.GetRecord(channel);
    // The capture device is the one present now, under its new unique id.
    EXPECT_STREQ(record->AsCString(kRoUniqueID, ""), "cam-now");
    EXPECT_EQ(record->AsInt32(kRoSourceID, 0), camera);
    // Positions and build-ins are in today's keys.
    EXPECT_TRUE(record->ExistsID(kSoScale));
    EXPECT_FALSE(record->ExistsName("obj_still_scale"));
    EXPECT_TRUE(record->ExistsID(kSoBuildInOut));
    EXPECT_EQ(rig.document.AssetManager()->CountAssets(0), 1 + 2); // the camera and the two transitions
}

TEST(bDocument, AFailedConversionStopsTheChainAndTheLoad) {
    TempDir temp;
    const std::string path = temp.path + "/old.hvd";
    write_text(path, "<document version=\"2\"><assets/><shots/></document>");
    DocumentRig rig;
    rig.document.failAt = 23;
    EXPECT_EQ(rig.document.Load(path.c_str(), bDocument::kLoadConvertOlder, nullptr, nullptr), -77);
    EXPECT_EQ(rig.document.steps, (std::vector<int>{23}));
    EXPECT_FALSE(rig.document.IsLoaded());

    write_text(path, "<document version=\"7\"><assets/><shots/></document>");
    DocumentRig newer;
    EXPECT_EQ(newer.document.Load(path.c_str(), bDocument::kLoadConvertOlder, nullptr, nullptr),
              bTheaterDocument::kErrNewerVersion);
    EXPECT_EQ(newer.document.Load((temp.path + "/missing.hvd").c_str(), 0, nullptr, nullptr), -1);
}

TEST(bDocument, ASettingsOnlyLoadLeavesAssetsAndShotsAlone) {
    TempDir temp;
    const std::string path = temp.path + "/settings.hvd";
    write_text(path,
               "<document version=\"6\"><output preset=\"Web\"><export><destination url=\"a\"/></export>"
               "</output><assets><asset name=\"Shot\" unique_id=\"shot-uid\" media-type=\"9\"/></assets>"
               "<shots><shot event_type=\"2\" unique_id=\"shot-uid\"/></shots></document>");
    DocumentRig rig;
    const int before = rig.document.AssetManager()->CountAssets(0);
    ASSERT_EQ(rig.document.Load(path.c_str(), bDocument::kLoadSettingsOnly, nullptr, nullptr), 0);
    EXPECT_EQ(rig.document.AssetManager()->CountAssets(0), before);
    roTheater& theater = *rig.document.Theater();
    EXPECT_EQ(theater.GetRecord(theater.ArchiveContainer())->ChildCount(), 0);
    EXPECT_TRUE(rig.document.HasExportSettings());
}

TEST(bDocument, NamesAndExtensions) {
    DocumentRig a, b;
    zString first, second, again;
    a.document.GetPrettyName(first);
    b.document.GetPrettyName(second);
    a.document.GetPrettyName(again);
    EXPECT_EQ(std::string(first.Str()), std::string(again.Str()));
    const long n = std::stol(std::string(first.Str()).substr(std::string(first.Str()).rfind(' ') + 1));
    EXPECT_EQ(std::string(second.Str()),
              std::string(first.Str()).substr(0, std::string(first.Str()).rfind(' ')) + " " +
                  std::to_string(n + 1));

    a.document.SetPrettyName("Finals");
    a.document.GetPrettyName(first);
    EXPECT_STREQ(first.Str(), "Finals");
    a.document.SetPrettyName(nullptr);
    a.document.SetFilename("/shows/Semi final.hvd");
    a.document.GetPrettyName(first);
    EXPECT_STREQ(first.Str(), "Semi final");

    struct {
        const char* path;
        const char* extension;
        const char* expected;
        bool appended;
    } cases[] = {
        {"/shows/night", nullptr, "/shows/night.hvd", true},
        {"/shows/night.hvd", nullptr, "/shows/night.hvd", false},
        {"/shows/night.xml", "xml", "/shows/night.xml", false},
        {"/shows/night.hvd", "xml", "/shows/night.hvd", false},
        {"/shows/night.v2", nullptr, "/shows/night.v2.hvd", true},
    };
    for (const auto& c : cases) {
        zString out;
        EXPECT_EQ(a.document.AppendExtensionToFilename(out, c.path, c.extension), c.appended) << c.path;
        EXPECT_STREQ(out.Str(), c.expected) << c.path;
    }
    EXPECT_FALSE(b.document.CanSave());
    EXPECT_EQ(b.document.Save(), -1);
}

TEST(bDocument, ASaveThatCannotReachTheDiskKeepsTheDocumentDirty) {
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    DocumentRig rig;
    rig.document.SetDirty(true);
    EXPECT_NE(rig.document.SaveAs("/dev/full"), 0);
    EXPECT_TRUE(rig.document.IsDirty());
    EXPECT_NE(rig.document.SaveAs("/no/such/folder/show.hvd"), 0);
    EXPECT_TRUE(rig.document.IsDirty());
}

// A save that fails half way (here: the file size limit) leaves the file
// of the last good save whole, and a failed save under a new name leaves the
// document with its own file.
TEST(bDocument, AFailedSaveKeepsTheEarlierFile) {
    TempDir temp;
    const std::string path = temp.path + "/show.hvd";
    DocumentRig rig;
    for (int i = 0; i < 40; ++i)
        rig.addCapture(("camera " + std::to_string(i)).c_str(), "dev-cam",
                       ("cam-" + std::to_string(i)).c_str());
    ASSERT_EQ(rig.document.SaveAs(path.c_str()), 0);
    const std::string good = read_text(path);
    ASSERT_GT(good.size(), 2048u);

    rig.document.SetDirty(true);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*earlier)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int saved = rig.document.Save();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, earlier);
    EXPECT_NE(saved, 0);
    EXPECT_EQ(read_text(path), good) << "the earlier file was damaged";
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
    EXPECT_TRUE(rig.document.IsDirty());

    EXPECT_NE(rig.document.SaveAs((temp.path + "/no/such/folder/other.hvd").c_str()), 0);
    zString now;
    ASSERT_EQ(rig.document.Filename(now), 0);
    EXPECT_EQ(std::string(now.Str()), path);
    EXPECT_EQ(rig.document.Save(), 0);
}

// A saved file names the document's own path as where it was saved (moved media are found again
// from there), never the name it is written under before it takes the old file's place.
TEST(bDocument, TheSavedFileRecordsTheDocumentsOwnPath) {
    TempDir temp;
    DocumentRig rig;
    const std::string path = temp.path + "/show.hvd";
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save == 0 ? "new file" : "over the earlier file");
        ASSERT_EQ(save == 0 ? rig.document.SaveAs(path.c_str()) : rig.document.Save(), 0);
        const std::string text = read_text(path);
        EXPECT_NE(text.find("original_document_path=\"" + path + "\""), std::string::npos)
            << text.substr(0, 200);
        EXPECT_EQ(text.find(".saving"), std::string::npos);
    }
}

TEST(bDocument, ScenesOtherThanTheDefaultAreNoticed) {
    DocumentRig rig;
    zRecord quad = Describe(nullptr, nullptr, "quad", "one_quad");
    quad.SetInt32(kBeMediaType, 5);
    zRecord other = Describe(nullptr, nullptr, "split", "two_split");
    other.SetInt32(kBeMediaType, 5);
    int quadID = 0, otherID = 0;
    ASSERT_EQ(rig.document.AssetManager()->AddAsset(quad, &quadID, nullptr, false), 0);
    ASSERT_EQ(rig.document.AssetManager()->AddAsset(other, &otherID, nullptr, false), 0);
    EXPECT_EQ(rig.document.GetDefaultSceneID(), quadID);

    roTheater& theater = *rig.document.Theater();
    int shot = 0, layer = 0;
    theater.LockWrite();
    ASSERT_TRUE(theater.AddEvent(kRoEventGroup, theater.ArchiveContainer(), &shot));
    ASSERT_TRUE(theater.AddEvent(kRoEventLayer, shot, &layer));
    theater.SetInt32Property(layer, kRoSceneID, quadID);
    theater.UnlockWrite();
    EXPECT_FALSE(rig.document.HasVersion3Scenes());
    theater.LockWrite();
    theater.SetInt32Property(layer, kRoSceneID, otherID);
    theater.UnlockWrite();
    EXPECT_TRUE(rig.document.HasVersion3Scenes());
}

TEST(bDocument, ObserversHearOfRealChangesOfTheDirtyFlagAndTheName) {
    DocumentRig rig;
    CountingObserver dirty, name;
    zObserverHandler handler("document observers");
    handler.AddObserver(&dirty);
    handler.AddObserver(&name);
    ASSERT_EQ(rig.document.StartObserving(dirty.ObserverID(), rig.document.DirtyID()), 0);
    ASSERT_EQ(rig.document.StartObserving(name.ObserverID(), rig.document.PrettyNameID()), 0);

    rig.document.SetDirty(false); // no change
    drain(handler);
    EXPECT_EQ(dirty.heard, 0);
    rig.document.SetDirty(true);
    drain(handler);
    EXPECT_EQ(dirty.heard, 1);
    EXPECT_TRUE(rig.document.IsDirty());
    EXPECT_EQ(name.heard, 0);
    rig.document.SetPrettyName("Finals");
    drain(handler);
    EXPECT_EQ(name.heard, 1);

    ASSERT_EQ(rig.document.StopObserving(dirty.ObserverID(), rig.document.DirtyID()), 0);
    rig.document.SetDirty(false);
    drain(handler);
    EXPECT_EQ(dirty.heard, 1);
    EXPECT_FALSE(rig.document.IsDirty());
    rig.document.StopObserving(name.ObserverID(), rig.document.PrettyNameID());
    handler.RemoveObserver(dirty.ObserverID());
    handler.RemoveObserver(name.ObserverID());
}
