// Opening dynamic libraries and bundles and finding their functions.
#include "jigtest_support.h"
#include "zLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using jigtest::TempFolder;

typedef int (*StartupProc)(void**);
typedef void (*ShutdownProc)(void*);

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { jigtest::ClearEvents(); }

    std::unique_ptr<zLibrary> library{zLibrary::Factory()};
    TempFolder folder;
};

// Starts and stops the plug-in through the functions the library found: proof
// that they are the plug-in's own code.
void RunPlugin(zLibrary& library) {
    auto startup = reinterpret_cast<StartupProc>(library.Find("jigPlugin_Startup"));
    auto shutdown = reinterpret_cast<ShutdownProc>(library.Find("jigPlugin_Shutdown"));
    ASSERT_NE(startup, nullptr);
    ASSERT_NE(shutdown, nullptr);
    void* context = nullptr;
    ASSERT_EQ(startup(&context), 0);
    shutdown(context);
}

TEST_F(LibraryTest, OpensADynamicLibraryAndFindsItsFunctions) {
    ASSERT_EQ(library->Open(folder.PlaceLibrary("Alpha", "Alpha.so").c_str()), 0);
    RunPlugin(*library);
    EXPECT_EQ(jigtest::Events(),
              (std::vector<std::string>{"startup Alpha", "shutdown Alpha", "release Alpha"}));
    EXPECT_EQ(library->Find("no_such_function"), nullptr);
    EXPECT_EQ(library->Find(nullptr), nullptr);
    // Its symbols join the process's global scope.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "jigtest_marker_Alpha"), nullptr);
}

TEST_F(LibraryTest, OpensABundleAndLoadsItsCodeAtTheFirstLookUp) {
    const std::string bundle = folder.PlaceBundle("Gamma", "Gamma");
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "jigtest_marker_Gamma"), nullptr);
    ASSERT_EQ(library->Open(bundle.c_str()), 0);
    // Nothing loaded yet: removing the code now makes the first look-up fail.
    {
        TempFolder other;
        const std::string late = other.PlaceBundle("Gamma", "Late");
        std::unique_ptr<zLibrary> lazy(zLibrary::Factory());
        ASSERT_EQ(lazy->Open(late.c_str()), 0);
        std::filesystem::remove(late + "/Contents/Linux/Late.so");
        EXPECT_EQ(lazy->Find("jigPlugin_Startup"), nullptr);
    }
    RunPlugin(*library);
    EXPECT_EQ(jigtest::Events(),
              (std::vector<std::string>{"startup Gamma", "shutdown Gamma", "release Gamma"}));
    EXPECT_NE(library->Find("jigtest_marker_Gamma"), nullptr);
    // A bundle keeps its symbols to itself.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "jigtest_marker_Gamma"), nullptr);
}

TEST_F(LibraryTest, CodeStaysLoadedAfterCloseAndDelete) {
    ASSERT_EQ(library->Open(folder.PlaceLibrary("Beta", "Beta.so").c_str()), 0);
    auto startup = reinterpret_cast<StartupProc>(library->Find("jigPlugin_Startup"));
    auto shutdown = reinterpret_cast<ShutdownProc>(library->Find("jigPlugin_Shutdown"));
    ASSERT_NE(startup, nullptr);
    ASSERT_NE(shutdown, nullptr);
    EXPECT_EQ(library->Close(), 0);
    EXPECT_EQ(library->Find("jigPlugin_Startup"), nullptr);
    library.reset();
    void* context = nullptr;
    ASSERT_EQ(startup(&context), 0);
    shutdown(context);
    EXPECT_EQ(jigtest::Events(), (std::vector<std::string>{"startup Beta", "shutdown Beta", "release Beta"}));
}

TEST_F(LibraryTest, ReopeningForgetsTheFirstLibrary) {
    ASSERT_EQ(library->Open(folder.PlaceLibrary("Alpha", "Alpha.so").c_str()), 0);
    ASSERT_EQ(library->Open((folder / "missing.so").c_str()), -1);
    EXPECT_EQ(library->Find("jigPlugin_Startup"), nullptr);
    ASSERT_EQ(library->Open(folder.PlaceBundle("Beta", "Beta").c_str()), 0);
    RunPlugin(*library);
    EXPECT_EQ(jigtest::Events().front(), "startup Beta");
}

