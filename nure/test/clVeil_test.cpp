// Title overlays: rendering against a reference picture, backgrounds, layer classes, flow, scrolling,
// unknown kinds and bad input, the description's lock, and the editors' typed access.
#include "clFont.h"
#include "clFontManager.h"
#include "clNure.h"
#include "clPathPictureProvider.h"
#include "clPicture.h"
#include "clVeil.h"
#include "clVeilRecord.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kGarbage = 0x11223344u;

// A caller's pixel buffer.
struct Frame {
    Frame(int w, int h, int stride = 0, unsigned fill = kGarbage)
        : width(w), height(h), rowBytes(stride ? stride : w * 4),
          words(static_cast<size_t>(h) * rowBytes / 4, fill) {}

    uint32_t at(int x, int y) const { return words[static_cast<size_t>(y) * rowBytes / 4 + x]; }
    zRect rect() const { return zRect(width, height); }
    // The bounds of the pixels exactly of that colour; false when none.
    bool find(uint32_t colour, zRect* box) const {
        *box = zRect(width, height, -1, -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == colour) {
                    box->left = std::min(box->left, x);
                    box->top = std::min(box->top, y);
                    box->right = std::max(box->right, x);
                    box->bottom = std::max(box->bottom, y);
                }
        return box->right >= 0;
    }
    // The bounds of the pixels whose colour differs from the background.
    bool ink(uint32_t background, zRect* box) const {
        *box = zRect(width, height, -1, -1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) != background) {
                    box->left = std::min(box->left, x);
                    box->top = std::min(box->top, y);
                    box->right = std::max(box->right, x);
                    box->bottom = std::max(box->bottom, y);
                }
        return box->right >= 0;
    }

    int width, height, rowBytes;
    std::vector<uint32_t> words;
};

zRecord Parse(const char* xml) {
    zRecord record;
    EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &record, xml), 0) << xml;
    return record;
}

int Channel(uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

class clVeilTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        clNure::boot_Module();
        zBoot::Startup();
    }

    int Build(const zRecord& description, Frame& frame, int mask = 3, long long time = 0,
              const zColor* background = nullptr) {
        clVeil veil(&fFonts, description);
        return veil.BuildToBuffer(frame.words.data(), frame.rect(), frame.rowBytes, &fPictures, mask, time,
                                  background);
    }

    clFontManager fFonts;
    clPathPictureProvider fPictures{HALVANE_TEST_DATA};
};

// Shutdown forgets every registration, so it runs once, after the last test of the program: a
// suite stopping the modules would leave the tests after it without their names.
class BootShutdown : public testing::Environment {
public:
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBootShutdown = testing::AddGlobalTestEnvironment(new BootShutdown);

} // namespace

// The reference was rendered once by this test (NURE_WRITE_VEIL_REFERENCE=path) and checked by eye.
// Tolerance, for glyph edges that another FreeType may shade a little differently: the mean
// difference of all colour channels at most 1.0, and at most 0.2 % of the pixels off by more
// than 32 in some channel. A missing layer, shadow or line of text breaks either bound.
TEST_F(clVeilTest, TitleMatchesTheReferencePicture) {
    zRecord description;
    ASSERT_EQ(zXML::ParseFile(zXML::kAttributes, &description, HALVANE_TEST_DATA "/veil_title.xml"), 0);
    Frame frame(320, 120);
    ASSERT_EQ(Build(description, frame), 0);

    if (const char* out = getenv("NURE_WRITE_VEIL_REFERENCE")) {
        clPicture written;
        ASSERT_EQ(written.Create(frame.width, frame.height, frame.rowBytes, frame.words.data(), 1.0f), 0);
        ASSERT_EQ(written.WriteToFile(out), 0);
    }

    clPicture reference;
    ASSERT_EQ(reference.ReadFromFile(HALVANE_TEST_DATA "/veil_title_reference.png"), 0);
    unsigned* pixels = nullptr;
    unsigned rowBytes = 0;
    ASSERT_EQ(reference.LockPixels(&pixels, &rowBytes), 0);
    int w = 0, h = 0;
    reference.GetPixelSize(&w, &h);
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    double total = 0;
    int far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t want = pixels[static_cast<size_t>(y) * rowBytes / 4 + x];
            const uint32_t got = frame.at(x, y);
            int worst = 0;
            for (int shift : {0, 8, 16, 24}) {
                const int d = std::abs(Channel(want, shift) - Channel(got, shift));
                total += d;
                worst = std::max(worst, d);
            }
            if (worst > 32) ++far;
        }
    reference.UnlockPixels();
    const double mean = total / (4.0 * w * h);
    EXPECT_LE(mean, 1.0);
    EXPECT_LE(far, w * h / 500);
}

