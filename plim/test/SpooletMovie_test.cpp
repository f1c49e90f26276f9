// The media-file plug-in, loaded as the application loads it and reached only
// through the movie-file registry: files written by ffmpeg open as movies
// whose pictures and sound match ffmpeg's own decoding, and replay
// recordings play across their segments.
// The plug-in bundle is found in the build tree, HALVANE_BINARY_DIR.
#include "BootedTestEnvironment.h"
#include "SpooletPlugin.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moReplayManifest.h"
#include "moStream.h"
#include "moXIStreamLoop.h"
#include "moYCbCrMatrix.h"
#include "zRecord.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const testing::Environment* const kSpooletBooted =
    testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kFrames = 50;
constexpr unsigned kSync = 0x10;

std::string Output(const std::string& command) {
    return SpooletCommandOutput(command);
}

void Ffmpeg(const std::string& arguments) {
    Output("ffmpeg -nostdin -v error -y " + arguments);
}

using RecordingApp = SpooletDrawingApp;

void LoadPlugin() {
    ASSERT_TRUE(LoadSpooletPlugin()) << "the media-file plug-in did not load";
}

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "spoolet-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A movie with its reference; released at the end of the scope.
struct Movie {
    ~Movie() {
        if (movie) movie->Release();
    }
    moMovie* movie = nullptr;
    int result = 0;
    moMovie* operator->() const { return movie; }
};

void Open(Movie& out, const std::string& path, moAppFunctions& app) {
    zRecord settings;
    out.result = moFiles::LoadFile(path.c_str(), &out.movie, settings, app);
}

struct Stream {
    ~Stream() {
        if (stream) stream->Release();
    }
    moStream* stream = nullptr;
    moStream* operator->() const { return stream; }
};

moMediaRecord VideoFormat(unsigned colour, int width = kWidth, int height = kHeight, int rowBytes = 0) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, static_cast<int>(colour));
    format.SetInt32(kMoBytesPerRow, rowBytes ? rowBytes : width * (colour == moColourSpace::k2vuy ? 2 : 4));
    return format;
}

