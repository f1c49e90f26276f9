#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/FanOut/CH264FanOutCompressor.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"
#include "RObject.h"
#include "Result.h"

namespace K = Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

class FanOutFolder {
public:
    FanOutFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "h64f.XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~FanOutFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

std::string Shell(const std::string& command) {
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
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

constexpr int kWidth = 640;
constexpr int kHeight = 352;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3 / 2;

// Texture and a moving bright square: frames shown out of order fail the per-frame comparison.
Bytes MakeFrame(int n) {
    Bytes frame(kFrameBytes);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double v = 128 + 60 * std::sin((x + 3 * n) * 0.05) * std::cos((y - 2 * n) * 0.04) +
                       ((x / 16 + y / 16) % 2) * 20;
            const int sx = (n * 11) % (kWidth - 64), sy = (n * 7) % (kHeight - 64);
            if (x >= sx && x < sx + 64 && y >= sy && y < sy + 64) v = 235;
            frame[size_t(y) * kWidth + x] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    uint8_t* u = frame.data() + kWidth * kHeight;
    uint8_t* v = u + kWidth * kHeight / 4;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            u[y * kWidth / 2 + x] = uint8_t(128 + 40 * std::sin((x + n) * 0.1));
            v[y * kWidth / 2 + x] = uint8_t(128 + 40 * std::cos((y - n) * 0.08));
        }
    return frame;
}

double Psnr(const unsigned char* a, const unsigned char* b, size_t n) {
    double sse = 0;
    for (size_t i = 0; i < n; ++i)
        sse += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    return sse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * double(n) / sse);
}

