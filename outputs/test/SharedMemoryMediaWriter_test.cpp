// The shared-memory media channels as a reader in another process sees them:
// the test maps the objects itself by name, takes the channels' locks shared
// as readers do, and reads every field at its byte offset.
#include "SharedMemoryMediaWriter.h"
#include "moMediaIDs.h"
#include "vcfMediaRecords.h"
#include "vcfReceiver.h"
#include "vcfSharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vcf::GetI64;
using vcf::GetU32;

// Each test process writes channels of its own names.
void UseOwnNames() {
    static const std::string suffix = "-halvane-test-" + std::to_string(::getpid());
    vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
}

std::string ObjectName(int index) {
    return std::string("/") + vcf::ChannelNames::Instance().Name(index);
}

// One channel mapped read-only by name, as a reader maps it.
class Mapping {
public:
    explicit Mapping(int index) : m_name(vcf::ChannelNames::Instance().Name(index)) {
        const int fd = shm_open(ObjectName(index).c_str(), O_RDONLY, 0);
        if (fd < 0) return;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            m_size = static_cast<size_t>(st.st_size);
            void* at = mmap(nullptr, m_size, PROT_READ, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) m_bytes = static_cast<const uint8_t*>(at);
        }
        close(fd);
    }
    ~Mapping() {
        if (m_bytes) munmap(const_cast<uint8_t*>(m_bytes), m_size);
    }
    bool ok() const { return m_bytes != nullptr; }
    size_t size() const { return m_size; }
    uint32_t u32(size_t at) const { return GetU32(m_bytes + at); }
    int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
    const uint8_t* at(size_t offset) const { return m_bytes + offset; }

    // The oldest record of a ring, copied under the sharable lock; empty
    // when the ring is.
    std::vector<uint8_t> oldest() const { return record_at(false); }
    std::vector<uint8_t> newest() const { return record_at(true); }

private:
    std::vector<uint8_t> record_at(bool newest) const {
        vcf::ChannelReadLock reading(m_name.c_str());
        std::vector<uint8_t> record;
        if (!reading.Held()) return record;
        const int32_t read = i32(180), write = i32(184);
        if (read != write) {
            const uint8_t* slot = m_bytes + 12 * (newest ? (write + 14) % 15 : read);
            record.assign(m_bytes + GetU32(slot + 8), m_bytes + GetU32(slot + 8) + GetU32(slot + 4));
        }
        return record;
    }

    std::string m_name;
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
};

moMediaRecord Video(int width, int height, uint32_t pixels, int rowBytes, float fps = 30.0f) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(pixels));
    f.SetInt32(kMoBytesPerRow, rowBytes);
    f.SetFloat(kMoFPS, fps);
    return f;
}

moMediaRecord Audio(int rate = 48000, int channels = 2, int bits = 16) {
    moMediaRecord f(static_cast<int>(kMoAudio));
    f.SetInt32(kMoSampleRate, rate);
    f.SetInt32(kMoChannels, channels);
    f.SetInt32(kMoBitsPerSample, bits);
    return f;
}

struct SharedMemoryChannels : testing::Test {
    void SetUp() override { UseOwnNames(); }
};

TEST_F(SharedMemoryChannels, NewChannelsStartEmptyWithTheirControlBlocks) {
    SharedMemoryMediaWriter writer("*");
    Mapping rights(vcf::ChannelNames::kRights), header(vcf::ChannelNames::kHeader);
    ASSERT_TRUE(rights.ok());
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header.size(), 2048012u);
    EXPECT_EQ(header.u32(0), 2048000u);
    EXPECT_EQ(header.u32(4), 0u) << "no header until a format is set";
    EXPECT_EQ(header.u32(8), 12u);
    EXPECT_EQ(rights.u32(4), 3u);
    EXPECT_EQ(std::vector<uint8_t>(rights.at(12), rights.at(15)), (std::vector<uint8_t>{1, '*', 0}));
    EXPECT_FALSE(Mapping(vcf::ChannelNames::kVideo).ok()) << "rings come with their formats";

    ASSERT_EQ(writer.SetVideoFormat(Video(16, 4, z4CC("2vuy"), 32)), 0);
    Mapping video(vcf::ChannelNames::kVideo);
    ASSERT_TRUE(video.ok());
    const uint32_t slot = 64 * 4 + 100;
    EXPECT_EQ(video.size(), 15u * slot + 196);
    EXPECT_EQ(video.i32(188), 15);
    EXPECT_EQ(video.i32(180), 0);
    EXPECT_EQ(video.i32(184), 0);
    EXPECT_EQ(video.i32(192), 0);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(video.u32(12 * i), slot) << i;
        EXPECT_EQ(video.u32(12 * i + 4), 0u) << i;
        EXPECT_EQ(video.u32(12 * i + 8), 196 + i * slot) << i;
    }
}

