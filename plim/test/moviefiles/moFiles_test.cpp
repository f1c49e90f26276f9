// The movie-file registry over real plug-ins loaded by the plug-in manager.
#include "jigManager.h"
#include "moAppFunctions.h"
#include "moFiles.h"
#include "moFormatsIterator.h"
#include "moMovie.h"
#include "moXIMovieFile.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef std::vector<std::string> Events;

namespace {

Events& AllEvents() {
    static Events events;
    return events;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void motest_Record(const char* event) {
    AllEvents().push_back(event ? event : "");
}

namespace {

class FakeApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return 42; }
};

// The events that start with the word, in order.
Events Only(const std::string& word) {
    Events out;
    for (const std::string& e : AllEvents())
        if (e.compare(0, word.size() + 1, word + " ") == 0) out.push_back(e);
    return out;
}

class MovieFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_moviefiles_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fFolder = pattern;
        fManager = std::make_unique<jigManager>();
        AllEvents().clear();
    }

    void TearDown() override {
        // Every interface the registry took was given back.
        EXPECT_EQ(Outstanding(), (std::map<std::string, int>{})) << "interface references still held";
        // The registry must not outlive the plug-ins it was given.
        moFiles::LoadAddons(EmptyManager());
        fManager.reset();
        std::error_code error;
        std::filesystem::remove_all(fFolder, error);
    }

    static jigManager& EmptyManager() {
        static jigManager* empty = new jigManager;
        return *empty;
    }

    // Loads the built plug-ins in this order (each from a folder of its own,
    // so the order is ours) and hands the manager to the registry.
    void Install(const std::vector<std::string>& plugins) {
        int index = 0;
        for (const std::string& name : plugins) {
            const std::string folder = fFolder + "/" + std::to_string(index++);
            std::filesystem::create_directories(folder);
            // A copy, never a link: each test wants a fresh library.
            std::filesystem::copy_file(std::string(MOTEST_PLUGIN_DIR) + "/" + name + ".so",
                                       folder + "/" + name + ".so");
            const int before = fManager->CountRuvurer();
            ASSERT_EQ(fManager->LoadFromPath(folder.c_str()), 0);
            ASSERT_EQ(fManager->CountRuvurer(), before + 1) << name << " did not load";
        }
        ASSERT_EQ(moFiles::LoadAddons(*fManager), 0);
        AllEvents().clear();
    }

    // Interface references handed out and not yet given back, by plug-in.
    static std::map<std::string, int> Outstanding() {
        std::map<std::string, int> held;
        for (const std::string& e : AllEvents()) {
            if (e.rfind("acquire ", 0) == 0) ++held[e.substr(8)];
            if (e.rfind("release ", 0) == 0) --held[e.substr(8)];
        }
        std::erase_if(held, [](const auto& entry) { return entry.second == 0; });
        return held;
    }

    std::string fFolder;
    std::unique_ptr<jigManager> fManager;
    FakeApp fApp;
};

// The plug-in that made the movie, then the movie is given back.
std::string MadeBy(moMovie*& movie) {
    if (!movie) return "(none)";
    std::string name = movie->FormatName();
    movie->Release();
    movie = nullptr;
    return name;
}

