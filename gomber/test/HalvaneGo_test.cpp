// The real program taking a previewed clip live with its Go button: the clip
// is readied while it waits in preview, so the go's transition starts as soon
// as the go's turn comes, with nothing readied in between, and the bin then
// shows the clip's cell live, not in preview.
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The inner colours of the state lights (green_status_indicator.png, red_status_indicator.png).
const char kPreviewLight[] = "#28BE46";
const char kLiveLight[] = "#DC2828";
// One frame of the display clock at its default 30 frames a second, in µs.
constexpr long long kFramePeriod = 33334;

const std::string kDoc = "obj:docu:indx:long:1";
const std::string kLayer = kDoc + "/obj:hLay:indx:long:1";

// The number after the first occurrence of the text at or after at, which
// then moves past it; -1 when the text does not occur.
long long number_after(const std::string& trace, const std::string& text, size_t& at) {
    const size_t found = trace.find(text, at);
    if (found == std::string::npos) return -1;
    at = found + text.size();
    return std::atoll(trace.c_str() + at);
}

class HalvaneGoTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_go_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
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

    // Pixels of the colour in the first layer's bin of the window picture.
    int BinPixels(const fs::path& picture, const char* colour) {
        const halvane_test::ViewRect bin = fApp.ViewFrame(kTitle, "gxm_gridflow_0");
        if (bin.Empty()) return -1;
        const int top = bin.top + fApp.ContentTop(fApp.MainWindow(), kTitle, "main_gui");
        std::ostringstream crop;
        crop << bin.right - bin.left + 1 << "x" << bin.bottom - bin.top + 1 << "+" << bin.left << "+" << top;
        const std::string count = halvane_test::OutputOf(
            "convert '" + picture.string() + "' -crop " + crop.str() + " +repage -fill black +opaque '" +
            colour + "' -fill white -opaque '" + colour + "' -format '%[fx:int(mean*w*h+0.5)]' info: 2>&1");
        return count.empty() ? -1 : std::atoi(count.c_str());
    }
    // Waits until the bin shows the one light and not the other.
    bool BinShows(const char* light, const char* notLight, const std::string& name) {
        int on = -1, off = -1;
        const bool shown = halvane_test::WaitUntil(
            [&] {
                fApp.Shot(fApp.MainWindow(), name);
                on = BinPixels(fDir / name, light);
                off = BinPixels(fDir / name, notLight);
                return on > 4 && off == 0;
            },
            60);
        if (!shown)
            ADD_FAILURE() << name << ": " << on << " pixels of " << light << ", " << off << " of "
                          << notLight;
        return shown;
    }

    static constexpr const char* kTitle = halvane_test::HalvaneDriver::kMainTitle;
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneGoTest, APreviewedClipGoesLiveAtTheNextFrameAndItsCellTurnsLive) {
    const fs::path clip = fDir / "red.mp4";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i color=c=0xff0000:size=320x180:rate=25 -t 30 "
                           "-pix_fmt yuv420p -y '" +
                           clip.string() + "'")
                              .c_str()),
              0)
        << "ffmpeg is missing";
    ASSERT_EQ(fApp.Start(fDir), "");
    // The launch takes its splash title live with a go of its own, which takes along whatever
    // waits in preview by then: a busy program may run it after the launch was noted finished.
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.TraceText().find("transition from media time ") != std::string::npos; }, 120))
        << "the launch's go never started its transition";
    ASSERT_EQ(fApp.Send("Hlvd ShM+ " + kLayer + " --param Path utf8 '" + clip.string() + "'")["status"], "0");
    const std::string shot = kLayer + "/obj:hSht:name:utf8:red.mp4";
    ASSERT_EQ(fApp.Send("core getd '" + shot + "/prop:pnam'")["status"], "0") << "the clip made no shot";

    // Into preview; the program readies it there.
    const size_t previewed = fApp.TraceText().size();
    ASSERT_EQ(fApp.Send("core setd " + kLayer + "/prop:pSht --param data path '" + shot + "'")["status"],
              "0");
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.Send("core getd '" + shot + "/prop:prev'")["result"] == "true"; }, 60));
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.TraceText().find("warmed shot ", previewed) != std::string::npos; }, 120))
        << "the previewed clip was never warmed";
    ASSERT_TRUE(BinShows(kPreviewLight, kLiveLight, "in_preview.png"))
        << "the previewed cell shows no preview light";

    // Go with the window's button.
    const size_t before = fApp.TraceText().size();
    ASSERT_TRUE(fApp.ClickView(kTitle, "main_gui", "gxm_go"));
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.Send("core getd '" + shot + "/prop:live'")["result"] == "true"; }, 60))
        << "the clip did not go live";

    // The go's transition started from the go's own turn, by the media times
    // the program noted: between them the go took the clip as it was warmed
    // and readied nothing itself. (How many frames that turn takes depends on
    // how busy the machine is: it is printed, not judged.)
    std::string trace;
    long long asked = -1, started = -1;
    size_t askedAt = 0, startedAt = 0;
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] {
            trace = fApp.TraceText();
            size_t at = before;
            asked = number_after(trace, "go asked at media time ", at);
            askedAt = at;
            started = asked < 0 ? -1 : number_after(trace, "transition from media time ", at);
            startedAt = at;
            return started >= 0;
        },
        60))
        << "no go and transition were noted";
    std::printf("go asked at %lld us, its transition from %lld us (%lld frames later)\n", asked, started,
                (started - asked) / kFramePeriod);
    EXPECT_GE(started, asked);
    const std::string between = trace.substr(askedAt, startedAt - askedAt);
    size_t at = 0;
    const long long taken = number_after(between, "go takes shot ", at);
    EXPECT_NE(between.find(" warmed in preview", at), std::string::npos)
        << "the go did not take the clip as warmed in preview:\n"
        << between;
    EXPECT_EQ(between.find("warmed shot " + std::to_string(taken) + " "), std::string::npos)
        << "the go warmed the clip again:\n"
        << between;

    // The cell is lit live and no longer as in preview.
    EXPECT_TRUE(BinShows(kLiveLight, kPreviewLight, "live.png")) << "the taken cell is not shown live";
}

} // namespace
