// The still-picture plug-in loaded from the build tree: which files it takes,
// the pixels it draws (premultiplied blue, green, red, alpha, checked against
// ffmpeg's own decoding of the same files), enciphered pictures, and pictures
// that change on disk while they are read.
#include "HalvaneProcess.h"
#include "jigPlugin.h"
#include "moAppFunctions.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moStream.h"
#include "moXIMovieFile.h"
#include "zRecord.h"
#include "zString.h"
#include "zTean.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The plug-in draws no application pictures.
class NoApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return -1; }
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class ImagrinTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/imagrin_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        const std::string bundle =
            std::string(HALVANE_BINARY_DIR) + "/Halvane.app/Contents/PlugIns/Imagrin.bundle";
        ASSERT_EQ(fPlugin.Open(bundle.c_str()), 0) << "the plug-in is not built: " << bundle;
        ASSERT_EQ(fPlugin.QueryInterface("moXIMovieFile", reinterpret_cast<void**>(&fFiles)), 0);
    }
    void TearDown() override {
        if (fFiles) fFiles->Release();
        fs::remove_all(fDir);
    }

    // A picture written by ffmpeg from a lavfi source.
    fs::path Make(const std::string& name, const std::string& source, const std::string& extra = "") {
        const fs::path path = fDir / name;
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i '" + source + "' -frames:v 1 " +
                                    extra + " '" + path.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "ffmpeg is missing or failed: " << command;
        return path;
    }
    // ffmpeg's straight RGBA decoding of a picture.
    std::string ReferenceRGBA(const fs::path& path) {
        return halvane_test::OutputOf("ffmpeg -loglevel error -i '" + path.string() +
                                      "' -f rawvideo -pix_fmt rgba - 2>/dev/null");
    }
    int Load(const fs::path& path, moMovie** movie, const zRecord& settings = zRecord()) {
        *movie = nullptr;
        return fFiles->LoadMovie(path.c_str(), movie, settings, fApp);
    }
    // One frame drawn at the movie's size into a buffer with padded rows.
    int Read(moStream& stream, int width, int height, std::vector<unsigned char>& out, int rowBytes) {
        moMediaRecord format(stream.EncodedFormat());
        format.SetInt32(kMoWidth, width);
        format.SetInt32(kMoHeight, height);
        format.SetInt32(kMoBytesPerRow, rowBytes);
        stream.SetFormat(format);
        out.assign(static_cast<size_t>(rowBytes) * height, 0xEE);
        return stream.ReadSample(out.data(), static_cast<unsigned>(out.size()), nullptr, 0);
    }

    fs::path fDir;
    jigPlugin fPlugin;
    moXIMovieFile* fFiles = nullptr;
    NoApp fApp;
};