// What Open answers for each kind of entry; those that open may still have no
// code behind them.
TEST_F(LibraryTest, OpenAcceptsOnlyTheTwoExactExtensions) {
    folder.PlaceLibrary("Alpha", "Upper.SO");
    folder.PlaceLibrary("Alpha", "Mac.dylib");
    folder.PlaceLibrary("Alpha", "versioned.so.1");
    folder.PlaceLibrary("Alpha", "noextension");
    folder.PlaceLibrary("Unresolved", "Unresolved.so");
    folder.PlaceFile("Broken.so", "not a library at all");
    folder.PlaceFile("notes.txt", "a text");
    folder.PlaceFile("File.bundle", "a file, not a folder");
    std::filesystem::create_directories(folder / "Dir.so");
    std::filesystem::create_directories(folder / "Empty.bundle");
    std::filesystem::create_directories(folder / ".bundle");
    std::filesystem::create_symlink(folder / "nowhere.so", folder / "Dangling.so");
    std::filesystem::rename(folder.PlaceBundle("Alpha", "Capital"), folder / "Capital.Bundle");
    std::filesystem::rename(folder.PlaceBundle("Unresolved", "Unbound"), folder / "Unbound.bundle");

    struct Case {
        std::string entry;
        int open;
        bool hasCode;
    };
    const Case cases[] = {
        {"Upper.SO", -1, false},
        {"Mac.dylib", -1, false},
        {"versioned.so.1", -1, false},
        {"noextension", -1, false},
        {"Unresolved.so", -1, false},
        {"Broken.so", -1, false},
        {"notes.txt", -1, false},
        {"File.bundle", -1, false},
        {"Dir.so", -1, false},
        {"Dangling.so", -1, false},
        {"missing.so", -1, false},
        {"missing.bundle", -1, false},
        {"Capital.Bundle", -1, false},
        {".bundle", -1, false},
        // Folders named .bundle open; their code is looked for later.
        {"Empty.bundle", 0, false},
        {"Unbound.bundle", 0, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<zLibrary> lib(zLibrary::Factory());
        EXPECT_EQ(lib->Open((folder / c.entry).c_str()), c.open) << c.entry;
        EXPECT_EQ(lib->Find("jigPlugin_Startup") != nullptr, c.hasCode) << c.entry;
    }
    std::unique_ptr<zLibrary> lib(zLibrary::Factory());
    EXPECT_EQ(lib->Open(nullptr), -1);
    EXPECT_EQ(lib->Open(""), -1);
    EXPECT_EQ(lib->Find("jigPlugin_Startup"), nullptr);
    // None of them ran any code.
    EXPECT_TRUE(jigtest::Events().empty());
}

// Code that does not load keeps the loader's reason (a plug-in built against
// symbols the process lacks fails only that way); opening again forgets it.
TEST_F(LibraryTest, TheLoadersReasonIsKeptForCodeThatDidNotLoad) {
    EXPECT_STREQ(library->LoadProblem(), "");
    const std::string unbound = folder.PlaceBundle("Unresolved", "Unbound");
    ASSERT_EQ(library->Open(unbound.c_str()), 0);
    EXPECT_STREQ(library->LoadProblem(), "") << "nothing was loaded yet";
    EXPECT_EQ(library->Find("jigPlugin_Startup"), nullptr);
    EXPECT_NE(std::string(library->LoadProblem()).find("jigtest_NothingDefinesThis"), std::string::npos)
        << library->LoadProblem();
    // Looking again tells the same reason: the code is not tried twice.
    EXPECT_EQ(library->Find("jigPlugin_Shutdown"), nullptr);
    EXPECT_NE(std::string(library->LoadProblem()).find("jigtest_NothingDefinesThis"), std::string::npos);

    const std::string broken = folder.PlaceFile("Broken.so", "not a library at all");
    ASSERT_EQ(library->Open(broken.c_str()), -1);
    EXPECT_EQ(std::string(library->LoadProblem()).rfind(broken + ": ", 0), 0u) << library->LoadProblem();
    ASSERT_EQ(library->Open(folder.PlaceLibrary("Unresolved", "Unresolved.so").c_str()), -1);
    EXPECT_NE(std::string(library->LoadProblem()).find("jigtest_NothingDefinesThis"), std::string::npos);

    ASSERT_EQ(library->Open(folder.PlaceLibrary("Alpha", "Alpha.so").c_str()), 0);
    EXPECT_STREQ(library->LoadProblem(), "");
    RunPlugin(*library);
    EXPECT_STREQ(library->LoadProblem(), "");
}

} // namespace
