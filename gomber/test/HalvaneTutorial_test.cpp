// The tutorial document the program ships, opened as a producer opens it: Help > Tutorial
// Document in the real program on a private display server brings a window of its own, named
// with the localised tutorial name, whose title bin holds the tutorial's steps, while the
// document the program started with stays open.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvane_test::WaitUntil;

const fs::path kResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

// The English text of a localisation key as the program ships it; empty when it has none.
std::string Localised(const std::string& key) {
    const std::string table = halvane_test::ReadText(kResources / "patois_common_en.xml");
    std::smatch found;
    return std::regex_search(table, found, std::regex("<" + key + " s=\"([^\"]*)\"")) ? found[1].str()
                                                                                      : std::string();
}

class HalvaneTutorialTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_tutorial_XXXXXX";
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
    // The File menu opened by a click on its title (clicked again when a busy program missed
    // it), then the keys.
    bool MenuKeys(const std::string& keys) {
        std::string menu;
        for (int attempt = 0; attempt < 5 && menu.empty(); ++attempt) {
            const std::vector<std::string> before = fApp.Windows();
            fApp.Click(fApp.MainWindow(), 18, 10);
            menu = fApp.WaitForNewWindow(before);
        }
        return !menu.empty() && fApp.MenuKeys(menu, keys) && WaitUntil([&] { return !fApp.MenuOpen(); }, 60);
    }
    std::string Shots(const std::string& layer) const {
        return fApp.Send("core cnte " + layer + " --param kocl type hSht")["result"];
    }

    // The names of the shots of a layer, in their order.
    std::vector<std::string> Names(const std::string& layer) const {
        std::vector<std::string> names;
        for (int i = 1, n = std::atoi(Shots(layer).c_str()); i <= n; ++i)
            names.push_back(fApp.Send("core getd " + layer + "/obj:hSht:indx:long:" + std::to_string(i) +
                                      "/prop:pnam")["result"]);
        return names;
    }

    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneTutorialTest, HelpTutorialDocumentOpensTheTutorialWithItsStepsInTheTitleBin) {
    const std::string title = Localised("tutorial_doc_name");
    ASSERT_EQ(title, "Tutorial") << "the English name of the tutorial";
    ASSERT_EQ(fApp.Start(fDir), "");
    // Help is the last menu, left of File; its fourth item is Tutorial Document.
    ASSERT_TRUE(MenuKeys("Left Down Down Down Return")) << "the Help menu did not take the keys";
    const std::string window = fApp.Window("^" + title + "$");
    ASSERT_FALSE(window.empty()) << "no tutorial window came";
    EXPECT_EQ(fApp.WindowName(window), title);
    EXPECT_TRUE(fApp.Shown("^Untitled 1$")) << "the document the program started with closed";
    EXPECT_EQ(fApp.Send("core cnte - --param ---- null x --param kocl type docu")["result"], "2");

    // The tutorial's steps, in their order, in its first (title) bin beside its blank shot.
    const std::string layer = "obj:docu:name:utf8:" + title + "/obj:hLay:indx:long:1";
    const std::vector<std::string> steps{"1 Add a source", "2 Preview a shot", "3 Go", "4 Record or broadcast"};
    std::vector<std::string> shots;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shots = Names(layer);
            return shots.size() > steps.size();
        },
        60))
        << shots.size() << " shots in the title bin";
    std::vector<std::string> titles;
    for (const std::string& name : shots)
        if (name != "Blank") titles.push_back(name);
    EXPECT_EQ(titles, steps);
    // Each bin shows one blank shot: the document's own (the file brings none of its own).
    for (int bin = 1; bin <= 5; ++bin) {
        const std::vector<std::string> names =
            Names("obj:docu:name:utf8:" + title + "/obj:hLay:indx:long:" + std::to_string(bin));
        EXPECT_EQ(std::count(names.begin(), names.end(), "Blank"), 1) << "bin " << bin;
    }
}

} // namespace