TEST_F(ImagrinTest, TakesPictureFilesByExtensionAndRefusesWhatItCannotDecode) {
    const fs::path png = Make("a.png", "color=c=green:s=8x6");
    const fs::path jpeg = Make("b.JPG", "color=c=blue:s=16x8");
    const fs::path gif = Make("c.gif", "color=c=red:s=10x4");
    const fs::path tiff = Make("d.tiff", "color=c=white:s=6x6");
    const fs::path tif = Make("e.tif", "color=c=white:s=6x4");
    const fs::path jpg = Make("f.jpeg", "color=c=white:s=8x8");
    fs::copy_file(png, fDir / "g.bmp");
    fs::copy_file(png, fDir / "noextension");
    const std::string whole = read_bytes(png);
    write_bytes(fDir / "truncated.png", whole.substr(0, whole.size() / 2));
    write_bytes(fDir / "text.png", "not a picture at all\n");
    write_bytes(fDir / "empty.gif", "");
    write_bytes(fDir / "garbage.pne", std::string(64, '\x5a'));

    const struct {
        fs::path path;
        int result;
        int width, height;
    } cases[] = {
        {png, 0, 8, 6},
        {jpeg, 0, 16, 8},
        {gif, 0, 10, 4},
        {tiff, 0, 6, 6},
        {tif, 0, 6, 4},
        {jpg, 0, 8, 8},
        {fDir / "g.bmp", -1254, 0, 0},
        {fDir / "noextension", -1254, 0, 0},
        {fDir / "truncated.png", -1, 0, 0},
        {fDir / "text.png", -1, 0, 0},
        {fDir / "empty.gif", -1, 0, 0},
        {fDir / "garbage.pne", -1, 0, 0},
        {fDir / "missing.png", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        moMovie* movie = nullptr;
        ASSERT_EQ(Load(c.path, &movie), c.result);
        if (c.result != 0) {
            EXPECT_EQ(movie, nullptr);
            continue;
        }
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->CountTracks(), 1u);
        moMediaRecord track;
        ASSERT_EQ(movie->TrackInformation(0, track), 0);
        EXPECT_EQ(track.Width(), c.width);
        EXPECT_EQ(track.Height(), c.height);
        EXPECT_EQ(static_cast<unsigned>(track.MediaType()), kMoVideo);
        EXPECT_EQ(movie->TrackInformation(1, track), -1);
        zRecord description;
        EXPECT_EQ(movie->GetDescription(description), 0);
        EXPECT_STREQ(description.AsCString("url", ""), c.path.c_str());
        EXPECT_EQ(description.AsInt32(kMoStillImageTracks, 0), 1);
        moStream* stream = nullptr;
        EXPECT_EQ(movie->CreateReadStream(1, &stream), -1);
        movie->Release();
    }

    moMovie* movie = nullptr;
    ASSERT_EQ(Load(png, &movie), 0);
    zString extension;
    EXPECT_EQ(movie->GetFileExtension(0, extension), 0);
    EXPECT_EQ(movie->GetFileExtension(8, extension), 0);
    std::string all;
    for (unsigned i = 1; i <= 7; ++i) {
        ASSERT_EQ(movie->GetFileExtension(i, extension), 1) << i;
        all += std::string(extension.Str()) + " ";
    }
    EXPECT_EQ(all, "png pne jpg jpeg gif tiff tif ");
    EXPECT_EQ(movie->FormatID(), 40u);
    EXPECT_STREQ(movie->FormatName(), "Imagrin");
    movie->Release();
}

TEST_F(ImagrinTest, DrawsPremultipliedPixelsOfPlainAndEncipheredPictures) {
    // A half-transparent gradient, so that every pixel differs.
    const fs::path png =
        Make("alpha.png", "gradients=s=12x7:c0=0x3060F0:c1=0xF0A010,format=rgba,colorchannelmixer=aa=0.5",
             "-pix_fmt rgba");
    // The same picture enciphered with the built-in key, and with another.
    std::string bytes = read_bytes(png);
    std::string ciphered = bytes;
    zTean::Encode(ciphered.data(), static_cast<unsigned>(ciphered.size()), zTeanKey("plumbacore"));
    write_bytes(fDir / "alpha.pne", ciphered);
    std::string other = bytes;
    zTean::Encode(other.data(), static_cast<unsigned>(other.size()), zTeanKey("quietriver"));
    write_bytes(fDir / "other.pne", other);

    const std::string reference = ReferenceRGBA(png);
    ASSERT_EQ(reference.size(), 12u * 7u * 4u);
    zRecord otherKey;
    otherKey.SetCString("picture_key", "quietriver");
    const struct {
        fs::path path;
        zRecord settings;
    } cases[] = {{png, zRecord()}, {fDir / "alpha.pne", zRecord()}, {fDir / "other.pne", otherKey}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        moMovie* movie = nullptr;
        ASSERT_EQ(Load(c.path, &movie, c.settings), 0);
        moStream* stream = nullptr;
        ASSERT_EQ(movie->CreateReadStream(0, &stream), 0);
        moMediaRecord asked(stream->EncodedFormat());
        EXPECT_EQ(stream->CanOutputFormat(asked, false), 0);
        asked.SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
        EXPECT_EQ(stream->CanOutputFormat(asked, false), -1);
        asked.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
        asked.SetInt32(kMoWidth, 13);
        EXPECT_EQ(stream->CanOutputFormat(asked, false), -1);

        const int rowBytes = 12 * 4 + 16;
        std::vector<unsigned char> frame;
        ASSERT_EQ(Read(*stream, 12, 7, frame, rowBytes), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 12; ++x) {
                const unsigned char* want =
                    reinterpret_cast<const unsigned char*>(reference.data()) + (y * 12 + x) * 4;
                const unsigned char* got = frame.data() + y * rowBytes + x * 4;
                const int alpha = want[3];
                const int blue = (want[2] * alpha + 127) / 255, green = (want[1] * alpha + 127) / 255,
                          red = (want[0] * alpha + 127) / 255;
                ASSERT_NEAR(got[0], blue, 1) << x << "," << y;
                ASSERT_NEAR(got[1], green, 1) << x << "," << y;
                ASSERT_NEAR(got[2], red, 1) << x << "," << y;
                ASSERT_EQ(got[3], alpha) << x << "," << y;
            }
        // The padding of each row is cleared, nothing past the frame is touched.
        for (int y = 0; y < 7; ++y)
            for (int x = 12 * 4; x < rowBytes; ++x)
                ASSERT_EQ(frame[y * rowBytes + x], 0) << x << "," << y;
        // A buffer too small for the rows is refused, not overrun.
        std::vector<unsigned char> small(static_cast<size_t>(rowBytes) * 7 - 1);
        EXPECT_EQ(stream->ReadSample(small.data(), static_cast<unsigned>(small.size()), nullptr, 0), -1);
        stream->Release();
        movie->Release();
    }
    // The wrong key does not decipher the picture.
    moMovie* movie = nullptr;
    EXPECT_EQ(Load(fDir / "other.pne", &movie), -1);
}

