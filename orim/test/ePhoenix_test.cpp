// The GUI description store: loading and cutting areas, XPath lookups over
// several files, factories by tag, and view trees with references.
#include "orimviews_test_support.h"

#include "ePhoenix.h"
#include "ePluginPhoenix.h"
#include "eSash.h"
#include "eXIPlugin.h"
#include "xCUnknown.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace orimviews_test;

namespace {

testing::Environment* const kBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

const std::string kData = std::string(HALVANE_TEST_DATA) + "/orimviews/";

std::string Path(const char* name) {
    return kData + name;
}

std::string GUIPath(const char* name) {
    return std::string("/app/gui/*[@name='") + name + "']";
}

class ePhoenixTest : public testing::Test {
protected:
    void SetUp() override { RegisterStandardViews(store); }

    // The names of the view's children, in order.
    static std::vector<std::string> ChildNames(const eView& view) {
        std::vector<std::string> names;
        for (int i = 0; i < view.ChildCount(); ++i)
            names.push_back(view.Child(i) ? view.Child(i)->Name() : "<not a view>");
        return names;
    }

    ePhoenix store;
};

TEST_F(ePhoenixTest, LoadCutsAreasForThisSystemTheBuildAndTheApplication) {
    ePhoenix anyApp;
    ASSERT_EQ(0, anyApp.Load(Path("areas.xml").c_str(), nullptr));
    ASSERT_EQ(0, store.Load(Path("areas.xml").c_str(), "studio"));

    const struct {
        const char* name;
        bool withoutAppType;
        bool forStudio;
    } cases[] = {
        {"cut_for_mac", false, false},
        {"cut_for_release", false, false},
        {"kept_other_os_removed", true, true},
        {"kept_only_mac", true, true},
        {"cut_only_win", false, false},
        {"only_studio", true, true},
        {"only_lite", true, false},
        {"outer", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.withoutAppType, anyApp.BorrowDNA(GUIPath(c.name).c_str()) != nullptr) << c.name;
        EXPECT_EQ(c.forStudio, store.BorrowDNA(GUIPath(c.name).c_str()) != nullptr) << c.name;
    }

    // Inside a kept element the cut goes on; the element's other children stay.
    zRecord outer;
    ASSERT_EQ(0, store.GetDNA(GUIPath("outer").c_str(), outer));
    ASSERT_EQ(1, outer.ChildCount());
    EXPECT_STREQ("inner_kept", outer.Child(0)->AsCString("name", ""));

    // Any section is filtered, not only "gui".
    EXPECT_NE(nullptr, store.BorrowDNA("/app/windows/*[@name='main']"));
    ePhoenix lite;
    ASSERT_EQ(0, lite.Load(Path("areas.xml").c_str(), "lite"));
    EXPECT_EQ(nullptr, lite.BorrowDNA("/app/windows/*[@name='main']"));
}

TEST_F(ePhoenixTest, LookupsSearchFilesInLoadOrderAndOnlyTheFirstSection) {
    ASSERT_EQ(0, store.Load(Path("first.xml").c_str(), nullptr));
    ASSERT_EQ(0, store.Load(Path("second.xml").c_str(), nullptr));
    EXPECT_EQ(2, store.TreeCount());

    zRecord panel;
    ASSERT_EQ(0, store.GetDNA(GUIPath("panel").c_str(), panel));
    EXPECT_STREQ("first", panel.AsCString("origin", ""));
    EXPECT_STREQ("eView", panel.AsCString(zRecord::kXMLTagID, ""));

    zRecord onlySecond;
    ASSERT_EQ(0, store.GetDNA(GUIPath("only_second").c_str(), onlySecond));
    EXPECT_STREQ("second", onlySecond.AsCString("origin", ""));

    // A second "gui" section of a file is never searched.
    zRecord unseen;
    EXPECT_EQ(-1, store.GetDNA(GUIPath("in_second_section").c_str(), unseen));
    EXPECT_EQ(-1, store.GetDNA(GUIPath("nowhere").c_str(), unseen));
    // Only paths from a root are lookups.
    EXPECT_EQ(nullptr, store.BorrowDNA("app/gui"));
    EXPECT_EQ(nullptr, store.BorrowDNA(nullptr));
}

TEST_F(ePhoenixTest, CopiesAreWholeAndIndependentBorrowedElementsAreTheStores) {
    ASSERT_EQ(0, store.Load(Path("areas.xml").c_str(), nullptr));

    zRecord copy;
    copy.SetCString("leftover", "old");
    copy.AddChild(new zRecord("old_child"));
    ASSERT_EQ(0, store.GetDNA("/app/windows/*[@name='main']", copy));
    EXPECT_FALSE(copy.ExistsName("leftover"));
    EXPECT_STREQ("main_sash", copy.AsCString("sash", ""));
    ASSERT_EQ(1, copy.ChildCount());
    EXPECT_EQ(640, copy.Child(0)->AsInt32("width", 0));

    // Changing the copy leaves the store alone.
    copy.SetCString("sash", "changed");
    const zRecord* borrowed = store.BorrowDNA("/app/windows/*[@name='main']");
    ASSERT_NE(nullptr, borrowed);
    EXPECT_STREQ("main_sash", borrowed->AsCString("sash", ""));
    EXPECT_EQ(borrowed, store.BorrowDNA("/app/windows/*[@name='main']"));
    store.ReturnDNA(&borrowed);
    EXPECT_EQ(nullptr, borrowed);

    zRecord menu;
    EXPECT_EQ(0, store.NewMenu("/app/windows/*[@name='main']", menu));
    EXPECT_EQ(-1, store.NewMenu("/app/menus/*[@name='main']", menu));
}

TEST_F(ePhoenixTest, AppInfoComesFromTheLastFileThatNamesAMenuBar) {
    zString menuBar, keymap;
    EXPECT_FALSE(store.GetAppInfo(&menuBar, &keymap));

    // A key map alone is not noted.
    ASSERT_EQ(0, store.Load(Path("nomenu.xml").c_str(), nullptr));
    EXPECT_FALSE(store.GetAppInfo(&menuBar, &keymap));

    ASSERT_EQ(0, store.Load(Path("areas.xml").c_str(), nullptr));
    ASSERT_TRUE(store.GetAppInfo(&menuBar, &keymap));
    EXPECT_STREQ("main_menubar", menuBar.Str());
    EXPECT_STREQ("map_main", keymap.Str());

    // "mac_menu_bar" stands in for a missing "menu_bar"; the key map is then empty.
    ASSERT_EQ(0, store.Load(Path("first.xml").c_str(), nullptr));
    ASSERT_TRUE(store.GetAppInfo(&menuBar, &keymap));
    EXPECT_STREQ("first_bar", menuBar.Str());
    EXPECT_STREQ("", keymap.Str());

    ASSERT_EQ(0, store.Load(Path("nomenu.xml").c_str(), nullptr));
    ASSERT_TRUE(store.GetAppInfo(&menuBar, &keymap));
    EXPECT_STREQ("first_bar", menuBar.Str());
}

TEST_F(ePhoenixTest, FilesThatDoNotLoadLeaveTheStoreAsItWas) {
    ASSERT_EQ(0, store.Load(Path("first.xml").c_str(), nullptr));
    EXPECT_NE(0, store.Load(Path("no_such_file.xml").c_str(), nullptr));
    EXPECT_NE(0, store.Load(Path("malformed.xml").c_str(), nullptr));
    EXPECT_NE(0, store.Load(nullptr, nullptr));
    EXPECT_EQ(1, store.TreeCount());

    // The malformed file's menu bar was not noted; the store still answers.
    zString menuBar;
    ASSERT_TRUE(store.GetAppInfo(&menuBar, nullptr));
    EXPECT_STREQ("first_bar", menuBar.Str());
    eView* view = nullptr;
    EXPECT_EQ(0, store.NewGUI(nullptr, GUIPath("panel").c_str(), &view));
    delete view;

    // An empty file and a file that is not XML at all.
    char folder[] = "/tmp/ephoenix_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string empty = std::string(folder) + "/empty.xml";
    const std::string binary = std::string(folder) + "/binary.xml";
    std::ofstream(empty).close();
    std::ofstream(binary) << std::string("\x00\x01\x02<app>", 8);
    EXPECT_NE(0, store.Load(empty.c_str(), nullptr));
    EXPECT_NE(0, store.Load(binary.c_str(), nullptr));
    EXPECT_EQ(1, store.TreeCount());
    std::remove(empty.c_str());
    std::remove(binary.c_str());
    rmdir(folder);
}

TEST_F(ePhoenixTest, BuildsViewTreesWithTheElementSettings) {
    eView* view = nullptr;
    ASSERT_EQ(0, store.NewGUIFromXML(nullptr,
                                     "<eFlow name='top' gap='4' frame='1,2,3,4'>"
                                     "<eView name='a' weight='2'><eView name='a1'/></eView>"
                                     "<eTable name='b'/><eSplitter name='c'/></eFlow>",
                                     &view));
    std::unique_ptr<eView> top(view);
    ASSERT_NE(nullptr, top);
    EXPECT_NE(nullptr, dynamic_cast<eFlow*>(top.get()));
    EXPECT_EQ(4, top->AsInt32(eView::kGap, 0));
    EXPECT_EQ(zRect(1, 2, 3, 4), top->Frame());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), ChildNames(*top));
    EXPECT_NE(nullptr, dynamic_cast<eTable*>(top->Child(1)));
    EXPECT_STREQ("eSplitter", top->Child(2)->TypeName());
    EXPECT_EQ(2, top->Child(0)->AsInt32(eView::kWeight, 0));
    // Only the children's views hang below a view: no element records.
    EXPECT_EQ((std::vector<std::string>{"a1"}), ChildNames(*top->Child(0)));
    EXPECT_EQ(top.get(), top->Child(0)->Parent());

    // Text that does not parse builds nothing.
    view = reinterpret_cast<eView*>(&store);
    EXPECT_EQ(-1, store.NewGUIFromXML(nullptr, "<eView name='x'", &view));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(-1, store.NewGUIFromXML(nullptr, "<eView name='x'>", &view));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(-1, store.NewGUIFromXML(nullptr, nullptr, &view));
}