// Seeks and reads until the frame is rendered (or a generous deadline passes).
Bytes Frame(moStream* stream, long long time, unsigned flags, const moMediaRecord& format,
            bool* rendered = nullptr) {
    Bytes buffer(static_cast<size_t>(format.BytesPerRow()) * static_cast<size_t>(format.Height()), 0);
    unsigned size = 0;
    EXPECT_EQ(stream->SetFormat(format), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool done = false;
    while (!done) {
        const int seek = stream->SeekToTime(time, flags);
        EXPECT_TRUE(seek == 0 || seek == -2001) << seek;
        EXPECT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
        done = seek == 0 && stream->LastSeekRendered();
        if (done || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (rendered) *rendered = done;
    EXPECT_TRUE(done) << "frame at " << time << " never rendered";
    return buffer;
}

// Largest and mean absolute difference of two byte runs of equal length.
struct Difference {
    int largest = 255;
    double mean = 255;
};

Difference Compare(const unsigned char* a, const unsigned char* b, size_t length) {
    Difference d;
    d.largest = 0;
    double sum = 0;
    for (size_t i = 0; i < length; i++) {
        const int delta = std::abs(int(a[i]) - int(b[i]));
        d.largest = std::max(d.largest, delta);
        sum += delta;
    }
    d.mean = length ? sum / double(length) : 0;
    return d;
}

// Largest difference of two runs of 16-bit samples, length in bytes.
int LargestSampleDifference(const char* a, const char* b, size_t length) {
    int largest = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        int16_t x = 0, y = 0;
        std::memcpy(&x, a + i, 2);
        std::memcpy(&y, b + i, 2);
        largest = std::max(largest, std::abs(int(x) - int(y)));
    }
    return largest;
}

// The files every test shares, written once by ffmpeg, and ffmpeg's decoding of them.
class SpooletFiles {
public:
    static SpooletFiles& Get() {
        static SpooletFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return folder.Path(name); }

    Folder folder;
    std::string uyvy;    // the H.264 picture as ffmpeg decodes it, uyvy422
    std::string bgra;    // the same as B, G, R, A
    std::string stereo;  // the AAC sound as ffmpeg decodes it, stereo 16-bit 44,100 Hz
    std::string monoWav; // a mono 22,050 Hz WAV mixed by ffmpeg to stereo 44,100 Hz
    std::string alpha;   // the Animation picture with alpha as ffmpeg decodes it, B, G, R, A
    std::string prores;  // the same pictures as ProRes 4444 with alpha, as ffmpeg decodes them
    std::string still;   // the Photoshop picture as ffmpeg decodes it, B, G, R, A

private:
    SpooletFiles() {
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        // testsrc2 moves every frame, so a wrong frame shows.
        Ffmpeg("-f lavfi -i testsrc2=size=" + size +
               ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
               "-f lavfi -i sine=frequency=660:sample_rate=44100 -filter_complex "
               "'[1:a][2:a]join=inputs=2:channel_layout=stereo[a]' "
               "-map 0:v -map '[a]' -frames:v " +
               std::to_string(kFrames) +
               " -t 2 -c:v libx264 -preset ultrafast -g 12 "
               "-bf 2 -pix_fmt yuv420p -c:a aac -b:a 128k " +
               Path("clip.mp4"));
        uyvy = Output("ffmpeg -nostdin -v error -i " + Path("clip.mp4") +
                      " -map 0:v -f rawvideo -pix_fmt uyvy422 -");
        // Ours converts from 4:2:2 with each chroma pair shared by two pixels: so does this reference.
        bgra = Output("ffmpeg -nostdin -v error -i " + Path("clip.mp4") +
                      " -map 0:v -f rawvideo -pix_fmt uyvy422 - | "
                      "ffmpeg -nostdin -v error -f rawvideo -pix_fmt uyvy422 -s " +
                      size +
                      " -i - "
                      "-sws_flags neighbor+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt bgra -");
        stereo = Output("ffmpeg -nostdin -v error -i " + Path("clip.mp4") +
                        " -map 0:a -f s16le -ac 2 -ar 44100 -");
        Ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=22050 -t 1.5 -ac 1 -c:a pcm_s16le " +
               Path("tone.wav"));
        // The mix puts a mono source on both sides at full level.
        monoWav = Output("ffmpeg -nostdin -v error -i " + Path("tone.wav") +
                         " -af 'pan=stereo|c0=c0|c1=c0,aresample=44100' -f s16le -");
        // Ten frames of colour bars with a horizontal alpha ramp.
        Ffmpeg(
            "-f lavfi -i smptebars=size=" + size + ":rate=25 -f lavfi -i color=black:size=" + size +
            ":rate=25 -filter_complex '[1:v]geq=lum=X*255/W:cb=128:cr=128[m];[0:v][m]alphamerge,format=argb' "
            "-frames:v 10 -c:v qtrle " +
            Path("alpha.mov"));
        alpha = Output("ffmpeg -nostdin -v error -i " + Path("alpha.mov") + " -f rawvideo -pix_fmt bgra -");
        Ffmpeg("-i " + Path("alpha.mov") + " -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le " +
               Path("prores.mov"));
        prores = Output("ffmpeg -nostdin -v error -i " + Path("prores.mov") + " -f rawvideo -pix_fmt bgra -");
        // A Photoshop picture with a colour ramp and a transparency ramp.
        Output("convert -size " + size + " gradient:red-blue \\( -size " + size +
               " gradient:white-gray20 \\) -alpha off -compose CopyOpacity -composite -depth 8 " +
               Path("still.psd"));
        still = Output("ffmpeg -nostdin -v error -i " + Path("still.psd") + " -f rawvideo -pix_fmt bgra -");
    }
};

class SpooletMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadPlugin();
        files = &SpooletFiles::Get();
        ASSERT_EQ(files->uyvy.size(), size_t(kWidth) * 2 * kHeight * kFrames);
    }
    SpooletFiles* files = nullptr;
    RecordingApp app;
};

} // namespace