TEST_F(SharedMemoryChannels, FullHdSizesTheVideoRing) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(1920, 1080, z4CC("2vuy"), 3840)), 0);
    Mapping video(vcf::ChannelNames::kVideo);
    ASSERT_TRUE(video.ok());
    EXPECT_EQ(video.u32(0), 4147300u);
    EXPECT_EQ(video.size(), 62209696u);
    ASSERT_EQ(writer.SetAudioFormat(Audio()), 0);
    Mapping audio(vcf::ChannelNames::kAudio);
    EXPECT_EQ(audio.u32(0), 96088u);
}

TEST_F(SharedMemoryChannels, TheHeaderHoldsVideoThenAudio) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetAudioFormat(Audio()), 0);
    Mapping header(vcf::ChannelNames::kHeader);
    EXPECT_EQ(header.u32(4), 20u + 16 + 16) << "audio alone";
    ASSERT_EQ(writer.SetVideoFormat(Video(1920, 1080, z4CC("2vuy"), 3840, 29.97f)), 0);
    ASSERT_EQ(header.u32(4), 96u);
    const uint8_t* r = header.at(12);
    EXPECT_EQ(GetU32(r), 0x65686D61u);
    EXPECT_EQ(GetU32(r + 4), 2u);
    EXPECT_EQ(GetU32(r + 8), 96u);
    EXPECT_EQ(GetU32(r + 20), 0x79746D61u);
    EXPECT_EQ(GetU32(r + 24), 28u);
    EXPECT_EQ(GetU32(r + 36), 1920u);
    EXPECT_EQ(GetU32(r + 40), 1080u);
    EXPECT_EQ(GetU32(r + 44), 0x79757673u) << "'yuvs'";
    EXPECT_EQ(GetU32(r + 48), 4147200u);
    EXPECT_EQ(GetU32(r + 52), 3840u);
    EXPECT_DOUBLE_EQ(vcf::GetF64(r + 56), static_cast<double>(29.97f));
    EXPECT_EQ(GetU32(r + 64), 0x79746D61u);
    EXPECT_EQ(GetU32(r + 68), 16u);
    EXPECT_EQ(GetU32(r + 80), 2u);
    EXPECT_EQ(GetU32(r + 84), 48000u);
    EXPECT_EQ(GetU32(r + 88), 16u);
    EXPECT_EQ(GetU32(r + 92), 192000u);
    vcf::MediaHeader parsed;
    ASSERT_EQ(parsed.Set(r, 96), 96);
    ASSERT_EQ(parsed.Types().size(), 2u);
    EXPECT_EQ(parsed.Types()[0].payload.size(), 28u);
    EXPECT_EQ(parsed.Types()[1].payload.size(), 16u);
}

TEST_F(SharedMemoryChannels, VideoSamplesAreStampedInHundredNanosecondsAndFlaggedAtBreaks) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(4, 2, z4CC("2vuy"), 8)), 0);
    Mapping video(vcf::ChannelNames::kVideo);
    const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Expect {
        long long time, start, stop, media;
        int flags;
    };
    const Expect expected[] = {
        {0, 0, 333333, 0, 17}, {100, 333333, 666666, 1, 17}, {300, 999999, 1333332, 3, 21}};
    for (const Expect& e : expected)
        ASSERT_EQ(writer.WriteVideo(image.data(), e.time, static_cast<uint32_t>(image.size())), 0);
    EXPECT_EQ(video.i32(192), 3);
    EXPECT_EQ(video.i32(184), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* s = video.at(video.u32(12 * i + 8));
        ASSERT_EQ(video.u32(12 * i + 4), 64u * 2 + 100) << "image size + 100";
        EXPECT_EQ(GetU32(s), 0x61736D61u);
        EXPECT_EQ(GetI64(s + 4), expected[i].start);
        EXPECT_EQ(GetI64(s + 12), expected[i].stop);
        EXPECT_EQ(GetI64(s + 20), expected[i].media);
        EXPECT_EQ(GetI64(s + 28), expected[i].media + 1);
        EXPECT_EQ(static_cast<int>(GetU32(s + 36)), expected[i].flags);
        EXPECT_EQ(GetU32(s + 40), 0x79746D61u);
        EXPECT_EQ(GetU32(s + 44), 28u);
        EXPECT_EQ(GetU32(s + 56), 0x61646D61u);
        EXPECT_EQ(GetU32(s + 60), 128u);
        EXPECT_EQ(GetU32(s + 72), 4u) << "the payload follows the header";
        // Rows of 8 source bytes land in rows of 64.
        EXPECT_EQ(std::vector<uint8_t>(s + 100, s + 108),
                  std::vector<uint8_t>(image.begin(), image.begin() + 8));
        EXPECT_EQ(std::vector<uint8_t>(s + 164, s + 172),
                  std::vector<uint8_t>(image.begin() + 8, image.end()));
    }
}

