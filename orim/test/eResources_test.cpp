// Finding the application's files by resource name.
#include "eResources.h"

#include "appkit/akBundle.h"
#include "eIconGroups.h"
#include "eMacUtils.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "ePrefs.h"
#include "zColor.h"
#include "zRect.h"
#include "zStringID.h"
#include "zXML.h"

#include "clPicture.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

const std::string kData = HALVANE_TEST_DATA;

} // namespace

TEST(eResourcesTest, ResolvesNamesThroughTheTable) {
    eResources resources;
    zString path;
    EXPECT_EQ(resources.GetResourcePath("fonts.xml", path), -1); // no base path yet
    std::string base = kData + "/orimapp/Resources";
    ASSERT_EQ(resources.SetBasePaths(base.c_str(), "/plugins"), 0);

    EXPECT_EQ(resources.GetResourcePath("", path), 0);
    EXPECT_EQ(std::string(path.Str()), base);
    // Mapped through "resources.xml": folder and file joined.
    EXPECT_STREQ(resources.file_name_for_resource("gui"), "gui/app_gui.xml");
    EXPECT_EQ(resources.GetResourcePath("gui", path), 0);
    EXPECT_EQ(std::string(path.Str()), base + "/gui/app_gui.xml");
    // An entry without a file is skipped: the name maps to itself.
    EXPECT_STREQ(resources.file_name_for_resource("nameless"), "nameless");
    // A folder under the base resolves; a file beside the resources folder too.
    EXPECT_EQ(resources.GetResourcePath("gui/", path), 0);
    EXPECT_EQ(resources.GetResourcePath("beside.txt", path), 0);
    EXPECT_EQ(std::string(path.Str()), kData + "/orimapp/beside.txt");
    // Missing: the candidate under the base is left in the output.
    EXPECT_EQ(resources.GetResourcePath("missing.xml", path), -1);
    EXPECT_EQ(std::string(path.Str()), base + "/missing.xml");
    zString plugins;
    EXPECT_EQ(resources.GetPluginPath(plugins), 0);
    EXPECT_STREQ(plugins, "/plugins");
}

