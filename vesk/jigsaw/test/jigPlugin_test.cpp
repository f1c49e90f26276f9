// Opening plug-ins, loading a folder of them and walking them by interface.
#include "jigIterator.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "jigXIPluginInfo.h"
#include "jigtest_support.h"
#include "zDirectory.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using jigtest::TempFolder;
typedef std::vector<std::string> Events;

std::string NameOf(jigPlugin* plugin) {
    const char* name = nullptr;
    if (!plugin || plugin->Info(&name, nullptr, nullptr) != 0 || !name) return "";
    return name;
}

// The names of the plug-ins an iterator visits, in order.
std::vector<std::string> Visit(jigManager& manager, const char* interfaceName) {
    std::vector<std::string> names;
    jigIterator it(manager, interfaceName);
    for (it.Init(); !it.Done(); it.Next())
        names.push_back(NameOf(it.Plugin()));
    return names;
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override { jigtest::ClearEvents(); }

    TempFolder folder;
};

TEST_F(PluginTest, OpenPluginAnswersItsInterfacesAndShutsDownWhenDeleted) {
    const std::string paths[] = {folder.PlaceLibrary("Alpha", "Alpha.so"),
                                 folder.PlaceBundle("Alpha", "Alpha")};
    for (const std::string& path : paths) {
        jigtest::ClearEvents();
        auto plugin = std::make_unique<jigPlugin>();
        ASSERT_EQ(plugin->Open(path.c_str()), 0) << path;
        EXPECT_TRUE(plugin->IsOpen());
        EXPECT_EQ(jigtest::Events(), Events{"startup Alpha"});

        const char *name = nullptr, *author = nullptr, *rights = nullptr;
        ASSERT_EQ(plugin->Info(&name, &author, &rights), 0);
        EXPECT_STREQ(name, "Alpha");
        EXPECT_STREQ(author, "Loader Tests");
        EXPECT_STREQ(rights, "No rights reserved");

        // Asking without an out pointer only tests.
        EXPECT_EQ(plugin->QueryInterface("moXIMovieFile", nullptr), 0);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(plugin->QueryInterface("eXIPlugin", &out), -1);
        EXPECT_EQ(out, nullptr);
        ASSERT_EQ(plugin->QueryInterface("jigXIPluginInfo", &out), 0);
        ASSERT_NE(out, nullptr);
        auto* info = static_cast<jigXIPluginInfo*>(out);
        const char* version = nullptr;
        unsigned major = 0, minor = 0, bugfix = 0;
        EXPECT_EQ(info->Version(&version, &major, &minor, &bugfix), 0);
        EXPECT_STREQ(version, "1.2.3");
        EXPECT_EQ(major * 100 + minor * 10 + bugfix, 123u);
        info->Release();

        jigtest::ClearEvents();
        plugin.reset();
        // The host's reference goes first, then the plug-in shuts down and drops its own.
        EXPECT_EQ(jigtest::Events(), (Events{"release Alpha", "shutdown Alpha", "release Alpha"})) << path;
    }
}

