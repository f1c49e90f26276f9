// The custom canvas size dialog built from its description: it shows the
// document's custom size or 720 x 480, refuses sizes outside the limits
// and answers the entered size unless cancelled.
#include "gxPlaylistGlassRig.h"

#include "gxCustomCanvasSizeDialog.h"

using namespace playlist_test;

namespace {

class CountingCanvasDialog : public gxCustomCanvasSizeDialog {
public:
    using gxCustomCanvasSizeDialog::gxCustomCanvasSizeDialog;
    int alerts = 0;

protected:
    void invalid_size_alert() override { ++alerts; }
};

} // namespace

TEST(gxCustomCanvasSizeDialog, SizesOutsideTheLimitsAreRefused) {
    const struct Case {
        const char* width;
        const char* height;
        bool valid;
    } cases[] = {
        {"4096", "3072", true},  {"4097", "720", false}, {"1280", "3073", false}, {"0", "480", false},
        {"720", "0", false},     {"abc", "480", false},  {"49", "3000", false},   {"50", "3000", true},
        {"1", "1", true},        {"-720", "480", false}, {"", "", false},         {"4294968296", "720", false},
        {"1920", "1080", true},
    };
    GlassRig g{HALVANE_BINARY_DIR};
    auto* dialog = new CountingCanvasDialog(*g.rig->basket, 0);
    ASSERT_TRUE(g.Open("canvas_size_dialog.xml", "canvas_size", dialog));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        g.SetText("canvas_width", c.width);
        g.SetText("canvas_height", c.height);
        EXPECT_EQ(dialog->validate_input(), c.valid);
        const int before = dialog->alerts;
        if (!c.valid) {
            EXPECT_TRUE(dialog->HandleCommand("cmd_ok"));
            EXPECT_EQ(dialog->alerts, before + 1);
            EXPECT_TRUE(g.WindowOpen()) << "the dialog stays open";
        }
    }
}

TEST(gxCustomCanvasSizeDialog, ShowsTheDocumentsSizeAndAnswersTheEnteredOne) {
    const struct Case {
        const char* what;
        bool custom;
        std::string shownWidth, shownHeight;
    } cases[] = {
        {"no custom size", false, "720", "480"},
        {"the document's custom size", true, "1024", "576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlassRig g{HALVANE_BINARY_DIR};
        if (c.custom) {
            g.rig->doc->SetCustomAspectRatio(1024, 576);
            g.rig->doc->SetAspectRatioType(z4CC("CUST"));
        }
        auto* dialog = new gxCustomCanvasSizeDialog(*g.rig->basket, 0);
        ASSERT_TRUE(g.Open("canvas_size_dialog.xml", "canvas_size", dialog));
        ASSERT_NE(g.View("canvas_width"), nullptr) << g.WindowOpen();
        EXPECT_EQ(g.Text("canvas_width"), c.shownWidth);
        EXPECT_EQ(g.Text("canvas_height"), c.shownHeight);

        g.SetText("canvas_width", "1366");
        g.SetText("canvas_height", "768");
        EXPECT_TRUE(dialog->HandleCommand("cmd_ok"));
        std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->AsInt32("custom_width", 0), 1366);
        EXPECT_EQ(result->AsInt32("custom_height", 0), 768);
        EXPECT_FALSE(dialog->HandleCommand("cmd_other"));
        EXPECT_FALSE(g.WindowOpen()) << "a valid size closes the window";
    }
}

TEST(gxCustomCanvasSizeDialog, CancellingAnswersNoSize) {
    GlassRig g{HALVANE_BINARY_DIR};
    auto* dialog = new gxCustomCanvasSizeDialog(*g.rig->basket, 0);
    ASSERT_TRUE(g.Open("canvas_size_dialog.xml", "canvas_size", dialog));
    g.SetText("canvas_width", "800");
    EXPECT_TRUE(dialog->HandleCommand("cmd_cancel"));
    EXPECT_TRUE(dialog->Cancelled());
    std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->ExistsName("custom_width"));
    EXPECT_FALSE(result->ExistsName("custom_height"));
    EXPECT_FALSE(g.WindowOpen());
}
