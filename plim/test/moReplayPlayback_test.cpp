// A replay segment of our own, opened by path and read the way playback reads
// it: every picture equals ffmpeg's decoding of the segment, and the stereo
// sound equals ffmpeg's decoding sample for sample.
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CAudioProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"
#include "moKIVBuffers.h"
#include "moMediaIDs.h"
#include "moWriteKIV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Orvelle::Kiv;
using Bytes = std::vector<unsigned char>;

constexpr int Width = 160;
constexpr int Height = 96;
constexpr size_t FrameBytes = Width * 2 * Height;
constexpr int Frames = 50;

class PlaybackFolder {
public:
    PlaybackFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "playback-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~PlaybackFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Standard output of a command that must succeed.
std::string Output(const std::string& command) {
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
    if (pclose(pipe) != 0) ADD_FAILURE() << "command failed: " << command;
    return output;
}

moMediaRecord Video(bool encoded) {
    moMediaRecord r(static_cast<int>(kMoVideo));
    r.SetInt32(kMoWidth, Width);
    r.SetInt32(kMoHeight, Height);
    if (encoded) {
        r.SetInt64(kMoTimescale, 2500);
        r.SetFloat(kMoFPS, 25.0f);
        r.SetBool(kMoEnabled, true);
        r.SetCString(kMoCodecName, "ProRes");
    } else {
        r.SetInt32(kMoColourSpace, static_cast<int>(FourCharCode("2vuy")));
        r.SetInt32(kMoBytesPerRow, Width * 2);
    }
    return r;
}

moMediaRecord Audio() {
    moMediaRecord r(static_cast<int>(kMoAudio));
    r.SetInt64(kMoTimescale, 44100);
    r.SetInt32(kMoSampleRate, 44100);
    r.SetInt32(kMoChannels, 2);
    r.SetInt32(kMoBitsPerSample, 16);
    r.SetBool(kMoEnabled, true);
    return r;
}

// 100 ms of stereo whose sides differ, so a swap shows.
Bytes Sound(int index) {
    Bytes block(4410 * 4);
    for (int i = 0; i < 4410; i++) {
        const int v = ((index * 4410 + i) % 8000) - 4000;
        const int16_t side[2] = {static_cast<int16_t>(v), static_cast<int16_t>(-v / 2)};
        for (int c = 0; c < 2; c++) {
            block[static_cast<size_t>(i * 4 + c * 2)] = static_cast<unsigned char>(side[c] & 0xFF);
            block[static_cast<size_t>(i * 4 + c * 2 + 1)] = static_cast<unsigned char>(side[c] >> 8);
        }
    }
    return block;
}

void RegisterComponents() {
    static const bool done = [] {
        bool ok = true;
        const struct {
            ComponentKind kind;
            uint32_t code;
            const char* name;
        } parts[] = {
            {ComponentKind::ContainerWriter, FourCharCode("mov "), "Mov Container Writer"},
            {ComponentKind::ContainerReader, FourCharCode("mov "), "Mov Container Reader"},
            {ComponentKind::ContainerReader, FourCharCode("mp4 "), "Mpeg4 Container Reader"},
            {ComponentKind::VideoCompressor, FourCharCode("vtbx"), "VideoToolbox"},
            {ComponentKind::VideoDecompressor, FourCharCode("VTBX"), "VideoToolbox"},
            {ComponentKind::VideoConverter, FourCharCode("vfc "), "Video Format Converter"},
            {ComponentKind::AudioConverter, FourCharCode("afc "), "Audio Format Converter"},
            {ComponentKind::AudioConverter, FourCharCode("asrc"), "Audio Sample Rate Converter"},
        };
        for (const auto& p : parts)
            ok = ComponentCatalogue::Register(p.kind, p.code, p.name) && ok;
        return ok;
    }();
    EXPECT_TRUE(done);
}

Bytes Pixels(CVideoSample* picture) {
    Bytes rows;
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return rows;
    const int row = Width * 2;
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : row;
    if (static_cast<int64_t>(stride) * (Height - 1) + row > locked->GetLength()) return rows;
    for (int y = 0; y < Height; y++)
        rows.insert(rows.end(), locked->GetData() + y * stride, locked->GetData() + y * stride + row);
    return rows;
}

} // namespace