TEST_F(clVeilTest, Backgrounds) {
    const zColor green(0, 255, 0, 255);
    const zColor nothing(0, 0, 0, 0);
    const struct {
        const char* xml;
        const zColor* background;
        uint32_t expected;
    } cases[] = {
        {"<veil width=\"6\" height=\"4\" color=\"#102030\" />", &green, 0xFF102030u},
        // Stored premultiplied, like every drawn pixel.
        {"<veil width=\"6\" height=\"4\" color=\"#FF000080\" />", nullptr, 0x80800000u},
        {"<veil width=\"6\" height=\"4\" />", &green, 0xFF00FF00u},
        {"<veil width=\"6\" height=\"4\" />", &nothing, 0x00000000u},
        // With neither the pixels already there show.
        {"<veil width=\"6\" height=\"4\" />", nullptr, kGarbage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // Rows longer than the pixels: the whole rows are filled.
        Frame frame(6, 4, 6 * 4 + 8);
        ASSERT_EQ(Build(Parse(c.xml), frame, 3, 0, c.background), 0);
        for (uint32_t word : frame.words)
            ASSERT_EQ(word, c.expected);
    }
}

TEST_F(clVeilTest, LayerInfo) {
    long long timescale = -1, duration = -1;
    zRect rect(5, 5, 5, 5);
    clVeil empty(&fFonts, Parse("<veil width=\"64\" height=\"32\" />"));
    ASSERT_EQ(empty.LayerInfo(&rect, 3, &timescale, &duration), 0);
    EXPECT_EQ(rect, zRect(1, 1));
    EXPECT_EQ(timescale, 0);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(empty.LayerInfo(nullptr, 3, nullptr, nullptr), 0);

    clVeil veil(&fFonts, Parse("<veil width=\"64\" height=\"32\">"
                               "<text rect=\"-10,4,20,8\" timescale=\"600\" duration=\"1200\" />"
                               "<color layer=\"d\" rect=\"0,0,99,40\" timescale=\"1000\" duration=\"3000\" />"
                               "<group><color rect=\"0,0,500,500\" /></group>"
                               "</veil>"));
    const struct {
        int mask;
        zRect rect;
        long long timescale, duration;
    } cases[] = {
        {1, zRect(-10, 0, 63, 31), 600, 1200},
        {2, zRect(0, 0, 99, 40), 1000, 3000},
        {3, zRect(-10, 0, 99, 40), 1000, 3000},
        {0, zRect(0, 0, 63, 31), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ASSERT_EQ(veil.LayerInfo(&rect, c.mask, &timescale, &duration), 0);
        EXPECT_EQ(rect, c.rect);
        EXPECT_EQ(timescale, c.timescale);
        EXPECT_EQ(duration, c.duration);
    }
}

TEST_F(clVeilTest, WithoutWidthNothingRenders) {
    clVeil veil(&fFonts, Parse("<veil height=\"4\" color=\"#FFFFFF\"><color /></veil>"));
    zRect rect;
    EXPECT_EQ(veil.LayerInfo(&rect, 3, nullptr, nullptr), -1);
    Frame frame(4, 4);
    EXPECT_EQ(veil.BuildToBuffer(frame.words.data(), frame.rect(), frame.rowBytes, &fPictures, 3, 0, nullptr),
              -1);
    for (uint32_t word : frame.words)
        ASSERT_EQ(word, kGarbage);
}

TEST_F(clVeilTest, MaskPicksStaticAndDynamicLayers) {
    const zRecord description = Parse("<veil width=\"20\" height=\"10\" color=\"#000000\">"
                                      "<color rect=\"0,0,9,9\" color=\"#FF0000\" />"
                                      "<color layer=\"s\" rect=\"0,0,3,3\" color=\"#FFFF00\" />"
                                      "<color layer=\"d\" rect=\"10,0,19,9\" color=\"#0000FF\" />"
                                      "</veil>");
    const struct {
        int mask;
        bool red, yellow, blue;
    } cases[] = {
        {1, true, true, false}, {2, false, false, true}, {3, true, true, true}, {0, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        Frame frame(20, 10);
        ASSERT_EQ(Build(description, frame, c.mask), 0);
        EXPECT_EQ(frame.at(5, 5) == 0xFFFF0000u, c.red);
        EXPECT_EQ(frame.at(1, 1) == 0xFFFFFF00u, c.yellow);
        EXPECT_EQ(frame.at(15, 5) == 0xFF0000FFu, c.blue);
    }
}

TEST_F(clVeilTest, FlowLaysChildrenOneAfterAnother) {
    // Colour layers flow by their size and the gap; an image advances by the gap alone.
    Frame down(40, 60);
    ASSERT_EQ(Build(Parse("<veil width=\"40\" height=\"60\" color=\"#000000\" flow=\"v\" gap=\"4\" "
                          "border=\"2,3,0,0\">"
                          "<color height=\"10\" width=\"8\" color=\"#FF0000\" />"
                          "<image url=\"veil_badge.png\" />"
                          "<color height=\"6\" color=\"#00FF00\" />"
                          "</veil>"),
                    down),
              0);
    zRect red, green;
    ASSERT_TRUE(down.find(0xFFFF0000u, &red));
    ASSERT_TRUE(down.find(0xFF00FF00u, &green));
    EXPECT_EQ(red, zRect(2, 3, 9, 12));
    // Below the red by 4 + 1, then the image's 4 + 1.
    EXPECT_EQ(green.top, 12 + 5 + 5);
    EXPECT_EQ(green.bottom, green.top + 5);
    EXPECT_EQ(green.left, 2);

    // Two texts flowed across with a gap of 10: the second starts 11 right of the first's measured edge.
    const char* xml = "<veil width=\"300\" height=\"40\" color=\"#000000\" flow=\"h\" gap=\"10\">"
                      "<text text=\"IIII\" font_family=\"DejaVu Sans\" font_size=\"20\" color=\"#FF0000\" "
                      "justification=\"lt\" />"
                      "<text text=\"IIII\" font_family=\"DejaVu Sans\" font_size=\"20\" color=\"#00FF00\" "
                      "justification=\"lt\" />"
                      "</veil>";
    const zRecord across = Parse(xml);
    Frame frame(300, 40);
    ASSERT_EQ(Build(across, frame), 0);
    clPicture measure;
    ASSERT_EQ(measure.Create(300, 40, 0, nullptr, 1.0f), 0);
    clFont font(&fFonts, *across.Child(0));
    zRect first(0, 0, 0, 0);
    ASSERT_EQ(measure.CalculateStringSize("IIII", font, first, 300, 40), 0);
    ASSERT_TRUE(frame.find(0xFFFF0000u, &red));
    ASSERT_TRUE(frame.find(0xFF00FF00u, &green));
    const int secondStart = first.right + 11;
    // 'I' has a small left bearing: its ink begins a pixel or two into its advance.
    EXPECT_GE(green.left, secondStart);
    EXPECT_LE(green.left, secondStart + 3);
    EXPECT_EQ(green.left - secondStart, red.left - 0);
}

TEST_F(clVeilTest, DynamicTextScrollsLeftByTimeModuloDuration) {
    auto leftEdge = [&](const char* layer, long long time, const char* duration) {
        std::string xml =
            std::string("<veil width=\"300\" height=\"40\" color=\"#000000\">"
                        "<text rect=\"100,0,299,39\" text=\"Scroll\" font_family=\"DejaVu Sans\" "
                        "font_size=\"20\" color=\"#FFFFFF\" justification=\"t\" layer=\"") +
            layer + "\" " + duration + " /></veil>";
        Frame frame(300, 40);
        EXPECT_EQ(Build(Parse(xml.c_str()), frame, 3, time), 0);
        zRect ink;
        EXPECT_TRUE(frame.ink(0xFF000000u, &ink));
        return ink.left;
    };
    const int still = leftEdge("d", 0, "duration=\"100\"");
    EXPECT_EQ(leftEdge("d", 250, "duration=\"100\""), still - 50);
    EXPECT_EQ(leftEdge("d", 300, "duration=\"100\""), still);
    // Static layers, layers without a duration or with none to speak of stay.
    EXPECT_EQ(leftEdge("s", 250, "duration=\"100\""), still);
    EXPECT_EQ(leftEdge("d", 250, ""), still);
    EXPECT_EQ(leftEdge("d", 250, "duration=\"0\""), still);
    EXPECT_EQ(leftEdge("d", 250, "duration=\"-7\""), still);
}

TEST_F(clVeilTest, UnknownKindsDrawNothingButTheirChildrenDo) {
    Frame frame(30, 10);
    zRecord description =
        Parse("<veil width=\"30\" height=\"10\" color=\"#000000\">"
              "<video rect=\"0,0,29,9\" color=\"#FFFFFF\" text=\"no\" url=\"veil_badge.png\" />"
              "<group rect=\"10,0,19,9\"><color color=\"#00FF00\" /></group>"
              "<xylophone><color rect=\"20,0,29,9\" color=\"#0000FF\" /></xylophone>"
              "</veil>");
    // A child with no element name at all is not a layer either.
    zRecord* untagged = new zRecord;
    untagged->SetColor(z4CC("colr"), zColor(255, 255, 255, 255));
    description.AddChild(untagged);
    ASSERT_EQ(Build(description, frame), 0);
    EXPECT_EQ(frame.at(5, 5), 0xFF000000u);
    zRect green, blue;
    ASSERT_TRUE(frame.find(0xFF00FF00u, &green));
    ASSERT_TRUE(frame.find(0xFF0000FFu, &blue));
    EXPECT_EQ(green, zRect(10, 0, 19, 9));
    EXPECT_EQ(blue, zRect(20, 0, 29, 9));
}

TEST_F(clVeilTest, BadInputIsRefusedOrSkipped) {
    const zRecord description =
        Parse("<veil width=\"8\" height=\"8\" color=\"#000000\">"
              "<image url=\"no_such_picture.png\" />"
              "<image />"
              "<text text=\"x\" font_id=\"no_such_font\" />"
              "<text text=\"x\" font_family=\"No Such Family\" font_size=\"-5\" />"
              "<text text=\"x\" font_family=\"DejaVu Sans\" font_size=\"2000000000\" />"
              "<color width=\"-4\" height=\"2147483647\" rect=\"2147483640,0,2147483647,9\" />"
              "</veil>");
    clVeil veil(&fFonts, description);
    Frame frame(8, 8);
    EXPECT_EQ(veil.BuildToBuffer(nullptr, frame.rect(), frame.rowBytes, &fPictures, 3, 0, nullptr), -1);
    EXPECT_NE(
        veil.BuildToBuffer(frame.words.data(), zRect(0, 0, -1, 7), frame.rowBytes, &fPictures, 3, 0, nullptr),
        0);
    EXPECT_NE(veil.BuildToBuffer(frame.words.data(), frame.rect(), 8, &fPictures, 3, 0, nullptr), 0);
    // Missing pictures and fonts are skipped or take their defaults; a missing provider skips images.
    EXPECT_EQ(veil.BuildToBuffer(frame.words.data(), frame.rect(), frame.rowBytes, &fPictures, 3, 0, nullptr),
              0);
    EXPECT_EQ(veil.BuildToBuffer(frame.words.data(), frame.rect(), frame.rowBytes, nullptr, 3, 0, nullptr),
              0);
    clVeil noFonts(nullptr, description);
    EXPECT_EQ(noFonts.BuildToBuffer(frame.words.data(), frame.rect(), 0, nullptr, 3, 99, nullptr), 0);

    // Text in a family that is not installed still shows.
    Frame shown(60, 30);
    ASSERT_EQ(
        Build(Parse("<veil width=\"60\" height=\"30\" color=\"#000000\">"
                    "<text text=\"Hi\" font_family=\"No Such Family\" font_size=\"20\" color=\"#FFFFFF\" />"
                    "</veil>"),
              shown),
        0);
    zRect ink;
    EXPECT_TRUE(shown.ink(0xFF000000u, &ink));

    // Nesting deeper than anything sensible renders what lies within reach and stops.
    zRecord deep("veil");
    deep.SetInt32(z4CC("wdth"), 4);
    deep.SetInt32(z4CC("hght"), 4);
    zRecord* parent = &deep;
    for (int i = 0; i < 5000; ++i) {
        zRecord* child = new zRecord("group");
        parent->AddChild(child);
        parent = child;
    }
    zRecord* bottom = new zRecord("color");
    bottom->SetColor(z4CC("colr"), zColor(255, 255, 255, 255));
    parent->AddChild(bottom);
    Frame deepFrame(4, 4, 0, 0);
    EXPECT_EQ(Build(deep, deepFrame), 0);
    EXPECT_EQ(deepFrame.at(0, 0), 0u);
}

TEST_F(clVeilTest, DescriptionIsACopyUnderTheVeilsLock) {
    const zRecord red =
        Parse("<veil width=\"16\" height=\"16\" color=\"#FF0000\"><text text=\"a\" /></veil>");
    const zRecord blue = Parse("<veil width=\"16\" height=\"16\" color=\"#0000FF\" />");
    zRecord original(red);
    clVeil veil(&fFonts, original);
    original.SetInt32(z4CC("wdth"), 99); // the veil kept its own copy
    EXPECT_TRUE(veil.CompareDescription(red));
    EXPECT_FALSE(veil.CompareDescription(original));
    zRecord out;
    out.SetInt32(z4CC("junk"), 1);
    EXPECT_EQ(veil.GetDescription(out), 0);
    EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(out, red));
    EXPECT_EQ(veil.SetDescription(blue), 0);
    EXPECT_TRUE(veil.CompareDescription(blue));

    // A renderer thread builds frames while the editor swaps descriptions:
    // every frame is wholly one description's, never a mix.
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> torn{0};
    std::thread renderer([&] {
        Frame frame(16, 16);
        while (!stop.load()) {
            veil.BuildToBuffer(frame.words.data(), frame.rect(), frame.rowBytes, nullptr, 3, 0, nullptr);
            const uint32_t first = frame.words[0];
            const uint32_t other = first == 0xFFFF0000u ? 0xFF0000FFu : 0xFFFF0000u;
            if (first != 0xFFFF0000u && first != 0xFF0000FFu) ++torn;
            for (uint32_t word : frame.words)
                if (word == other) {
                    ++torn;
                    break;
                }
            ++frames;
        }
    });
    for (int i = 0; i < 400; ++i)
        veil.SetDescription(i % 2 ? red : blue);
    // Let the renderer finish a few frames after the last swap as well.
    const int seen = frames.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (frames.load() < seen + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    renderer.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(frames.load(), seen + 3);
}

TEST_F(clVeilTest, EditorsReachTextLayersImagesAndBackground) {
    zRecord description("veil");
    description.SetCString(z4CC("dPos"), "top_left");
    clVeilRecord veil(&description);
    EXPECT_FALSE(veil.HasBackGroundColor());
    EXPECT_EQ(veil.BackGroundColor(zColor(1, 2, 3, 4)), zColor(1, 2, 3, 4));
    veil.SetBackGroundColor(zColor(9, 8, 7, 6));
    EXPECT_TRUE(veil.HasBackGroundColor());
    EXPECT_EQ(veil.BackGroundColor(zColor()), zColor(9, 8, 7, 6));
    EXPECT_STREQ(veil.DefaultPosition("x"), "top_left");

    // A layer without a text id is never taken for id 0.
    zRecord* untagged = new zRecord("text");
    description.AddChild(untagged);
    clVeilRecord::Text text;
    EXPECT_EQ(veil.GetText(text, 0, false), -1);
    EXPECT_EQ(text.Record(), nullptr);
    EXPECT_EQ(veil.GetText(text, 7, false), -1);
    ASSERT_EQ(veil.GetText(text, 7, true), 0);
    ASSERT_NE(text.Record(), nullptr);
    EXPECT_STREQ(text.Record()->AsCString(zRecord::kXMLTagID, ""), "text");
    EXPECT_EQ(text.Record()->Parent(), &description);
    EXPECT_EQ(text.TextID(-1), 7);
    EXPECT_EQ(description.ChildCount(), 2);
    clVeilRecord::Text again;
    ASSERT_EQ(veil.GetText(again, 7, true), 0);
    EXPECT_EQ(again.Record(), text.Record());
    EXPECT_EQ(description.ChildCount(), 2);

    text.SetString("Score");
    text.SetFontFamily("DejaVu Sans");
    text.SetFontStyle("bi");
    text.SetFontSize(44);
    text.SetFontJust("c");
    text.SetColor(zColor(5, 6, 7, 8));
    text.SetRect(zRect(1, 2, 3, 4));
    text.SetFontID("title_big");
    EXPECT_STREQ(text.String(""), "Score");
    EXPECT_STREQ(text.FontFamily(""), "DejaVu Sans");
    EXPECT_STREQ(text.FontStyle(""), "bi");
    EXPECT_EQ(text.FontSize(0), 44);
    EXPECT_STREQ(text.FontJust(""), "c");
    EXPECT_EQ(text.Color(zColor()), zColor(5, 6, 7, 8));
    EXPECT_EQ(text.Rect(zRect()), zRect(1, 2, 3, 4));
    EXPECT_STREQ(text.Record()->AsCString(z4CC("fnID"), ""), "title_big");
    text.SetFontID(nullptr);
    EXPECT_FALSE(text.Record()->ExistsID(z4CC("fnID")));
    text.SetTextID("12");
    EXPECT_EQ(text.TextID(0), 12);
    ASSERT_EQ(veil.GetText(again, 12, false), 0);
    text.SetTextID(nullptr);
    EXPECT_EQ(veil.GetText(again, 12, false), -1);

    // A null handle answers its defaults and ignores setters.
    clVeilRecord::Text none;
    none.SetString("ignored");
    EXPECT_STREQ(none.String("dflt"), "dflt");
    EXPECT_EQ(none.FontSize(3), 3);
    EXPECT_EQ(none.Rect(zRect(1, 1, 1, 1)), zRect(1, 1, 1, 1));

    zRecord titled =
        Parse("<veil width=\"1\"><image url=\"a\" /><group><image url=\"b\" /><imagery /></group>"
              "<text><image url=\"c\" /></text></veil>");
    zList<zRecord*> images;
    EXPECT_EQ(clVeilRecord(&titled).GetImages(images), 3);
    std::string order;
    for (zRecord* image : images)
        order += image->AsCString(z4CC("url."), "?");
    EXPECT_EQ(order, "abc");
}