TEST_F(MovieFilesTest, LoadFileAsksUntilAPluginTakesOrFails) {
    struct Case {
        std::vector<std::string> plugins;
        int result;
        const char* madeBy;
        Events asked;
    };
    const Case cases[] = {
        // A failure ends the search and is handed on.
        {{"Decliner", "Failer", "Opener"}, -5, "(none)", {"Decliner", "Failer"}},
        {{"Decliner", "Opener", "Failer"}, 0, "Opener", {"Decliner", "Opener"}},
        {{"Decliner", "Decliner"}, -1254, "(none)", {"Decliner", "Decliner"}},
        // A plug-in that keeps its interface to itself is passed over.
        {{"Unreachable", "Opener"}, 0, "Opener", {"Opener"}},
        {{"Unreachable"}, -1015, "(none)", {}},
        {{}, -1015, "(none)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.plugins));
        TearDown();
        SetUp();
        Install(c.plugins);
        zRecord settings;
        settings.SetInt32("motest_tag", 7);
        moMovie* movie = reinterpret_cast<moMovie*>(8);
        EXPECT_EQ(moFiles::LoadFile("/media/clip.mov", &movie, settings, fApp), c.result);
        Events expected;
        for (const std::string& name : c.asked)
            expected.push_back("load " + name + " /media/clip.mov 7 42");
        EXPECT_EQ(Only("load"), expected);
        EXPECT_EQ(MadeBy(movie), c.madeBy);
        EXPECT_EQ(Only("movie").size(), Only("movie gone").size() * 2) << "a movie was left alive";
    }
}

TEST_F(MovieFilesTest, CreateMovieWithNameAndID) {
    Install(
        {"SharedZero", "Refuser", "Unreachable", "SharedFive", "Opener", "Backup", "SharedNine", "Nameless"});
    struct Case {
        const char* name;
        int result;
        const char* madeBy;
        Events asked;
    };
    const Case cases[] = {
        {nullptr, -1018, "(none)", {}},
        {"Nothing", -1020, "(none)", {}},
        {"opener", -1020, "(none)", {}},
        {"", -1020, "(none)", {}},
        {"Opener", 0, "Opener", {"Opener"}},
        // The first non-zero id of the name, then the first plug-in of that id that creates.
        {"Shared", 0, "SharedFive", {"SharedFive"}},
        {"Refuser", 0, "Backup", {"Refuser", "Backup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        AllEvents().clear();
        moMovie* movie = nullptr;
        EXPECT_EQ(moFiles::CreateMovieWithName(&movie, c.name), c.result);
        Events expected;
        for (const std::string& name : c.asked)
            expected.push_back("create " + name);
        EXPECT_EQ(Only("create"), expected);
        EXPECT_EQ(MadeBy(movie), c.madeBy);
        EXPECT_EQ(Outstanding(), (std::map<std::string, int>{}));
    }

    AllEvents().clear();
    moMovie* movie = reinterpret_cast<moMovie*>(8);
    EXPECT_EQ(moFiles::CreateMovie(&movie, 70), 0);
    EXPECT_EQ(MadeBy(movie), "Backup");
    EXPECT_EQ(moFiles::CreateMovie(&movie, 9), 0);
    EXPECT_EQ(MadeBy(movie), "SharedNine");
    // Id 0 reaches the plug-in of id 0 too.
    EXPECT_EQ(moFiles::CreateMovie(&movie, 0), 0);
    EXPECT_EQ(MadeBy(movie), "SharedZero");
    movie = reinterpret_cast<moMovie*>(8);
    EXPECT_EQ(moFiles::CreateMovie(&movie, 12345), -1017);
    EXPECT_EQ(movie, nullptr);
    EXPECT_EQ(moFiles::CreateMovie(nullptr, 50), -22);
}

TEST_F(MovieFilesTest, CreateMovieFailsWhenNoPluginOfTheIdCreates) {
    Install({"Refuser", "Decliner"});
    moMovie* movie = reinterpret_cast<moMovie*>(8);
    EXPECT_EQ(moFiles::CreateMovieWithName(&movie, "Refuser"), -1017);
    EXPECT_EQ(movie, nullptr);
    // The reader with the id does not create either.
    EXPECT_EQ(moFiles::CreateMovieWithName(&movie, "mp4"), -1017);
    EXPECT_EQ(Only("create"), (Events{"create Refuser", "create Decliner"}));
    EXPECT_TRUE(Only("movie").empty());
}

TEST_F(MovieFilesTest, GetFormatIDTakesTheFirstNonZeroIdOfTheName) {
    Install({"Nameless", "SharedZero", "SharedFive", "SharedNine", "Decliner"});
    struct Case {
        const char* name;
        int result;
        unsigned id;
    };
    const Case cases[] = {
        {"Shared", 0, 5}, {"mp4", 0, 30}, {"MP4", -1020, 0}, {"Opener", -1020, 0}, {nullptr, -1020, 0},
    };
    for (const Case& c : cases) {
        unsigned id = 77;
        EXPECT_EQ(moFiles::GetFormatID(c.name, &id), c.result) << (c.name ? c.name : "(null)");
        EXPECT_EQ(id, c.id) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(moFiles::GetFormatID("Shared", nullptr), -22);

    // A name whose only plug-in answers id 0 has no id.
    TearDown();
    SetUp();
    Install({"SharedZero"});
    unsigned id = 77;
    EXPECT_EQ(moFiles::GetFormatID("Shared", &id), -1020);
    EXPECT_EQ(id, 0u);
}

TEST_F(MovieFilesTest, GetMovieFileInterfaceHandsOutOneReference) {
    Install({"Decliner", "Unreachable", "Opener", "Utils"});
    moXIMovieFile* file = reinterpret_cast<moXIMovieFile*>(8);
    EXPECT_EQ(moFiles::GetMovieFileInterface(nullptr, &file), -22);
    EXPECT_EQ(moFiles::GetMovieFileInterface("Opener", nullptr), -22);
    EXPECT_EQ(moFiles::GetMovieFileInterface("QuickTimeX", &file), -1016);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(Outstanding(), (std::map<std::string, int>{}));

    // "Opener" is also the name of the plug-in that keeps its interface: the next one serves.
    ASSERT_EQ(moFiles::GetMovieFileInterface("Opener", &file), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->FormatID(), 50u);
    EXPECT_TRUE(file->SupportsCreateMovie());
    EXPECT_EQ(Outstanding(), (std::map<std::string, int>{{"Opener", 1}}));
    file->Release();
}

TEST_F(MovieFilesTest, IsOutputSupportedAsksThePluginOfTheName) {
    Install({"Decliner", "Opener"});
    zRecord stream, recording;
    stream.SetInt32(z4CC("mOyp"), 2);
    recording.SetInt32(z4CC("mOyp"), 1);
    EXPECT_TRUE(moFiles::IsOutputSupported("Opener", stream));
    EXPECT_FALSE(moFiles::IsOutputSupported("Opener", recording));
    EXPECT_FALSE(moFiles::IsOutputSupported("mp4", stream));
    EXPECT_EQ(Only("supports"), (Events{"supports Opener", "supports Opener", "supports Decliner"}));
    AllEvents().clear();
    EXPECT_FALSE(moFiles::IsOutputSupported("Flash", stream));
    EXPECT_FALSE(moFiles::IsOutputSupported(nullptr, stream));
    EXPECT_TRUE(Only("supports").empty());
}

TEST_F(MovieFilesTest, QueryInterfaceAnswersWithTheFirstPluginThatHasTheName) {
    Install({"Opener", "Utils", "Decliner"});
    void* out = reinterpret_cast<void*>(8);
    EXPECT_EQ(moFiles::QueryInterface("moXIQuickTimeUtils", &out), 0);
    ASSERT_NE(out, nullptr);
    auto* utils = static_cast<moXIMovieFile*>(static_cast<xIUnknown*>(out));
    EXPECT_STREQ(utils->FormatName(), "QuickTime");
    EXPECT_EQ(Outstanding(), (std::map<std::string, int>{{"Utils", 1}}));
    utils->Release();

    EXPECT_EQ(moFiles::QueryInterface("moXIMovieFile", &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(static_cast<moXIMovieFile*>(out)->FormatName(), "Opener");
    static_cast<moXIMovieFile*>(out)->Release();

    out = reinterpret_cast<void*>(8);
    EXPECT_EQ(moFiles::QueryInterface("moXINetworkPush", &out), -31);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(moFiles::QueryInterface(nullptr, &out), -31);
}

TEST_F(MovieFilesTest, FormatsIteratorListsEveryFormatInOrder) {
    Install({"Decliner", "Unreachable", "Backup", "Nameless"});
    const mo_format untouched = {12345, "untouched", true};
    std::vector<mo_format> seen;
    moFormatsIterator* it = moFiles::CreateFormatIterator();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->Init(), 0);
    for (; !it->Done(); it->Next()) {
        mo_format format = untouched;
        it->Current(format);
        seen.push_back(format);
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].format_id, 30u);
    EXPECT_STREQ(seen[0].format_name, "mp4");
    EXPECT_FALSE(seen[0].can_create);
    // No interface to ask: the entry stays as it was.
    EXPECT_EQ(seen[1].format_id, untouched.format_id);
    EXPECT_EQ(seen[1].format_name, untouched.format_name);
    EXPECT_EQ(seen[2].format_id, 70u);
    EXPECT_STREQ(seen[2].format_name, "Backup");
    EXPECT_TRUE(seen[2].can_create);
    EXPECT_EQ(seen[3].format_id, 90u);
    EXPECT_EQ(seen[3].format_name, nullptr);

    // Past the end the entry is left alone.
    mo_format format = untouched;
    it->Current(format);
    EXPECT_EQ(format.format_id, untouched.format_id);
    EXPECT_EQ(format.format_name, untouched.format_name);
    EXPECT_EQ(format.can_create, untouched.can_create);

    // Init starts over.
    EXPECT_EQ(it->Init(), 0);
    it->Current(format);
    EXPECT_EQ(format.format_id, 30u);
    moFormatsIterator::Delete(it);
    moFormatsIterator::Delete(nullptr);
}

TEST_F(MovieFilesTest, FormatsIteratorOverNoMovieFilePlugins) {
    Install({});
    moFormatsIterator* it = moFiles::CreateFormatIterator();
    EXPECT_EQ(it->Init(), -1);
    EXPECT_TRUE(it->Done());
    moFormatsIterator::Delete(it);
}

} // namespace