TEST_F(SharedMemoryChannels, ImagesAreCopiedConvertedOrBlack) {
    struct Case {
        const char* what;
        uint32_t pixels;
        int rowBytes;
        std::vector<uint8_t> source;
        uint32_t count;
        std::vector<uint8_t> firstPair; // the slot's first four image bytes
    };
    const std::vector<uint8_t> white(2 * 4 * 2, 255), yuv = {10, 20, 30, 40, 50, 60, 70, 80};
    const Case cases[] = {
        {"'2vuy' copied", z4CC("2vuy"), 4, {10, 20, 30, 40, 50, 60, 70, 80}, 8, {10, 20, 30, 40}},
        {"white 'rgb ' to video-range 2vuy", z4CC("rgb "), 8, white, 16, {128, 235, 128, 235}},
        {"another pixel code gives zeros", z4CC("v210"), 8, white, 16, {0, 0, 0, 0}},
        {"a source shorter than an image is not read", z4CC("2vuy"), 4, yuv, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedMemoryMediaWriter writer("*");
        ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, c.pixels, c.rowBytes)), 0);
        ASSERT_EQ(writer.WriteVideo(c.source.data(), 0, c.count), 0);
        Mapping video(vcf::ChannelNames::kVideo);
        const std::vector<uint8_t> record = video.oldest();
        ASSERT_EQ(record.size(), 72u + 28 + 128);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 100, record.begin() + 104), c.firstPair);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 104, record.begin() + 164),
                  std::vector<uint8_t>(60, 0))
            << "row padding is zero";
    }
}

// 75% colour bars, one pixel pair each: the channel holds video-range BT.601
// Cb, Y0, Cr, Y1 whether the programme comes as B, G, R, A or as '2vuy'.
TEST_F(SharedMemoryChannels, ColourBarsKeepTheirVideoRangeValues) {
    struct Bar {
        const char* name;
        uint8_t r, g, b; // 75% of full scale: 191 or 0
        int y, cb, cr;   // the standard values for those bars
    };
    const Bar bars[] = {
        {"white", 191, 191, 191, 180, 128, 128}, {"yellow", 191, 191, 0, 162, 44, 142},
        {"cyan", 0, 191, 191, 131, 156, 44},     {"green", 0, 191, 0, 112, 72, 58},
        {"magenta", 191, 0, 191, 84, 184, 198},  {"red", 191, 0, 0, 65, 100, 212},
        {"blue", 0, 0, 191, 35, 212, 114},       {"black", 0, 0, 0, 16, 128, 128},
    };
    constexpr int kBars = 8, kWidth = 2 * kBars, kHeight = 2;
    std::vector<uint8_t> bgra, uyvy;
    for (int row = 0; row < kHeight; ++row)
        for (const Bar& bar : bars) {
            for (int i = 0; i < 2; ++i)
                bgra.insert(bgra.end(), {bar.b, bar.g, bar.r, 255});
            uyvy.insert(uyvy.end(), {uint8_t(bar.cb), uint8_t(bar.y), uint8_t(bar.cr), uint8_t(bar.y)});
        }
    const struct {
        const char* what;
        uint32_t pixels;
        const std::vector<uint8_t>& source;
    } inputs[] = {{"B, G, R, A", z4CC("rgb "), bgra}, {"'2vuy'", z4CC("2vuy"), uyvy}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        SharedMemoryMediaWriter writer("*");
        const int sourceRowBytes = static_cast<int>(input.source.size()) / kHeight;
        ASSERT_EQ(writer.SetVideoFormat(Video(kWidth, kHeight, input.pixels, sourceRowBytes)), 0);
        ASSERT_EQ(writer.WriteVideo(input.source.data(), 0, static_cast<uint32_t>(input.source.size())), 0);
        Mapping video(vcf::ChannelNames::kVideo);
        const std::vector<uint8_t> record = video.oldest();
        const size_t rowBytes = static_cast<size_t>(SharedMemoryMediaWriter::RowBytes(kWidth));
        ASSERT_EQ(record.size(), 100 + rowBytes * kHeight);
        for (int row = 0; row < kHeight; ++row)
            for (int i = 0; i < kBars; ++i) {
                const Bar& bar = bars[i];
                SCOPED_TRACE(testing::Message() << bar.name << " bar, row " << row);
                const uint8_t* pair = record.data() + 100 + rowBytes * row + 4 * i;
                EXPECT_NEAR(pair[0], bar.cb, 1);
                EXPECT_NEAR(pair[1], bar.y, 1);
                EXPECT_NEAR(pair[2], bar.cr, 1);
                EXPECT_NEAR(pair[3], bar.y, 1);
            }
    }
}

TEST_F(SharedMemoryChannels, AFullRingDropsItsOldestRecord) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    Mapping video(vcf::ChannelNames::kVideo);
    std::vector<uint8_t> image(8, 7);
    for (int n = 0; n < 15; ++n)
        ASSERT_EQ(writer.WriteVideo(image.data(), n * 100, 8), 0);
    EXPECT_EQ(video.i32(192), 15);
    EXPECT_EQ(video.i32(184), 0);
    EXPECT_EQ(video.i32(180), 1) << "the first frame was dropped";
    vcf::MediaSample oldest;
    std::vector<uint8_t> record = video.oldest();
    ASSERT_GT(oldest.Set(record.data(), static_cast<int>(record.size())), 0);
    EXPECT_EQ(oldest.mediaStart, 1);
    ASSERT_EQ(writer.WriteVideo(image.data(), 1500, 8), 0);
    EXPECT_EQ(video.i32(184), 1);
    EXPECT_EQ(video.i32(180), 2);
    record = video.oldest();
    ASSERT_GT(oldest.Set(record.data(), static_cast<int>(record.size())), 0);
    EXPECT_EQ(oldest.mediaStart, 2);
}

