// An output plug-in installed with the program, in the real program driven as a producer drives it
// on a private display server with a window manager: the plug-in is one of the destinations of
// the Destinations window that Output Settings opens, the producer shows it there, adds it in the
// add dialog and gets the plug-in's own settings panel.
//
// The program runs through a link in an application folder of the case's own, so its plug-ins
// folder holds the test output plug-in (an output plug-in without outputs of its own) beside the
// plug-ins every installation has. Every step waits for what it causes.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using halvane_test::ViewRect;
using halvane_test::WaitUntil;

// Sorted by name it comes right after the Azure destination, which always leads the list.
constexpr const char* kPluginName = "Aardvarkcast";
constexpr const char* kSettings = "Output Settings";
constexpr const char* kSettingsRoot = "output_settings_gui";
constexpr const char* kAddDialog = "Add Output";
constexpr const char* kDestinations = "Destinations";
constexpr const char* kDestinationsRoot = "flash_destinations";

class HalvaneOutputPluginsTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_output_plugins_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        const fs::path built = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents";
        const fs::path plugin =
            fs::path(HALVANE_BINARY_DIR) / "sdk_test_plugins" / "OutTestStatic.bundle";
        ASSERT_TRUE(fs::exists(plugin)) << "the test output plug-in is not built";
        // The application folder: the program, its resources and libraries by links, and the
        // plug-ins every installation has, with the output plug-in in the outputs' folder.
        const fs::path contents = fDir / "Halvane.app" / "Contents";
        fs::create_directories(contents / "Linux");
        fs::create_symlink(built / "Linux" / "Halvane", contents / "Linux" / "Halvane");
        for (const char* folder : {"Resources", "Frameworks", "share"})
            if (fs::exists(built / folder)) fs::create_directory_symlink(built / folder, contents / folder);
        fs::create_directories(contents / "PlugIns");
        for (const auto& entry : fs::directory_iterator(built / "PlugIns"))
            if (entry.path().filename() != "Outputs")
                fs::create_symlink(entry.path(), contents / "PlugIns" / entry.path().filename());
        const fs::path folder = contents / "PlugIns" / "Outputs" / "OutputSDK" / kPluginName;
        fs::create_directories(folder);
        std::ofstream(folder / "output_description.xml")
            << "<output name=\"" << kPluginName
            << "\" vendor=\"Halvane Tests\"><library name=\"OutTestStatic\" version=\"1.0\" "
               "supports_sdk=\"1.2\"/><parameter name=\"key\" type=\"string\"><title lang=\"en\" "
               "value=\"Stream key\"/></parameter>"
               "<destination><gui><parameter name=\"key\"/></gui></destination><preset><gui/></preset></output>";
        fs::create_directory_symlink(plugin, folder / "OutTestStatic.bundle");
        fApp.SetProgram(contents / "Linux" / "Halvane");
        fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
        ASSERT_EQ(fApp.Start(fDir, "1400x1000x24"), "");
        fMain = fApp.MainWindow();
    }
    void TearDown() override {
        if (HasFailure()) fApp.Shot("root", "failed_" + std::to_string(getpid()) + ".png");
        halvane_test::KeepPictures(fDir);
        fApp.Stop();
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // Output Settings opened from the Outputs menu (five titles right of File; Broadcast and
    // Record to Disk come before Output Settings). A menu that missed the keys is closed and
    // asked again.
    std::string OpenOutputSettings() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool opened = false;
            for (int click = 0; click < 3 && !opened; ++click) {
                fApp.Click(fMain, 18, 10);
                opened = WaitUntil([&] { return fApp.MenuOpen(); }, 45);
            }
            EXPECT_TRUE(opened) << "no menu opened";
            fApp.Keys(fMain, "Right Right Right Right Right Down Down Return");
            if (WaitUntil([&] { return fApp.Shown("^Output Settings$"); }, attempt < 2 ? 30 : 60))
                return fApp.Window("^Output Settings$");
            fApp.X("xdotool key Escape sleep 0.5 key Escape");
        }
        return "";
    }

    fs::path fDir;
    std::string fMain;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

} // namespace

TEST_F(HalvaneOutputPluginsTest, AnOutputPlugInIsADestinationShownInTheListAndAddedInOutputSettings) {
    ASSERT_NE(fApp.TraceText().find(std::string("output plug-in loaded: ") + kPluginName), std::string::npos)
        << fApp.TraceText();
    ASSERT_FALSE(OpenOutputSettings().empty()) << "Output Settings did not open from the Outputs menu\n"
                                               << fApp.TraceText();
    // A document without outputs opens the add dialog by itself; its edit button opens the list
    // of destinations, where the plug-in is (hidden until the producer shows it).
    ASSERT_TRUE(WaitUntil([&] { return fApp.Shown("^Add Output$"); }, 60)) << "the add dialog did not open";
    for (int click = 0; click < 3 && !fApp.Shown("^Destinations$"); ++click) {
        ASSERT_TRUE(fApp.ClickView(kAddDialog, "add_dialog_gui", "edit_dest_btn"));
        WaitUntil([&] { return fApp.Shown("^Destinations$"); }, 30);
    }
    const std::string list = fApp.Window("^Destinations$");
    ASSERT_FALSE(list.empty()) << "the Destinations window did not open";
    fApp.Shot(list, "output_plugin_destinations.png");

    // The check box of the plug-in's row (the second: the rows have no title band).
    const ViewRect grid = fApp.ViewFrame(kDestinations, "destinations_grid");
    ASSERT_FALSE(grid.Empty()) << "the destinations grid has no frame";
    const int rowHeight = std::atoi(fApp.ViewSetting(kDestinations, "destinations_grid", "row_height").c_str());
    const int h = rowHeight > 0 ? rowHeight : 18; // the grid's own row height
    const int top = fApp.ContentTop(list, kDestinations, kDestinationsRoot);
    fApp.Click(list, grid.left + 12, grid.top + top + h + h / 2);
    ASSERT_TRUE(fApp.ClickView(kDestinations, kDestinationsRoot, "destinations_save"));
    ASSERT_TRUE(WaitUntil([&] { return !fApp.Shown("^Destinations$"); }, 60)) << "the Destinations window stayed";
    // Shown once, always shown: the choice is in the preferences.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream in(fDir / "config" / "net.orvelle.halvane.xml");
            const std::string prefs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return prefs.find(kPluginName) != std::string::npos;
        },
        30))
        << "the plug-in's visibility was not stored";

    // The add dialog offers it now; added, the output carries its name and the plug-in's panel.
    ASSERT_EQ(fApp.AddOutput(kPluginName), "") << fApp.TraceText();
    EXPECT_EQ(fApp.ViewSetting(kSettings, "output_settings_name", "text"), kPluginName);
    EXPECT_FALSE(fApp.ViewFrame(kSettings, "settings_container").Empty())
        << "the plug-in's settings panel is not in Output Settings";
    fApp.Shot(fApp.Window("^Output Settings$"), "output_plugin_settings.png");
    ASSERT_TRUE(fApp.ClickView(kSettings, kSettingsRoot, "output_settings_ok"));
    EXPECT_TRUE(WaitUntil([&] { return !fApp.Shown("^Output Settings$"); }, 60)) << "Output Settings stayed open";
}