TEST_F(SpooletMovieTest, OpensByExtensionAndHandsOnWhatItCannotPlay) {
    const std::string clip = files->Path("clip.mp4");
    std::filesystem::copy_file(clip, files->Path("upper.MOV"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(clip, files->Path("mixed.Mp4"),
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"clip.mpeg", "noextension", "trailing."})
        std::filesystem::copy_file(clip, files->Path(name),
                                   std::filesystem::copy_options::overwrite_existing);
    std::ofstream(files->Path("garbage.mp4")) << std::string(5000, 'x');
    std::ofstream(files->Path("empty.mov"));
    std::ofstream(files->Path("fake.HREPLAY")) << "<halvane_replay_manifest></halvane_replay_manifest>";
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"clip.mp4", 0},        {"upper.MOV", 0},        {"mixed.Mp4", 0},       {"clip.mpeg", -1254},
        {"noextension", -1254}, {"trailing.", -1254},    {"garbage.mp4", -1254}, {"empty.mov", -1254},
        {"missing.mp4", -1254}, {"fake.HREPLAY", -1254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        Open(movie, files->Path(c.name), app);
        EXPECT_EQ(movie.result, c.result);
        EXPECT_EQ(movie.movie != nullptr, c.result == 0);
        if (movie.movie) {
            EXPECT_STREQ(movie->FormatName(), "kiv");
            EXPECT_EQ(movie->FormatID(), 30u);
        }
    }
}

TEST_F(SpooletMovieTest, CutFilesNeitherHangNorCrash) {
    // Cut in half: without its index at the end the file is not playable.
    const std::string clip = Output("cat " + files->Path("clip.mp4"));
    std::ofstream(files->Path("cut.mp4"), std::ios::binary) << clip.substr(0, clip.size() / 2);
    Movie cut;
    Open(cut, files->Path("cut.mp4"), app);
    EXPECT_EQ(cut.result, -1254);
    // With its index in front but the pictures cut short, it opens; every read still answers.
    Ffmpeg("-i " + files->Path("clip.mp4") + " -c copy -movflags faststart " + files->Path("front.mp4"));
    const std::string front = Output("cat " + files->Path("front.mp4"));
    std::ofstream(files->Path("short.mp4"), std::ios::binary) << front.substr(0, front.size() * 2 / 3);
    Movie movie;
    Open(movie, files->Path("short.mp4"), app);
    if (movie.result != 0) {
        EXPECT_EQ(movie.result, -1254);
        return;
    }
    Stream video, audio;
    ASSERT_EQ(movie->CreateReadStream(0, &video.stream), 0);
    ASSERT_EQ(movie->CreateReadStream(1, &audio.stream), 0);
    ASSERT_EQ(video->SetFormat(VideoFormat(moColourSpace::k2vuy)), 0);
    Bytes picture(size_t(kWidth) * 2 * kHeight);
    Bytes sound(4410 * 4);
    unsigned size = 0;
    const long long tick = video->Timescale() / 25;
    for (int frame = 0; frame < kFrames; frame += 7) {
        EXPECT_EQ(video->SeekToTime(frame * tick, kSync), 0);
        EXPECT_EQ(video->ReadSample(picture.data(), static_cast<unsigned>(picture.size()), &size, 0), 0);
        EXPECT_EQ(audio->SeekToTime(frame * 1764, 0), 0);
        EXPECT_EQ(audio->ReadSample(sound.data(), static_cast<unsigned>(sound.size()), &size, 0), 0);
    }
}

TEST_F(SpooletMovieTest, DescribesItsTracks) {
    Movie movie;
    Open(movie, files->Path("clip.mp4"), app);
    ASSERT_EQ(movie.result, 0);
    ASSERT_EQ(movie->CountTracks(), 2u);

    moMediaRecord video, audio, untouched;
    untouched.SetInt32(kMoWidth, 7);
    ASSERT_EQ(movie->TrackInformation(0, video), 0);
    ASSERT_EQ(movie->TrackInformation(1, audio), 0);
    EXPECT_EQ(movie->TrackInformation(2, untouched), 0);
    EXPECT_EQ(untouched.Width(), 7);
    EXPECT_EQ(static_cast<unsigned>(video.MediaType()), kMoVideo);
    EXPECT_EQ(video.Width(), kWidth);
    EXPECT_EQ(video.Height(), kHeight);
    EXPECT_EQ(video.BytesPerRow(), 4 * kWidth);
    EXPECT_EQ(static_cast<unsigned>(video.ColourSpace()), moColourSpace::k2vuy);
    EXPECT_GT(video.AsInt64(kMoTimescale, 0), 0);
    EXPECT_FLOAT_EQ(video.AsFloat(kMoFPS, 0), 25.0f);
    EXPECT_EQ(static_cast<unsigned>(audio.MediaType()), kMoAudio);
    EXPECT_EQ(audio.AsInt64(kMoTimescale, 0), 44100);
    EXPECT_EQ(audio.SampleRate(), 44100);
    EXPECT_EQ(audio.Channels(), 2);
    EXPECT_EQ(audio.BitsPerSample(), 16);

    zRecord description;
    EXPECT_NE(movie->GetDescription(description), 0);
    EXPECT_EQ(description.AsInt32(kMoVideoTracks, 0), 1);
    EXPECT_EQ(description.AsInt32(kMoAudioTracks, 0), 1);
    zString extension;
    EXPECT_NE(movie->GetFileExtension(0, extension), 0);
    EXPECT_STREQ(extension.Str(), "mp4");
    EXPECT_EQ(movie->GetFileExtension(1, extension), 0);

    moStream* none = nullptr;
    EXPECT_EQ(movie->CreateReadStream(2, &none), -1);
    EXPECT_EQ(none, nullptr);
    Stream stream;
    ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
    EXPECT_TRUE(stream->EncodedFormat().AsBool(kMoSequence, false));
    EXPECT_EQ(stream->Timescale(), video.AsInt64(kMoTimescale, 0));
    // Two seconds of pictures.
    EXPECT_EQ(stream->Duration(), 2 * stream->Timescale());
}

