// Replay segments written through the media library, read back by ffprobe
// and ffmpeg while they are written, after they are closed, and after the
// disk filled up.
#include "ComponentCatalogue.h"
#include "moKIVBuffers.h"
#include "moMediaIDs.h"
#include "moWriteKIV.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Orvelle::Kiv::ComponentCatalogue;
using Orvelle::Kiv::ComponentKind;
using Orvelle::Kiv::FourCharCode;
using Bytes = std::vector<unsigned char>;

class SegmentFolder {
public:
    SegmentFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "segment-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~SegmentFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Standard output of a command; it must succeed unless tolerant.
std::string Probe(const std::string& command, bool tolerant = false) {
    std::string output;
    FILE* pipe = popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    if (status != 0 && !tolerant) ADD_FAILURE() << "command failed (" << status << "): " << command;
    return output;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void RegisterComponents() {
    static const bool done = [] {
        bool ok = ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                               "Mov Container Writer");
        ok = ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("mjpg"),
                                          "Motion JPEG") &&
             ok;
        ok = ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("vtbx"),
                                          "VideoToolbox") &&
             ok;
        ok = ComponentCatalogue::Register(ComponentKind::VideoConverter, FourCharCode("vfc "),
                                          "Video Format Converter") &&
             ok;
        ok = ComponentCatalogue::Register(ComponentKind::AudioConverter, FourCharCode("afc "),
                                          "Audio Format Converter") &&
             ok;
        ok = ComponentCatalogue::Register(ComponentKind::AudioConverter, FourCharCode("asrc"),
                                          "Audio Sample Rate Converter") &&
             ok;
        return ok;
    }();
    ASSERT_TRUE(done);
}

constexpr int kWidth = 160;
constexpr int kHeight = 96;

moMediaRecord SourceVideo() {
    moMediaRecord r(static_cast<int>(kMoVideo));
    r.SetInt32(kMoWidth, kWidth);
    r.SetInt32(kMoHeight, kHeight);
    r.SetInt32(kMoColourSpace, static_cast<int>(FourCharCode("2vuy")));
    r.SetInt32(kMoBytesPerRow, kWidth * 2);
    return r;
}

moMediaRecord EncodedVideo(const char* codec, const char* quality, bool enabled = true) {
    moMediaRecord r(static_cast<int>(kMoVideo));
    r.SetInt32(kMoWidth, kWidth);
    r.SetInt32(kMoHeight, kHeight);
    r.SetInt64(kMoTimescale, 2500);
    r.SetFloat(kMoFPS, 25.0f);
    r.SetBool(kMoEnabled, enabled);
    r.SetCString(kMoCodecName, codec);
    if (quality != nullptr) r.SetCString("codec_quality", quality);
    return r;
}

moMediaRecord Audio(int rate, int channels, bool enabled = true) {
    moMediaRecord r(static_cast<int>(kMoAudio));
    r.SetInt64(kMoTimescale, rate);
    r.SetInt32(kMoSampleRate, rate);
    r.SetInt32(kMoChannels, channels);
    r.SetInt32(kMoBitsPerSample, 16);
    r.SetBool(kMoEnabled, enabled);
    return r;
}

// UYVY frames of ffmpeg's test pattern.
const Bytes& Frames() {
    static const Bytes frames = [] {
        SegmentFolder folder;
        Probe("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 50 -f rawvideo "
              "-pix_fmt "
              "uyvy422 " +
              folder.Path("f.uyvy"));
        std::ifstream in(folder.Path("f.uyvy"), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return frames;
}

constexpr size_t kFrameBytes = kWidth * 2 * kHeight;

// 100 ms of 44.1 kHz stereo: a slow ramp, so conversions stay smooth.
Bytes AudioBlock(int index) {
    Bytes block(4410 * 4);
    for (int i = 0; i < 4410; i++) {
        const int16_t v = static_cast<int16_t>(((index * 4410 + i) % 8000) - 4000);
        for (int c = 0; c < 2; c++) {
            block[static_cast<size_t>(i * 4 + c * 2)] = static_cast<unsigned char>(v & 0xFF);
            block[static_cast<size_t>(i * 4 + c * 2 + 1)] = static_cast<unsigned char>(v >> 8);
        }
    }
    return block;
}

// Writes frames and 100 ms blocks of audio; the frame's written size is checked.
int WriteFrame(moWriteKIV& writer, int i, int* writtenSize = nullptr) {
    auto* frame =
        new moKIVUncompressedVideoBuffer(Frames().data() + kFrameBytes * static_cast<size_t>(i % 50),
                                         static_cast<int>(kFrameBytes), false, 100, 100LL * i, 2500);
    const int result = writer.WriteVideo(*frame);
    if (writtenSize != nullptr) *writtenSize = frame->CompressedDataSize();
    frame->Release();
    return result;
}

class moWriteKIVTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterComponents();
        ASSERT_EQ(Frames().size(), kFrameBytes * 50);
    }
    SegmentFolder folder;
};

