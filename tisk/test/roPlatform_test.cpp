#include "gl/glContextInfo.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grImage.h"
#include "roBufferGroup.h"
#include "roMacAudioBufferGroup.h"
#include "roPlatform.h"
#include "roRPC_Decoder.h"
#include "roRecycleManager.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "roUtils.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zThread.h"
#include "zTime.h"
#include "zTrace.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

class IdleRenderer : public roRenderer {
public:
    explicit IdleRenderer(int* gone) : m_gone(gone) {}
    ~IdleRenderer() override { ++*m_gone; }
    int ClassID() override { return static_cast<int>(z4CC("Tidl")); }

private:
    int* m_gone;
};

struct VerdictCase {
    const char* extensions;
    int minimum;
    int chromaKey;
};

TEST(TiskPlatformChecks, VerdictsFollowTheExtensionList) {
    const VerdictCase cases[] = {
        {nullptr, -51, -2065},
        {"", -51, -2065},
        {"GL_ARB_texture_rectangle GL_APPLE_ycbcr_422 GL_APPLE_client_storage", -51, -2065},
        {"GL_EXT_texture_rectangle", -54, -2065},
        {"GL_EXT_texture_rectangle GL_APPLE_ycbcr_422", -54, -2065},
        {"GL_EXT_texture_rectangle GL_APPLE_client_storage", -54, -2065},
        {"GL_APPLE_client_storage GL_EXT_texture_rectangle GL_APPLE_ycbcr_422", 0, -2065},
        {"GL_EXT_texture_rectangle_x GL_APPLE_ycbcr_422 GL_APPLE_client_storage", -51, -2065},
        {"GL_ARB_shader_objects", -51, -2065},
        {"GL_ARB_fragment_program GL_ARB_shader_objects", -51, 0},
        {"GL_ARB_fragment_program_shadow GL_ARB_shader_objects", -51, -2065},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(none)");
        EXPECT_EQ(roPlatform::judge_minimum_system(c.extensions), c.minimum);
        EXPECT_EQ(roPlatform::judge_chroma_key(c.extensions), c.chromaKey);
    }
}

TEST(TiskPlatformChecks, ExtensionNamesMatchWholeWords) {
    const char* list = "GL_A GL_ARB_b  GL_C_long";
    struct {
        const char* name;
        bool found;
    } cases[] = {{"GL_A", true},    {"GL_ARB_b", true}, {"GL_C_long", true}, {"GL_C", false},
                 {"GL_ARB", false}, {"A", false},       {"", false},         {nullptr, false}};
    for (auto& c : cases)
        EXPECT_EQ(glCheckExtension(c.name, list), c.found) << (c.name ? c.name : "(null)");
    EXPECT_FALSE(glCheckExtension("GL_A", nullptr));
}

TEST(TiskPlatformChecks, StandInsNeedTheDriverEquivalents) {
    const std::string none = glWithStandInExtensions("GL_EXT_texture_rectangle");
    EXPECT_FALSE(glCheckExtension("GL_APPLE_ycbcr_422", none.c_str()));
    EXPECT_FALSE(glCheckExtension("GL_APPLE_client_storage", none.c_str()));
    EXPECT_EQ(roPlatform::judge_minimum_system(none.c_str()), -54);

    const std::string both =
        glWithStandInExtensions("GL_EXT_texture_rectangle GL_MESA_ycbcr_texture GL_ARB_pixel_buffer_object");
    EXPECT_EQ(roPlatform::judge_minimum_system(both.c_str()), 0);
    // Added once, even when the driver already names them.
    const std::string again = glWithStandInExtensions(both);
    EXPECT_EQ(again, both);
}

// Mesa's software renderer stands in for the GPU here.
TEST(TiskPlatformChecks, TheMachinesOpenGLPassesAndIsTraced) {
    zMemoryStream log(4096);
    zTrace* trace = zTrace::Default();
    zStream* before = trace->set_stream(&log);
    const int result = roPlatform::HasMinimum3DSystem();
    trace->set_stream(before);
    EXPECT_EQ(result, 0);

    unsigned size = 0;
    log.StreamSize(&size);
    std::string text(size, '\0');
    log.Seek(0, zStream::kFromStart);
    log.Read(text.data(), size);
    EXPECT_NE(text.find("roPlatform::HasMinimum3DSystem() - (ARB_fragment NO ATI_fragment) \"llvmpipe"),
              std::string::npos)
        << text;
    EXPECT_EQ(roPlatform::GPU_CanDoChromaKey(), 0);
    EXPECT_EQ(roPlatform::GPU_RequiredCaptureModesAvailable(), 0);

    glContextInfo info;
    ASSERT_EQ(glReadContextInfo(&info), 0);
    EXPECT_TRUE(info.hasExtensions);
    EXPECT_TRUE(glCheckExtension("GL_APPLE_ycbcr_422", info.extensions.c_str()));
}