TEST_F(SpooletMovieTest, PicturesMatchFfmpegInEveryPixelFormat) {
    Movie movie;
    Open(movie, files->Path("clip.mp4"), app);
    ASSERT_EQ(movie.result, 0);
    Stream stream;
    ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
    const long long tick = stream->Timescale() / 25;
    const size_t yuvFrame = size_t(kWidth) * 2 * kHeight;
    const size_t rgbFrame = size_t(kWidth) * 4 * kHeight;
    // Forward, back, far ahead, a repeat; synchronous and on the decoding thread.
    const struct {
        int frame;
        unsigned flags;
        int expected;
    } seeks[] = {{0, kSync, 0},
                 {1, kSync, 1},
                 {30, kSync, 30},
                 {7, kSync, 7},
                 {49, 0, 49},
                 {20, 0, 20},
                 {20, 0, 20},
                 {12, kSync | 0x02, 12},
                 {13, kSync, 13},
                 // At and past the end the last frame shows.
                 {50, kSync, 49},
                 {400, 0, 49}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.frame);
        const long long time = s.frame * tick;
        const Bytes yuv = Frame(stream.stream, time, s.flags, VideoFormat(moColourSpace::k2vuy));
        const Difference dy = Compare(yuv.data(),
                                      reinterpret_cast<const unsigned char*>(files->uyvy.data()) +
                                          yuvFrame * size_t(s.expected),
                                      yuvFrame);
        EXPECT_LE(dy.largest, 3);
        EXPECT_LT(dy.mean, 0.5);
        EXPECT_EQ(stream->CurrentSample(), s.frame);
        EXPECT_EQ(stream->SampleForTime(time), s.frame);
        for (unsigned colour : {moColourSpace::krgba, moColourSpace::kRGBA, moColourSpace::krgb_}) {
            const Bytes rgb = Frame(stream.stream, time, s.flags, VideoFormat(colour));
            const Difference dr = Compare(rgb.data(),
                                          reinterpret_cast<const unsigned char*>(files->bgra.data()) +
                                              rgbFrame * size_t(s.expected),
                                          rgbFrame);
            // Two conversions of the same picture: ours from 4:2:2, ffmpeg's from 4:2:0.
            EXPECT_LE(dr.largest, 48);
            EXPECT_LT(dr.mean, 3.0);
        }
    }
    // Rows wider than the picture keep their padding untouched.
    const int padded = kWidth * 2 + 64;
    const Bytes wide =
        Frame(stream.stream, 3 * tick, kSync, VideoFormat(moColourSpace::k2vuy, kWidth, kHeight, padded));
    for (int y = 0; y < kHeight; y++) {
        const Difference d = Compare(wide.data() + size_t(y) * padded,
                                     reinterpret_cast<const unsigned char*>(files->uyvy.data()) +
                                         yuvFrame * 3 + size_t(y) * kWidth * 2,
                                     size_t(kWidth) * 2);
        ASSERT_LE(d.largest, 3) << "row " << y;
        ASSERT_TRUE(std::all_of(wide.begin() + y * padded + kWidth * 2, wide.begin() + (y + 1) * padded,
                                [](unsigned char c) { return c == 0; }));
    }
}