K::RObject<K::CVideoProperties> InputProperties(int timeScale = 30, int frameDuration = 1,
                                                unsigned format = K::FourCharCode("I420")) {
    K::RObject<K::CVideoProperties> properties(new K::CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(kWidth);
    properties->SetHeight(kHeight);
    properties->SetTimeScale(timeScale);
    properties->SetFrameDuration(frameDuration);
    properties->SetFieldOrder(1);
    properties->SetPixelAspectRatio({1, 1});
    return properties;
}

K::CVideoSample* MakeSample(const Bytes& frame, int n, K::CMetadata* metadata, int hint = 0) {
    K::RObject<K::CByteArray> array(new K::CByteArray(frame.data(), int(frame.size())));
    K::RObject<K::CPixelBufferDataReference> pixels(new K::CPixelBufferDataReference(array, kWidth));
    K::CVideoSample* sample = new K::CVideoSample(0, 1, 0);
    sample->SetDataReference(pixels);
    sample->SetTime(n);
    sample->SetHint(hint);
    sample->SetMetadata(metadata);
    return sample;
}

Bytes SampleBytes(K::CVideoSample* sample) {
    K::RObject<K::CMediaSampleDataReference> reference(sample->GetDataReference());
    EXPECT_TRUE(reference->IsType(K::FourCharCode("h264")));
    EXPECT_GE(reference->Lock(), 0);
    Bytes bytes(reference->GetData(), reference->GetData() + reference->GetLength());
    reference->Unlock();
    return bytes;
}

struct Variant {
    std::vector<K::RObject<K::CVideoSample>> samples;
    bool ended = false;
};

struct Outputs {
    std::vector<Variant> variants;
};

void Collect(Outputs& run, K::CVideoSample* sample, int index, int result) {
    ASSERT_GE(result, 0);
    if (index < 0 || index >= int(run.variants.size())) {
        ASSERT_EQ(sample, nullptr);
        return;
    }
    if (sample == nullptr) return;
    run.variants[size_t(index)].samples.emplace_back(sample);
}

// Feeds every frame through the fan-out step, flushes, ends the filter and
// takes each variant's rest up to its end entry.
Outputs Encode(K::CH264FanOutCompressor* compressor, int frames, K::CMetadata* metadata, int idrFrame = -1) {
    Outputs run;
    run.variants.resize(size_t(compressor->GetVariantCount()));
    auto step = [&](K::CVideoSample* input) {
        int pending = 0;
        int index = -1;
        K::CVideoSample* out = nullptr;
        Collect(run, out, index, compressor->Compress(input, 0, out, index, pending));
        while (pending < 0) {
            out = nullptr;
            index = -1;
            Collect(run, out, index, compressor->Compress(nullptr, 0, out, index, pending));
        }
    };
    for (int n = 0; n < frames; ++n) {
        K::RObject<K::CVideoSample> sample(MakeSample(MakeFrame(n), n, metadata, n == idrFrame ? 1 : 0));
        step(sample);
    }
    step(nullptr);
    EXPECT_EQ(compressor->End(), 0);
    for (size_t i = 0; i < run.variants.size(); ++i) {
        while (!run.variants[i].ended) {
            // The end entry is queued by End; nothing may be missing before it.
            if (compressor->GetVariantSampleCount(int(i)) == 0) {
                ADD_FAILURE() << "variant " << i << " has no end entry";
                break;
            }
            K::CVideoSample* sample = nullptr;
            EXPECT_EQ(compressor->GetVariantSample(int(i), sample), 0);
            if (sample == nullptr)
                run.variants[i].ended = true;
            else
                run.variants[i].samples.emplace_back(sample);
        }
    }
    return run;
}

int Begin(K::CH264FanOutCompressor* compressor, K::CVideoProperties* input,
          unsigned format = K::FourCharCode("h264")) {
    EXPECT_EQ(compressor->SetInputProperties(input), 0);
    EXPECT_EQ(compressor->SetOutputFormat(format), 0);
    return compressor->Begin();
}

int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The process's thread count once it has fallen to at most the given one, or after 30 s: a
// joined thread leaves the count only after its join returned, later still on a busy machine.
int ProcessThreadsOnceAtMost(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int now = ProcessThreads();
    while (now > count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = ProcessThreads();
    }
    return now;
}

// The process's thread count before a run. A sanitizer's runtime starts a helper thread of its
// own with the process's first thread, and would count as a thread the run left behind: one
// thread is started and joined first, and counted once it has left the process.
int ThreadsBeforeARun() {
    long tid = 0;
    std::thread([&tid] { tid = syscall(SYS_gettid); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ProcessThreads();
}

// The parameter sets the variant's output properties carry.
struct Headers {
    K::RObject<K::CMpeg4AvcDecoderConfiguration> record;
    K::RObject<K::CMpeg4AvcSpsNalUnit> sps;
    K::RObject<K::CMpeg4AvcPpsNalUnit> pps;
};

Headers HeadersOf(K::CCompressorVariant* variant) {
    Headers headers;
    const K::CVideoProperties* properties = variant->GetOutputProperties();
    K::RObject<K::CMpeg4AvcProperties> extension(properties->GetExtension<K::CMpeg4AvcProperties>());
    EXPECT_NE(extension, nullptr);
    if (extension == nullptr) return headers;
    headers.record = extension->GetDecoderConfiguration();
    headers.sps = extension->GetSequenceParameterSet();
    headers.pps = extension->GetPictureParameterSet();
    return headers;
}

} // namespace

// Three variants of one input at three rate factors: every stream decodes to
// all frames in order at its stated quality, and each avcC matches the stream.
TEST(CH264FanOutCompressorTest, VariantsDecodeInOrderAndCarryTheirParameterSets) {
    constexpr int kFrames = 30;
    K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
    compressor->SetProperty("preset", 9, reinterpret_cast<const unsigned char*>("veryfast"));
    const float factors[] = {18.0f, 26.0f, 34.0f};
    const double minimumPsnr[] = {42.0, 35.0, 30.0};
    std::vector<K::RObject<K::CCompressorVariant>> variants;
    for (float factor : factors) {
        K::CCompressorVariant* variant = nullptr;
        ASSERT_EQ(compressor->AddVariant(variant), 0);
        variant->SetProperty("rate_control_method", int32_t(1));
        variant->SetProperty("rate_factor_constant", factor);
        variants.emplace_back(variant);
    }
    K::RObject<K::CMetadata> metadata(new K::CMetadata());
    ASSERT_EQ(Begin(compressor, InputProperties()), 0);
    // Frame 15 asks for an IDR picture: every variant codes one there.
    Outputs run = Encode(compressor, kFrames, metadata, 15);

    FanOutFolder folder;
    std::vector<size_t> sizes;
    for (size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE("variant " + std::to_string(v));
        const Variant& variant = run.variants[v];
        EXPECT_TRUE(variant.ended);
        ASSERT_EQ(int(variant.samples.size()), kFrames);
        Bytes stream;
        int idrPictures = 0;
        for (const auto& sample : variant.samples) {
            K::RObject<K::CMpeg4AvcDataReference> reference(
                static_cast<K::CMpeg4AvcDataReference*>(sample->GetDataReference()));
            K::RObject<K::CMpeg4AvcAccessUnit> unit(reference->GetAccessUnit());
            idrPictures += unit->ContainsNalUnit(5) ? 1 : 0;
            const Bytes bytes = SampleBytes(sample);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            K::RObject<K::CMetadata> shared(sample->GetMetadata());
            EXPECT_EQ(shared.ObjectPointer(), metadata.ObjectPointer());
        }
        EXPECT_EQ(idrPictures, 2);
        sizes.push_back(stream.size());
        const std::string path = folder / ("v" + std::to_string(v) + ".264");
        WriteAll(path, stream);
        const std::string decoded = folder / ("v" + std::to_string(v) + ".yuv");
        Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt yuv420p '" + decoded + "'");
        const Bytes pictures = ReadAll(decoded);
        ASSERT_EQ(pictures.size(), kFrameBytes * kFrames);
        double worst = 100;
        for (int n = 0; n < kFrames; ++n) {
            const Bytes source = MakeFrame(n);
            worst = std::min(worst, Psnr(source.data(), pictures.data() + size_t(n) * kFrameBytes,
                                         size_t(kWidth) * kHeight));
        }
        EXPECT_GT(worst, minimumPsnr[v]);

        // The avcC agrees with the parameter sets in the stream, as ffmpeg reads them.
        Headers headers = HeadersOf(variants[v]);
        ASSERT_NE(headers.record, nullptr);
        ASSERT_NE(headers.sps, nullptr);
        EXPECT_EQ(headers.sps->GetWidth(), kWidth);
        EXPECT_EQ(headers.sps->GetHeight(), kHeight);
        EXPECT_EQ(headers.record->GetNalUnitLengthSize(), 4);
        K::RObject<K::CByteArray> avcC;
        ASSERT_EQ(headers.record->Write(avcC), 0);
        const std::string mp4 = folder / ("v" + std::to_string(v) + ".mp4");
        Shell("ffmpeg -v error -r 30 -i '" + path + "' -c copy '" + mp4 + "'");
        const Bytes file = ReadAll(mp4);
        const char tag[] = {'a', 'v', 'c', 'C'};
        auto at = std::search(file.begin(), file.end(), tag, tag + 4);
        ASSERT_NE(at, file.end());
        const size_t start = size_t(at - file.begin()) - 4;
        const size_t boxSize = size_t(file[start]) << 24 | size_t(file[start + 1]) << 16 |
                               size_t(file[start + 2]) << 8 | file[start + 3];
        const Bytes theirs(file.begin() + long(start + 8), file.begin() + long(start + boxSize));
        const Bytes ours(avcC->GetData(), avcC->GetData() + avcC->GetLength());
        // ffmpeg adds the High-profile trailer, which the record does not write.
        ASSERT_GE(theirs.size(), ours.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));

        const K::CVideoProperties* output = variants[v]->GetOutputProperties();
        EXPECT_EQ(output->GetFormat(), K::FourCharCode("h264"));
        float psnr = 0;
        EXPECT_EQ(output->GetProperty("avePSNR", psnr), 4);
        float kbps = 0;
        EXPECT_EQ(output->GetProperty("bitrate", kbps), 4);
        EXPECT_GT(kbps, 0.0f);
    }
    // A higher rate factor spends fewer bits.
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
    run.variants.clear();
    variants.clear();
    compressor = nullptr;
    // Every sample and variant gave its metadata reference back.
    EXPECT_EQ(metadata->GetReferenceCount(), 1);
}

// Settings and per-variant settings reach x264, seen in what it wrote.
TEST(CH264FanOutCompressorTest, SettingsShapeTheStreams) {
    constexpr int kFrames = 12;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int32_t>> ints;
        const char* commandLine = nullptr;
        int timeScale = 30;
        int frameDuration = 1;
        unsigned format = K::FourCharCode("h264");
        bool captions = false;
        bool ppsInEveryFrame = false;
        long long hrdBitRate = 0; // 0: not checked
        int referenceFrames = -1; // -1: not checked
        int cabac = -1;
        int mvLength = -1;
        bool bFrames = true;
        int idrHint = 6; // the frame whose hint asks for an IDR picture, or -1
        int idrPictures = 2;
    };
    const std::vector<std::pair<std::string, int32_t>> cbr = {
        {"variable_framerate", 0}, {"nal_hrd_mode", 2}, {"vbv_size", 2000000}};
    const Case cases[] = {
        {.name = "defaults", .ints = {}, .cabac = 1},
        {.name = "command line",
         .ints = {},
         .commandLine = "--bframes 3 -r 4 --no-cabac",
         .referenceFrames = 4,
         .cabac = 0},
        {.name = "length prefixes",
         .ints = {{"set_size_start_codes", 1}, {"num_b_frames", 0}},
         .format = K::FourCharCode("avc1"),
         .bFrames = false},
        // 2 Mbit/s CBR less 73 bytes of captions per frame at 29.97: 18 kbit/s less.
        {.name = "captions reserve",
         .ints = cbr,
         .timeScale = 30000,
         .frameDuration = 1001,
         .captions = true,
         .hrdBitRate = 1982000},
        // The PPS repeated in every non-IDR frame: its bits are reserved, then added to the HRD rate.
        {.name = "pps in every frame", .ints = cbr, .ppsInEveryFrame = true, .hrdBitRate = -1},
        {.name = "fixed IDR interval",
         .ints = {{"fixed_idr_frame_interval", 5}},
         .idrHint = -1,
         .idrPictures = 3},
        // x264 signals the range as the length of its largest vector in quarter pixels.
        {.name = "motion vector range", .ints = {{"mv_range", 128}}, .mvLength = 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
        compressor->SetProperty("preset", 9, reinterpret_cast<const unsigned char*>("veryfast"));
        compressor->SetProperty("video-compressor.bitrate", int64_t(2000000));
        for (const auto& [key, value] : c.ints)
            compressor->SetProperty(key.c_str(), value);
        if (c.commandLine != nullptr)
            compressor->SetProperty("CommandLine", int(std::strlen(c.commandLine)),
                                    reinterpret_cast<const unsigned char*>(c.commandLine));
        K::CCompressorVariant* added = nullptr;
        ASSERT_EQ(compressor->AddVariant(added), 0);
        K::RObject<K::CCompressorVariant> variant(added);
        for (const auto& [key, value] : c.ints)
            variant->SetProperty(key.c_str(), value);
        if (c.captions) variant->SetProperty("FormatSeiToC708", true);
        if (c.ppsInEveryFrame) variant->SetProperty("pps_in_every_frame", true);
        ASSERT_EQ(Begin(compressor, InputProperties(c.timeScale, c.frameDuration)), 0);
        Headers headers = HeadersOf(variant);
        ASSERT_NE(headers.sps, nullptr);
        ASSERT_NE(headers.pps, nullptr);
        const K::CVideoProperties* output = variant->GetOutputProperties();
        EXPECT_EQ(output->GetFormat(), c.format);
        EXPECT_EQ(output->GetTimeScale(), c.timeScale);
        EXPECT_EQ(output->GetFrameDuration(), c.frameDuration);
        long long hrdBitRate = c.hrdBitRate;
        if (hrdBitRate < 0) {
            // 30 fps, key frames every 250: 2.15 kbit/s reserved, rounded to 2; then the PPS's
            // own rate, its 4-byte prefix included, goes on top.
            K::RObject<K::CByteArray> pps;
            ASSERT_EQ(headers.record->GetPictureParameterSet(0, *&pps), 0);
            hrdBitRate = 1998000 + (long long)std::ceil((30.0 - 30.0 / 250) * (pps->GetLength() + 4) * 8);
        }
        if (hrdBitRate != 0) {
            ASSERT_EQ(headers.sps->nal_hrd.present_flag, 1);
            // Coded in units of 64 bit/s or more.
            EXPECT_LT(std::llabs(headers.sps->GetBitRate() - hrdBitRate), 128);
        }
        if (c.referenceFrames >= 0) {
            EXPECT_EQ(int(headers.sps->max_num_ref_frames), c.referenceFrames);
        }
        if (c.cabac >= 0) {
            EXPECT_EQ(int(headers.pps->entropy_coding_mode_flag), c.cabac);
        }
        if (c.mvLength >= 0) {
            EXPECT_EQ(int(headers.sps->log2_max_mv_length_vertical), c.mvLength);
        }

        K::RObject<K::CMetadata> metadata(new K::CMetadata());
        Outputs run = Encode(compressor, kFrames, metadata, c.idrHint);
        ASSERT_EQ(run.variants[0].samples.size(), size_t(kFrames));
        bool sawB = false;
        int idrPictures = 0;
        Bytes stream;
        for (const auto& sample : run.variants[0].samples) {
            sawB = sawB || sample->GetPictureType() == 2;
            K::RObject<K::CMpeg4AvcDataReference> reference(
                static_cast<K::CMpeg4AvcDataReference*>(sample->GetDataReference()));
            K::RObject<K::CMpeg4AvcAccessUnit> unit(reference->GetAccessUnit());
            if (unit->ContainsNalUnit(5)) {
                ++idrPictures;
                EXPECT_EQ(sample->GetPictureType(), 0);
            }
            // Every form converts to start codes, with the parameter sets where they are missing.
            K::CMemoryDataReference* converted = nullptr;
            ASSERT_EQ(
                reference->ToDataReference(K::FourCharCode("h264"), headers.record, false, true, converted),
                0);
            K::RObject<K::CByteArray> bytes(static_cast<K::CBufferDataReference*>(converted)->GetBuffer());
            converted->Release();
            stream.insert(stream.end(), bytes->GetData(), bytes->GetData() + bytes->GetLength());
        }
        EXPECT_EQ(sawB, c.bFrames);
        EXPECT_EQ(idrPictures, c.idrPictures);
        FanOutFolder folder;
        WriteAll(folder / "s.264", stream);
        const std::string frames = Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" +
                                         (folder / "s.264") + "'");
        EXPECT_EQ(std::atoi(frames.c_str()), kFrames);
    }
}

