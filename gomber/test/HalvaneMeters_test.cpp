// The programme's level meters in the real program, read off the screen: a
// clip whose two channels carry tones at known levels goes live, and each
// meter's bar stands where the meter scale puts its channel's peak (full
// scale at six sevenths of the bar, lower peaks in proportion to their
// amplitude).
#include "FixtureFiles.h"
#include "HalvaneDriver.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kDoc = "obj:docu:indx:long:1";
const std::string kLayer = kDoc + "/obj:hLay:indx:long:1";
constexpr double kFullScale = 6.0 / 7.0; // where a peak of 1.0 shows

class HalvaneMetersTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/halvane_meters_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
    }
    void TearDown() override {
        fApp.Stop();
        if (HasFailure()) halvane_test::KeepPictures(fDir);
        std::error_code ignored;
        fs::remove_all(fDir, ignored);
    }

    // How much of the meter's bar is lit in the window picture, from 0 to 1: the rows lit from
    // its quiet end (the level, with the held peak's mark at its top), over the bar's length
    // (the meter less its clip mark at the far end and the row between them). The meter is found
    // in the picture by its clip mark, at its top; -1 when it is not there.
    double Lit(const fs::path& picture, const std::string& meter) {
        const halvane_test::ViewRect f = fApp.ViewFrame(kTitle, meter);
        if (f.Empty()) return -1;
        const int length = f.bottom - f.top + 1;
        // The picture's column through the meter's middle, one RGB triple a row, top first.
        const std::string bytes = halvane_test::OutputOf("convert '" + picture.string() +
                                                         "' -crop 1x100000+" + std::to_string(f.CentreX()) +
                                                         "+0 +repage -depth 8 rgb:- | od -An -v -tu1");
        std::vector<int> v;
        std::istringstream in(bytes);
        for (int x; in >> x;)
            v.push_back(x);
        const int rows = int(v.size() / 3);
        const auto is = [&](int y, int r, int g, int b) {
            return std::abs(v[size_t(3 * y)] - r) <= 8 && std::abs(v[size_t(3 * y + 1)] - g) <= 8 &&
                   std::abs(v[size_t(3 * y + 2)] - b) <= 8;
        };
        int top = 0;
        while (top < rows && !is(top, 70, 30, 30) && !is(top, 255, 30, 30))
            ++top;
        if (top + length > rows) return -1;
        int lit = 0;
        for (int y = top + length - 1; y > top && !is(y, 24, 24, 24); --y)
            ++lit;
        const int bar = length - std::min(8, length / 4) - 1;
        return bar > 0 ? double(lit) / bar : -1;
    }

    static constexpr const char* kTitle = halvane_test::HalvaneDriver::kMainTitle;
    fs::path fDir;
    halvane_test::HalvaneDriver fApp{HALVANE_BINARY_DIR};
};

TEST_F(HalvaneMetersTest, TonesAtKnownLevelsLightTheirShareOfTheMeters) {
    const double minus6 = std::pow(10.0, -6.0 / 20), minus18 = std::pow(10.0, -18.0 / 20); // peaks
    // 1 kHz tones: each clip's channels with the peaks its meters show.
    const struct Case {
        const char* what;
        double left, right;
        int channels;
    } cases[] = {
        {"-6 dBFS left, -18 dBFS right", minus6, minus18, 2},
        {"-18 dBFS mono, on both sides", minus18, minus18, 1},
    };
    std::vector<std::string> clips;
    for (const Case& c : cases) {
        char tones[200];
        if (c.channels == 2)
            std::snprintf(tones, sizeof tones,
                          "aevalsrc=%.5f*sin(2*PI*1000*t)|%.5f*sin(2*PI*1000*t):s=48000:c=stereo", c.left,
                          c.right);
        else
            std::snprintf(tones, sizeof tones, "aevalsrc=%.5f*sin(2*PI*1000*t):s=48000:c=mono", c.left);
        std::string why;
        clips.push_back(halvane_test::FixtureFile(
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=320x180:rate=30 -f lavfi -i '" +
                std::string(tones) +
                "' -t 300 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 256k \"$OUT\"",
            ".mp4", &why));
        ASSERT_FALSE(clips.back().empty()) << why;
    }
    fApp.SetDisplayRate(halvane_test::kLightDisplayRate);
    ASSERT_EQ(fApp.Start(fDir), "");
    // The launch's splash go may take along what waits in preview: it is let pass first.
    ASSERT_TRUE(halvane_test::WaitUntil(
        [&] { return fApp.TraceText().find("transition from media time ") != std::string::npos; }, 120))
        << "the launch's go never started its transition";
    // Takes are cut: no mix of two clips' sounds on the meters.
    ASSERT_EQ(fApp.Send("core setd " + kDoc + "/prop:hTPp --param data long 1")["status"], "0");

    int picture = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fApp.Send("Hlvd ShM+ " + kLayer + " --param Path utf8 '" + clips[i] + "'")["status"], "0");
        const std::string shot = kLayer + "/obj:hSht:name:utf8:" + fs::path(clips[i]).filename().string();
        ASSERT_EQ(fApp.Send("core getd '" + shot + "/prop:pnam'")["status"], "0") << "the clip made no shot";
        ASSERT_EQ(fApp.Send("core setd " + kLayer + "/prop:pSht --param data path '" + shot + "'")["status"],
                  "0");
        ASSERT_TRUE(halvane_test::WaitUntil(
            [&] { return fApp.Send("core getd '" + shot + "/prop:prev'")["result"] == "true"; }, 60));
        ASSERT_TRUE(fApp.ClickView(kTitle, "main_gui", "gxm_go"));
        ASSERT_TRUE(halvane_test::WaitUntil(
            [&] { return fApp.Send("core getd '" + shot + "/prop:live'")["result"] == "true"; }, 60))
            << "the clip did not go live";

        // The meters once they show this clip and stand still: three pictures in a row alike to
        // a row of the bar, the last of them after the take.
        std::vector<std::pair<double, double>> shown;
        const bool steady = halvane_test::WaitUntil(
            [&] {
                const fs::path png = fDir / ("meters_" + std::to_string(picture++) + ".png");
                fApp.Shot(fApp.MainWindow(), png.filename().string());
                shown.emplace_back(Lit(png, "gxm_master_audio_left"), Lit(png, "gxm_master_audio_right"));
                if (shown.size() < 3) return false;
                const auto& [l, r] = shown.back();
                for (size_t k = shown.size() - 3; k < shown.size(); ++k)
                    if (shown[k].second <= 0 || std::fabs(shown[k].first - l) > 0.005 ||
                        std::fabs(shown[k].second - r) > 0.005)
                        return false;
                return true;
            },
            120);
        const auto [left, right] = shown.back();
        std::printf("%s: meters at %.3f and %.3f of the bar\n", c.what, left, right);
        ASSERT_TRUE(steady) << "the meters never stood still: " << left << " and " << right;
        // The bars, to a row or two and the sound coder's few tenths of a decibel.
        EXPECT_NEAR(left, c.left * kFullScale, c.left * kFullScale * 0.06) << "the left meter";
        EXPECT_NEAR(right, c.right * kFullScale, c.right * kFullScale * 0.1) << "the right meter";
    }
}

} // namespace