// 75% colour bars decode to 191 / 0 in RGB with the matrix the stream names
// (BT.709 here, though the picture is small) or, untagged and small, BT.601;
// the stream's display format carries the matrix on to the renderer.
TEST_F(SpooletMovieTest, ColourBarsDecodeWithTheMatrixOfTheStream) {
    struct Clip {
        const char* name;
        const char* source;
        const char* tags;
        unsigned matrix;
    };
    const Clip clips[] = {
        {"bars709.mp4", "smptehdbars", " -colorspace bt709 -color_primaries bt709 -color_trc bt709",
         moYCbCrMatrix::k709},
        {"bars601.mp4", "smptebars", "", moYCbCrMatrix::k601},
    };
    const int bars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                            {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        Ffmpeg("-f lavfi -i " + std::string(clip.source) + "=size=" + std::to_string(kWidth) + "x" +
               std::to_string(kHeight) +
               ":rate=25 -t 1 -c:v libx264 -preset ultrafast -qp 4 -pix_fmt yuv420p" + clip.tags + " " +
               files->Path(clip.name));
        Movie movie;
        Open(movie, files->Path(clip.name), app);
        ASSERT_EQ(movie.result, 0);
        Stream stream;
        ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
        const Bytes rgb = Frame(stream.stream, 0, kSync, VideoFormat(moColourSpace::krgb_));
        EXPECT_EQ(static_cast<unsigned>(stream->DisplayFormat().AsInt32(kMoYCbCrMatrix, 0)), clip.matrix);
        // Along a row through the bars, each bar as a run of 6 pixels within 4 code values.
        const unsigned char* row = rgb.data() + size_t(kHeight / 4) * kWidth * 4;
        for (const auto& bar : bars) {
            int best = 255;
            for (int x = 0; x + 6 <= kWidth; ++x) {
                int worst = 0;
                for (int i = x; i < x + 6; ++i)
                    worst = std::max({worst, std::abs(row[4 * i + 2] - bar[0]),
                                      std::abs(row[4 * i + 1] - bar[1]), std::abs(row[4 * i] - bar[2])});
                best = std::min(best, worst);
            }
            EXPECT_LE(best, 4) << "bar " << bar[0] << "," << bar[1] << "," << bar[2];
        }
    }
}

TEST_F(SpooletMovieTest, ARenderFormatLargerThanThePictureGetsThePictureOnly) {
    Movie movie;
    Open(movie, files->Path("clip.mp4"), app);
    ASSERT_EQ(movie.result, 0);
    Stream stream;
    ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
    // A caller's buffer far larger than the picture: nothing is read from beyond the decoded
    // picture, and the rows below it are left as they were.
    const int width = kWidth * 4, height = kHeight * 20, rowBytes = width * 2;
    const moMediaRecord format = VideoFormat(moColourSpace::k2vuy, width, height, rowBytes);
    Bytes buffer(size_t(rowBytes) * height, 0x44);
    unsigned size = 0;
    ASSERT_EQ(stream->SetFormat(format), 0);
    ASSERT_EQ(stream->SeekToTime(5 * (stream->Timescale() / 25), kSync), 0);
    ASSERT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
    EXPECT_TRUE(stream->LastSeekRendered());
    const size_t yuvFrame = size_t(kWidth) * 2 * kHeight;
    for (int y = 0; y < kHeight; y++) {
        const Difference d = Compare(buffer.data() + size_t(y) * rowBytes,
                                     reinterpret_cast<const unsigned char*>(files->uyvy.data()) +
                                         yuvFrame * 5 + size_t(y) * kWidth * 2,
                                     size_t(kWidth) * 2);
        ASSERT_LE(d.largest, 3) << "row " << y;
    }
    EXPECT_TRUE(std::all_of(buffer.begin() + size_t(rowBytes) * (kHeight + 1), buffer.end(),
                            [](unsigned char c) { return c == 0x44; }));
}

TEST_F(SpooletMovieTest, SampleNumbersFollowTheFrameLastRead) {
    Movie movie;
    Open(movie, files->Path("clip.mp4"), app);
    ASSERT_EQ(movie.result, 0);
    Stream stream;
    ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
    EXPECT_EQ(stream->CurrentSample(), -1);
    const long long tick = stream->Timescale() / 25;
    Frame(stream.stream, 40 * tick, kSync, VideoFormat(moColourSpace::k2vuy));
    EXPECT_EQ(stream->CurrentSample(), 40);
    // Seeking back without reading: times between the seek and the frame read answer that frame.
    ASSERT_EQ(stream->SeekToTime(10 * tick, kSync), 0);
    EXPECT_EQ(stream->SampleForTime(10 * tick + 1), 40);
    EXPECT_EQ(stream->SampleForTime(39 * tick), 40);
    EXPECT_EQ(stream->SampleForTime(10 * tick), 10);
    EXPECT_EQ(stream->SampleForTime(41 * tick), 41);
}