TEST_F(SharedMemoryChannels, AReaderThatHoldsTheRingCostsItsPicturesNotTheWriter) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    Mapping video(vcf::ChannelNames::kVideo);
    std::vector<uint8_t> image(8, 7);
    ASSERT_EQ(writer.WriteVideo(image.data(), 0, 8), 0);
    ASSERT_EQ(video.i32(192), 1);
    {
        // A reader holds the ring, as a stuck one does: the writer leaves its
        // pictures out instead of waiting, and reports no failure.
        vcf::ChannelReadLock reading(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo));
        ASSERT_TRUE(reading.Held());
        for (int n = 1; n < 4; ++n)
            EXPECT_EQ(writer.WriteVideo(image.data(), n * 100, 8), 0);
    }
    EXPECT_EQ(video.i32(192), 1) << "pictures were published under a reader's lock";
    EXPECT_EQ(video.i32(184), 1);
    EXPECT_EQ(writer.Error(), 0);
    // Once the reader lets go the next picture is published, marked as a break.
    ASSERT_EQ(writer.WriteVideo(image.data(), 400, 8), 0);
    EXPECT_EQ(video.i32(192), 2);
    vcf::MediaSample newest;
    std::vector<uint8_t> record = video.newest();
    ASSERT_GT(newest.Set(record.data(), static_cast<int>(record.size())), 0);
    EXPECT_EQ(newest.mediaStart, 4);
    EXPECT_EQ(newest.flags, vcf::kSampleBreaks);
}

// The video calls for the thread that hands pictures over wait for no reader:
// what a reader holds up (the header of a new format, a picture's publication)
// is left undone and done by FinishVideo, and no reader sees a picture before
// the header of its format. A picture left out marks the next as a break.
TEST_F(SharedMemoryChannels, PicturesWrittenNowWaitForNoReaderAndFinishInOrder) {
    struct Case {
        const char* what;
        int held; // the channel a reader holds, or -1
        bool newFormat, heldThroughFinish;
    };
    const Case cases[] = {
        {"no reader", -1, false, false},
        {"no reader, a new format", -1, true, false},
        {"a reader holds the header at a new format", vcf::ChannelNames::kHeader, true, false},
        {"a reader holds the ring", vcf::ChannelNames::kVideo, false, false},
        {"a reader holds the ring past the finish", vcf::ChannelNames::kVideo, false, true},
    };
    constexpr int kUnfinished = SharedMemoryMediaWriter::kUnfinished;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedMemoryMediaWriter writer("*");
        const std::vector<uint8_t> first(8, 1);
        ASSERT_EQ(writer.SetVideoFormatNow(Video(2, 2, z4CC("2vuy"), 4)), 0);
        ASSERT_EQ(writer.WriteVideoNow(first.data(), 0, 8), 0);
        ASSERT_EQ(Mapping(vcf::ChannelNames::kVideo).i32(192), 1) << "published at once";

        std::unique_ptr<vcf::ChannelReadLock> reading;
        if (c.held >= 0) {
            reading = std::make_unique<vcf::ChannelReadLock>(vcf::ChannelNames::Instance().Name(c.held));
            ASSERT_TRUE(reading->Held());
        }
        const int width = c.newFormat ? 4 : 2;
        const std::vector<uint8_t> image(static_cast<size_t>(width) * 4, 7);
        const auto count = static_cast<uint32_t>(image.size());
        if (c.newFormat) {
            EXPECT_EQ(writer.SetVideoFormatNow(Video(width, 2, z4CC("2vuy"), width * 2)),
                      c.held >= 0 ? kUnfinished : 0);
        }
        EXPECT_EQ(writer.WriteVideoNow(image.data(), 100, count), c.held >= 0 ? kUnfinished : 0);
        Mapping video(vcf::ChannelNames::kVideo), header(vcf::ChannelNames::kHeader);
        const int32_t earlier = c.newFormat ? 0 : 1; // a new format comes with a new ring
        EXPECT_EQ(video.i32(192), earlier + (c.held >= 0 ? 0 : 1));
        EXPECT_EQ(header.u32(12 + 36),
                  c.held == vcf::ChannelNames::kHeader ? 2u : static_cast<uint32_t>(width))
            << "the header of a picture's format goes out first";

        if (!c.heldThroughFinish) reading.reset();
        EXPECT_EQ(writer.FinishVideo(), 0);
        reading.reset();
        const bool published = !c.heldThroughFinish;
        EXPECT_EQ(video.i32(192), earlier + (published ? 1 : 0));
        EXPECT_EQ(header.u32(12 + 36), static_cast<uint32_t>(width));
        EXPECT_EQ(writer.FinishVideo(), 0) << "nothing left";
        EXPECT_EQ(video.i32(192), earlier + (published ? 1 : 0)) << "published twice";

        ASSERT_EQ(writer.WriteVideoNow(image.data(), 200, count), 0);
        vcf::MediaSample newest;
        const std::vector<uint8_t> record = video.newest();
        ASSERT_GT(newest.Set(record.data(), static_cast<int>(record.size())), 0);
        EXPECT_EQ(newest.mediaStart, 2);
        EXPECT_EQ(newest.flags, published ? vcf::kSampleContinues : vcf::kSampleBreaks);
        EXPECT_EQ(std::vector<uint8_t>(newest.data, newest.data + width * 2),
                  std::vector<uint8_t>(image.begin(), image.begin() + width * 2));
        EXPECT_EQ(writer.Error(), 0);
    }
}