TEST_F(ePhoenixTest, ReferencesStandForTheirGUIElements) {
    ASSERT_EQ(0, store.Load(Path("references.xml").c_str(), nullptr));
    eView* view = nullptr;
    ASSERT_EQ(0, store.NewGUI(nullptr, GUIPath("page").c_str(), &view));
    std::unique_ptr<eView> page(view);
    // The referencing element's own attributes and children are not used.
    EXPECT_EQ((std::vector<std::string>{"header", "body", "footer"}), ChildNames(*page));
    eView* header = page->Child(0);
    EXPECT_NE(nullptr, dynamic_cast<eFlow*>(header));
    EXPECT_FALSE(header->ExistsID(eView::kGap));
    // References nest.
    EXPECT_EQ((std::vector<std::string>{"title", "logo"}), ChildNames(*header));
    EXPECT_EQ(20, page->Child(2)->AsInt32(eView::kHeight, 0));
}

TEST_F(ePhoenixTest, BrokenTreesFailAndLeaveWhatWasBuiltToTheCaller) {
    ASSERT_EQ(0, store.Load(Path("references.xml").c_str(), nullptr));
    const struct {
        const char* name;
        std::vector<std::string> builtChildren; // of the partly built root
    } cases[] = {
        // Cycles end (with a failure) instead of recursing for ever.
        {"loop_a", {"loop_b"}},
        {"self", {}},
        {"dangling", {"before"}},
        // An empty reference is an ordinary tag, and nothing makes "eReference".
        {"empty_reference", {}},
        {"unknown_tag", {"first"}},
        // A failure deeper down fails the whole tree.
        {"deep_failure", {"level1"}},
    };
    for (const auto& c : cases) {
        eView* view = nullptr;
        EXPECT_EQ(-1, store.NewGUI(nullptr, GUIPath(c.name).c_str(), &view)) << c.name;
        std::unique_ptr<eView> partial(view);
        if (std::string(c.name) == "self") {
            EXPECT_EQ(nullptr, partial) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, partial) << c.name;
        EXPECT_STREQ(c.name, partial->Name());
        EXPECT_EQ(c.builtChildren, ChildNames(*partial)) << c.name;
    }

    eView* view = reinterpret_cast<eView*>(&store);
    EXPECT_EQ(-1, store.NewGUI(nullptr, GUIPath("missing").c_str(), &view));
    EXPECT_EQ(nullptr, view);

    // Once something makes "eReference", an empty reference builds through it.
    store.RegisterView("eReference", eView::Factory);
    ASSERT_EQ(0, store.NewGUI(nullptr, GUIPath("empty_reference").c_str(), &view));
    EXPECT_EQ(1, view->ChildCount());
    delete view;
}

