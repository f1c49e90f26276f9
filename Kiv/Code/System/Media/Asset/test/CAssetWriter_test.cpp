// The asset writer drives a container writer and its track writers the way
// the recorder does; what it writes is read back by ffprobe, ffmpeg and GStreamer.
#include "CByteArray.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t Code(const char (&text)[5]) {
    return FourCharCode(text);
}

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "asset-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Standard output of a command that must succeed.
std::string Shell(const std::string& command) {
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
    if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command;
    return output;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Register() {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer") &&
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "),
                                     "Mpeg4 Container Writer") &&
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, Code("mjpg"), "Motion JPEG");
    ASSERT_TRUE(registered);
}

RObject<CVideoSample> Frame(const unsigned char* bytes, size_t length) {
    RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
    RObject<CByteArray> array(new CByteArray(bytes, static_cast<int>(length)));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

RObject<CAudioSample> Block(const Bytes& pcm) {
    RObject<CAudioSample> sample(new CAudioSample(static_cast<int>(pcm.size() / 4), 1));
    RObject<CByteArray> array(new CByteArray(pcm.data(), static_cast<int>(pcm.size())));
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

RObject<CVideoProperties> Video(uint32_t format) {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(format);
    video->SetWidth(160);
    video->SetHeight(96);
    video->SetSubsampling(0x22);
    video->SetTimeScale(25);
    video->SetFrameDuration(1);
    video->SetFieldOrder(1);
    return video;
}

RObject<CAudioProperties> Pcm() {
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(Code("sowt"));
    audio->SetSampleRate(48000);
    audio->SetChannels(2);
    audio->SetBitsPerSample(16);
    audio->SetFramesPerPacket(1);
    audio->SetBytesPerFrame(4);
    audio->SetBytesPerPacket(4);
    return audio;
}

// Holds two frames before it hands the oldest on; null drains one at a time.
class CHoldingCompressor : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("hld2");
    ~CHoldingCompressor() override {
        for (CVideoSample* sample : held)
            sample->Release();
    }
    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(FourCharCode("jpeg"));
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override { return GetInputFormats(); }
    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, CVideoSample*& output) override {
        output = nullptr;
        if (input != nullptr) {
            held.push_back(AddReference(input));
            if (held.size() <= 2) return 0;
        }
        if (held.empty()) return 0;
        output = held.front();
        held.pop_front();
        return 0;
    }

private:
    std::deque<CVideoSample*> held;
};

[[maybe_unused]] const bool holdingAdded =
    ComponentCatalogue::AddClass<CVideoCompressor, CHoldingCompressor>(ComponentKind::VideoCompressor);

