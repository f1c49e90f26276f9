#include "FFLog.h"
#include "FFPlayer.h"
#include "FFUtils.h"
#include "DataQueue.h"
#include "HVPSourceSDKBuffers.h"
#include "StreamPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace streampeers;

namespace {
constexpr uint32_t kRGBA = 0x72676261;
}

TEST(ReelcrankEngine, PlaysPicturesAndSoundOfAnHttpStream) {
    const int port = FreePort();
    ChildProcess server;
    ASSERT_TRUE(ServeBars(server, port, "ts"));
    FFPlayer::initializeFFMPEG();
    Collector collected;
    FFPlayer player("bars");
    player.registerVideoCallback(Collector::Video, &collected);
    player.registerAudioCallback(Collector::Audio, &collected);
    player.initializeSource(BarsURL(port, "ts").c_str(), nullptr);
    ASSERT_TRUE(player.play()) << player.lastError();
    EXPECT_TRUE(player.isOpen());
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(collected.WaitForFrames(10, 10000));
    EXPECT_EQ(collected.PixelFormat(), kRGBA);
    EXPECT_EQ(collected.Width(), 320);
    EXPECT_EQ(collected.Height(), 240);
    std::string why;
    EXPECT_TRUE(ShowsBars(collected, why)) << why;
    for (int wait = 0; wait < 100 && collected.AudioBlocks() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(collected.AudioBlocks(), 0);
    EXPECT_EQ(collected.AudioRate(), 48000);
    EXPECT_EQ(collected.AudioBits(), 16);
    const FFMediaAttributes media = player.mediaAttributes();
    EXPECT_EQ(FFMediaAttributes::getCodecString(media.videoCodec), "mpeg2video");
    EXPECT_EQ(FFMediaAttributes::getCodecString(media.audioCodec), "mp2");
    EXPECT_NEAR(media.frameRate, 25.0, 0.01);
    EXPECT_EQ(media.getChannelString(), "mono");

    ASSERT_TRUE(player.stop());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.isOpen());
    const int frames = collected.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(collected.Frames(), frames) << "nothing is delivered after stop";
}

TEST(ReelcrankEngine, FailuresSayWhy) {
    FFPlayer::initializeFFMPEG();
    const int closed = FreePort();
    const int unauthorized = FreePort();
    ChildProcess refuser;
    ASSERT_TRUE(ServeUnauthorized(refuser, unauthorized));
    const int served = FreePort();
    ChildProcess bars;
    ASSERT_TRUE(ServeBars(bars, served, "mjpeg"));
    struct Case {
        std::string url;
        const char* format;
        const char* option;
        int error;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed) + "/cam", nullptr, nullptr, kFFConnect},
        {"http://127.0.0.1:" + std::to_string(unauthorized) + "/cam", nullptr, nullptr, kFFConnect},
        {"", nullptr, nullptr, kFFConnect},
        {"http://127.0.0.1:" + std::to_string(closed) + "/cam", "no_such_format", nullptr, kFFUnknownFormat},
        {BarsURL(served, "mjpeg"), nullptr, "no_such_option", kFFBadFormatOption},
    };
    for (const Case& c : cases) {
        FFPlayer player("failing");
        player.initializeSource(c.url.c_str(), c.format);
        if (c.option) player.setFormatOptions(c.option, "1");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(player.play()) << c.url;
        EXPECT_EQ(player.lastError(), c.error) << c.url;
        EXPECT_FALSE(player.isOpen());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << c.url;
    }
}

TEST(ReelcrankEngine, ALiveSourceComesBackAfterTheCameraReturns) {
    FFPlayer::initializeFFMPEG();
    const int port = FreePort();
    ChildProcess camera;
    ASSERT_TRUE(ServeBars(camera, port, "mjpeg"));
    Collector collected;
    FFPlayer player("camera");
    player.setLiveValue(3);
    player.setIOTimeout(2000000);
    player.registerVideoCallback(Collector::Video, &collected);
    player.registerSourceChangeCallback(Collector::Change, &collected);
    player.initializeSource(BarsURL(port, "mjpeg").c_str(), nullptr);
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(collected.WaitForFrames(5, 10000));

    camera.Stop();
    ASSERT_TRUE(collected.WaitForState(kHVP_SourceStopped, 8000));
    EXPECT_TRUE(player.isPlaying()) << "a live source keeps trying";
    EXPECT_FALSE(player.isOpen());
    collected.Clear();
    ASSERT_TRUE(ServeBars(camera, port, "mjpeg"));
    ASSERT_TRUE(collected.WaitForState(kHVP_SourceDelivers, 10000));
    ASSERT_TRUE(collected.WaitForFrames(5, 10000));
    std::string why;
    EXPECT_TRUE(ShowsBars(collected, why)) << why;
    player.stop();
    EXPECT_FALSE(player.isPlaying());
}