// A variant x264 will not open fails the run, and nothing of the run stays behind.
TEST(CH264FanOutCompressorTest, FailingVariantFailsTheComponentAndLeaksNothing) {
    const int threadsBefore = ThreadsBeforeARun();
    K::RObject<K::CCompressorVariant> kept;
    {
        K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
        compressor->SetProperty("preset", 9, reinterpret_cast<const unsigned char*>("veryfast"));
        for (int i = 0; i < 2; ++i) {
            K::CCompressorVariant* variant = nullptr;
            ASSERT_EQ(compressor->AddVariant(variant), 0);
            // An unknown rate-control method: x264 refuses to open this encoder.
            if (i == 1) variant->SetProperty("rate_control_method", int32_t(7));
            kept = variant;
        }
        EXPECT_EQ(Begin(compressor, InputProperties()), K::RESULT_ERROR);
        EXPECT_EQ(compressor->End(), 0);
    }
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(ProcessThreadsOnceAtMost(threadsBefore), threadsBefore) << "threads of the run stayed behind";

    // The table holds 32 variants.
    K::RObject<K::CH264FanOutCompressor> full(new K::CH264FanOutCompressor());
    for (int i = 0; i < 32; ++i) {
        K::CCompressorVariant* variant = nullptr;
        ASSERT_EQ(full->AddVariant(variant), 0);
        variant->Release();
    }
    K::CCompressorVariant* extra = nullptr;
    EXPECT_EQ(full->AddVariant(extra), K::RESULT_ARRAY_FULL);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(full->GetVariantCount(), 32);

    struct Refusal {
        const char* key;
        const char* value;
        unsigned format;
        int result;
    };
    for (const Refusal& r : {Refusal{"profile", "main", K::FourCharCode("I422"),
                                     K::CH264FanOutCompressor::RESULT_PROFILE_REFUSED},
                             Refusal{"profile", "nonsense", K::FourCharCode("I422"), 0}}) {
        SCOPED_TRACE(r.value);
        K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
        compressor->SetProperty(r.key, int(std::strlen(r.value)) + 1,
                                reinterpret_cast<const unsigned char*>(r.value));
        compressor->SetProperty("preset", 10, reinterpret_cast<const unsigned char*>("ultrafast"));
        EXPECT_EQ(Begin(compressor, InputProperties(30, 1, r.format)), r.result);
        EXPECT_EQ(compressor->End(), 0);
    }
}