roBufferGroup* g_made = nullptr;
int g_madeBy = 0;
roBufferGroup* make_cpu() {
    g_madeBy = 2;
    return g_made = new roBufferGroup;
}
roBufferGroup* make_opengl() {
    g_madeBy = 1;
    return g_made = new roBufferGroup;
}

TEST(TiskPlatformChecks, BufferGroupsComeFromTheInstalledMakers) {
    roBufferGroup* group = reinterpret_cast<roBufferGroup*>(1);
    EXPECT_EQ(roPlatform::CreateVideoBufferGroup(nullptr, 0), -22);
    EXPECT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), -28);
    EXPECT_EQ(group, nullptr);

    roPlatform::SetVideoBufferGroupMakers(make_cpu, make_opengl);
    struct {
        int flags, madeBy;
    } cases[] = {{0, 1}, {2, 2}, {3, 2}, {1, 1}};
    for (auto& c : cases) {
        ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, c.flags), 0);
        EXPECT_EQ(group, g_made);
        EXPECT_EQ(g_madeBy, c.madeBy) << c.flags;
        EXPECT_EQ(group->Release(), 0);
    }
    roPlatform::SetVideoBufferGroupMakers(nullptr, nullptr);
    EXPECT_EQ(roPlatform::CreateVideoBufferGroup(&group, 2), -28);

    roBufferGroup* audio = nullptr;
    EXPECT_EQ(roPlatform::CreateAudioBufferGroup(nullptr), -22);
    ASSERT_EQ(roPlatform::CreateAudioBufferGroup(&audio), 0);
    EXPECT_NE(dynamic_cast<roMacAudioBufferGroup*>(audio), nullptr);
    EXPECT_EQ(audio->Release(), 0);
}

TEST(TiskPlatformChecks, TheaterTimeConvertsWithRounding) {
    struct {
        long long time, theaterScale, renderScale, expected;
    } cases[] = {
        {1000000, 1000000, 30, 30},
        {16666, 1000000, 30, 0},
        {16667, 1000000, 30, 1},
        {-16666, 1000000, 30, 0},
        {-16667, 1000000, 30, -1},
        {3, 30, 1000000, 100000},
        {7, 1, 1, 7},
    };
    for (auto& c : cases)
        EXPECT_EQ(roUtils::ConvertTheaterTimeToRender(c.time, c.theaterScale, c.renderScale), c.expected)
            << c.time << " " << c.theaterScale << " " << c.renderScale;
}

TEST(TiskRecycleManager, RegistrationsOfOneShowAreCounted) {
    roRecycleManager manager;
    roRendererList list, other;
    roTheater theater(1000000), second(1000000);
    EXPECT_FALSE(manager.HasTimer());
    manager.Register(list, theater);
    EXPECT_TRUE(manager.HasTimer());
    manager.Register(list, theater);
    manager.Register(list, second);
    manager.Register(other, theater);
    EXPECT_EQ(manager.RegistrationCount(list, theater), 2);
    EXPECT_EQ(manager.RegistrationCount(list, second), 1);
    EXPECT_EQ(manager.RegistrationCount(other, theater), 1);

    manager.Remove(list, theater);
    EXPECT_EQ(manager.RegistrationCount(list, theater), 1);
    manager.Remove(list, theater);
    EXPECT_EQ(manager.RegistrationCount(list, theater), 0);
    // A removal of what is not registered changes nothing.
    manager.Remove(list, theater);
    EXPECT_EQ(manager.RegistrationCount(list, second), 1);
    manager.Remove(list, second);
    manager.Remove(other, theater);
    EXPECT_TRUE(manager.HasTimer());
}

