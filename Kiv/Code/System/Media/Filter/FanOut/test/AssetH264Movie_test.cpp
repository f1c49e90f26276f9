#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CByteArray.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "Media/Asset/CAsset.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/CVideoAssetWriter.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/FanOut/CH264FanOutCompressor.h"
#include "RObject.h"
#include "Result.h"

namespace K = Orvelle::Kiv;

namespace {

constexpr int kMovieWidth = 320;
constexpr int kMovieHeight = 176;
constexpr int kMovieFrames = 30;
constexpr size_t kMovieFrameBytes = size_t(kMovieWidth) * kMovieHeight * 3 / 2;

// The fan-out encoder under the id the component inventories look it up by.
class AssetFanOut : public K::CH264FanOutCompressor {
public:
    static constexpr uint32_t ComponentID = K::CH264FanOutCompressor::ComponentID;
};

class MovieFolder {
public:
    MovieFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "assetavc.XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~MovieFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

std::string RunTool(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    return output;
}

// A moving gradient with a bright bar: frames swapped or repeated lose the comparison.
std::vector<unsigned char> MovieFrame(int n) {
    std::vector<unsigned char> frame(kMovieFrameBytes);
    for (int y = 0; y < kMovieHeight; ++y)
        for (int x = 0; x < kMovieWidth; ++x) {
            const bool bar = (x - 9 * n + 1000) % kMovieWidth < 24;
            frame[size_t(y) * kMovieWidth + x] = bar ? 230 : (unsigned char)(40 + (x + 2 * y + 3 * n) % 150);
        }
    unsigned char* chroma = frame.data() + size_t(kMovieWidth) * kMovieHeight;
    for (size_t i = 0; i < kMovieFrameBytes - size_t(kMovieWidth) * kMovieHeight; ++i)
        chroma[i] = (unsigned char)(128 + 30 * std::sin(double(i % (kMovieWidth / 2)) * 0.05 + n * 0.2));
    return frame;
}

K::RObject<K::CVideoProperties> MovieProperties(uint32_t format) {
    K::RObject<K::CVideoProperties> properties(new K::CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(kMovieWidth);
    properties->SetHeight(kMovieHeight);
    properties->SetTimeScale(25);
    properties->SetFrameDuration(1);
    properties->SetFieldOrder(1);
    properties->SetPixelAspectRatio({1, 1});
    return properties;
}

// Frames written through the asset's video writer with the H.264 encoder: the
// movie's track is described by the encoder's own output (its avcC), so that
// ffprobe reads an 'avc1' track of the right size and ffmpeg decodes every
// frame close to the source.
TEST(AssetH264Movie, WrittenThroughTheAssetDecodesInFfmpeg) {
    static const bool registered =
        K::CComponentInventory<K::CComponentFactory<K::CVideoCompressor>>::AddComponent<AssetFanOut>(
            "V624 Fanout") >= 0;
    ASSERT_TRUE(registered);
    MovieFolder folder;
    const std::string movie = folder / "avc.mov";
    K::RObject<K::CAssetCodecs> codecs(new K::CAssetCodecs());
    K::RObject<K::CAsset> asset(new K::CAsset());
    ASSERT_EQ(asset->Create(movie.c_str()), 0);
    K::RObject<K::CVideoProperties> source(MovieProperties(K::FourCharCode("I420")));
    K::RObject<K::CVideoProperties> output(MovieProperties(K::FourCharCode("avc1")));
    K::RObject<K::CVideoAssetWriter> writer;
    ASSERT_EQ(asset->CreateVideoWriter(writer, output, codecs), 0);
    ASSERT_NE(writer, nullptr);
    K::RObject<K::CVideoAssetWriter> second;
    EXPECT_EQ(asset->CreateVideoWriter(second, output, codecs), K::RESULT_ARRAY_FULL);
    ASSERT_EQ(writer->SetSourceProperties(source), 0);
    ASSERT_EQ(writer->Begin(), 0);
    K::RObject<K::CVideoCompressor> compressor(writer->GetCompressor());
    ASSERT_NE(dynamic_cast<K::CH264FanOutCompressor*>(compressor.ObjectPointer()), nullptr);
    ASSERT_EQ(asset->Begin(), 0);

    std::vector<unsigned char> all;
    for (int n = 0; n < kMovieFrames; ++n) {
        const std::vector<unsigned char> frame = MovieFrame(n);
        all.insert(all.end(), frame.begin(), frame.end());
        K::RObject<K::CByteArray> bytes(new K::CByteArray(frame.data(), int(frame.size())));
        K::RObject<K::CPixelBufferDataReference> pixels(new K::CPixelBufferDataReference(bytes, kMovieWidth));
        K::RObject<K::CVideoSample> picture(new K::CVideoSample(0, 1, 0));
        picture->SetDataReference(pixels);
        picture->SetTime(n);
        K::RObject<K::CVideoAssetSample> sample(new K::CVideoAssetSample());
        // The pixels stay in the sample's own memory: no pixel buffer is made.
        ASSERT_EQ(sample->SetVideoSample(source, picture, n, 0, true), 0);
        ASSERT_EQ(writer->AddVideoAssetSample(sample), 0) << "frame " << n;
    }
    ASSERT_EQ(writer->End(), 0);
    ASSERT_EQ(asset->End(), 0);
    EXPECT_GT(writer->GetBytesWritten(), 0);

    EXPECT_EQ(RunTool("ffprobe -v error -select_streams v -show_entries "
                      "stream=codec_name,codec_tag_string,width,height,nb_frames -of csv=p=0 " +
                      movie),
              "h264,avc1,320,176," + std::to_string(kMovieFrames) + "\n");
    const std::string raw = folder / "back.yuv";
    RunTool("ffmpeg -nostdin -v error -xerror -i " + movie + " -f rawvideo -pix_fmt yuv420p " + raw);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<unsigned char> decoded((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
    ASSERT_EQ(decoded.size(), all.size());
    for (int n = 0; n < kMovieFrames; ++n) {
        double sse = 0;
        const size_t at = size_t(n) * kMovieFrameBytes;
        for (size_t i = 0; i < kMovieFrameBytes; ++i) {
            const double d = double(decoded[at + i]) - double(all[at + i]);
            sse += d * d;
        }
        const double psnr = sse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(kMovieFrameBytes) / sse);
        EXPECT_GT(psnr, 32.0) << "frame " << n;
    }
}

} // namespace