TEST_F(moWriteKIVTest, MotionJpegSegmentReadWhileWrittenAndAfterClosing) {
    const std::string path = folder.Path("1.mov");
    auto* writer = new moWriteKIV();
    ASSERT_TRUE(writer->Open(path.c_str(), 1, 45));
    EXPECT_TRUE(std::filesystem::exists(path));
    writer->SetSourceVideoFormat(SourceVideo());
    writer->SetEncodedVideoFormat(EncodedVideo("mjpeg", nullptr));
    // Whatever source is given, the writer takes 44.1 kHz stereo.
    writer->SetSourceAudioFormat(Audio(48000, 1));
    writer->SetEncodedAudioFormat(Audio(48000, 2));
    std::vector<int> written;
    for (int i = 0; i < 50; i++) {
        int size = 0;
        ASSERT_EQ(WriteFrame(*writer, i, &size), 0) << i;
        written.push_back(size);
        if (i % 5 == 0 || i % 5 == 2) {
            const Bytes block = AudioBlock(i / 5 * 2 + (i % 5 == 2));
            ASSERT_EQ(writer->WriteAudioPacket(nullptr, 1, 1, block.data(), static_cast<int>(block.size())),
                      0);
        }
    }
    EXPECT_EQ(writer->SourceAudioFormat().SampleRate(), 44100);
    EXPECT_EQ(writer->SourceAudioFormat().Channels(), 2);
    // Half a second of 48 kHz stereo 16-bit.
    EXPECT_EQ(writer->ConversionBufferSize(), 96000u);
    EXPECT_EQ(writer->BytesPerAudioPacket(), 4);

    // While the writer is still open, the movie box rewritten every pass
    // already lists the first second of frames.
    std::vector<std::string> early;
    for (int attempt = 0; attempt < 500 && early.size() < 25; attempt++) {
        early = Lines(
            Probe("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path, true));
        if (early.size() < 25) usleep(10000);
    }
    ASSERT_GE(early.size(), 25u);
    writer->Release();

    const std::vector<std::string> sizes =
        Lines(Probe("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path));
    ASSERT_EQ(sizes.size(), 50u);
    for (size_t i = 0; i < sizes.size(); i++)
        EXPECT_EQ(std::stoi(sizes[i]), written[i]) << i;
    const std::string streams = Probe(
        "ffprobe -v error -show_entries stream=codec_name,codec_tag_string,sample_rate,channels,duration -of "
        "csv=p=0 " +
        path);
    EXPECT_NE(streams.find("mjpeg,jpeg,2.000000"), std::string::npos) << streams;
    EXPECT_NE(streams.find("pcm_s16le,sowt,48000,2"), std::string::npos) << streams;
    // Two seconds of audio in, converted to 48 kHz: about 96,000 frames.
    const std::string pcm = Probe("ffmpeg -nostdin -v error -i " + path + " -map 0:a -f s16le -");
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 4, 96000, 2400);
    const std::string decoded =
        Probe("ffmpeg -nostdin -v error -i " + path + " -f rawvideo -pix_fmt uyvy422 -");
    EXPECT_EQ(decoded.size(), kFrameBytes * 50);
}

// Peak signal-to-noise ratio of two byte strings of equal length, in dB:
// 8-bit samples, or 16-bit little-endian words of 10-bit samples.
double Psnr(const unsigned char* a, const unsigned char* b, size_t bytes, bool tenBit = false) {
    double sum = 0;
    const size_t step = tenBit ? 2 : 1;
    for (size_t i = 0; i < bytes; i += step) {
        const int x = tenBit ? a[i] | a[i + 1] << 8 : a[i];
        const int y = tenBit ? b[i] | b[i + 1] << 8 : b[i];
        sum += static_cast<double>(x - y) * (x - y);
    }
    if (sum == 0) return 100;
    const double peak = tenBit ? 1023.0 : 255.0;
    return 10 * std::log10(peak * peak * static_cast<double>(bytes / step) / sum);
}

// ProRes segments of each quality are read by ffprobe as the ProRes kind the
// quality names, and ffmpeg decodes every frame close to the source.
TEST_F(moWriteKIVTest, ProResSegmentsDecodeCloseToTheSource) {
    struct Case {
        const char* quality;
        const char* tag;
        double psnr;
        bool full; // compared in 4:4:4, against the source's chroma as ffmpeg upsamples it
    };
    // About a decibel under what ffmpeg's own ProRes encoder reaches on the
    // same frames (proxy 27, standard 38, HQ 44, 4444 49). 4444 is compared
    // before any trip back to 4:2:2: ffmpeg's conversion of its pictures to
    // 4:2:2 alone brings either encoder's frames down to 37 dB.
    const std::string source = folder.Path("source.uyvy");
    {
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(Frames().data()),
                  static_cast<std::streamsize>(Frames().size()));
    }
    const std::string fullSource =
        Probe("ffmpeg -nostdin -v error -f rawvideo -pix_fmt uyvy422 -s 160x96 -i " + source +
              " -f rawvideo -pix_fmt yuv444p10le -");
    constexpr size_t kFullFrameBytes = kWidth * kHeight * 3 * 2;
    ASSERT_EQ(fullSource.size(), kFullFrameBytes * 50);
    for (const Case& c : {Case{nullptr, "apcn", 37, false}, Case{"prores_422_proxy", "apco", 26, false},
                          Case{"prores_422_hq", "apch", 42, false}, Case{"PRORES_4444", "ap4h", 48, true}}) {
        SCOPED_TRACE(c.tag);
        const std::string path = folder.Path(std::string(c.tag) + ".mov");
        auto* writer = new moWriteKIV();
        ASSERT_TRUE(writer->Open(path.c_str(), 1, 45));
        writer->SetSourceVideoFormat(SourceVideo());
        writer->SetEncodedVideoFormat(EncodedVideo("ProRes", c.quality));
        writer->SetSourceAudioFormat(Audio(44100, 2));
        writer->SetEncodedAudioFormat(Audio(44100, 2));
        ASSERT_EQ(writer->CompleteInitialization(), 0);
        for (int i = 0; i < 50; i++) {
            int size = 0;
            ASSERT_EQ(WriteFrame(*writer, i, &size), 0) << i;
            if (i % 5 == 0 || i % 5 == 2) {
                const Bytes block = AudioBlock(i / 5 * 2 + (i % 5 == 2));
                ASSERT_EQ(
                    writer->WriteAudioPacket(nullptr, 1, 1, block.data(), static_cast<int>(block.size())), 0);
            }
        }
        writer->Release();

        const std::string streams = Probe(
            "ffprobe -v error -show_entries stream=codec_name,codec_tag_string,width,height,nb_frames -of "
            "csv=p=0 " +
            path);
        EXPECT_NE(streams.find(std::string("prores,") + c.tag + ",160,96,50"), std::string::npos) << streams;
        EXPECT_NE(streams.find("pcm_s16le,sowt"), std::string::npos) << streams;
        const std::string decoded =
            Probe("ffmpeg -nostdin -v error -i " + path + " -map 0:v -f rawvideo -pix_fmt " +
                  (c.full ? "yuv444p10le" : "uyvy422") + " -");
        const size_t frameBytes = c.full ? kFullFrameBytes : kFrameBytes;
        const unsigned char* expected =
            c.full ? reinterpret_cast<const unsigned char*>(fullSource.data()) : Frames().data();
        ASSERT_EQ(decoded.size(), frameBytes * 50);
        for (size_t i = 0; i < 50; i++) {
            const double psnr = Psnr(reinterpret_cast<const unsigned char*>(decoded.data()) + frameBytes * i,
                                     expected + frameBytes * i, frameBytes, c.full);
            EXPECT_GT(psnr, c.psnr) << "frame " << i;
        }
    }
}

TEST_F(moWriteKIVTest, CodecChoicesAndQualities) {
    struct Case {
        const char* name;
        const char* codec;
        const char* quality;
        int result;
    } cases[] = {
        {"ProRes 4444", "ProRes", "prores_4444", 0},    {"ProRes in lower case", "prores", nullptr, 0},
        {"Motion-JPEG best", "MJPEG", "mjpeg_best", 0}, {"Motion-JPEG low", "mjpeg", "MJPEG_LOW", 0},
        {"pass-through", "None", nullptr, 0},
    };
    std::vector<int64_t> totals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(std::to_string(totals.size()) + c.codec + ".mov");
        {
            auto* writer = new moWriteKIV();
            EXPECT_EQ(writer->CompleteInitialization(), -1);
            ASSERT_TRUE(writer->Open(path.c_str(), 0, 45));
            writer->SetSourceVideoFormat(SourceVideo());
            writer->SetEncodedVideoFormat(EncodedVideo(c.codec, c.quality));
            EXPECT_EQ(writer->CompleteInitialization(), c.result);
            // A failed initialisation makes every write fail.
            for (int i = 0; i < 10; i++)
                EXPECT_EQ(WriteFrame(*writer, i), c.result == 0 ? 0 : -1);
            writer->Release();
        }
        if (c.result != 0) continue;
        int64_t total = 0;
        for (const std::string& line :
             Lines(Probe("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path)))
            total += std::stoll(line);
        totals.push_back(total);
    }
    ASSERT_EQ(totals.size(), 5u);
    // ProRes 4444 makes larger frames than standard 422; quality 98 larger than
    // quality 55; the raw frames are copied whole.
    EXPECT_GT(totals[0], totals[1]);
    EXPECT_GT(totals[2], totals[3]);
    EXPECT_EQ(totals[4], static_cast<int64_t>(kFrameBytes * 10));
    const std::string raw =
        Probe("ffmpeg -nostdin -v error -i " + folder.Path("4None.mov") + " -f rawvideo -pix_fmt uyvy422 -");
    ASSERT_EQ(raw.size(), kFrameBytes * 10);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), reinterpret_cast<const char*>(Frames().data())));
}

TEST_F(moWriteKIVTest, DisabledVideoAndAnnouncedLengths) {
    // Video off: audio only, and WriteVideo answers -1 after the call that initialised.
    const std::string audioOnly = folder.Path("audio.mov");
    {
        auto* writer = new moWriteKIV();
        ASSERT_TRUE(writer->Open(audioOnly.c_str(), 0, 45));
        writer->SetSourceVideoFormat(SourceVideo());
        writer->SetEncodedVideoFormat(EncodedVideo("MJPEG", nullptr, false));
        writer->SetSourceAudioFormat(Audio(44100, 2));
        writer->SetEncodedAudioFormat(Audio(44100, 2));
        EXPECT_EQ(WriteFrame(*writer, 0), 0);
        EXPECT_EQ(WriteFrame(*writer, 1), -1);
        EXPECT_EQ(writer->ConversionBufferSize(), 0u);
        for (int i = 0; i < 10; i++) {
            const Bytes block = AudioBlock(i);
            EXPECT_EQ(writer->WriteAudioPacket(nullptr, 1, 1, block.data(), static_cast<int>(block.size())),
                      0);
        }
        writer->Release();
    }
    EXPECT_EQ(Probe("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + audioOnly), "audio\n");
    // Not converted: the bytes come back as written.
    const std::string pcm = Probe("ffmpeg -nostdin -v error -i " + audioOnly + " -f s16le -");
    ASSERT_EQ(pcm.size(), 10u * 4410 * 4);
    const Bytes first = AudioBlock(0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), reinterpret_cast<const unsigned char*>(pcm.data())));

    // The announced track length sizes the room kept for the movie in front
    // of the media: 45 seconds a few kilobytes, 46,800 seconds megabytes.
    auto mediaStart = [&](int64_t seconds) {
        const std::string path = folder.Path("length" + std::to_string(seconds) + ".mov");
        auto* writer = new moWriteKIV();
        EXPECT_TRUE(writer->Open(path.c_str(), 0, seconds));
        writer->SetSourceVideoFormat(SourceVideo());
        writer->SetEncodedVideoFormat(EncodedVideo("None", nullptr));
        EXPECT_EQ(WriteFrame(*writer, 0), 0);
        writer->Release();
        const std::string offset = Probe("ffprobe -v error -show_entries packet=pos -of csv=p=0 " + path);
        return std::stoll(offset);
    };
    const long long short45 = mediaStart(45);
    const long long longest = mediaStart(-1);
    EXPECT_LT(short45, 64 * 1024);
    EXPECT_GT(longest, 14 * 1000 * 1000);
}

TEST_F(moWriteKIVTest, FullDiskFailsTheWriteAndLeavesAReadableSegment) {
    const std::string path = folder.Path("full.mov");
    // Frames of 30 KiB against a file limit of 1 MB: the disk fills after about 32;
    // the writes fail once the queue behind the failed index thread is full.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000000, 1000000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        auto* writer = new moWriteKIV();
        if (!writer->Open(path.c_str(), 1, 45)) _exit(4);
        writer->SetSourceVideoFormat(SourceVideo());
        writer->SetEncodedVideoFormat(EncodedVideo("None", nullptr));
        bool failed = false;
        for (int i = 0; i < 600 && !failed; i++)
            failed = WriteFrame(*writer, i) == -1;
        writer->Release();
        _exit(failed ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LE(std::filesystem::file_size(path), 1000000u);
    const std::vector<std::string> sizes =
        Lines(Probe("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path));
    ASSERT_GE(sizes.size(), 10u);
    ASSERT_LT(sizes.size(), 33u);
    for (const std::string& size : sizes)
        EXPECT_EQ(std::stoul(size), kFrameBytes);
    const std::string raw = Probe("ffmpeg -nostdin -v error -i " + path + " -f rawvideo -pix_fmt uyvy422 -");
    ASSERT_EQ(raw.size(), kFrameBytes * sizes.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), reinterpret_cast<const char*>(Frames().data())));
}

} // namespace
