// The title renderer and its factory: descriptions, building into engine buffers (checked pixel
// by pixel against the picture library drawing the same title), reuse of a built buffer, title
// expressions from a theater, title pictures written by ffmpeg, duplicates and references.
#include "bShowKeys.h"
#include "bVeilRenderer.h"
#include "bVeilRendererMaker.h"
#include "clFontManager.h"
#include "clNure.h"
#include "clPathPictureProvider.h"
#include "clVeil.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roRenderPlug.h"
#include "roRendererFunctions.h"
#include "roTheater.h"
#include "zBoot.h"
#include "zList.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMarker = 0x12345678u; // never drawn by a title: tells whether a cue drew
constexpr int kWidth = 96;
constexpr int kHeight = 32;

// A lower third: a half-transparent white box, a score line with placeholders, a flag picture
// whose file name has a placeholder too.
const char kTitleXML[] = "<veil_graphic width=\"96\" height=\"32\">"
                         "<color rect=\"0,0,7,7\" color=\"#FFFFFF80\" />"
                         "<text text_id=\"2\" rect=\"16,0,95,31\" text=\"%score% : %score%\" "
                         "font_family=\"DejaVu Sans\" font_size=\"12\" color=\"#FFFFFF\" />"
                         "<image rect=\"0,16,7,23\" url=\"flag_%team%.png\" />"
                         "</veil_graphic>";

// Starts the libraries' modules. Another suite of this program may have shut the boot down, and
// the core's own names do not come back with a new start: "color" is named here again.
void Boot() {
    clNure::boot_Module();
    zBoot::Startup();
    zStringID::Default()->Add(static_cast<int>(z4CC("colr")), "color");
}

zRecord Parse(const char* xml) {
    zRecord record;
    EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &record, xml), 0) << xml;
    return record;
}

// The XML of the test title with its placeholders replaced by hand.
std::string TitleWith(const std::string& score, const std::string& team) {
    std::string xml = kTitleXML;
    for (const auto& [from, to] :
         {std::pair{std::string("%score%"), score}, std::pair{std::string("%team%"), team}})
        for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
            xml.replace(at, from.size(), to);
    return xml;
}

// An asset description holding the title as its first child.
zRecord AssetDescription(const char* type, const zRecord* title) {
    zRecord asset;
    if (type) asset.SetCString(kBeType, type);
    if (title) asset.AddChild(new zRecord(*title));
    return asset;
}

zRecord Expressions(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    zRecord expressions;
    for (const auto& [name, value] : pairs) {
        zRecord* e = new zRecord;
        e->SetCString(z4CC("name"), name);
        e->SetCString(z4CC("valu"), value);
        expressions.AddChild(e);
    }
    return expressions;
}

// The render session as the renderer sees it: title expressions come from a real theater.
class TheaterFunctions : public roRendererFunctions {
public:
    roTheater theater{1000000};
    int BorrowVideoBuffer(int, roBuffer**, int, bool*) override { return -1; }
    int ReturnVideoBuffer(roBuffer*) override { return -22; }
    bool GetTitleExpressions(long long& stamp, zRecord& out) override {
        return theater.GetTitleExpressions(stamp, out);
    }
};

// One engine buffer for a renderer, with its plug.
struct Target {
    roBufferGroup* group = new roBufferGroup;
    roBuffer* buffer = nullptr;
    moMediaRecord format{static_cast<int>(kMoVideo)};
    ro_render_plug plug;

    Target(roRenderer& renderer, int width = kWidth, int height = kHeight, int rowBytes = kWidth * 4 + 64,
           unsigned colour = moColourSpace::kRGBA) {
        format.SetInt32(kMoWidth, width);
        format.SetInt32(kMoHeight, height);
        format.SetInt32(kMoColourSpace, static_cast<int>(colour));
        format.SetInt32(kMoBytesPerRow, rowBytes);
        group->CreateBuffer(format, 1, renderer.RendererID(), &buffer, 0);
        format.SetInt32(kMoBytesPerRow, 0); // the renderer fills it in
        plug.buffer = buffer;
        plug.format = &format;
        Fill(kMarker);
    }
    ~Target() { group->Release(); }