TEST(ReelcrankEngine, AStreamThatEndsIsAnnounced) {
    FFPlayer::initializeFFMPEG();
    const int port = FreePort();
    ChildProcess camera;
    ASSERT_TRUE(ServeBars(camera, port, "mjpeg"));
    Collector collected;
    FFPlayer player("recording");
    player.registerVideoCallback(Collector::Video, &collected);
    player.registerSourceChangeCallback(Collector::Change, &collected);
    player.initializeSource(BarsURL(port, "mjpeg").c_str(), nullptr);
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(collected.WaitForFrames(3, 10000));
    camera.Stop();
    ASSERT_TRUE(collected.WaitForState(kHVP_SourceStopped, 8000));
    for (int wait = 0; wait < 100 && player.isPlaying(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(player.isPlaying()) << "a source that is not live ends with its stream";
    player.stop();
}

TEST(ReelcrankHelpers, QueuesSleepsAndTexts) {
    DataQueue queue;
    int a = 1, b = 2;
    ASSERT_TRUE(queue.enqueue(&a, sizeof(a)));
    ASSERT_TRUE(queue.enqueue(&b, sizeof(b)));
    EXPECT_EQ(queue.wait(), 2u);
    size_t size = 0;
    void* first = queue.dequeue(&size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, sizeof(int));
    EXPECT_EQ(*static_cast<int*>(first), 1);
    std::free(first);
    std::thread waiter([&] { EXPECT_EQ(queue.wait(), 1u); });
    waiter.join();
    std::free(queue.dequeue(&size));
    EXPECT_EQ(queue.dequeue(&size), nullptr);
    std::thread blocked([&] { EXPECT_EQ(queue.wait(), 0u); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue.flush(true);
    blocked.join();
    EXPECT_FALSE(queue.enqueue(&a, sizeof(a))) << "a closed queue takes nothing";
    EXPECT_EQ(queue.wait(), 0u);

    std::thread sleeper([] { EXPECT_FALSE(FFUtils::SignalSleep::sleep("reconnect", 10)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    FFUtils::SignalSleep::wake("other");
    FFUtils::SignalSleep::wake("reconnect");
    sleeper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(FFUtils::SignalSleep::millisleep("reconnect", 10));

    char small[6];
    FFUtils::copyString(small, sizeof(small), "Netwell");
    EXPECT_STREQ(small, "Netwe");
    EXPECT_EQ(FFUtils::format("%s Source %u", 12, "netwell_name", 7u), "netwell_nam" "e");
    int h = 0, v = 0;
    FFMediaAttributes::getVideoAspectRatio(1920, 1080, h, v);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(v, 9);
    FFMediaAttributes::getVideoAspectRatio(0, 1080, h, v);
    EXPECT_EQ(h, 0);
}

TEST(ReelcrankEngine, AClipLoops) {
    char pattern[] = "/tmp/reelcrank_clip_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string clip = folder + "/bars.mkv";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i smptebars=size=160x120:rate=25 "
                                "-frames:v 10 -c:v mpeg4 -q:v 2 " + clip;
    ASSERT_EQ(std::system(command.c_str()), 0);
    FFPlayer::initializeFFMPEG();
    Collector collected;
    FFPlayer player("clip");
    player.registerVideoCallback(Collector::Video, &collected);
    player.registerSourceChangeCallback(Collector::Change, &collected);
    player.initializeSource(clip.c_str(), nullptr);
    ASSERT_TRUE(player.loop(1));
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(collected.WaitForState(kHVP_SourceStopped, 10000));
    EXPECT_EQ(collected.Frames(), 20) << "the clip, then once more";
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.seek(0.2)) << "nothing open to seek in";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

namespace {
class LogLines : public FFLogObserver {
public:
    void receiveLog(const char* text, int) override {
        std::lock_guard<std::mutex> hold(fLock);
        fText += text;
    }
    std::string Text() {
        std::lock_guard<std::mutex> hold(fLock);
        return fText;
    }

private:
    std::mutex fLock;
    std::string fText;
};
} // namespace

TEST(ReelcrankEngine, PasswordsInTheUrlStayOutOfTheLog) {
    FFPlayer::initializeFFMPEG();
    LogLines lines;
    FFLog::registerObserver(&lines);
    const int closed = FreePort();
    FFPlayer player("secretive");
    const std::string url = "http://admin:pa55word@127.0.0.1:" + std::to_string(closed) + "/cam?x=1";
    player.initializeSource(url.c_str(), nullptr);
    EXPECT_FALSE(player.play());
    FFLog::unregisterObserver(&lines);
    const std::string text = lines.Text();
    EXPECT_NE(text.find("http://127.0.0.1:" + std::to_string(closed) + "/cam?x=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("pa55word"), std::string::npos) << text;
    EXPECT_EQ(text.find("admin"), std::string::npos) << text;
}