TEST(eResourcesTest, CreatesAMissingFileWhenAsked) {
    char tmpl[] = "/tmp/orim_resources_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    eResources resources;
    resources.SetBasePaths(dir.c_str(), nullptr);
    zString path;
    EXPECT_EQ(resources.GetResourcePath("made.txt", path, true), 0);
    struct stat st;
    EXPECT_EQ(stat((dir + "/made.txt").c_str(), &st), 0);
    EXPECT_EQ(resources.GetResourcePath("no_folder/made.txt", path, true), -1);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

TEST(eResourcesTest, TakesTheApplicationName) {
    eResources resources;
    zRecord info;
    info.SetCString("name", "Halvane");
    resources.SetAppInfo(info);
    EXPECT_STREQ(resources.AppName(), "Halvane");
}

namespace {

// A temporary folder with the user's XDG folders pointing into it.
class eResourcesFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orim_folders_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"}) {
            const char* v = getenv(name);
            saved.push_back(v ? std::make_pair(true, std::string(v)) : std::make_pair(false, std::string()));
        }
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        const char* names[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"};
        for (size_t i = 0; i < 3; ++i) {
            if (saved[i].first)
                setenv(names[i], saved[i].second.c_str(), 1);
            else
                unsetenv(names[i]);
        }
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    static bool IsFolder(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool IsFile(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    static void Write(const std::string& path, const std::string& text) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::string dir;
    std::vector<std::pair<bool, std::string>> saved;
};

} // namespace

TEST_F(eResourcesFoldersTest, StandardFoldersFollowTheUsersSettings) {
    eResources resources;
    zString path;
    // The data folder is made with its parents, the sub-folder joined.
    EXPECT_EQ(resources.GetDataDirectory(path, 2, "Quor Software"), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/config/Quor Software");
    EXPECT_TRUE(IsFolder(dir + "/config/Quor Software"));
    EXPECT_EQ(resources.GetDataDirectory(path, 2), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/config");
    EXPECT_EQ(resources.GetLogDirectory(path), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/state");
    // The application's log folder needs the application's name.
    EXPECT_EQ(resources.GetAppLogDirectory(path), -1);
    zRecord info;
    info.SetCString("name", "Halvane");
    resources.SetAppInfo(info);
    EXPECT_EQ(resources.GetAppLogDirectory(path), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/state/Halvane");
    EXPECT_EQ(resources.GetCommonDirectory(path), 0);
    EXPECT_NE(std::string(path.Str()).find("/Halvane"), std::string::npos);
    // A sub-folder that cannot be made: the making's error.
    Write(dir + "/config/blocker", "x");
    EXPECT_EQ(resources.GetDataDirectory(path, 2, "blocker/inner"), -1);
}

TEST_F(eResourcesFoldersTest, PluginXMLFilesComeFromTheLoadedBundleWithDashesOrBlanksSwapped) {
    std::string contents = dir + "/Renderer.bundle/Contents";
    ASSERT_EQ(system(("mkdir -p '" + contents + "/Resources'").c_str()), 0);
    Write(contents + "/Resources/settings.xml", "<settings size=\"12\"><item name=\"a\"/></settings>");
    Write(contents + "/Resources/broken.xml", "<settings size=\"12\"><item name=");
    akBundle::RegisterLoadedBundle("net.orvelle.halvane-renderer", contents.c_str());
    eResources resources;
    zRecord out;
    EXPECT_EQ(resources.ReadPluginXMLFile(out, "settings.xml", "ignored", "net.orvelle.halvane-renderer"), 0);
    EXPECT_EQ(out.AsInt32("size", 0), 12);
    EXPECT_EQ(out.ChildCount(), 1);
    // Blanks become dashes on the retry.
    zRecord retried;
    EXPECT_EQ(resources.ReadPluginXMLFile(retried, "settings.xml", "", "net.orvelle.halvane renderer"), 0);
    EXPECT_EQ(retried.AsInt32("size", 0), 12);
    // And dashes become blanks.
    akBundle::RegisterLoadedBundle("Quor Source", contents.c_str());
    zRecord dashed;
    EXPECT_EQ(resources.ReadPluginXMLFile(dashed, "settings.xml", "", "Quor-Source"), 0);
    zRecord none;
    EXPECT_EQ(resources.ReadPluginXMLFile(none, "settings.xml", "", "net.orvelle.missing"), -1);
    EXPECT_EQ(resources.ReadPluginXMLFile(none, "broken.xml", "", "Quor Source"), -1);
    EXPECT_EQ(resources.ReadPluginXMLFile(none, std::string(2100, 'a').c_str(), "", "Quor Source"), -1);
    akBundle::UnregisterLoadedBundle("net.orvelle.halvane-renderer");
    akBundle::UnregisterLoadedBundle("Quor Source");
}

TEST(eIconGroupsTest, StatesColoursAndDefaults) {
    eResources resources;
    std::string base = kData + "/orimapp/Resources";
    resources.SetBasePaths(base.c_str(), nullptr);
    eIconGroups icons(&resources);
    EXPECT_STREQ(icons.GetIconName("play", 0, "dflt"), "play_n.png");
    EXPECT_STREQ(icons.GetIconName("play", 1, "dflt"), "play_o.png");
    EXPECT_STREQ(icons.GetIconName("play", 2, "dflt"), "dflt");
    EXPECT_STREQ(icons.GetIconName("missing", 0, "dflt"), "dflt");
    // A state past the table is the id of the attribute itself.
    EXPECT_STREQ(icons.GetIconName("play", unsigned(zStringID::ID("over")), "dflt"), "play_o.png");
    // Only the normal colour: every state falls back to it; disabled halves it.
    EXPECT_EQ(icons.GetIconFontColor("play", 0), zColor(200, 100, 50, 255));
    EXPECT_EQ(icons.GetIconFontColor("play", 1), zColor(200, 100, 50, 255));
    EXPECT_EQ(icons.GetIconFontColor("play", 3), zColor(100, 50, 25, 255));
    EXPECT_EQ(icons.GetIconFontColor("missing", 3), zColor(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(icons.GetDisabledAlpha("play", 0.5f), 0.5f);
    EXPECT_EQ(icons.GetTextBorder("play", zRect(1, 2, 3, 4)), zRect(1, 2, 3, 4));

    zRecord extra;
    ASSERT_EQ(zXML::ParseBuffer(1, &extra,
                                "<icons><icon name=\"rec\" down_text_color=\"#10203080\" "
                                "normal_text_color=\"#FF0000\" disabled_alpha=\"0.25\" "
                                "disabled_color=\"1,2,3\" text_border=\"4,3,2,1\"/></icons>"),
              0);
    EXPECT_TRUE(icons.AddIcons(extra));
    EXPECT_EQ(icons.GetIconFontColor("rec", 2), zColor(0x10, 0x20, 0x30, 0x80));
    EXPECT_EQ(icons.GetIconFontColor("rec", 6), zColor(0x10, 0x20, 0x30, 0x80));
    EXPECT_EQ(icons.GetIconFontColor("rec", 1), zColor(255, 0, 0, 255)); // no over colour: normal
    EXPECT_EQ(icons.GetIconFontColor("rec", 3), zColor(127, 0, 0, 255));
    EXPECT_FLOAT_EQ(icons.GetDisabledAlpha("rec", 1.0f), 0.25f);
    EXPECT_EQ(icons.GetDisabledColor("rec", zColor()), zColor(1, 2, 3, 255));
    EXPECT_EQ(icons.GetTextBorder("rec", zRect()), zRect(4, 3, 2, 1));
}

TEST(eIconGroupsTest, AMissingIconFileGivesEmptyTableAndDefaults) {
    eResources resources;
    char tmpl[] = "/tmp/orim_icons_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    resources.SetBasePaths(tmpl, nullptr);
    eIconGroups icons(&resources);
    EXPECT_EQ(icons.LoadIconGroupsFromDisk(), -1);
    EXPECT_EQ(icons.GetIconFontColor("play", 0), zColor());
    zRecord extra;
    EXPECT_FALSE(icons.AddIcons(extra));
    rmdir(tmpl);
}

// ---- resource pictures

TEST(eResourcePicturesTest, NamesFindTheApplicationsAndThePlugInsPictures) {
    eResources resources;
    eResourcePictures pictures(&resources);
    // No resources folder yet: nothing, and nothing breaks.
    EXPECT_EQ(pictures.GetByName("plain.png"), nullptr);
    EXPECT_EQ(pictures.GetByURL("plain.png"), nullptr);
    pictures.Return(nullptr);

    const std::string root = kData + "/pictures";
    resources.SetBasePaths((root + "/Resources").c_str(), (root + "/PlugIns").c_str());
    eIconGroups icons(&resources);
    ePurse purse;
    purse.resources = &resources;
    purse.iconGroups = &icons;
    purse.resourcePictures = &pictures;

    // Told apart by width: plain.png 3 (also in the plug-in folder, which
    // comes later), the mapped badge 4, the plug-in's lamp.png 6.
    struct Case {
        const char* name;
        int before; // width before the plug-in folder is added, 0 for none
        int after;
    } cases[] = {
        {"plain.png", 3, 3}, {"badge", 4, 4},       {"badges/badge.png", 4, 4},
        {"lamp.png", 0, 6},  {"missing.png", 0, 0}, {"badges", 0, 0},
        {"", 0, 0},
    };
    auto width_of = [&](const char* name) {
        clPicture* picture = pictures.GetByName(name);
        const int width = picture ? picture->Width() : 0;
        pictures.Return(picture);
        return width;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(width_of(c.name), c.before);
    }
    EXPECT_EQ(pictures.GetByName(nullptr), nullptr);
    purse.AddPathToResourcePictures((root + "/PlugIns/Lamp/Contents/Resources/images").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(width_of(c.name), c.after);
    }

    // One picture per name, shared, and given back without harm.
    clPicture* first = pictures.GetByName("badge");
    clPicture* second = pictures.GetByName("badge");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    pictures.Return(first);
    pictures.Return(second);
    EXPECT_EQ(pictures.GetByName("badge"), first);
    pictures.Return(first);

    // Icon groups name their pictures by resource name or file name.
    clPicture* normal = eMacUtils::CreatePictureByIconAndState(purse, "lamp", 0);
    clPicture* over = eMacUtils::CreatePictureByIconAndState(purse, "lamp", 1);
    ASSERT_TRUE(normal && over);
    EXPECT_EQ(normal->Width(), 4);
    EXPECT_EQ(over->Width(), 6);
    pictures.Return(normal);
    pictures.Return(over);
    EXPECT_EQ(eMacUtils::CreatePictureByIconAndState(purse, "lamp", 2), nullptr);
}

// ---- preference files

TEST_F(eResourcesFoldersTest, PreferenceFilesArePlacedByTheirNames) {
    zString path;
    EXPECT_EQ(ePrefs::FileLocation(2, "net.orvelle.halvane.xml", path), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/config/net.orvelle.halvane.xml");
    EXPECT_EQ(ePrefs::FileLocation(2, "old.com.thing.xml", path), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/config/old.com.thing.xml");
    EXPECT_EQ(ePrefs::FileLocation(2, "renderer.xml", path), 0);
    EXPECT_EQ(std::string(path.Str()), dir + "/config/Quor Software/renderer.xml");
    EXPECT_EQ(ePrefs::FileLocation(2, "", path), -1);
    EXPECT_EQ(ePrefs::FileLocation(2, nullptr, path), -1);
}

TEST_F(eResourcesFoldersTest, PreferencesRoundTripWithTypedValuesAndGroups) {
    zRecord prefs;
    prefs.SetCString(zRecord::kXMLTagID, "prefs");
    prefs.SetInt32("version", 3);
    zRecord audio;
    audio.SetFloat("gain", 0.5f);
    audio.SetRect("meter", zRect(1, 2, 30, 40));
    zRecord* device = new zRecord;
    device->SetCString(zRecord::kXMLTagID, "device");
    device->SetCString("label", "Line <in> & \"out\"");
    audio.AddChild(device);
    EXPECT_EQ(ePrefs::SetGroup(prefs, "audio", audio), 0);
    zRecord video;
    video.SetInt32("width", 1920);
    EXPECT_EQ(ePrefs::SetGroup(prefs, "video", video), 0);
    // Setting a group again replaces it in place.
    video.SetInt32("width", 1280);
    EXPECT_EQ(ePrefs::SetGroup(prefs, "video", video), 0);
    ASSERT_EQ(prefs.ChildCount(), 2);

    ASSERT_EQ(ePrefs::SavePrefs(2, prefs, "net.orvelle.halvane.xml"), 0);
    EXPECT_FALSE(IsFile(dir + "/config/net.orvelle.halvane.xml.new"));
    zRecord loaded;
    loaded.SetInt32("stale", 1);
    ASSERT_EQ(ePrefs::LoadPrefs(2, loaded, "net.orvelle.halvane.xml"), 0);
    EXPECT_FALSE(loaded.ExistsName("stale"));
    EXPECT_EQ(loaded.AsInt32("version", 0), 3);
    zRecord group;
    ASSERT_EQ(ePrefs::GetGroup(loaded, "audio", group), 0);
    EXPECT_FLOAT_EQ(group.AsFloat("gain", 0), 0.5f);
    EXPECT_EQ(group.AsRect("meter", zRect()), zRect(1, 2, 30, 40));
    ASSERT_EQ(group.ChildCount(), 1);
    EXPECT_STREQ(group.Child(0)->AsCString("label", ""), "Line <in> & \"out\"");
    ASSERT_EQ(ePrefs::GetGroup(loaded, "video", group), 0);
    EXPECT_EQ(group.AsInt32("width", 0), 1280);
    EXPECT_EQ(ePrefs::GetGroup(loaded, "video", group), 0);
    // Groups are direct children only.
    EXPECT_EQ(ePrefs::GetGroup(loaded, "device", group), -1);
    EXPECT_TRUE(group.IsEmpty());
}

TEST_F(eResourcesFoldersTest, AMissingFileLoadsEmptyAndADamagedOneIsKeptAside) {
    zRecord prefs;
    prefs.SetInt32("left", 1);
    EXPECT_EQ(ePrefs::LoadPrefs(2, prefs, "net.orvelle.halvane.xml"), -1);
    EXPECT_TRUE(prefs.IsEmpty());

    std::string file = dir + "/config/net.orvelle.halvane.xml";
    const std::string damaged = "<prefs version=\"3\"><audio gain=\"0.5\"/><video wid";
    Write(file, damaged);
    prefs.SetInt32("left", 1);
    EXPECT_EQ(ePrefs::LoadPrefs(2, prefs, "net.orvelle.halvane.xml"), -1);
    // Defaults, not half the file.
    EXPECT_TRUE(prefs.IsEmpty());
    EXPECT_FALSE(IsFile(file));
    ASSERT_TRUE(IsFile(file + ".damaged"));
    // The next save writes a fresh file and leaves the damaged one for the user.
    prefs.SetInt32("version", 4);
    ASSERT_EQ(ePrefs::SavePrefs(2, prefs, "net.orvelle.halvane.xml"), 0);
    FILE* f = fopen((file + ".damaged").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[256] = {};
    fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(text), damaged);
    // A second damaged file does not overwrite the first one kept aside.
    Write(file, "<prefs");
    EXPECT_EQ(ePrefs::LoadPrefs(2, prefs, "net.orvelle.halvane.xml"), -1);
    EXPECT_TRUE(IsFile(file + ".damaged-2"));
}

TEST_F(eResourcesFoldersTest, AWriterKilledMidWriteNeverLeavesAHalfWrittenFile) {
    // Two large versions; the file must always load whole as one of them.
    auto make = [](int version) {
        zRecord prefs;
        prefs.SetCString(zRecord::kXMLTagID, "prefs");
        prefs.SetInt32("version", version);
        for (int i = 0; i < 400; ++i) {
            zRecord* item = new zRecord;
            item->SetCString(zRecord::kXMLTagID, "item");
            item->SetInt32("index", i);
            item->SetInt32("version", version);
            item->SetCString("text", std::string(200, char('a' + version)).c_str());
            prefs.AddChild(item);
        }
        return prefs;
    };
    zRecord first = make(1);
    ASSERT_EQ(ePrefs::SavePrefs(2, first, "net.orvelle.halvane.xml"), 0);
    std::string file = dir + "/config/net.orvelle.halvane.xml";
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(ready[0]);
            zRecord a = make(1), b = make(2);
            bool told = false;
            for (int n = 0;; ++n) {
                ePrefs::SavePrefs(2, n % 2 ? b : a, "net.orvelle.halvane.xml");
                if (!told) {
                    told = write(ready[1], "r", 1) == 1;
                }
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Kill at a different point of the writing loop each round.
        usleep(useconds_t(1000 + round * 1700));
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));
        zRecord loaded;
        ASSERT_EQ(ePrefs::LoadPrefs(2, loaded, "net.orvelle.halvane.xml"), 0) << "round " << round;
        int version = loaded.AsInt32("version", 0);
        ASSERT_TRUE(version == 1 || version == 2);
        ASSERT_EQ(loaded.ChildCount(), 400);
        for (int i = 0; i < 400; i += 57)
            ASSERT_EQ(loaded.Child(i)->AsInt32("version", 0), version);
        EXPECT_FALSE(IsFile(file + ".damaged"));
    }
}