TEST_F(ePhoenixTest, TreesTooDeepFailInsteadOfExhaustingTheStack) {
    // Thirty elements, each 60 views deep ending in a reference to the next:
    // no cycle, no long reference chain, but 1,800 views deep in all.
    std::string xml = "<app><gui>";
    for (int i = 0; i < 30; ++i) {
        xml += "<eView name='n" + std::to_string(i) + "'>";
        for (int d = 0; d < 59; ++d)
            xml += "<eView>";
        if (i < 29) xml += "<eReference reference='n" + std::to_string(i + 1) + "'/>";
        for (int d = 0; d < 59; ++d)
            xml += "</eView>";
        xml += "</eView>";
    }
    xml += "</gui></app>";
    char folder[] = "/tmp/ephoenix_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/deep.xml";
    std::ofstream(path) << xml;
    ASSERT_EQ(0, store.Load(path.c_str(), nullptr));
    std::remove(path.c_str());
    rmdir(folder);

    eView* view = nullptr;
    EXPECT_EQ(-1, store.NewGUI(nullptr, GUIPath("n0").c_str(), &view));
    delete view;
    // Fifteen of them (900 deep) are fine, and lay out.
    ASSERT_EQ(0, store.NewGUI(nullptr, GUIPath("n15").c_str(), &view));
    std::unique_ptr<eView> deep(view);
    LayOut(*deep, zRect(0, 0, 99, 99));
    eView* leaf = deep.get();
    int depth = 1;
    while (leaf->Child(0)) {
        leaf = leaf->Child(0);
        ++depth;
    }
    EXPECT_EQ(900, depth);
    EXPECT_EQ(Str(zRect(0, 0, 99, 99)), Str(leaf->Frame()));
}