TEST_F(PluginTest, PluginsThatDoNotOpenAreLeftClosed) {
    std::filesystem::rename(folder.PlaceBundle("Alpha", "Capital"), folder / "Capital.Bundle");
    struct Case {
        std::function<std::string()> place;
        int result;
        Events events;
    };
    const Case cases[] = {
        // Start-up never runs without all three entry points.
        {[&] { return folder.PlaceLibrary("NoQuery", "NoQuery.so"); }, -1, {}},
        {[&] { return folder.PlaceBundle("NoQuery", "NoQuery"); }, -1, {}},
        // A failed start-up is handed back and not followed by a shut-down.
        {[&] { return folder.PlaceLibrary("FailingStartup", "FailingStartup.so"); },
         5,
         {"startup FailingStartup"}},
        // Without the info interface the plug-in is shut down once.
        {[&] { return folder.PlaceLibrary("NoInfo", "NoInfo.so"); },
         -1,
         {"startup NoInfo", "shutdown NoInfo", "release NoInfo"}},
        {[&] { return folder.PlaceLibrary("NullInfo", "NullInfo.so"); },
         -1,
         {"startup NullInfo", "shutdown NullInfo", "release NullInfo"}},
        {[&] { return folder.PlaceLibrary("Unresolved", "Unresolved.so"); }, -1, {}},
        {[&] { return folder.PlaceBundle("Unresolved", "Unresolved"); }, -1, {}},
        {[&] {
             return folder.PlaceFile("Broken.so", "\x7f"
                                                  "ELF but nothing more");
         },
         -1,
         {}},
        {[&] { return folder.PlaceFile("notes.txt", "text"); }, -1, {}},
        {[&] { return folder / "Capital.Bundle"; }, -1, {}},
        {[&] { return folder / "missing.so"; }, -1, {}},
    };
    for (const Case& c : cases) {
        const std::string path = c.place();
        jigtest::ClearEvents();
        auto plugin = std::make_unique<jigPlugin>();
        EXPECT_EQ(plugin->Open(path.c_str()), c.result) << path;
        EXPECT_EQ(jigtest::Events(), c.events) << path;
        EXPECT_FALSE(plugin->IsOpen()) << path;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(plugin->QueryInterface("jigXIPluginInfo", &out), -1) << path;
        EXPECT_EQ(out, nullptr);
        const char* name = "unchanged";
        EXPECT_EQ(plugin->Info(&name, nullptr, nullptr), -1);
        EXPECT_EQ(name, nullptr);
        // Deleting a closed plug-in calls nothing in it.
        jigtest::ClearEvents();
        plugin.reset();
        EXPECT_TRUE(jigtest::Events().empty()) << path;
    }
}

// A folder with two good plug-ins among everything that must be passed over.
class ManagerTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        folder.PlaceBundle("Alpha", "Alpha");
        folder.PlaceLibrary("Beta", "Beta.so");
        folder.PlaceLibrary("NoQuery", "NoQuery.so");
        folder.PlaceLibrary("FailingStartup", "FailingStartup.so");
        folder.PlaceLibrary("NoInfo", "NoInfo.so");
        folder.PlaceLibrary("NullInfo", "NullInfo.so");
        folder.PlaceLibrary("Unresolved", "Unresolved.so");
        folder.PlaceLibrary("Gamma", "Gamma.SO");
        std::filesystem::rename(folder.PlaceBundle("Gamma", "Capital"), folder / "Capital.Bundle");
        folder.PlaceFile("Broken.so", "garbage");
        folder.PlaceFile("notes.txt", "text");
        std::filesystem::create_directories(folder / "Empty.bundle");
        std::filesystem::create_directories(folder / "Dir.so");
        std::filesystem::create_symlink(folder / "nowhere.so", folder / "Dangling.so");
        jigtest::ClearEvents();
    }

    static std::multiset<std::string> Sorted(const Events& events) { return {events.begin(), events.end()}; }
};

TEST_F(ManagerTest, LoadsTheGoodPluginsOfAFolderAndDropsTheRest) {
    auto manager = std::make_unique<jigManager>();
    ASSERT_EQ(manager->LoadFromPath(folder.Path().c_str()), 0);
    EXPECT_EQ(manager->CountRuvurer(), 2);
    std::vector<std::string> loaded = Visit(*manager, "jigXIPluginInfo");
    EXPECT_EQ(std::set<std::string>(loaded.begin(), loaded.end()), (std::set<std::string>{"Alpha", "Beta"}));
    // Each start-up ran once; only those that started and then failed were shut down.
    EXPECT_EQ(Sorted(jigtest::Events()),
              Sorted({"startup Alpha", "startup Beta", "startup FailingStartup", "startup NoInfo",
                      "shutdown NoInfo", "release NoInfo", "startup NullInfo", "shutdown NullInfo",
                      "release NullInfo"}));

    jigtest::ClearEvents();
    manager.reset();
    Events expected;
    for (const std::string& name : loaded)
        expected.insert(expected.end(), {"release " + name, "shutdown " + name, "release " + name});
    EXPECT_EQ(jigtest::Events(), expected);
}