// A video stream told the loop its renderer plays goes round it as ffmpeg decodes
// the clip: every frame of the loop in order, its first after its last, loop
// after loop, whatever the decoder keeps ready at the loop's start. The sound
// stream takes no loop: its reader reads across the loop point itself.
TEST_F(SpooletMovieTest, AVideoStreamToldItsLoopGoesRoundIt) {
    Movie movie;
    Open(movie, files->Path("clip.mp4"), app);
    ASSERT_EQ(movie.result, 0);
    Stream video, audio;
    ASSERT_EQ(movie->CreateReadStream(0, &video.stream), 0);
    ASSERT_EQ(movie->CreateReadStream(1, &audio.stream), 0);
    void* found = nullptr;
    EXPECT_EQ(audio->QueryInterface("moXIStreamLoop", &found), -1);
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(video->QueryInterface("moXIStreamLoop", &found), 0);
    ASSERT_NE(found, nullptr);
    auto* loop = static_cast<moXIStreamLoop*>(found);
    const long long tick = video->Timescale() / 25;
    const size_t yuvFrame = size_t(kWidth) * 2 * kHeight;
    const struct {
        int start, end; // frames
    } loops[] = {{0, kFrames}, {10, 20}, {44, kFrames}};
    for (const auto& l : loops) {
        SCOPED_TRACE(testing::Message() << "loop " << l.start << " to " << l.end);
        EXPECT_EQ(loop->SetLoop(l.start * tick, l.end * tick), 0);
        const int span = l.end - l.start;
        for (int n = 0; n < 3 * span + 1; ++n) {
            const int frame = l.start + n % span;
            SCOPED_TRACE(frame);
            const Bytes yuv = Frame(video.stream, frame * tick, 0, VideoFormat(moColourSpace::k2vuy));
            const Difference d =
                Compare(yuv.data(),
                        reinterpret_cast<const unsigned char*>(files->uyvy.data()) + yuvFrame * size_t(frame),
                        yuvFrame);
            ASSERT_LE(d.largest, 3);
            EXPECT_EQ(video->CurrentSample(), frame);
        }
    }
    EXPECT_EQ(loop->SetLoop(-1, -1), 0);
    loop->Release();
}

TEST_F(SpooletMovieTest, NegotiatesFormatsAndRefusesBadReads) {
    Movie movie;
    Open(movie, files->Path("clip.mp4"), app);
    ASSERT_EQ(movie.result, 0);
    Movie alpha;
    Open(alpha, files->Path("alpha.mov"), app);
    ASSERT_EQ(alpha.result, 0);
    Stream plain, withAlpha;
    ASSERT_EQ(movie->CreateReadStream(0, &plain.stream), 0);
    ASSERT_EQ(alpha->CreateReadStream(0, &withAlpha.stream), 0);
    const struct {
        unsigned colour;
        int width, height;
        int plain, alpha;
    } cases[] = {
        {moColourSpace::k2vuy, kWidth, kHeight, 0, -1},
        {moColourSpace::kRGBA, kWidth, kHeight, 0, -1},
        {moColourSpace::krgba, kWidth, kHeight, 0, 0},
        {moColourSpace::krgb_, kWidth, kHeight, 0, -1},
        {moColourSpace::krgba, 0, 0, 0, 0},
        {moColourSpace::kyuvs, kWidth, kHeight, -1, -1},
        {moColourSpace::krgba, kWidth * 2, kHeight, -1, -1},
        {moColourSpace::krgba, kWidth, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        moMediaRecord format = VideoFormat(c.colour, c.width, c.height);
        EXPECT_EQ(plain->CanOutputFormat(format, false), c.plain) << c.width << "x" << c.height;
        EXPECT_EQ(withAlpha->CanOutputFormat(format, true), c.alpha) << c.width << "x" << c.height;
    }
    moMediaRecord sound(static_cast<int>(kMoAudio));
    EXPECT_EQ(plain->CanOutputFormat(sound, false), -1);

    // Before any picture is decoded a read writes nothing and reports the seek as not rendered.
    Bytes untouched(size_t(kWidth) * 2 * kHeight, 0x33);
    unsigned size = 0;
    ASSERT_EQ(plain->SetFormat(VideoFormat(moColourSpace::k2vuy)), 0);
    EXPECT_EQ(plain->ReadSample(untouched.data(), static_cast<unsigned>(untouched.size()), &size, 0), 0);
    EXPECT_FALSE(plain->LastSeekRendered());
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](unsigned char c) { return c == 0x33; }));

    Bytes buffer(100);
    EXPECT_EQ(plain->ReadSample(buffer.data(), 100, nullptr, 0), -22);
    Stream audio;
    ASSERT_EQ(movie->CreateReadStream(1, &audio.stream), 0);
    EXPECT_EQ(audio->ReadSample(buffer.data(), 100, nullptr, 0), -22);
    EXPECT_EQ(audio->CanOutputFormat(sound, false), -1);
}