TEST(ReplayPlayback, ASegmentPlaysAsFfmpegDecodesIt) {
    RegisterComponents();
    PlaybackFolder folder;
    Output("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 50 -f rawvideo "
           "-pix_fmt uyvy422 " +
           folder.Path("source.uyvy"));
    const std::string source = Output("cat " + folder.Path("source.uyvy"));
    ASSERT_EQ(source.size(), FrameBytes * Frames);

    const std::string path = folder.Path("1.mov");
    auto* writer = new moWriteKIV();
    ASSERT_TRUE(writer->Open(path.c_str(), 1, 45));
    writer->SetSourceVideoFormat(Video(false));
    writer->SetEncodedVideoFormat(Video(true));
    writer->SetSourceAudioFormat(Audio());
    writer->SetEncodedAudioFormat(Audio());
    ASSERT_EQ(writer->CompleteInitialization(), 0);
    for (int i = 0; i < Frames; i++) {
        auto* frame = new moKIVUncompressedVideoBuffer(
            reinterpret_cast<const unsigned char*>(source.data()) + FrameBytes * static_cast<size_t>(i),
            static_cast<int>(FrameBytes), false, 100, 100LL * i, 2500);
        ASSERT_EQ(writer->WriteVideo(*frame), 0) << i;
        frame->Release();
        if (i % 5 == 0 || i % 5 == 2) {
            const Bytes block = Sound(i / 5 * 2 + (i % 5 == 2));
            ASSERT_EQ(writer->WriteAudioPacket(nullptr, 1, 1, block.data(), static_cast<int>(block.size())),
                      0);
        }
    }
    writer->Release();

    const std::string pictures =
        Output("ffmpeg -nostdin -v error -i " + path + " -map 0:v -f rawvideo -pix_fmt uyvy422 -");
    ASSERT_EQ(pictures.size(), FrameBytes * Frames);
    const std::string sound = Output("ffmpeg -nostdin -v error -i " + path + " -map 0:a -f s16le -");
    ASSERT_GT(sound.size(), 0u);

    // As playback does: open, wait for the index, then one picture reader and one stereo reader.
    RObject<CString> name(new CString(path.c_str()));
    RObject<CAssetReader2> reader(CAssetReader2::Create(name));
    ASSERT_NE(reader, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reader->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(reader->GetIndexerFinished());
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_NEAR(reader->GetEstimatedMaxDuration(), 2.0, 0.05);

    RObject<CAssetVideoDecompressor> video(reader->CreateDecompressedVideoReader(0));
    ASSERT_EQ(video->SetFormat(FourCharCode("UYVY")), 0);
    ASSERT_EQ(video->Begin(), 0);
    const int64_t tick = video->GetTimeScale() / 25;
    ASSERT_GT(tick, 0);
    for (int frame : {0, 1, 30, 7, 49, 20}) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(video->Seek(frame * tick, 0), 0);
        CVideoSample* picture = nullptr;
        ASSERT_EQ(video->ReadSample(picture), 0);
        RObject<CVideoSample> held(picture);
        ASSERT_NE(picture, nullptr);
        const Bytes rows = Pixels(picture);
        ASSERT_EQ(rows.size(), FrameBytes);
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(),
                               reinterpret_cast<const unsigned char*>(pictures.data()) + FrameBytes * frame));
    }

    RObject<CAssetAudioComposition> audio(
        reader->CreateDecompressedStereoAudioReader(FourCharCode("sowt"), 44100));
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->Begin(), 0);
    std::string mixed;
    std::vector<char> block(4 * 1000);
    for (;;) {
        int count = 0;
        const int result = audio->ReadSamples(reinterpret_cast<unsigned char*>(block.data()),
                                              static_cast<int>(block.size()), 1000, &count);
        mixed.append(block.data(), static_cast<size_t>(count) * 4);
        if (result < 0 || count == 0) break;
    }
    // The mix runs in cycles of whole blocks: the last one is filled out with silence.
    ASSERT_GE(mixed.size(), sound.size());
    EXPECT_LT(mixed.size() - sound.size(), size_t{4 * CAssetAudioComposition::BlockSize});
    const auto differ = std::mismatch(sound.begin(), sound.end(), mixed.begin());
    EXPECT_TRUE(differ.first == sound.end()) << "first difference at byte " << (differ.first - sound.begin());
    EXPECT_TRUE(std::all_of(mixed.begin() + static_cast<long>(sound.size()), mixed.end(),
                            [](char c) { return c == 0; }));
}