// The audio side sets its format waiting for the header's readers; a video
// format set meanwhile for the handing thread does not wait for it, and does
// nothing: the format is set again later.
TEST_F(SharedMemoryChannels, AVideoFormatSetNowDoesNotWaitForTheAudioFormat) {
    SharedMemoryMediaWriter writer("*");
    auto reading = std::make_unique<vcf::ChannelReadLock>(
        vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kHeader));
    ASSERT_TRUE(reading->Held());
    std::atomic<bool> audioSet{false};
    std::thread audio([&] {
        writer.SetAudioFormat(Audio());
        audioSet = true;
    });
    // Until the audio side holds the format the video format is set, its header left undone.
    int answer = 0;
    while (!audioSet.load()) {
        answer = writer.SetVideoFormatNow(Video(2, 2, z4CC("2vuy"), 4));
        if (answer != SharedMemoryMediaWriter::kUnfinished) break;
    }
    reading.reset();
    audio.join();
    EXPECT_EQ(answer, SharedMemoryMediaWriter::kBusy) << "the video format waited for the audio format";
    EXPECT_EQ(writer.Error(), 0);
    ASSERT_EQ(writer.SetVideoFormatNow(Video(4, 2, z4CC("2vuy"), 8)), 0);
    Mapping header(vcf::ChannelNames::kHeader);
    EXPECT_EQ(header.u32(4), 96u) << "video and audio";
    EXPECT_EQ(header.u32(12 + 36), 4u);
}

TEST_F(SharedMemoryChannels, AudioFollowsTheFirstVideoFrame) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    ASSERT_EQ(writer.SetAudioFormat(Audio()), 0);
    Mapping audio(vcf::ChannelNames::kAudio);
    std::vector<uint8_t> block(1600 * 4);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(writer.WriteAudio(block.data(), 48000, static_cast<uint32_t>(block.size()), 1600), 0);
    EXPECT_EQ(audio.i32(192), 0) << "dropped before the first video frame";
    std::vector<uint8_t> image(8);
    ASSERT_EQ(writer.WriteVideo(image.data(), 0, 8), 0);
    ASSERT_EQ(writer.WriteAudio(block.data(), 48000, static_cast<uint32_t>(block.size()), 1600), 0);
    ASSERT_EQ(writer.WriteAudio(block.data(), 49600, static_cast<uint32_t>(block.size()), 1600), 0);
    std::vector<uint8_t> tooLong(48000 * 4 / 2 + 4);
    ASSERT_EQ(writer.WriteAudio(tooLong.data(), 51200, static_cast<uint32_t>(tooLong.size()), 12001), 0);
    EXPECT_EQ(audio.i32(192), 2) << "a block longer than half a second does not fit a slot";
    EXPECT_EQ(writer.Error(), 0);

    vcf::MediaSample first, second;
    ASSERT_EQ(first.Set(audio.at(196), static_cast<int>(audio.u32(4))), 72 + 16 + 6400);
    EXPECT_EQ(first.start, 10000000);
    EXPECT_EQ(first.stop, 10333333);
    EXPECT_EQ(first.mediaStart, 48000);
    EXPECT_EQ(first.mediaStop, 49600);
    EXPECT_EQ(first.flags, 21) << "it does not follow the last stop (0)";
    EXPECT_EQ(first.type.length, 16);
    EXPECT_EQ(std::vector<uint8_t>(first.data, first.data + first.dataLength), block);
    ASSERT_GT(second.Set(audio.at(audio.u32(12 + 8)), static_cast<int>(audio.u32(12 + 4))), 0);
    EXPECT_EQ(second.start, 10333333);
    EXPECT_EQ(second.flags, 17);
}