// Without variants the component is a plain one-output compressor whose
// output properties are the variant's own object; every frame comes out,
// also the last one of a variable-frame-rate stream.
TEST(CH264FanOutCompressorTest, DefaultVariantThroughThePlainPath) {
    for (const int variableFrameRate : {0, 1}) {
        SCOPED_TRACE(variableFrameRate);
        K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
        compressor->SetProperty("preset", 10, reinterpret_cast<const unsigned char*>("ultrafast"));
        compressor->SetProperty("variable_framerate", int32_t(variableFrameRate));
        ASSERT_EQ(Begin(compressor, InputProperties()), 0);
        ASSERT_EQ(compressor->GetVariantCount(), 1);
        K::RObject<K::CMetadata> metadata(new K::CMetadata());
        int written = 0;
        int read = 0;
        for (int n = 0; n < 20; ++n) {
            K::RObject<K::CVideoSample> sample(MakeSample(MakeFrame(n), n, metadata));
            ASSERT_EQ(compressor->WriteSample(sample), 0);
            ++written;
            for (;;) {
                K::CVideoSample* out = nullptr;
                if (compressor->ReadSample(out) != 0 || out == nullptr) break;
                ++read;
                out->Release();
            }
        }
        ASSERT_EQ(compressor->WriteSample(nullptr), 0);
        for (;;) {
            K::CVideoSample* out = nullptr;
            const int result = compressor->ReadSample(out);
            ASSERT_GE(result, 0);
            if (out == nullptr) break;
            ++read;
            out->Release();
        }
        EXPECT_EQ(read, written);
        const K::CVideoProperties* output = compressor->GetOutputProperties();
        K::RObject<K::CMpeg4AvcProperties> extension(output->GetExtension<K::CMpeg4AvcProperties>());
        EXPECT_NE(extension, nullptr);
        EXPECT_EQ(output->GetTimeScale(), 30);
        EXPECT_EQ(output->GetFrameDuration(), 1);
        EXPECT_EQ(compressor->End(), 0);
    }
}