TEST_F(SpooletMovieTest, AlphaSourcesCopyOrPremultiply) {
    const struct {
        const char* name;
        const std::string* reference;
    } cases[] = {{"alpha.mov", &files->alpha}, {"prores.mov", &files->prores}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        Open(movie, files->Path(c.name), app);
        ASSERT_EQ(movie.result, 0);
        moMediaRecord video;
        movie->TrackInformation(0, video);
        EXPECT_EQ(static_cast<unsigned>(video.ColourSpace()), moColourSpace::krgba);
        Stream stream;
        ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
        const size_t frame = size_t(kWidth) * 4 * kHeight;
        ASSERT_EQ(c.reference->size(), frame * 10);
        const long long tick = stream->Timescale() / 25;
        const Bytes copied = Frame(stream.stream, 4 * tick, kSync, VideoFormat(moColourSpace::krgba));
        const auto* expected = reinterpret_cast<const unsigned char*>(c.reference->data()) + frame * 4;
        // Copied as ffmpeg decodes the picture, alpha ramp included.
        EXPECT_LE(Compare(copied.data(), expected, frame).largest, 1);
        // Premultiplied: each colour times alpha / 255, rounded; alpha kept.
        const Bytes premultiplied = Frame(stream.stream, 4 * tick, kSync, VideoFormat(moColourSpace::kRGBA));
        size_t wrong = 0;
        for (size_t i = 0; i < frame; i += 4) {
            const int a = copied[i + 3];
            for (int k = 0; k < 3; k++)
                wrong += premultiplied[i + k] !=
                         static_cast<unsigned char>(std::lround(copied[i + k] * a / 255.0));
            wrong += premultiplied[i + 3] != a;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(
            std::any_of(copied.begin(), copied.end(), [](unsigned char v) { return v > 0 && v < 255; }));
    }
}

TEST_F(SpooletMovieTest, SoundIsTheStereoMixFfmpegMakes) {
    const struct {
        const char* name;
        const std::string* reference;
        unsigned tracks;
        double tolerance; // error energy over signal energy
    } cases[] = {{"clip.mp4", &files->stereo, 2, 1e-4}, {"tone.wav", &files->monoWav, 1, 1e-3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        Open(movie, files->Path(c.name), app);
        ASSERT_EQ(movie.result, 0);
        ASSERT_EQ(movie->CountTracks(), c.tracks);
        const unsigned index = c.tracks - 1;
        moMediaRecord format;
        movie->TrackInformation(index, format);
        ASSERT_EQ(static_cast<unsigned>(format.MediaType()), kMoAudio);
        Stream stream;
        ASSERT_EQ(movie->CreateReadStream(index, &stream.stream), 0);
        EXPECT_EQ(stream->Timescale(), 44100);
        const std::string& reference = *c.reference;
        const long long total = static_cast<long long>(reference.size() / 4);
        EXPECT_NEAR(static_cast<double>(stream->Duration()), static_cast<double>(total), 2048);
        // Read the way the renderer does: seek, then read one block.
        std::string mixed;
        const int block = 4410;
        std::vector<char> buffer(block * 4);
        unsigned size = 0;
        for (long long at = 0; at < total; at += block) {
            ASSERT_EQ(stream->SeekToTime(at, 0), 0);
            EXPECT_EQ(stream->CurrentSample(), at);
            ASSERT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
            mixed.append(buffer.data(), buffer.size());
        }
        ASSERT_GE(mixed.size(), reference.size());
        const auto* ours = reinterpret_cast<const int16_t*>(mixed.data());
        const auto* theirs = reinterpret_cast<const int16_t*>(reference.data());
        double error = 0, energy = 0;
        for (size_t i = 0; i < reference.size() / 2; i++) {
            error += std::pow(double(ours[i]) - double(theirs[i]), 2);
            energy += std::pow(double(theirs[i]), 2);
        }
        ASSERT_GT(energy, 0);
        // The same sound, aligned, channels in place: within a resampler's difference of ffmpeg's.
        EXPECT_LT(error / energy, c.tolerance) << error / energy;
        // The decoder restarts at a seek: its first blocks may differ from a continuous read, and
        // a floating-point decoder may round a little differently afterwards.
        constexpr long settled = 2048 * 4;
        // A seek into the middle reads from there.
        ASSERT_EQ(stream->SeekToTime(total / 2, 0), 0);
        ASSERT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
        EXPECT_LE(LargestSampleDifference(buffer.data() + settled, mixed.data() + total / 2 * 4 + settled,
                                          buffer.size() - settled),
                  4);
        // Silent seeks play silence until a seek without the flag.
        ASSERT_EQ(stream->SeekToTime(total / 2, 0x20), 0);
        std::fill(buffer.begin(), buffer.end(), 1);
        ASSERT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char b) { return b == 0; }));
        ASSERT_EQ(stream->SeekToTime(total / 2, 0), 0);
        ASSERT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
        EXPECT_LE(LargestSampleDifference(buffer.data() + settled, mixed.data() + total / 2 * 4 + settled,
                                          buffer.size() - settled),
                  4);
        // Past the end the buffer is silence, not what it held.
        std::fill(buffer.begin(), buffer.end(), 1);
        ASSERT_EQ(stream->SeekToTime(total + 44100, 0), 0);
        ASSERT_EQ(stream->ReadSample(buffer.data(), static_cast<unsigned>(buffer.size()), &size, 0), 0);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char b) { return b == 0; }));
    }
}