TEST_F(SharedMemoryChannels, ANewFormatReplacesTheRingAndOldReadersKeepTheOldBytes) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    std::vector<uint8_t> image(8, 9);
    ASSERT_EQ(writer.WriteVideo(image.data(), 0, 8), 0);
    Mapping before(vcf::ChannelNames::kVideo);
    ASSERT_EQ(writer.SetVideoFormat(Video(4, 4, z4CC("2vuy"), 8)), 0);
    Mapping after(vcf::ChannelNames::kVideo);
    EXPECT_EQ(before.i32(192), 1);
    EXPECT_EQ(before.u32(0), 64u * 2 + 100);
    EXPECT_EQ(after.i32(192), 0);
    EXPECT_EQ(after.u32(0), 64u * 4 + 100);
    Mapping header(vcf::ChannelNames::kHeader);
    EXPECT_EQ(GetU32(header.at(12 + 36)), 4u) << "the header was sent again";
}

TEST_F(SharedMemoryChannels, ChannelsThatCannotBeMadeGiveAStickyError) {
    vcf::ChannelNames::Instance().SetSuffix(std::string(300, 'x').c_str()); // longer than a name may be
    SharedMemoryMediaWriter writer("*");
    std::vector<uint8_t> block(64);
    EXPECT_EQ(writer.WriteAudio(block.data(), 0, 64, 16), 0) << "no video yet";
    EXPECT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), SharedMemoryMediaWriter::kErrSharedMemory);
    EXPECT_EQ(writer.WriteVideo(block.data(), 0, 64), SharedMemoryMediaWriter::kErrSharedMemory);
    UseOwnNames();
}

TEST_F(SharedMemoryChannels, FormatsThatCannotBeStampedOrStoredAreRefused) {
    {
        SharedMemoryMediaWriter writer("*");
        ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4, 0.0f)), 0);
        std::vector<uint8_t> image(8);
        EXPECT_EQ(writer.WriteVideo(image.data(), 0, 8), 0);
        EXPECT_EQ(Mapping(vcf::ChannelNames::kVideo).i32(192), 0)
            << "no frame rate, no time stamps: not sent";
    }
    {
        SharedMemoryMediaWriter writer("*");
        EXPECT_EQ(writer.SetVideoFormat(Video(100000, 100000, z4CC("2vuy"), 200000)), 0);
        EXPECT_EQ(writer.Error(), SharedMemoryMediaWriter::kErrSharedMemory) << "a slot beyond 2 GB";
        EXPECT_EQ(writer.SetAudioFormat(Audio()), SharedMemoryMediaWriter::kErrSharedMemory) << "sticky";
    }
}

TEST_F(SharedMemoryChannels, TheWriterRemovesItsNamesWhenItGoes) {
    auto writer = std::make_unique<SharedMemoryMediaWriter>("apps");
    ASSERT_EQ(writer->SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    Mapping rights(vcf::ChannelNames::kRights);
    writer.reset();
    for (int i = 0; i < vcf::ChannelNames::kCount; ++i) {
        errno = 0;
        EXPECT_LT(shm_open(ObjectName(i).c_str(), O_RDONLY, 0), 0) << i;
        EXPECT_EQ(errno, ENOENT) << i;
        EXPECT_LT(shm_open((ObjectName(i) + "_mutex").c_str(), O_RDONLY, 0), 0) << i;
    }
    vcf::MediaRights read;
    ASSERT_EQ(read.Set(rights.at(12), static_cast<int>(rights.u32(4))), 6);
    EXPECT_STREQ(read.ModulesName(), "apps") << "a reader's mapping outlives the names";
}

TEST_F(SharedMemoryChannels, AReaderAlwaysCopiesWholeRecordsWhileTheWriterRuns) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(16, 16, z4CC("2vuy"), 32)), 0);
    Mapping video(vcf::ChannelNames::kVideo);
    std::atomic<bool> done{false};
    std::atomic<int> checked{0}, torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::vector<uint8_t> record = video.oldest();
            if (record.empty()) continue;
            vcf::MediaSample s;
            if (s.Set(record.data(), static_cast<int>(record.size())) < 0) {
                ++torn;
                continue;
            }
            // Every byte of the image carries its frame number.
            const uint8_t mark = static_cast<uint8_t>(s.mediaStart);
            for (uint32_t i = 0; i < s.dataLength; i += 64)
                if (s.data[i] != mark) {
                    ++torn;
                    break;
                }
            ++checked;
        }
    });
    // The writer goes on until the reader has copied many records (or a
    // generous deadline passes), whatever the scheduling.
    std::vector<uint8_t> image(32 * 16);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int written = 0;
    while ((written < 2000 || checked.load() < 200) && std::chrono::steady_clock::now() < deadline) {
        std::memset(image.data(), written & 0xFF, image.size());
        ASSERT_EQ(writer.WriteVideo(image.data(), written * 100LL, static_cast<uint32_t>(image.size())), 0);
        ++written;
        if (written % 64 == 0) std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(checked.load(), 200);
    // The sequence counts the pictures published; one is left out when the reader holds the
    // ring past the writer's short wait, which a busy machine's scheduling does now and then.
    EXPECT_LE(video.i32(192), written);
    EXPECT_GT(video.i32(192), written / 2);
}

// ---- whose channels they are: the user's own, one writer at a time ----