TEST(TiskRecycleManager, OnlyRenderersIdleForFiveSecondsAreReleased) {
    roRecycleManager manager;
    roRendererList list, unregistered;
    roTheater theater(1000000);
    int gone = 0;
    list.InstallRenderer(new IdleRenderer(&gone), 1, 0, false);
    unregistered.InstallRenderer(new IdleRenderer(&gone), 1, 0, false);
    manager.Register(list, theater);
    roRenderer* borrowed = nullptr;
    ASSERT_TRUE(list.BorrowRenderer(1, &borrowed));
    const long long borrowedAt = zTime::MicroNow();

    manager.recycle_list(borrowedAt + 4900000);
    EXPECT_EQ(list.Count(), 1);
    manager.SetEnabled(false);
    manager.recycle_list(borrowedAt + 60000000);
    EXPECT_EQ(list.Count(), 1);
    manager.SetEnabled(true);
    manager.recycle_list(borrowedAt + 5100000);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(unregistered.Count(), 1);
    unregistered.RemoveAndDeleteAll();
}

TEST(TiskRecycleManager, TheRunLoopTimerReleasesIdleRenderers) {
    auto manager = std::make_unique<roRecycleManager>();
    roRendererList list;
    roTheater theater(1000000);
    int gone = 0;
    list.InstallRenderer(new IdleRenderer(&gone), 7, 0, false);
    manager->Register(list, theater);
    const long long start = zTime::MicroNow();
    while (gone == 0 && zTime::MicroNow() - start < 30000000)
        fdRunLoop::Current()->RunFor(0.1);
    EXPECT_EQ(gone, 1);
    EXPECT_GE(zTime::MicroNow() - start, roRecycleManager::kIdleMicros - 1000000);
    // Deleting the manager stops its timer: a renderer installed now stays.
    manager.reset();
    list.InstallRenderer(new IdleRenderer(&gone), 8, 0, false);
    const long long stopped = zTime::MicroNow();
    while (zTime::MicroNow() - stopped < 200000)
        fdRunLoop::Current()->RunFor(0.05);
    EXPECT_EQ(list.Count(), 1);
    list.RemoveAndDeleteAll();
}

// A JPEG made by ffmpeg: red over blue, each 16 x 16.
struct JpegFixture {
    fs::path dir;
    std::string bytes;
    JpegFixture() {
        char name[] = "/tmp/roRPCDecoderXXXXXX";
        dir = mkdtemp(name);
        const fs::path file = dir / "tile.jpg";
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i 'color=c=0xFF0000:s=16x16' -f lavfi -i "
            "'color=c=0x0000FF:s=16x16' -filter_complex vstack -frames:v 1 -q:v 2 '" +
            file.string() + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "ffmpeg is needed: " << command;
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~JpegFixture() { fs::remove_all(dir); }
};

TEST(TiskRPCDecoder, TilesAreDecodedBottomRowFirst) {
    JpegFixture jpeg;
    ASSERT_FALSE(jpeg.bytes.empty());
    std::unique_ptr<roRPC_Decoder> decoder(roRPC_Decoder::Factory());
    auto* qt = dynamic_cast<roRPC_Decoder_qt*>(decoder.get());
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->InitializedThreadID(), 0);
    decoder->InitializeOnThread();
    EXPECT_EQ(qt->InitializedThreadID(), zThread::CurrentThreadID());

    const unsigned rowBytes = 16 * 4 + 8;
    struct {
        const char* space;
        int red, blue, alpha;
    } cases[] = {{"BGRA", 2, 0, 3}, {"ARGB", 1, 3, 0}, {"RGBA", 0, 2, 3}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.space);
        std::vector<unsigned char> pixels(rowBytes * 32, 0x55);
        const unsigned space = z4CC(*reinterpret_cast<const char(*)[5]>(c.space));
        ASSERT_EQ(decoder->DecodeJPEG(pixels.data(), 16, 32, rowBytes, space, jpeg.bytes.data(),
                                      unsigned(jpeg.bytes.size())),
                  0);
        // The first stored row is the picture's bottom (blue), the last its top (red).
        const unsigned char* bottom = pixels.data() + 4 * rowBytes + 8 * 4;
        const unsigned char* top = pixels.data() + 28 * rowBytes + 8 * 4;
        EXPECT_GT(bottom[c.blue], 230);
        EXPECT_LT(bottom[c.red], 25);
        EXPECT_GT(top[c.red], 230);
        EXPECT_LT(top[c.blue], 25);
        EXPECT_EQ(top[c.alpha], 255);
        // Bytes past the pixels of a row stay the caller's.
        EXPECT_EQ(pixels[rowBytes - 1], 0x55);
    }
}