TEST(AssetWriterRecording, CompressedMovieWithAudioReadByPeers) {
    Register();
    Folder folder;
    Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x96:rate=25 -frames:v 50 -f rawvideo "
          "-pix_fmt "
          "yuv420p " +
          folder.Path("source.yuv"));
    const Bytes source = ReadAll(folder.Path("source.yuv"));
    const size_t frameBytes = 160 * 96 * 3 / 2;
    ASSERT_EQ(source.size(), frameBytes * 50);

    // The recorder's calling order.
    RObject<CAssetWriter> asset;
    CreateAssetWriter(asset);
    ASSERT_EQ(asset->Create(Code("mov "), folder.Path("clip.mp4").c_str()), 0);
    RObject<CAssetVideoCompressor> video;
    CreateAssetVideoCompressor(video, Video(Code("jpeg")).ObjectPointer(), Code("mjpg"));
    RObject<CValueList<uint32_t>> formats(video->GetFormats());
    ASSERT_NE(formats.ObjectPointer(), nullptr);
    EXPECT_GT(formats->GetCount(), 1);
    ASSERT_EQ(video->SetFormat(Code("I420")), 0);
    ASSERT_EQ(asset->AddVideoWriter(video.ObjectPointer()), 0);
    RObject<CContainerWriter> container(asset->GetContainerWriter());
    const unsigned char on = 1;
    ASSERT_EQ(container->SetProperty(ContainerWriterProperty::Mpeg4FastStart, 1, &on), 0);
    ASSERT_EQ(container->SetProperty(ContainerWriterProperty::Mpeg4TrimAudio, 1, &on), 0);
    ASSERT_EQ(video->Begin(), 0);
    RObject<CAssetAudioWriter> audio;
    CreateAssetAudioWriter(audio, Pcm().ObjectPointer());
    ASSERT_EQ(audio->SetFormat(Code("sowt")), 0);
    ASSERT_EQ(asset->AddAudioWriter(audio.ObjectPointer()), 0);
    ASSERT_EQ(audio->Begin(), 0);
    ASSERT_EQ(asset->Begin(), 0);

    std::thread audioThread([&] {
        Bytes pcm(4800 * 4);
        for (size_t i = 0; i < pcm.size(); i++)
            pcm[i] = static_cast<unsigned char>(i * 7);
        // Three seconds against two of video: trimming keeps two.
        for (int i = 0; i < 30; i++)
            EXPECT_EQ(audio->WriteSample(Block(pcm).ObjectPointer()), 0);
        while (!audio->IsReady())
            asset->WaitForMedia(100);
        EXPECT_EQ(audio->End(), 0);
        EXPECT_EQ(audio->GetBytesWritten(), 30 * 4800 * 4);
    });
    for (int i = 0; i < 50; i++) {
        RObject<CVideoSample> frame(Frame(source.data() + frameBytes * static_cast<size_t>(i), frameBytes));
        EXPECT_EQ(video->WriteSample(frame.ObjectPointer()), 0);
    }
    int drained = 0;
    while ((drained = video->WriteSample(nullptr)) == 2) {
    }
    EXPECT_EQ(drained, 0);
    while (!video->IsReady())
        asset->WaitForMedia(100);
    EXPECT_EQ(video->End(), 0);
    audioThread.join();
    ASSERT_EQ(asset->End(), 0);

    // Written under the container's extension, whatever the path said.
    const std::string path = folder.Path("clip.mov");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("clip.mp4")));
    RObject<CString> kept(asset->GetPath());
    EXPECT_STREQ(kept->GetChars(), folder.Path("clip.mp4").c_str());

    std::istringstream sizes(
        Shell("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path));
    int64_t total = 0;
    int packets = 0;
    for (std::string line; std::getline(sizes, line);) {
        total += std::stoll(line);
        packets++;
    }
    EXPECT_EQ(packets, 50);
    EXPECT_EQ(total, video->GetBytesWritten());
    const std::string streams = Shell(
        "ffprobe -v error -show_entries stream=codec_name,duration:stream_tags=encoder -of csv=p=0 " + path);
    EXPECT_NE(streams.find("mjpeg,2.000000," + std::string(VideoFormat::GetName(Code("jpeg")))),
              std::string::npos)
        << streams;
    EXPECT_NE(streams.find("pcm_s16le,2.000000"), std::string::npos) << streams;
    // Every frame decodes, close to what went in (luma PSNR above 30 dB).
    const std::string decoded = Shell("ffmpeg -nostdin -v error -i " + path + " -f rawvideo -");
    ASSERT_EQ(decoded.size(), source.size());
    for (size_t f = 0; f < 50; f++) {
        double sum = 0;
        for (size_t i = f * frameBytes; i < f * frameBytes + 160 * 96; i++) {
            const double d = static_cast<unsigned char>(decoded[i]) - static_cast<double>(source[i]);
            sum += d * d;
        }
        const double psnr = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * 160 * 96 / sum);
        EXPECT_GT(psnr, 30.0) << f;
    }
    const std::string discovered = Shell("gst-discoverer-1.0 " + path);
    EXPECT_NE(discovered.find("JPEG"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Duration: 0:00:02"), std::string::npos) << discovered;
}

TEST(AssetWriterRules, CreateAndTrackBinding) {
    Register();
    Folder folder;
    RObject<CAssetWriter> asset(new CAssetWriter());
    struct Case {
        const char* name;
        uint32_t id;
        const char* path;
        int expected;
    } cases[] = {
        {"no path", Code("mov "), nullptr, RESULT_NULL_POINTER},
        {"empty path", Code("mov "), "", RESULT_NULL_POINTER},
        {"unknown container", Code("zzzz"), "x.mov", RESULT_NOT_IMPLEMENTED},
        {"only a directory", Code("mov "), "/tmp/", RESULT_NULL_POINTER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asset->Create(c.id, c.path), c.expected) << c.name;
        RObject<CContainerWriter> none(asset->GetContainerWriter());
        EXPECT_EQ(none.ObjectPointer(), nullptr) << c.name;
    }
    EXPECT_FALSE(asset->WaitForMedia(1));
    EXPECT_EQ(asset->Begin(), RESULT_NULL_POINTER);

    // Not attached: refused.
    RObject<CAssetVideoWriter> loose(new CAssetVideoWriter(Video(Code("jpeg")).ObjectPointer()));
    EXPECT_EQ(asset->AddVideoWriter(loose.ObjectPointer()), RESULT_NULL_POINTER);
    EXPECT_EQ(loose->Begin(), RESULT_NULL_POINTER);
    EXPECT_EQ(loose->WriteSample(nullptr), RESULT_NULL_POINTER);
    EXPECT_FALSE(loose->IsReady());
    EXPECT_EQ(loose->SetFormat(Code("jpeg")), 0);
    EXPECT_EQ(loose->SetFormat(Code("I420")), RESULT_TYPE_MISMATCH);

    // The output copy drops the compressor name the input carries.
    RObject<CVideoProperties> named(Video(Code("jpeg")));
    RObject<CString> label(new CString("Camera"));
    named->SetProperty("mp4v.compressorname", label.ObjectPointer());
    RObject<CAssetVideoWriter> plain(new CAssetVideoWriter(named.ObjectPointer()));
    RObject<CVideoProperties> input(plain->GetInputProperties());
    RObject<CVideoProperties> output(plain->GetOutputProperties());
    EXPECT_NE(RObject<CByteArray>(input->GetProperty("mp4v.compressorname")).ObjectPointer(), nullptr);
    EXPECT_EQ(RObject<CByteArray>(output->GetProperty("mp4v.compressorname")).ObjectPointer(), nullptr);

    // A bare name is written in the current directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    ASSERT_EQ(asset->Create(Code("mp4 "), "bare.mov"), 0);
    ASSERT_EQ(asset->AddVideoWriter(plain.ObjectPointer()), 0);
    RObject<CAssetVideoWriter> second(new CAssetVideoWriter(Video(Code("jpeg")).ObjectPointer()));
    EXPECT_EQ(asset->AddVideoWriter(second.ObjectPointer()), RESULT_ARRAY_FULL);
    EXPECT_EQ(asset->GetVideoWriterCount(), 1);
    CAssetVideoWriter* got = nullptr;
    EXPECT_EQ(asset->GetVideoWriter(1, got), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(asset->GetVideoWriter(0, got), 0);
    EXPECT_EQ(got, plain.ObjectPointer());
    ReleaseReference(got);
    CAssetAudioWriter* noAudio = nullptr;
    EXPECT_EQ(asset->GetAudioWriter(0, noAudio), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(plain->Begin(), 0);
    ASSERT_EQ(asset->Begin(), 0);
    const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(plain->WriteSample(Frame(jpeg, 4).ObjectPointer()), 0);
    // The end marker adds nothing; ending twice is harmless.
    EXPECT_EQ(plain->WriteSample(nullptr), 0);
    EXPECT_EQ(plain->GetBytesWritten(), 4);
    EXPECT_EQ(plain->End(), 0);
    EXPECT_EQ(asset->End(), 0);
    EXPECT_EQ(plain->End(), 0);
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::exists(folder.Path("bare.mp4")));
}

TEST(AssetWriterRules, CompressorFormatsAndDraining) {
    Register();
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::VideoCompressor, Code("hld2"), "Holding"));
    Folder folder;

    // No compressor for the id: formats unknown, any format accepted, no Begin.
    RObject<CAssetVideoCompressor> missing(new CAssetVideoCompressor(Video(Code("jpeg")).ObjectPointer(), 0));
    EXPECT_EQ(RObject<CVideoCompressor>(missing->GetCompressor()).ObjectPointer(), nullptr);
    EXPECT_EQ(missing->GetFormats(), nullptr);
    EXPECT_EQ(missing->SetFormat(Code("I420")), 0);
    EXPECT_EQ(missing->WriteSample(nullptr), RESULT_NULL_POINTER);
    RObject<CAssetVideoCompressor> jpeg(
        new CAssetVideoCompressor(Video(Code("jpeg")).ObjectPointer(), Code("mjpg")));
    EXPECT_EQ(jpeg->SetFormat(Code("BGRA")), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(jpeg->Begin(), RESULT_NULL_POINTER);

    RObject<CAssetWriter> asset(new CAssetWriter());
    ASSERT_EQ(asset->Create(Code("mov "), folder.Path("held").c_str()), 0);
    ASSERT_EQ(asset->AddVideoWriter(missing.ObjectPointer()), 0);
    EXPECT_EQ(missing->Begin(), RESULT_NULL_POINTER);

    RObject<CAssetWriter> held(new CAssetWriter());
    ASSERT_EQ(held->Create(Code("mov "), folder.Path("held").c_str()), 0);
    RObject<CAssetVideoCompressor> holding(
        new CAssetVideoCompressor(Video(Code("jpeg")).ObjectPointer(), Code("hld2")));
    ASSERT_EQ(holding->SetFormat(Code("jpeg")), 0);
    ASSERT_EQ(held->AddVideoWriter(holding.ObjectPointer()), 0);
    ASSERT_EQ(holding->Begin(), 0);
    ASSERT_EQ(held->Begin(), 0);
    const unsigned char frames[3][4] = {{0xFF, 0xD8, 1, 0}, {0xFF, 0xD8, 2, 0}, {0xFF, 0xD8, 3, 0}};
    for (const auto& bytes : frames)
        EXPECT_EQ(holding->WriteSample(Frame(bytes, 4).ObjectPointer()), 0);
    EXPECT_EQ(holding->GetBytesWritten(), 4);
    EXPECT_EQ(holding->WriteSample(nullptr), 2);
    EXPECT_EQ(holding->WriteSample(nullptr), 2);
    EXPECT_EQ(holding->WriteSample(nullptr), 0);
    EXPECT_EQ(holding->GetBytesWritten(), 12);
    // The track has ended: nothing more is taken.
    RObject<CContainerWriter> container(held->GetContainerWriter());
    EXPECT_TRUE(container->IsVideoReady(0));
    EXPECT_EQ(held->End(), 0);
    const std::string packets =
        Shell("ffprobe -v error -show_entries packet=size -of csv=p=0 " + folder.Path("held.mov"));
    EXPECT_EQ(packets, "4\n4\n4\n");
}

} // namespace