// The channel's object as the system lists it, by its path in the shared-memory folder.
bool StatChannel(int index, struct stat& st) {
    return stat(("/dev/shm" + ObjectName(index)).c_str(), &st) == 0;
}

TEST_F(SharedMemoryChannels, ChannelsAreTheUsersOwnAndClosedToOthers) {
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    ASSERT_EQ(writer.SetAudioFormat(Audio()), 0);
    const std::string user = "-" + std::to_string(geteuid()) + "-";
    for (int i = 0; i < vcf::ChannelNames::kCount; ++i) {
        SCOPED_TRACE(ObjectName(i));
        EXPECT_NE(ObjectName(i).find(user), std::string::npos) << "the name carries the user's id";
        struct stat st {};
        ASSERT_TRUE(StatChannel(i, st));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    ASSERT_EQ(geteuid(), 0u) << "opening as another user needs root: run the suite as root, as CI does";
    // Another user can neither read nor write any of them.
    const std::string video = ObjectName(vcf::ChannelNames::kVideo);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        const int reading = shm_open(video.c_str(), O_RDONLY, 0);
        const int writing = shm_open(video.c_str(), O_RDWR, 0);
        _exit(reading < 0 && writing < 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(SharedMemoryChannels, AnotherUsersObjectUnderTheNameIsNeitherUsedNorRemoved) {
    ASSERT_EQ(geteuid(), 0u) << "making another user's object needs root: run the suite as root, as CI does";
    // Another user was first with the rights channel's name and left it open to all.
    const std::string rights = ObjectName(vcf::ChannelNames::kRights);
    const int planted = shm_open(rights.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(planted, 0) << std::strerror(errno);
    ASSERT_EQ(fchown(planted, 65534, 65534), 0);
    ASSERT_EQ(fchmod(planted, 0666), 0);
    ASSERT_EQ(ftruncate(planted, 4096), 0);
    close(planted);
    {
        SharedMemoryMediaWriter writer("*");
        EXPECT_EQ(writer.Error(), SharedMemoryMediaWriter::kErrSharedMemory);
        EXPECT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)),
                  SharedMemoryMediaWriter::kErrSharedMemory);
    }
    struct stat st {};
    ASSERT_TRUE(StatChannel(vcf::ChannelNames::kRights, st)) << "the writer removed another user's object";
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_size, 4096) << "the writer wrote into another user's object";
    // Readers do not take it for the camera's either.
    EXPECT_THROW(vcf::SharedMemoryClient(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kRights), 16),
                 std::runtime_error);
    EXPECT_FALSE(vcf::ChannelReadLock(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kRights)).Held());
    shm_unlink(rights.c_str());
}

// Runs this test program again as a second program of the user's, for the one
// case `testName` of SharedMemoryOtherProgram with HALVANE_VCF_OTHER_PROGRAM
// set to `role`: its wait status.
int RunOtherProgram(const char* testName, const char* role) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = 0;
    std::string filter = std::string("--gtest_filter=SharedMemoryOtherProgram.") + testName;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HALVANE_VCF_OTHER_PROGRAM=", 26) != 0 &&
            std::strncmp(*e, "HALVANE_MEDIA_CHANNEL_SUFFIX=", 29) != 0)
            environment.push_back(*e);
    environment.push_back(std::string("HALVANE_VCF_OTHER_PROGRAM=") + role);
    // The same names as this program's.
    const std::string ours = vcf::ChannelNames::Instance().Name(0);
    const std::string base = "CaptureSourceHeader-" + std::to_string(geteuid());
    environment.push_back("HALVANE_MEDIA_CHANNEL_SUFFIX=" + ours.substr(base.size()));
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

const char* OtherProgramRole() {
    const char* role = std::getenv("HALVANE_VCF_OTHER_PROGRAM");
    return role && *role ? role : nullptr;
}