TEST(TiskRPCDecoder, BadTilesAreRefused) {
    JpegFixture jpeg;
    ASSERT_FALSE(jpeg.bytes.empty());
    roRPC_Decoder_cg decoder;
    std::vector<unsigned char> pixels(64 * 4 * 64);
    const unsigned size = unsigned(jpeg.bytes.size());
    const std::string truncated = jpeg.bytes.substr(0, 20);
    struct {
        unsigned width, height, rowBytes, space;
        const void* bytes;
        unsigned size;
        int expected;
    } cases[] = {
        {16, 32, 64, z4CC("2vuy"), jpeg.bytes.data(), size, -50},
        {16, 32, 60, z4CC("BGRA"), jpeg.bytes.data(), size, -50},
        {0, 32, 64, z4CC("BGRA"), jpeg.bytes.data(), size, -50},
        {16, 16, 64, z4CC("BGRA"), jpeg.bytes.data(), size, -39},
        {32, 32, 128, z4CC("BGRA"), jpeg.bytes.data(), size, -39},
        {16, 32, 64, z4CC("BGRA"), truncated.data(), unsigned(truncated.size()), -39},
        {16, 32, 64, z4CC("BGRA"), "not a picture", 13, -39},
        {16, 32, 64, z4CC("BGRA"), nullptr, 0, -39},
    };
    for (auto& c : cases)
        EXPECT_EQ(decoder.DecodeJPEG(pixels.data(), c.width, c.height, c.rowBytes, c.space, c.bytes, c.size),
                  c.expected)
            << c.width << "x" << c.height << " row " << c.rowBytes << " size " << c.size;
}

// Each tile against the image library's decode of the same bytes, turned over
// and put in the colour space's byte order by hand: the pixels must be the
// same to the bit, for each sampling the sender may use, on odd sizes.
TEST(TiskRPCDecoder, TilesMatchTheImageLibraryToTheBit) {
    char name[] = "/tmp/roRPCDecoderXXXXXX";
    const fs::path dir = mkdtemp(name);
    struct {
        const char* pixelFormat;
        int width, height;
    } pictures[] = {{"yuvj420p", 38, 30}, {"yuvj422p", 50, 64}, {"yuvj444p", 22, 42}, {"gray", 18, 18}};
    roRPC_Decoder_cg decoder;
    for (auto& picture : pictures) {
        SCOPED_TRACE(picture.pixelFormat);
        const fs::path file = dir / (std::string(picture.pixelFormat) + ".jpg");
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i 'testsrc2=s=" + std::to_string(picture.width) + "x" +
            std::to_string(picture.height) + "' -frames:v 1 -pix_fmt " + picture.pixelFormat + " -q:v 5 '" +
            file.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(bytes.empty());
        grImageRef image = grImageCreateFromJPEGData(bytes.data(), bytes.size());
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(grImageGetWidth(image), picture.width);
        ASSERT_EQ(grImageGetHeight(image), picture.height);
        int sourceRowBytes = 0;
        const unsigned char* source = grImageGetPixels(image, &sourceRowBytes);
        const unsigned w = unsigned(picture.width), h = unsigned(picture.height), rowBytes = w * 4 + 12;
        struct {
            const char* space;
            int a, r, g, b;
        } spaces[] = {{"BGRA", 3, 2, 1, 0}, {"ARGB", 0, 1, 2, 3}, {"RGBA", 3, 0, 1, 2}};
        for (auto& space : spaces) {
            SCOPED_TRACE(space.space);
            std::vector<unsigned char> expected(size_t(rowBytes) * h, 0x5A), got(expected);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    uint32_t p;
                    std::memcpy(&p, source + size_t(y) * sourceRowBytes + x * 4, 4);
                    unsigned char* d = expected.data() + size_t(h - 1 - y) * rowBytes + x * 4;
                    d[space.a] = uint8_t(p >> 24), d[space.r] = uint8_t(p >> 16),
                    d[space.g] = uint8_t(p >> 8), d[space.b] = uint8_t(p);
                }
            const unsigned code = z4CC(*reinterpret_cast<const char(*)[5]>(space.space));
            ASSERT_EQ(
                decoder.DecodeJPEG(got.data(), w, h, rowBytes, code, bytes.data(), unsigned(bytes.size())),
                0);
            EXPECT_TRUE(got == expected);
        }
        grImageRelease(image);
    }
    fs::remove_all(dir);
}

} // namespace