TEST_F(ImagrinTest, APictureChangedOnDiskIsShownInItsNewState) {
    const fs::path path = Make("live.png", "color=c=red:s=8x8");
    const fs::path blue = Make("blue.png", "color=c=blue:s=8x8");
    const fs::path wide = Make("wide.png", "color=c=green:s=16x8");
    moMovie* movie = nullptr;
    ASSERT_EQ(Load(path, &movie), 0);
    moStream* stream = nullptr;
    ASSERT_EQ(movie->CreateReadStream(0, &stream), 0);
    EXPECT_EQ(stream->CurrentSample(), 1);
    std::vector<unsigned char> frame;
    ASSERT_EQ(Read(*stream, 8, 8, frame, 32), 0);
    EXPECT_GT(frame[2], 200); // red
    EXPECT_LT(frame[0], 50);

    // A new picture of the same size, with a later modification time: the
    // sample follows the time (looked at no more than every 70 ms) and the
    // next read shows the new picture.
    const long long before = stream->SampleForTime(0);
    fs::copy_file(blue, path, fs::copy_options::overwrite_existing);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    struct utimbuf later {
        info.st_atime, static_cast<time_t>(before + 100)
    };
    ASSERT_EQ(utime(path.c_str(), &later), 0);
    long long sample = before;
    for (int i = 0; i < 600 && sample == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sample = stream->SampleForTime(0);
    }
    EXPECT_EQ(sample, before + 100) << "the sample never followed the file's modification time";
    ASSERT_EQ(Read(*stream, 8, 8, frame, 32), 0);
    EXPECT_GT(frame[0], 200); // blue
    EXPECT_LT(frame[2], 50);

    // Another size: the read draws nothing and the encoded format carries the new size.
    fs::copy_file(wide, path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Read(*stream, 8, 8, frame, 32), -2001);
    EXPECT_EQ(frame[0], 0xEE);
    EXPECT_EQ(stream->EncodedFormat().Width(), 16);
    EXPECT_EQ(stream->EncodedFormat().Height(), 8);
    ASSERT_EQ(Read(*stream, 16, 8, frame, 64), 0);
    // The picture gone: the read fails.
    fs::remove(path);
    EXPECT_EQ(Read(*stream, 16, 8, frame, 64), -1);
    stream->Release();
    movie->Release();
}

} // namespace