// With variable frame rate a sample is handed out only once the next one of
// its variant is coded, which gives it its duration.
TEST(CH264FanOutCompressorTest, VariableFrameRateWaitsForTheNextSample) {
    K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
    compressor->SetProperty("preset", 10, reinterpret_cast<const unsigned char*>("ultrafast"));
    compressor->SetProperty("variable_framerate", int32_t(1));
    compressor->SetProperty("num_b_frames", int32_t(0));
    compressor->SetProperty("num_lookahead_frames", int32_t(0));
    compressor->SetProperty("threads", int32_t(1));
    K::CCompressorVariant* added = nullptr;
    ASSERT_EQ(compressor->AddVariant(added), 0);
    K::RObject<K::CCompressorVariant> variant(added);
    ASSERT_EQ(Begin(compressor, InputProperties()), 0);
    K::RObject<K::CMetadata> metadata(new K::CMetadata());
    // The engine counts time in durations: 0, 1, 3, 4.
    const int durations[] = {1, 2, 1, 1};
    const int times[] = {0, 1, 3, 4};
    std::vector<K::RObject<K::CVideoSample>> delivered;
    for (int n = 0; n < 4; ++n) {
        K::RObject<K::CVideoSample> sample(MakeSample(MakeFrame(n), times[n], metadata));
        sample->SetDuration(durations[n]);
        int pending = 0;
        int index = -1;
        K::CVideoSample* out = nullptr;
        ASSERT_GE(compressor->Compress(sample, 0, out, index, pending), 0);
        if (out != nullptr) delivered.emplace_back(out);
        // The newest coded sample waits for its successor's time.
        const int queued = compressor->GetVariantSampleCount(0);
        if (queued + delivered.size() > 0) {
            EXPECT_EQ(queued, 1);
        }
        EXPECT_EQ(pending, 0);
    }
    EXPECT_LT(delivered.size(), 4u);
    // After End the held one is deliverable too, then the end entry.
    ASSERT_EQ(compressor->End(), 0);
    for (;;) {
        K::CVideoSample* out = nullptr;
        ASSERT_EQ(compressor->GetVariantSample(0, out), 0);
        if (out == nullptr) break;
        delivered.emplace_back(out);
    }
    ASSERT_EQ(delivered.size(), 4u);
    // Durations come from the distance to the next sample's time.
    EXPECT_EQ(delivered[1]->GetDuration(), 2);
    EXPECT_EQ(delivered[0]->GetDuration(), 1);
    K::CVideoSample* none = nullptr;
    EXPECT_EQ(compressor->GetVariantSample(5, none), K::RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(compressor->GetVariantSampleCount(5), 0);
}

// The encoder's samples (start codes, with its AVC properties) written as
// they come into an MP4 make an 'avc1' track that ffprobe reads and that
// decodes to the very pictures of the encoder's own byte stream.
TEST(CH264FanOutCompressorTest, SamplesWrittenIntoAnMp4MakeAnAvc1Track) {
    FanOutFolder folder;
    K::RObject<K::CH264FanOutCompressor> compressor(new K::CH264FanOutCompressor());
    compressor->SetProperty("preset", 9, reinterpret_cast<const unsigned char*>("veryfast"));
    ASSERT_EQ(Begin(compressor, InputProperties()), 0);
    K::RObject<K::CMetadata> metadata(new K::CMetadata());
    std::vector<K::RObject<K::CVideoSample>> samples;
    auto take = [&] {
        for (;;) {
            K::CVideoSample* out = nullptr;
            ASSERT_GE(compressor->ReadSample(out), 0);
            if (out == nullptr) break;
            samples.emplace_back(out);
        }
    };
    constexpr int kFrames = 24;
    for (int n = 0; n < kFrames; ++n) {
        K::RObject<K::CVideoSample> sample(MakeSample(MakeFrame(n), n, metadata));
        ASSERT_EQ(compressor->WriteSample(sample), 0);
        take();
    }
    ASSERT_EQ(compressor->WriteSample(nullptr), 0);
    take();
    ASSERT_EQ(samples.size(), size_t(kFrames));
    Bytes stream;
    bool reordered = false;
    for (const auto& sample : samples) {
        const Bytes bytes = SampleBytes(sample);
        ASSERT_TRUE(bytes.size() > 4 && bytes[0] == 0 && bytes[1] == 0) << "start codes expected";
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        reordered = reordered || sample->GetCompositionOffset() != 0;
    }
    EXPECT_TRUE(reordered) << "the stream has no B-frames";
    WriteAll(folder / "stream.h264", stream);

    static const bool registered = K::ComponentCatalogue::Register(
        K::ComponentKind::ContainerWriter, K::FourCharCode("mp4 "), "Mpeg4 Container Writer");
    ASSERT_TRUE(registered);
    const std::string path = folder / "variant.mp4";
    K::RObject<K::CString> name(new K::CString(path.c_str()));
    K::RObject<K::CContainerWriter> writer(K::CContainerWriter::Create(name, K::FourCharCode("mp4 ")));
    ASSERT_NE(writer, nullptr);
    K::RObject<K::CVideoProperties> output(new K::CVideoProperties(compressor->GetOutputProperties()));
    ASSERT_EQ(writer->AddVideoMedia(output), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const auto& sample : samples)
        ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    writer = nullptr;
    EXPECT_EQ(compressor->End(), 0);

    EXPECT_EQ(Shell("ffprobe -v error -select_streams v -show_entries "
                    "stream=codec_name,codec_tag_string,width,height,nb_frames -of csv=p=0 " +
                    path),
              "h264,avc1,640,352,24\n");
    auto hashes = [](const std::string& file) {
        std::vector<std::string> out;
        std::istringstream lines(Shell("ffmpeg -nostdin -v error -xerror -i " + file + " -f framemd5 -"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
        return out;
    };
    const std::vector<std::string> ours = hashes(path);
    EXPECT_EQ(ours.size(), size_t(kFrames));
    EXPECT_EQ(ours, hashes(folder / "stream.h264"));
}