TEST_F(ePhoenixTest, TheFirstFactoryOfANameBuilds) {
    ePhoenix fresh;
    fresh.RegisterView("box", Make<ProbeView>);
    fresh.RegisterView("box", eFlow::Factory);
    fresh.RegisterView("Box", eTable::Factory);

    zRecord element("box");
    std::unique_ptr<eView> made(fresh.NewView(nullptr, element));
    EXPECT_NE(nullptr, dynamic_cast<ProbeView*>(made.get()));
    // Tags are matched exactly.
    zRecord upper("Box");
    made.reset(fresh.NewView(nullptr, upper));
    EXPECT_NE(nullptr, dynamic_cast<eTable*>(made.get()));
    zRecord untagged;
    EXPECT_EQ(nullptr, fresh.NewView(nullptr, untagged));
    zRecord unknown("eView");
    EXPECT_EQ(nullptr, fresh.NewView(nullptr, unknown));

    // A factory that answers null fails the build.
    fresh.RegisterView("refuses", [](ePurse*, const char*, const zRecord&) -> eView* { return nullptr; });
    eView* view = nullptr;
    EXPECT_EQ(-1, fresh.NewGUIFromXML(nullptr, "<refuses/>", &view));
    EXPECT_EQ(nullptr, view);

    // A sash-only entry makes no view; a view-only entry makes no sash.
    fresh.RegisterSash("eSash", eSash::Factory);
    zRecord sashElement("eSash");
    EXPECT_EQ(nullptr, fresh.NewView(nullptr, sashElement));
    EXPECT_EQ(nullptr, fresh.NewWindowSash(nullptr, nullptr, 1, element));
    std::unique_ptr<eSash> sash(fresh.NewWindowSash(nullptr, nullptr, 7, sashElement));
    ASSERT_NE(nullptr, sash);
    EXPECT_EQ(7, sash->SashID());
    EXPECT_EQ(nullptr, fresh.NewWindowSash(nullptr, nullptr, 7, untagged));

    EXPECT_EQ(-1, fresh.RegisterEntry(nullptr));
    fresh.MakeEmpty();
    EXPECT_EQ(0, fresh.EntryCount());
    EXPECT_EQ(nullptr, fresh.NewView(nullptr, element));
}

TEST_F(ePhoenixTest, TreesCanBeEmptied) {
    ASSERT_EQ(0, store.Load(Path("first.xml").c_str(), nullptr));
    store.MakeTreesEmpty();
    EXPECT_EQ(0, store.TreeCount());
    zRecord out;
    EXPECT_EQ(-1, store.GetDNA(GUIPath("panel").c_str(), out));
    EXPECT_TRUE(store.IsReleaseMode());
}

// A view plug-in that counts its references and the views it made.
class CountedPlugin : public eXIPlugin, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    const char* EViewName() override { return "pluggedView"; }
    eView* EViewFactory(ePurse* purse, const char* typeName, const zRecord& settings) override {
        types.push_back(typeName ? typeName : "");
        return new ProbeView(purse, settings);
    }
    std::vector<std::string> types;
};

TEST_F(ePhoenixTest, PluginEntriesMakeViewsThroughThePluginAndReleaseIt) {
    CountedPlugin* plugin = new CountedPlugin;
    plugin->AddRef(); // the test's own reference; the entry adopts the first
    {
        ePhoenix withPlugin;
        ASSERT_EQ(0, withPlugin.RegisterEntry(new ePluginPhoenix(plugin)));
        EXPECT_EQ(2, plugin->RefCount());

        eView* view = nullptr;
        ASSERT_EQ(0, withPlugin.NewGUIFromXML(nullptr, "<pluggedView name='p' value='3'/>", &view));
        std::unique_ptr<eView> made(view);
        EXPECT_NE(nullptr, dynamic_cast<ProbeView*>(made.get()));
        EXPECT_STREQ("p", made->Name());
        EXPECT_EQ((std::vector<std::string>{"pluggedView"}), plugin->types);

        zRecord sashElement("pluggedView");
        EXPECT_EQ(nullptr, withPlugin.NewWindowSash(nullptr, nullptr, 1, sashElement));
    }
    EXPECT_EQ(1, plugin->RefCount());
    plugin->Release();
}

} // namespace