TEST_F(ManagerTest, LoadFromDirectoryStartsAtTheFirstEntry) {
    std::unique_ptr<zDirectory> reader(zDirectory::Factory());
    ASSERT_EQ(reader->Open(folder.Path().c_str()), 0);
    zString name;
    while (reader->GetNextFile(name, nullptr, false) == 0) {
    }
    jigManager manager;
    EXPECT_EQ(manager.LoadFromDirectory(*reader), 0);
    EXPECT_EQ(manager.CountRuvurer(), 2);
}

TEST_F(ManagerTest, AFolderThatCannotBeReadLoadsNothing) {
    const std::string notAFolder = folder.PlaceFile("plain", "x");
    for (const char* path : {notAFolder.c_str(), "/nonexistent/halvane/plugins", "", (const char*)nullptr}) {
        jigManager manager;
        EXPECT_EQ(manager.LoadFromPath(path), -1) << (path ? path : "null");
        EXPECT_EQ(manager.CountRuvurer(), 0);
    }
    // An empty folder is fine.
    TempFolder empty;
    jigManager manager;
    EXPECT_EQ(manager.LoadFromPath(empty.Path().c_str()), 0);
    EXPECT_EQ(manager.CountRuvurer(), 0);
    EXPECT_TRUE(jigtest::Events().empty());
}

class IteratorTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Alpha and Gamma answer "moXIMovieFile", Beta does not.
        const std::string paths[] = {folder.PlaceLibrary("Alpha", "Alpha.so"),
                                     folder.PlaceBundle("Beta", "Beta"),
                                     folder.PlaceLibrary("Gamma", "Gamma.so")};
        for (const std::string& path : paths) {
            auto plugin = std::make_unique<jigPlugin>();
            ASSERT_EQ(plugin->Open(path.c_str()), 0) << path;
            manager.Add(plugin.release());
        }
        manager.Add(nullptr);
    }

    jigManager manager;
};

TEST_F(IteratorTest, VisitsOnlyThePluginsAnsweringTheName) {
    EXPECT_EQ(manager.CountRuvurer(), 3);
    EXPECT_EQ(Visit(manager, "moXIMovieFile"), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(Visit(manager, "jigXIPluginInfo"), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(Visit(manager, "eXIPlugin").empty());
    EXPECT_TRUE(Visit(manager, nullptr).empty());
}

TEST_F(IteratorTest, HandsOutTheCurrentInterfaceAndNothingPastTheEnd) {
    jigIterator it(manager, "moXIMovieFile");
    // Positioned nowhere until Init.
    EXPECT_TRUE(it.Done());
    EXPECT_EQ(it.Plugin(), nullptr);

    ASSERT_EQ(it.Init(), 0);
    EXPECT_EQ(NameOf(it()), "Alpha");
    void* out = nullptr;
    ASSERT_EQ(it.GetInterface(&out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<xIUnknown*>(out)->Release(), 2);

    it.Next();
    EXPECT_EQ(NameOf(it.Plugin()), "Gamma");
    it.Next();
    EXPECT_TRUE(it.Done());
    EXPECT_EQ(it.Plugin(), nullptr);
    EXPECT_EQ(it(), nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(it.GetInterface(&out), -1);
    EXPECT_EQ(out, nullptr);
    it.Next();
    EXPECT_TRUE(it.Done());

    // Init starts over.
    ASSERT_EQ(it.Init(), 0);
    EXPECT_EQ(NameOf(it.Plugin()), "Alpha");

    jigIterator none(manager, "eXIPluginList");
    EXPECT_EQ(none.Init(), -1);
    EXPECT_TRUE(none.Done());
    EXPECT_EQ(none.GetInterface(nullptr), -1);

    jigManager empty;
    jigIterator onEmpty(empty, "jigXIPluginInfo");
    EXPECT_EQ(onEmpty.Init(), -1);
}

} // namespace
