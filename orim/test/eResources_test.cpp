// Finding the application's files by resource name.
#include "eResources.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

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