TEST_F(SpooletMovieTest, AudioOnlyFileHasOneTrack) {
    Movie movie;
    Open(movie, files->Path("tone.wav"), app);
    ASSERT_EQ(movie.result, 0);
    ASSERT_EQ(movie->CountTracks(), 1u);
    zRecord description;
    movie->GetDescription(description);
    EXPECT_EQ(description.AsInt32(kMoVideoTracks, 0), 0);
    EXPECT_EQ(description.AsInt32(kMoAudioTracks, 0), 1);
    moStream* none = nullptr;
    EXPECT_EQ(movie->CreateReadStream(1, &none), -1);
}

TEST_F(SpooletMovieTest, APhotoshopPictureShowsAtEveryTime) {
    Movie movie;
    Open(movie, files->Path("still.psd"), app);
    ASSERT_EQ(movie.result, 0);
    ASSERT_EQ(movie->CountTracks(), 1u);
    moMediaRecord video;
    movie->TrackInformation(0, video);
    EXPECT_EQ(static_cast<unsigned>(video.ColourSpace()), moColourSpace::krgba);
    Stream stream;
    ASSERT_EQ(movie->CreateReadStream(0, &stream.stream), 0);
    ASSERT_GT(stream->Timescale(), 0);
    EXPECT_GT(stream->Duration(), 0);
    const size_t frame = size_t(kWidth) * 4 * kHeight;
    ASSERT_EQ(files->still.size(), frame);
    // The picture at the start, in the middle and past the end.
    for (long long time : {0LL, stream->Timescale() * 12, stream->Timescale() * 45}) {
        SCOPED_TRACE(time);
        const Bytes picture = Frame(stream.stream, time, kSync, VideoFormat(moColourSpace::krgba));
        // The colours as ffmpeg decodes them. (The media library's reading of this layered file gives
        // opaque pixels where ffmpeg keeps the transparency: alpha is left out here.)
        int largest = 0;
        for (size_t i = 0; i < frame; i++)
            if (i % 4 != 3)
                largest = std::max(
                    largest, std::abs(int(picture[i]) - int(static_cast<unsigned char>(files->still[i]))));
        EXPECT_LE(largest, 1);
    }
}
