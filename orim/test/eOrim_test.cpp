// The GUI framework's boot module: it starts after the core and picture
// modules, names the framework's record ids and brings up its services.
#include "clNure.h"
#include "eEventProtection.h"
#include "eOrim.h"
#include "ePatois.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool g_pictureNamesKnown = false;
bool g_guiNamesKnown = false;
bool g_protectionUsable = false;

// A module that needs the GUI framework, started before the framework on purpose.
void dependent_start() {
    zBoot::Depends(eOrim::kModuleID, eOrim::boot_Module);
    zStringID* names = zStringID::Default();
    g_pictureNamesKnown = names->IDForString("font_family", true) == static_cast<int>(z4CC("FFam"));
    g_guiNamesKnown = names->IDForString("menu_bar", true) == static_cast<int>(z4CC("mnBa"));
    // Usable before any window exists.
    g_protectionUsable = eEventProtection::Enter();
    eEventProtection::Exit();
}

class eOrimTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Started ahead of every other module: it brings the framework up itself.
        zBoot(dependent_start, nullptr, static_cast<int>(z4CC("tGUI")));
        zBoot::Depends(static_cast<int>(z4CC("tGUI")), nullptr);
        zBoot::Startup();
    }
};

// Shutdown forgets every registration, so it runs once, after the last test of
// the program: a suite stopping the modules would leave the tests after it
// without the GUI vocabulary.
class OrimBootShutdown : public testing::Environment {
public:
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gOrimBootShutdown = testing::AddGlobalTestEnvironment(new OrimBootShutdown);

} // namespace

TEST_F(eOrimTest, StartsAfterTheModulesItNeeds) {
    EXPECT_TRUE(g_pictureNamesKnown);
    EXPECT_TRUE(g_guiNamesKnown);
    EXPECT_TRUE(g_protectionUsable);
}

TEST_F(eOrimTest, VocabularyMapsBothWays) {
    // Punctuation is part of the ids.
    const struct {
        const char code[5];
        const char* name;
    } names[] = {
        {"mnBa", "menu_bar"},
        {"No+-", "no_resize"},
        {"winC", "window_class"},
        {"prp%", "proportional"},
        {"on..", "on"},
        {"off.", "off"},
        {"-brd", "borderless"},
        {"cmd#", "cmd16ID"},
        {"gap.", "gap"},
        {"TMms", "time_milliseconds"},
        {"wUid", "window_info_unique_id"},
        {"StYl", "style"},
        {"RwHt", "force_height_using_row_height"},
        {"name", "name"},
        {"bord", "border"},
    };
    zStringID* registry = zStringID::Default();
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        int id = static_cast<int>(z4CC(n.code));
        EXPECT_EQ(registry->IDForString(n.name, true), id);
        EXPECT_STREQ(registry->StringForID(id, "?"), n.name);
    }
}

TEST_F(eOrimTest, DescriptionAttributesAreReadByTheirIds) {
    zRecord window;
    ASSERT_EQ(zXML::ParseBuffer(1, &window,
                                "<window menu_bar=\"main_menubar\" no_resize=\"1\" window_class=\"pref\" "
                                "time_milliseconds=\"40\"/>"),
              0);
    EXPECT_STREQ(window.AsCString(z4CC("mnBa"), ""), "main_menubar");
    EXPECT_TRUE(window.AsBool(z4CC("No+-"), false));
    EXPECT_EQ(window.As4CCCC(z4CC("winC"), 0), z4CC("pref"));
    EXPECT_EQ(window.AsInt32(z4CC("TMms"), 0), 40);

    zBuffer xml;
    ASSERT_EQ(zXML::RecordToBuffer(xml, window, 1), 0);
    std::string text(reinterpret_cast<const char*>(xml.GetData()), xml.GetSize());
    EXPECT_NE(text.find("no_resize=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("menu_bar=\"main_menubar\""), std::string::npos) << text;
}

TEST_F(eOrimTest, ServicesAreUp) {
    // The localisation tables answer a key without a text with the key itself.
    const char* key = "no_such_key";
    EXPECT_EQ(ePatois::Lookup(key), key);
    EXPECT_EQ(ePatois::Lookup(nullptr), nullptr);
}