    uint32_t* Row(int y) {
        return reinterpret_cast<uint32_t*>(buffer->Lock() + static_cast<size_t>(y) * buffer->BytesPerRow());
    }
    uint32_t At(int x, int y) { return Row(y)[x]; }
    // Each row up to its byte count: a buffer's rows may be shorter than its width in words.
    void Fill(uint32_t word) {
        const int words = std::min(buffer->Width(), buffer->BytesPerRow() / 4);
        for (int y = 0; y < buffer->Height(); ++y)
            for (int x = 0; x < words; ++x)
                Row(y)[x] = word;
    }
    // True when every pixel equals the frame's.
    bool Same(const std::vector<uint32_t>& frame, int width, int height) {
        for (int y = 0; y < height; ++y)
            if (std::memcmp(Row(y), &frame[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4) !=
                0)
                return false;
        return true;
    }
};

class bVeilRendererTest : public testing::Test {
protected:
    // Title pictures as a user drops them in a title folder, made once for the suite.
    static void SetUpTestSuite() {
        char name[] = "/tmp/bVeilRendererXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        sDir = name;
        for (const auto& [file, colour] :
             {std::pair{"flag_red.png", "red"}, std::pair{"flag_blue.png", "blue"}}) {
            const std::string command =
                "ffmpeg -loglevel error -y -f lavfi -i color=c=" + std::string(colour) +
                ":s=8x8,format=rgba -frames:v 1 '" + (sDir / file).string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg is needed: " << command;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(sDir); }

    void SetUp() override {
        Boot();
        zList<zString*> folders;
        zString folder(sDir.c_str());
        folders.Append(&folder);
        fMaker = new bVeilRendererMaker(folders, &fFonts);
    }
    void TearDown() override {
        if (fMaker) fMaker->Release();
    }

    bVeilRenderer* Make(const zRecord& description) {
        zList<roRenderer*> made;
        zRecord result;
        bool handled = false;
        EXPECT_EQ(fMaker->CreateRenderer(description, made, nullptr, nullptr, result, &handled, nullptr), 0);
        EXPECT_TRUE(handled);
        EXPECT_EQ(made.Count(), 1u);
        return made.Count() == 1 ? static_cast<bVeilRenderer*>(made.RemoveFirst()) : nullptr;
    }

    // What the picture library draws for the description, as the renderer must.
    std::vector<uint32_t> Reference(const zRecord& title, long long sample = 0) {
        clVeil veil(&fFonts, title);
        std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight, kMarker);
        const zColor clear(0, 0, 0, 0);
        EXPECT_EQ(veil.BuildToBuffer(frame.data(), zRect(kWidth, kHeight), kWidth * 4, fMaker->Pictures(),
                                     255, sample, &clear),
                  0);
        return frame;
    }

    int Cue(roRenderer& renderer, Target& target, long long sample, zRecord* event = nullptr) {
        ro_render_settings settings;
        settings.renderTime = sample;
        settings.session = &fFunctions;
        target.plug.record = event;
        return renderer.Cue(&target.plug, 1, settings);
    }

    static inline fs::path sDir;
    clFontManager fFonts;
    bVeilRendererMaker* fMaker = nullptr;
    TheaterFunctions fFunctions;
};

struct Release {
    void operator()(roRenderer* r) const {
        if (r) r->Release();
    }
};
using Renderer = std::unique_ptr<bVeilRenderer, Release>;

} // namespace

TEST_F(bVeilRendererTest, MakerDescribesOneFamilyAndClaimsTitlesOnly) {
    zRecord first, second;
    fMaker->InitDescriptions();
    ASSERT_EQ(fMaker->GetNextDescription(first), 0);
    EXPECT_STREQ(first.AsCString("name", ""), "veil renderer");
    EXPECT_STREQ(first.AsCString(kBeType, ""), "veil");
    EXPECT_EQ(fMaker->GetNextDescription(second), -1);
    EXPECT_EQ(fMaker->GetNextDescription(second), -1);
    fMaker->InitDescriptions();
    EXPECT_EQ(fMaker->GetNextDescription(second), 0);

    const zRecord title = Parse(kTitleXML);
    const struct {
        const char* type;
        int result;
    } cases[] = {{"veil", 0}, {"veil_template", 0}, {"file", -1}, {"Veil", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "(no type)");
        zList<roRenderer*> made;
        zRecord result;
        bool handled = false;
        EXPECT_EQ(fMaker->CreateRenderer(AssetDescription(c.type, &title), made, nullptr, nullptr, result,
                                         &handled, nullptr),
                  c.result);
        EXPECT_EQ(handled, c.result == 0);
        ASSERT_EQ(made.Count(), c.result == 0 ? 1u : 0u);
        if (c.result != 0) continue;
        roRenderer* renderer = made.RemoveFirst();
        EXPECT_EQ(renderer->ClassID(), static_cast<int>(z4CC("Bvei")));
        EXPECT_TRUE(renderer->HasCueImplemenation());
        EXPECT_EQ(renderer->Timescale(), 0);
        EXPECT_EQ(renderer->Duration(), 0);
        renderer->Release();
    }
}

TEST_F(bVeilRendererTest, OutputFormatFollowsTheTitlesArea) {
    const struct {
        const char* xml;
        zRect area;
    } cases[] = {
        {kTitleXML, zRect(0, 0, 95, 31)},
        // A layer reaching past the canvas widens the area.
        {"<veil_graphic width=\"40\" height=\"20\"><color rect=\"-10,5,59,9\" color=\"#FF0000\" "
         "/></veil_graphic>",
         zRect(-10, 0, 59, 19)},
        // Without a width the title has no area: it collapses to a point.
        {"<veil_graphic height=\"20\"><color rect=\"0,0,9,9\" color=\"#FF0000\" /></veil_graphic>",
         zRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const zRecord title = Parse(c.xml);
        Renderer renderer(Make(AssetDescription("veil", &title)));
        ASSERT_TRUE(renderer && renderer->HasTitle());
        moMediaRecord format;
        ASSERT_EQ(renderer->OutputFormat(format, 0), 0);
        const int width = c.area.right - c.area.left + 1;
        EXPECT_EQ(format.MediaType(), static_cast<int>(kMoVideo));
        EXPECT_EQ(format.ColourSpace(), static_cast<int>(z4CC("abgr")));
        EXPECT_EQ(format.Width(), width);
        EXPECT_EQ(format.Height(), c.area.bottom - c.area.top + 1);
        EXPECT_EQ(format.BytesPerRow(), 4 * width);
        const zRect rect = format.AsRect(kMoDisplayRect, zRect(-1, -1, -1, -1));
        EXPECT_EQ(rect.left, c.area.left);
        EXPECT_EQ(rect.top, c.area.top);
        EXPECT_EQ(rect.right, c.area.right);
        EXPECT_EQ(rect.bottom, c.area.bottom);
    }
}

TEST_F(bVeilRendererTest, WithoutATitleNothingIsDrawnOrDescribed) {
    // No children, and a first child that is not a title.
    zRecord other("transition_data");
    for (const zRecord& description : {AssetDescription("veil", nullptr), AssetDescription("veil", &other)}) {
        Renderer renderer(Make(description));
        ASSERT_TRUE(renderer);
        EXPECT_FALSE(renderer->HasTitle());
        moMediaRecord format;
        ASSERT_EQ(renderer->OutputFormat(format, 0), 0);
        EXPECT_EQ(format.MediaType(), static_cast<int>(kMoVideo));
        EXPECT_EQ(format.ColourSpace(), static_cast<int>(z4CC("abgr")));
        EXPECT_FALSE(format.ExistsID(kMoWidth));
        zRecord out;
        EXPECT_FALSE(renderer->DescribeReference(out, false));
        EXPECT_EQ(renderer->Duplicate(), nullptr);
        Target target(*renderer);
        EXPECT_EQ(Cue(*renderer, target, 1), -1);
        EXPECT_EQ(target.At(0, 0), kMarker);
        EXPECT_EQ(target.buffer->m_sampleNumber, -1);
    }
}

// The picture library's pixels are premultiplied already, as an 'RGBA' buffer holds them:
// premultiplying once more would darken every half-transparent pixel (white at alpha 0x80
// would come out 0x80404040).
TEST_F(bVeilRendererTest, BuildsTheTitlesPixelsIntoTheBuffer) {
    const zRecord title = Parse(TitleWith("1", "red").c_str());
    for (unsigned colour : {moColourSpace::kRGBA, static_cast<unsigned>(z4CC("abgr"))}) {
        Renderer renderer(Make(AssetDescription("veil", &title)));
        ASSERT_TRUE(renderer);
        Target target(*renderer, kWidth, kHeight, kWidth * 4 + 64, colour);
        ASSERT_EQ(Cue(*renderer, target, 7), 0);
        EXPECT_TRUE(target.Same(Reference(title, 7), kWidth, kHeight));
        EXPECT_EQ(target.At(3, 3), 0x80808080u);  // the box, premultiplied once
        EXPECT_EQ(target.At(3, 20), 0xFFFF0000u); // the red flag from its file
        EXPECT_EQ(target.At(10, 28), 0u);         // transparent where nothing is
        EXPECT_EQ(target.buffer->m_sampleNumber, 7);
        EXPECT_EQ(target.format.BytesPerRow(), kWidth * 4 + 64);
    }
}

TEST_F(bVeilRendererTest, RebuildsOnlyWhenSomethingChanged) {
    const zRecord title = Parse(TitleWith("1", "red").c_str());
    Renderer renderer(Make(AssetDescription("veil", &title)));
    ASSERT_TRUE(renderer);
    Target target(*renderer), second(*renderer);

    ASSERT_EQ(Cue(*renderer, target, 5), 0);
    EXPECT_NE(target.At(0, 0), kMarker);
    target.Fill(kMarker);
    ASSERT_EQ(Cue(*renderer, target, 5), 0);
    EXPECT_EQ(target.At(0, 0), kMarker) << "the same sample into the same buffer is drawn once";

    ASSERT_EQ(Cue(*renderer, target, 6), 0);
    EXPECT_NE(target.At(0, 0), kMarker) << "a new sample is drawn";

    ASSERT_EQ(Cue(*renderer, second, 6), 0);
    EXPECT_NE(second.At(0, 0), kMarker) << "another buffer is drawn";
    target.Fill(kMarker);
    ASSERT_EQ(Cue(*renderer, target, 6), 0);
    EXPECT_NE(target.At(0, 0), kMarker) << "the buffer was not the last one built";

    // A buffer another renderer used last, though it holds the same sample.
    target.Fill(kMarker);
    target.buffer->set_last_used_by_id(renderer->RendererID() + 1);
    ASSERT_EQ(Cue(*renderer, target, 6), 0);
    EXPECT_NE(target.At(0, 0), kMarker);
    target.buffer->set_last_used_by_id(renderer->RendererID());

    // The same description changes nothing; another one does.
    target.Fill(kMarker);
    EXPECT_TRUE(renderer->ChangeReference(title));
    ASSERT_EQ(Cue(*renderer, target, 6), 0);
    EXPECT_EQ(target.At(0, 0), kMarker);
    const zRecord blue = Parse(TitleWith("1", "blue").c_str());
    EXPECT_TRUE(renderer->ChangeReference(blue));
    ASSERT_EQ(Cue(*renderer, target, 6), 0);
    EXPECT_EQ(target.At(3, 20), 0xFF0000FFu);
    EXPECT_TRUE(target.Same(Reference(blue, 6), kWidth, kHeight));
}

TEST_F(bVeilRendererTest, BufferOfAnotherSizeIsStampedButNotDrawn) {
    const zRecord title = Parse(kTitleXML);
    Renderer renderer(Make(AssetDescription("veil", &title)));
    ASSERT_TRUE(renderer);
    const struct {
        int width, height, rowBytes;
    } cases[] = {
        {kWidth + 1, kHeight, (kWidth + 1) * 4}, {kWidth, kHeight - 1, kWidth * 4}, {32, 32, 32 * 4 + 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Target target(*renderer, c.width, c.height, c.rowBytes);
        EXPECT_EQ(Cue(*renderer, target, 11), 0);
        EXPECT_EQ(target.At(0, 0), kMarker);
        EXPECT_EQ(target.At(c.width - 1, c.height - 1), kMarker);
        EXPECT_EQ(target.buffer->m_sampleNumber, 11);
        EXPECT_EQ(target.format.BytesPerRow(), c.rowBytes);
    }

    // Rows too short for the title would be overrun: not drawn either.
    Target narrow(*renderer, kWidth, kHeight, kWidth * 4 - 4);
    EXPECT_EQ(Cue(*renderer, narrow, 12), 0);
    EXPECT_EQ(narrow.At(0, 0), kMarker);
    EXPECT_EQ(narrow.buffer->m_sampleNumber, 12);
}

TEST_F(bVeilRendererTest, BufferThatCannotBeLockedFailsUnstamped) {
    const zRecord title = Parse(kTitleXML);
    Renderer renderer(Make(AssetDescription("veil", &title)));
    ASSERT_TRUE(renderer);
    roBuffer* bare = new roBuffer; // no storage
    ro_render_plug plug;
    plug.buffer = bare;
    ro_render_settings settings;
    settings.renderTime = 3;
    EXPECT_EQ(renderer->Cue(&plug, 1, settings), -1);
    EXPECT_EQ(bare->m_sampleNumber, -1);
    plug.buffer = nullptr;
    EXPECT_EQ(renderer->Cue(&plug, 1, settings), -1);
    EXPECT_EQ(renderer->Cue(nullptr, 0, settings), -1);
    bare->Release();
}

TEST(bVeilExpressions, ReplaceTextsAndImageLocations) {
    Boot();
    const struct {
        const char* text;
        std::vector<std::pair<const char*, const char*>> expressions;
        const char* expected;
        int replacements;
    } cases[] = {
        {"%a% : %a%", {{"%a%", "12"}}, "12 : 12", 2},
        {"%home% %away%", {{"%home%", "Lions"}, {"%away%", "Bears"}}, "Lions Bears", 2},
        {"no placeholder", {{"%a%", "x"}}, "no placeholder", 0},
        {"%a%", {{"%a%", ""}}, "", 1},
        // A value holding its own name is not replaced again.
        {"%a%", {{"%a%", "<%a%>"}}, "<%a%>", 1},
        // Expressions apply in order, each to the text the previous one left.
        {"%a%", {{"%a%", "%b%"}, {"%b%", "done"}}, "done", 2},
        {"%b%%a%", {{"%a%", "%b%"}, {"%b%", "x"}}, "xx", 3},
        // Occurrences do not overlap: the first match wins.
        {"aaa", {{"aa", "b"}}, "ba", 1},
        {"Zürich – 3°", {{"ü", "ue"}, {"°", " deg"}}, "Zuerich – 3 deg", 2},
        // An empty name replaces nothing.
        {"abc", {{"", "x"}}, "abc", 0},
        {"", {{"%a%", "x"}}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        zRecord title =
            Parse("<veil_graphic width=\"10\" height=\"10\"><text text_id=\"1\" /></veil_graphic>");
        title.Child(0)->SetCString(z4CC("text"), c.text);
        zRecord expressions;
        for (const auto& [name, value] : c.expressions) {
            zRecord* e = new zRecord;
            e->SetCString(z4CC("name"), name);
            e->SetCString(z4CC("valu"), value);
            expressions.AddChild(e);
        }
        EXPECT_EQ(bVeilRenderer::ApplyExpressions(title, expressions), c.replacements);
        EXPECT_STREQ(title.Child(0)->AsCString(z4CC("text"), "(none)"), c.expected);
    }
}

TEST(bVeilExpressions, ReachTextsOneToFourAndEveryImage) {
    Boot();
    zRecord title = Parse("<veil_graphic width=\"10\" height=\"10\">"
                          "<text text_id=\"1\" text=\"$\" />"
                          "<group><text text_id=\"4\" text=\"$\" /><image url=\"$.png\" /></group>"
                          "<text text_id=\"5\" text=\"$\" />"
                          "<text text=\"$\" />"
                          "<image url=\"/titles/$/$.png\" />"
                          "<image />"
                          "</veil_graphic>");
    const zRecord expressions = Expressions({{"$", "X"}});
    EXPECT_EQ(bVeilRenderer::ApplyExpressions(title, expressions), 5);
    const unsigned kText = z4CC("text"), kURL = z4CC("url.");
    EXPECT_STREQ(title.Child(0)->AsCString(kText, ""), "X");
    EXPECT_STREQ(title.Child(1)->Child(0)->AsCString(kText, ""), "X");
    EXPECT_STREQ(title.Child(1)->Child(1)->AsCString(kURL, ""), "X.png");
    EXPECT_STREQ(title.Child(2)->AsCString(kText, ""), "$") << "only texts 1 to 4 take expressions";
    EXPECT_STREQ(title.Child(3)->AsCString(kText, ""), "$") << "a text without a number takes none";
    EXPECT_STREQ(title.Child(4)->AsCString(kURL, ""), "/titles/X/X.png");
    EXPECT_FALSE(title.Child(5)->ExistsID(kURL)) << "no location is made up";
    EXPECT_EQ(bVeilRenderer::ApplyExpressions(title, zRecord()), 0);
}

TEST_F(bVeilRendererTest, ExpressionsOfTheTheaterReachEveryBuildButNotTheTitle) {
    const zRecord title = Parse(kTitleXML);
    Renderer renderer(Make(AssetDescription("veil", &title)));
    ASSERT_TRUE(renderer);
    Target target(*renderer), second(*renderer);

    fFunctions.theater.SetTitleExpressions(Expressions({{"%score%", "2"}, {"%team%", "red"}}));
    ASSERT_EQ(Cue(*renderer, target, 1), 0);
    const std::vector<uint32_t> expected = Reference(Parse(TitleWith("2", "red").c_str()), 1);
    EXPECT_TRUE(target.Same(expected, kWidth, kHeight));
    EXPECT_FALSE(target.Same(Reference(title, 1), kWidth, kHeight)) << "the placeholders must not show";

    zRecord own;
    ASSERT_EQ(renderer->GetTitleDescription(own), 0);
    EXPECT_STREQ(own.Child(1)->AsCString(z4CC("text"), ""), "%score% : %score%");
    EXPECT_STREQ(own.Child(2)->AsCString(z4CC("url."), ""), "flag_%team%.png");

    // Nothing new: the built buffer stays.
    target.Fill(kMarker);
    ASSERT_EQ(Cue(*renderer, target, 1), 0);
    EXPECT_EQ(target.At(0, 0), kMarker);

    // Later builds (another buffer, another sample) keep showing the values.
    ASSERT_EQ(Cue(*renderer, second, 1), 0);
    EXPECT_TRUE(second.Same(expected, kWidth, kHeight));
    ASSERT_EQ(Cue(*renderer, target, 2), 0);
    EXPECT_TRUE(target.Same(Reference(Parse(TitleWith("2", "red").c_str()), 2), kWidth, kHeight));

    // New values rebuild the same buffer and sample.
    fFunctions.theater.SetTitleExpressions(Expressions({{"%score%", "3"}, {"%team%", "blue"}}));
    ASSERT_EQ(Cue(*renderer, target, 2), 0);
    EXPECT_TRUE(target.Same(Reference(Parse(TitleWith("3", "blue").c_str()), 2), kWidth, kHeight));
    EXPECT_EQ(target.At(3, 20), 0xFF0000FFu);

    // A changed title gets the expressions again.
    zRecord edited = Parse(kTitleXML);
    edited.Child(1)->SetCString(z4CC("text"), "Score %score%");
    EXPECT_TRUE(renderer->ChangeReference(edited));
    ASSERT_EQ(Cue(*renderer, target, 2), 0);
    zRecord editedExpected = Parse(TitleWith("3", "blue").c_str());
    editedExpected.Child(1)->SetCString(z4CC("text"), "Score 3");
    EXPECT_TRUE(target.Same(Reference(editedExpected, 2), kWidth, kHeight));

    // Once the theater has none, the next change of the title shows its own texts.
    fFunctions.theater.SetTitleExpressions(zRecord());
    EXPECT_TRUE(renderer->ChangeReference(title));
    ASSERT_EQ(Cue(*renderer, target, 2), 0);
    EXPECT_TRUE(target.Same(Reference(title, 2), kWidth, kHeight));
}

TEST_F(bVeilRendererTest, EventsCarryingANewTitleReplaceIt) {
    const zRecord title = Parse(TitleWith("1", "red").c_str());
    Renderer renderer(Make(AssetDescription("veil", &title)));
    ASSERT_TRUE(renderer);
    Target target(*renderer);

    zRecord event;
    event.SetInt64(kRoTimestamp, 1);
    event.AddChild(new zRecord(Parse(TitleWith("1", "blue").c_str())));
    ASSERT_EQ(Cue(*renderer, target, 4, &event), 0);
    EXPECT_EQ(target.At(3, 20), 0xFF0000FFu);
    zRecord own;
    ASSERT_EQ(renderer->GetTitleDescription(own), 0);
    EXPECT_STREQ(own.Child(2)->AsCString(z4CC("url."), ""), "flag_blue.png");

    // The event's title is looked at when the event's timestamp moves.
    event.Child(0)->Child(2)->SetCString(z4CC("url."), "flag_red.png");
    ASSERT_EQ(Cue(*renderer, target, 5, &event), 0);
    EXPECT_EQ(target.At(3, 20), 0xFF0000FFu);
    event.SetInt64(kRoTimestamp, 2);
    ASSERT_EQ(Cue(*renderer, target, 5, &event), 0);
    EXPECT_EQ(target.At(3, 20), 0xFFFF0000u);

    // An event without a title leaves the title alone.
    zRecord bare;
    bare.SetInt64(kRoTimestamp, 3);
    target.Fill(kMarker);
    ASSERT_EQ(Cue(*renderer, target, 5, &bare), 0);
    EXPECT_EQ(target.At(0, 0), kMarker);
}

TEST_F(bVeilRendererTest, DuplicateIsATemplateOfTheCurrentTitle) {
    for (const char* unique : {"title-7", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(unique ? unique : "(no unique id)");
        zRecord title = Parse(TitleWith("9", "blue").c_str());
        if (unique) title.SetCString(kRoUniqueID, unique);
        Renderer renderer(Make(AssetDescription("veil", &title)));
        ASSERT_TRUE(renderer);
        Renderer copy(static_cast<bVeilRenderer*>(renderer->Duplicate()));
        ASSERT_TRUE(copy && copy->HasTitle());
        EXPECT_NE(copy->RendererID(), renderer->RendererID());

        zRecord own, copied;
        ASSERT_EQ(renderer->GetTitleDescription(own), 0);
        ASSERT_EQ(copy->GetTitleDescription(copied), 0);
        EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(own, copied));
        EXPECT_STREQ(copied.AsCString(kRoUniqueID, "(none)"), unique ? unique : "(none)");

        Target target(*copy);
        ASSERT_EQ(Cue(*copy, target, 1), 0);
        EXPECT_TRUE(target.Same(Reference(title, 1), kWidth, kHeight));
    }
}

TEST_F(bVeilRendererTest, DescriptionOfADuplicateHasTemplateTypeAndUniqueID) {
    // What Duplicate hands the new renderer, as the asset side reads it back.
    zRecord title = Parse(kTitleXML);
    title.SetCString(kRoUniqueID, "u-1");
    Renderer renderer(Make(AssetDescription("veil", &title)));
    ASSERT_TRUE(renderer);
    Renderer copy(static_cast<bVeilRenderer*>(renderer->Duplicate()));
    ASSERT_TRUE(copy);
    zRecord expanded("holder");
    ASSERT_TRUE(copy->DescribeReference(expanded, true));
    EXPECT_EQ(expanded.ChildCount(), 3) << "the title's layers";
    EXPECT_STREQ(expanded.AsCString(zRecord::kXMLTagID, ""), "holder");

    zRecord whole("holder");
    ASSERT_TRUE(copy->DescribeReference(whole, false));
    EXPECT_STREQ(whole.AsCString(zRecord::kXMLTagID, ""), "veil_graphic");
    EXPECT_STREQ(whole.AsCString(kRoUniqueID, ""), "u-1");
    EXPECT_EQ(whole.ChildCount(), 3);
}

TEST_F(bVeilRendererTest, ChangeReferenceMakesAMissingTitle) {
    Renderer renderer(Make(AssetDescription("veil_template", nullptr)));
    ASSERT_TRUE(renderer && !renderer->HasTitle());
    const zRecord title = Parse(kTitleXML);
    EXPECT_TRUE(renderer->ChangeReference(title));
    ASSERT_TRUE(renderer->HasTitle());
    moMediaRecord format;
    renderer->OutputFormat(format, 0);
    EXPECT_EQ(format.Width(), kWidth);
    EXPECT_EQ(format.Height(), kHeight);
    Target target(*renderer);
    ASSERT_EQ(Cue(*renderer, target, 1), 0);
    EXPECT_TRUE(target.Same(Reference(title, 1), kWidth, kHeight));
}

// The editor changes the title on its thread while the cue thread builds frames: every frame
// is whole, one title or the other, never a mix or a crash.
TEST_F(bVeilRendererTest, EditsWhileBuildingGiveWholeFrames) {
    const zRecord red = Parse(TitleWith("1", "red").c_str());
    const zRecord blue = Parse(TitleWith("1", "blue").c_str());
    Renderer renderer(Make(AssetDescription("veil", &red)));
    ASSERT_TRUE(renderer);
    const std::vector<uint32_t> redFrame = Reference(red), blueFrame = Reference(blue);
    Target target(*renderer);
    std::atomic<bool> done{false};
    std::thread editor([&] {
        for (int i = 0; i < 200; ++i)
            renderer->ChangeReference(i % 2 ? red : blue);
        done = true;
    });
    int broken = 0;
    for (int frame = 1; !done || frame < 10; ++frame) {
        target.Fill(kMarker);
        if (Cue(*renderer, target, frame) != 0 ||
            !(target.Same(redFrame, kWidth, kHeight) || target.Same(blueFrame, kWidth, kHeight)))
            ++broken;
    }
    editor.join();
    EXPECT_EQ(broken, 0);
}