TEST(SharedMemoryOtherProgram, ASecondWriterFindsTheCameraInUseAndLeavesItsChannels) {
    if (const char* role = OtherProgramRole()) {
        // The second program: its writer must not take the channels over.
        SharedMemoryMediaWriter second("second");
        const int format = second.SetVideoFormat(Video(4, 4, z4CC("2vuy"), 8));
        std::exit(std::strcmp(role, "second") == 0 &&
                          second.Error() == SharedMemoryMediaWriter::kErrSharedMemory &&
                          format == SharedMemoryMediaWriter::kErrSharedMemory
                      ? 0
                      : 1);
    }
    UseOwnNames();
    SharedMemoryMediaWriter first("first");
    ASSERT_EQ(first.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    std::vector<uint8_t> image(8, 5);
    ASSERT_EQ(first.WriteVideo(image.data(), 0, 8), 0);
    const int status = RunOtherProgram("ASecondWriterFindsTheCameraInUseAndLeavesItsChannels", "second");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the second program's writer did not find the camera in use (status " << status << ")";
    // The first program's channels are still there by name, with its records.
    Mapping rights(vcf::ChannelNames::kRights), video(vcf::ChannelNames::kVideo);
    ASSERT_TRUE(rights.ok());
    ASSERT_TRUE(video.ok());
    vcf::MediaRights read;
    ASSERT_GT(read.Set(rights.at(12), static_cast<int>(rights.u32(4))), 0);
    EXPECT_STREQ(read.ModulesName(), "first");
    EXPECT_EQ(video.u32(0), 64u * 2 + 100) << "the ring of the first program's format";
    ASSERT_EQ(first.WriteVideo(image.data(), 100, 8), 0);
    EXPECT_EQ(video.i32(192), 2) << "the first program goes on writing into the channel readers find";
}

TEST(SharedMemoryOtherProgram, ChannelsOfAWriterThatDiedAreTakenOver) {
    if (OtherProgramRole()) {
        // A writer that is killed: its channels stay behind, with nobody keeping them.
        auto* writer = new SharedMemoryMediaWriter("gone");
        if (writer->SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)) != 0) std::exit(1);
        raise(SIGKILL);
    }
    UseOwnNames();
    const int status = RunOtherProgram("ChannelsOfAWriterThatDiedAreTakenOver", "gone");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_TRUE(Mapping(vcf::ChannelNames::kVideo).ok()) << "the killed writer left its channels";
    SharedMemoryMediaWriter writer("after");
    ASSERT_EQ(writer.Error(), 0);
    ASSERT_EQ(writer.SetVideoFormat(Video(4, 2, z4CC("2vuy"), 8)), 0);
    std::vector<uint8_t> image(16, 3);
    ASSERT_EQ(writer.WriteVideo(image.data(), 0, 16), 0);
    Mapping rights(vcf::ChannelNames::kRights), video(vcf::ChannelNames::kVideo);
    vcf::MediaRights read;
    ASSERT_GT(read.Set(rights.at(12), static_cast<int>(rights.u32(4))), 0);
    EXPECT_STREQ(read.ModulesName(), "after");
    EXPECT_EQ(video.i32(192), 1);
}

TEST(SharedMemoryOtherProgram, AReaderThatDiedHoldingTheRingDoesNotHoldTheWriter) {
    if (OtherProgramRole()) {
        // A reader takes the ring's lock as readers do and dies holding it.
        vcf::ChannelReadLock reading(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo));
        if (!reading.Held()) std::exit(1);
        raise(SIGKILL);
    }
    UseOwnNames();
    SharedMemoryMediaWriter writer("*");
    ASSERT_EQ(writer.SetVideoFormat(Video(2, 2, z4CC("2vuy"), 4)), 0);
    const int status = RunOtherProgram("AReaderThatDiedHoldingTheRingDoesNotHoldTheWriter", "reader");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the reader did not get the lock";
    Mapping video(vcf::ChannelNames::kVideo);
    std::vector<uint8_t> image(8, 1);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(writer.WriteVideo(image.data(), n * 100, 8), 0);
    EXPECT_EQ(video.i32(192), 3) << "the dead reader still holds the ring";
}

TEST(SharedMemoryRecords, ReadersRejectMalformedHeadersAndRights) {
    std::vector<uint8_t> good(96);
    {
        vcf::MediaHeader h;
        uint8_t video[28] = {}, audio[16] = {};
        vcf::_MEDIA_TYPE v, a;
        v.length = 28;
        v.data = video;
        a.length = 16;
        a.data = audio;
        h.Add(v);
        h.Add(a);
        ASSERT_EQ(h.Get(good.data(), 96), 96);
        EXPECT_EQ(h.Get(good.data(), 95), -1) << "does not fit";
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    };
    std::vector<uint8_t> manyTypes = good;
    vcf::PutU32(manyTypes.data() + 4, 10);
    std::vector<uint8_t> longPayload = good;
    vcf::PutU32(longPayload.data() + 68, 17);
    std::vector<uint8_t> hugeLength = good;
    vcf::PutU32(hugeLength.data() + 24, 0x7FFFFFF0);
    const Case headers[] = {
        {"whole", good, 96},
        {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 19), -1},
        {"more than nine types", manyTypes, -1},
        {"a payload past the end", longPayload, -1},
        {"a huge payload length", hugeLength, -1},
        {"cut inside an element", std::vector<uint8_t>(good.begin(), good.begin() + 70), -1},
    };
    for (const Case& c : headers) {
        vcf::MediaHeader h;
        EXPECT_EQ(h.Set(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected) << c.what;
    }
    vcf::MediaRights r;
    EXPECT_EQ(r.SetModulesName(""), -1);
    EXPECT_EQ(r.SetModulesName(nullptr), -1);
    uint8_t buffer[8];
    EXPECT_EQ(r.Get(buffer, 8), -1) << "nothing to send";
    const uint8_t zero[] = {0, 'a', 0}, one[] = {1, 'a', 'b'};
    EXPECT_EQ(r.Set(zero, 3), -1);
    EXPECT_EQ(r.Set(one, 0), -1);
    EXPECT_EQ(r.Set(one, 3), 3);
    EXPECT_STREQ(r.ModulesName(), "ab") << "a text without its NUL ends with the record";
}

} // namespace
