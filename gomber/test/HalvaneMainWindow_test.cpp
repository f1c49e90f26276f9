// The real program's document window driven with clicks on a private display
// server: the layer check boxes over the preview and the programme hide the
// layer they name, and the bins' own box of that layer follows; flip-flop
// brings its own go button.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class HalvaneMainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_mainwin_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
    }
    void TearDown() override {
        fApp.Stop();
        if (HasFailure()) {
            halvane_test::KeepPictures(fDir);
            std::printf("%s\n", fApp.TraceText().c_str());
        }
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }
    // An item of a menu reached from the File menu's title with the keys MOVES ("Left Left"
    // for the Window menu, past Help), whose first item is then marked: the item DOWNS
    // further down is chosen.
    bool ChooseFromMenu(const std::string& moves, int downs) {
        std::string menu;
        for (int attempt = 0; attempt < 5 && menu.empty(); ++attempt) {
            const std::vector<std::string> before = fApp.Windows();
            fApp.Click(fApp.MainWindow(), 18, 10);
            menu = fApp.WaitForNewWindow(before);
        }
        if (menu.empty()) return false;
        std::string keys = moves;
        for (int i = 0; i < downs; ++i)
            keys += " Down";
        return fApp.MenuKeys(menu, keys + " Return") &&
               halvane_test::WaitUntil([&] { return !fApp.MenuOpen(); }, 60);
    }
    // The bins' check box of layer n: "1" shown, "0" hidden.
    std::string BinBox(int n) const {
        return fApp.ViewSetting(kTitle, "gxm_master_layer_cb_" + std::to_string(n), "value");
    }

    static constexpr const char* kTitle = halvane_test::HalvaneDriver::kMainTitle;
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneMainWindowTest, ALayerCheckBoxHidesTheLayerItNamesAndTheBinsBoxFollows) {
    ASSERT_EQ(fApp.Start(fDir), "");
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(halvane_test::WaitUntil([&] { return BinBox(n) == "1"; }, 60)) << "layer " << n;
    // The layer helpers over the monitors are shown from the Window menu.
    ASSERT_TRUE(ChooseFromMenu("Left Left", 6)) << "the Window menu did not take the keys";
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.ViewSetting(kTitle, "gxm_preview_layers", "visible") == "1"; }, 60))
        << "the layer helpers did not show";
    // The preview's "over" box is the overlay layer (bin 1), the programme's "text" box the title layer (bin
    // 0).
    const struct {
        const char* box;
        int bin;
    } clicks[] = {{"gxm_preview_layer_over", 1}, {"gxm_live_layer_text", 0}};
    bool hidden[5] = {};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.box);
        ASSERT_TRUE(fApp.ClickView(kTitle, "main_gui", click.box));
        hidden[click.bin] = true;
        EXPECT_TRUE(halvane_test::WaitUntil([&] { return BinBox(click.bin) == "0"; }, 60))
            << "the document did not keep the hidden layer";
        for (int n = 0; n < 5; ++n)
            if (!hidden[n]) EXPECT_EQ(BinBox(n), "1") << "layer " << n << " was hidden too";
    }
}

TEST_F(HalvaneMainWindowTest, FlipFlopFromTheSwitcherMenuShowsItsOwnGoButton) {
    ASSERT_EQ(fApp.Start(fDir), "");
    ASSERT_EQ(fApp.ViewSetting(kTitle, "gxm_go", "visible"), "1");
    ASSERT_EQ(fApp.ViewSetting(kTitle, "gxm_go_flipflop", "visible"), "0");
    // The Switcher menu is the fifth; flip-flop its fifth item.
    ASSERT_TRUE(ChooseFromMenu("Right Right Right Right", 4)) << "the Switcher menu did not take the keys";
    EXPECT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.ViewSetting(kTitle, "gxm_go_flipflop", "visible") == "1"; }, 60))
        << "no flip-flop go button";
    EXPECT_EQ(fApp.ViewSetting(kTitle, "gxm_go", "visible"), "0");
    EXPECT_FALSE(fApp.ViewFrame(kTitle, "gxm_go_flipflop").Empty()) << "laid out where it shows";
}

} // namespace
