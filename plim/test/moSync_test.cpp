#include "moSync.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

// Interleaved stereo: the sum of the frequencies at the amplitude each.
std::vector<int16_t> Tones(const std::vector<double>& frequencies, double amplitude, int frames,
                           int rate = kRate) {
    std::vector<int16_t> out(2 * frames);
    for (int i = 0; i < frames; ++i) {
        double v = 0;
        for (double f : frequencies)
            v += amplitude * std::sin(2 * M_PI * f * i / rate);
        out[2 * i] = out[2 * i + 1] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

TEST(SyncTone, EachKeyIsFoundAtTheEndOfItsFirstBlock) {
    const char* keys = "123A456B789C*0#D";
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            moSyncDTMF detector;
            const std::vector<int16_t> block =
                Tones({moSyncDTMF::kFreqDTMF[row], moSyncDTMF::kFreqDTMF[4 + column]}, 6000, 1600);
            const double at = detector.AudioStereoPCM16(1000.0, kRate, block.data(), 1600);
            EXPECT_EQ(detector.BlockLength(), 552);
            EXPECT_DOUBLE_EQ(at, 1000.0 + 551 * 1000.0 / kRate) << keys[row * 4 + column];
            // The same block once more: the key of the last block.
            detector.changeSampleRate(kRate);
            char found = 0;
            for (int i = 0; i < 552 && !found; ++i)
                found = detector.processSample(block[2 * i]);
            EXPECT_EQ(found, keys[row * 4 + column]);
        }
    }
    moSyncDTMF at44;
    const std::vector<int16_t> block = Tones({697, 1209}, 6000, 460, 44100);
    EXPECT_DOUBLE_EQ(at44.AudioStereoPCM16(0, 44100, block.data(), 460), 459 * 1000.0 / 44100);
    EXPECT_EQ(at44.BlockLength(), 460);
}

TEST(SyncTone, WhatIsNoKeyIsRefused) {
    struct {
        const char* what;
        std::vector<double> frequencies;
        std::vector<double> amplitudes;
    } cases[] = {
        {"silence", {}, {}},
        {"one tone", {697}, {6000}},
        {"too quiet", {697, 1209}, {1, 1}},
        {"column far louder", {697, 1209}, {1000, 4000}},
        {"row far louder", {697, 1209}, {8000, 1000}},
        {"three tones", {697, 1209, 1477}, {5000, 5000, 5000}},
        {"speech-like band", {500, 697, 900, 1209, 1400}, {3000, 3000, 3000, 3000, 3000}},
    };
    for (auto& c : cases) {
        std::vector<int16_t> block(2 * 1600);
        for (size_t k = 0; k < c.frequencies.size(); ++k) {
            const std::vector<int16_t> one = Tones({c.frequencies[k]}, c.amplitudes[k], 1600);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<int16_t>(block[i] + one[i]);
        }
        moSyncDTMF detector;
        EXPECT_EQ(detector.AudioStereoPCM16(500, kRate, block.data(), 1600), 0) << c.what;
    }
}

// A '2vuy' frame of one colour, given as Y, U, V.
std::vector<uint8_t> Frame(int width, int height, int rowBytes, int y, int u, int v) {
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * height, 0);
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width / 2; ++x) {
            uint8_t* m = out.data() + r * rowBytes + x * 4;
            m[0] = static_cast<uint8_t>(u);
            m[1] = m[3] = static_cast<uint8_t>(y);
            m[2] = static_cast<uint8_t>(v);
        }
    return out;
}

TEST(SyncFlash, OnlyAGreenCentreIsTheFlash) {
    struct {
        const char* what;
        int y, u, v;
        uint32_t format;
        bool flash;
    } cases[] = {
        // Studio-range BT.601 of pure green, white, black, blue and a dull green.
        {"green", 145, 54, 34, z4CC("2vuy"), true},
        {"white", 235, 128, 128, z4CC("2vuy"), false},
        {"black", 16, 128, 128, z4CC("2vuy"), false},
        {"blue", 41, 240, 110, z4CC("2vuy"), false},
        {"greyish green", 100, 120, 115, z4CC("2vuy"), false},
        {"green in another format", 145, 54, 34, z4CC("yuvs"), false},
    };
    for (auto& c : cases) {
        const std::vector<uint8_t> frame = Frame(64, 48, 160, c.y, c.u, c.v);
        EXPECT_EQ(moSyncVideo::FrameSyncOn(0, 64, 48, c.format, 160, frame.data(), 0), c.flash) << c.what;
    }
    // Only the centre counts.
    std::vector<uint8_t> frame = Frame(64, 48, 160, 16, 128, 128);
    const std::vector<uint8_t> green = Frame(64, 48, 160, 145, 54, 34);
    for (int r = 20; r <= 28; ++r)
        std::copy(green.begin() + r * 160 + 56, green.begin() + r * 160 + 76, frame.begin() + r * 160 + 56);
    EXPECT_TRUE(moSyncVideo::FrameSyncOn(0, 64, 48, z4CC("2vuy"), 160, frame.data(), 0));
    // Frames too small for the patch, or rows too short for it, are never read past.
    EXPECT_FALSE(moSyncVideo::FrameSyncOn(0, 6, 6, z4CC("2vuy"), 12, green.data(), 0));
    EXPECT_FALSE(moSyncVideo::FrameSyncOn(0, 64, 48, z4CC("2vuy"), 40, green.data(), 0));
    EXPECT_FALSE(moSyncVideo::FrameSyncOn(0, 64, 48, z4CC("2vuy"), 160, nullptr, 0));
}

class SyncInbox : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (what == z4CC("sync")) diffs.push_back(message->AsDouble("diff_ms", -99999));
    }
    std::vector<double> diffs;
};

struct Listener {
    zObserverHandler handler{"sync reports"};
    SyncInbox inbox;
    Listener() { handler.AddObserver(&inbox); }
    ~Listener() { handler.RemoveObserver(inbox.ObserverID()); }
    std::vector<double> Drain() {
        while (handler.ObserveOneMessage() == 0) {
        }
        return inbox.diffs;
    }
};

TEST(SyncReport, OneReportPerFlashNearATone) {
    Listener listener;
    moSync sync(listener.inbox.ObserverID());
    const std::vector<uint8_t> dark = Frame(64, 48, 128, 16, 128, 128);
    const std::vector<uint8_t> green = Frame(64, 48, 128, 145, 54, 34);
    const std::vector<int16_t> quiet(2 * 480, 0);
    const std::vector<int16_t> tone = Tones({852, 1336}, 8000, 480 * 60);
    // 10 ms blocks: quiet to 1000 ms, a tone for 200 ms, quiet again.
    auto audio = [&](int ms) {
        const bool on = (ms >= 1000 && ms < 1200) || (ms >= 1300 && ms < 1350) || (ms >= 2500 && ms < 2600);
        sync.AudioStereoPCM16(ms, kRate, on ? tone.data() + 2 * 480 * ((ms / 10) % 50) : quiet.data(), 480);
    };
    // A block of the detector (552 samples, 11.5 ms) that is mostly tone finds it.
    const double block = 552 * 1000.0 / kRate;
    double firstOnset = 0;
    for (int ms = 0; ms < 3400; ms += 10) {
        audio(ms);
        // The tone 100 ms after the first one's end is no new onset.
        if (ms == 1400) firstOnset = sync.ToneOnset();
        // Flashes: 30 ms after the first tone's onset (frames at 1040..1100),
        // then one far from any tone.
        const bool flash = (ms >= 1040 && ms <= 1100) || (ms >= 3300 && ms <= 3330);
        if (ms % 10 == 0) sync.VideoFrame(ms, 64, 48, z4CC("2vuy"), 128, (flash ? green : dark).data(), 0);
    }
    EXPECT_GE(firstOnset, 1000);
    EXPECT_LE(firstOnset, 1000 + 2 * block);
    // After 1.3 s of quiet the third tone is one.
    EXPECT_GE(sync.ToneOnset(), 2500);
    EXPECT_LE(sync.ToneOnset(), 2500 + 2 * block);
    const std::vector<double> diffs = listener.Drain();
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_DOUBLE_EQ(diffs[0], 1040 - firstOnset);
    EXPECT_DOUBLE_EQ(sync.LastReported(), 1040);
    EXPECT_DOUBLE_EQ(sync.FlashOnset(), 3300);
}

// Tone and flash rendered by ffmpeg at a known offset: the measurement finds
// it within one video frame.
struct Generated {
    fs::path dir;
    std::vector<int16_t> audio;
    std::vector<uint8_t> video;
    Generated(double toneAt, double flashAt) {
        char name[] = "/tmp/moSyncXXXXXX";
        dir = mkdtemp(name);
        const std::string a = (dir / "tone.s16").string(), v = (dir / "flash.uyvy").string();
        const std::string tone = "aevalsrc='if(between(t\\," + std::to_string(toneAt) + "\\," +
                                 std::to_string(toneAt + 0.2) +
                                 ")\\,0.25*sin(2*PI*941*t)+0.25*sin(2*PI*1477*t)\\,0)':s=48000:d=4";
        const std::string flash =
            "color=c=black:s=64x48:r=30:d=4,drawbox=c=0x00FF00:t=fill:enable='between(t\\," +
            std::to_string(flashAt) + "\\," + std::to_string(flashAt + 0.3) + ")'";
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i \"" + tone +
                                    "\" -ac 2 -f s16le '" + a + "' -f lavfi -i \"" + flash +
                                    "\" -pix_fmt uyvy422 -f rawvideo '" + v + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "ffmpeg is needed: " << command;
        std::ifstream ai(a, std::ios::binary), vi(v, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(ai)), {});
        audio.resize(bytes.size() / 2);
        std::memcpy(audio.data(), bytes.data(), audio.size() * 2);
        video.assign(std::istreambuf_iterator<char>(vi), {});
    }
    ~Generated() { fs::remove_all(dir); }
};

TEST(SyncReport, AKnownOffsetIsFoundWithinAFrame) {
    struct {
        double toneAt, flashAt;
    } cases[] = {{1.0, 1.0}, {1.0, 1.1}, {1.5, 1.3}, {2.0, 2.4}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.flashAt - c.toneAt);
        Generated media(c.toneAt, c.flashAt);
        ASSERT_EQ(media.video.size(), 120u * 64 * 48 * 2);
        ASSERT_GE(media.audio.size(), 2u * 48000 * 4);
        Listener listener;
        moSync sync(listener.inbox.ObserverID());
        // Each thirtieth of a second: its sound, then its picture.
        for (int frame = 0; frame < 120; ++frame) {
            const double ms = frame * 1000.0 / 30;
            sync.AudioStereoPCM16(ms, kRate, media.audio.data() + 2 * 1600 * frame, 1600);
            sync.VideoFrame(ms, 64, 48, z4CC("2vuy"), 128, media.video.data() + frame * 64 * 48 * 2, 0);
        }
        const std::vector<double> diffs = listener.Drain();
        ASSERT_EQ(diffs.size(), 1u);
        EXPECT_NEAR(diffs[0], (c.flashAt - c.toneAt) * 1000, 1000.0 / 30);
    }
}

} // namespace
