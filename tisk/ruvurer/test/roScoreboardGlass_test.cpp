// The scoreboard settings panel built from the bundle's description, its
// templates' menus, score buttons, group changes, the custom picture rows,
// reset and the answers of the font and file panels.
#include "eFilePanel.h"
#include "eFlow.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "ePurse.h"
#include "eSash.h"
#include "eView.h"
#include "orimapp_test_support.h"
#include "roRendererFactory2.h"
#include "roScoreboardRenderersGlass.h"
#include "roScoreboardVideoRenderer.h"
#include "roXISourceGUI.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace orimapp_test;
using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kValue = z4CC("valu");

using PopupView = orimapp_test::ItemsPopup;

eView* MakePopup(ePurse* purse, const char*, const zRecord& element) {
    return new PopupView(purse, element);
}

class Functions : public roSourceGUIFunctions {
public:
    void CommitSettings() override { ++commits; }
    bool RefreshSelectedMediaOnShotEditorWindow() override {
        ++refreshes;
        return false;
    }
    void ResetPosition() override { ++resets; }
    int commits = 0, refreshes = 0, resets = 0;
};

class roScoreboardGlassTest : public testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app.reset(new TestApp);
        wm.reset(new TestWindowManager(app.get(), app->Purse()));
        methods = new RecordingMethods;
        methods->AddRef();
        factory = EnterBundle("Tallyplate", methods, app->Purse());
        ASSERT_NE(factory, nullptr);
        void* iface = nullptr;
        ASSERT_EQ(factory->QueryInterface("roXISourceGUI", &iface), 0);
        gui = static_cast<roXISourceGUI*>(iface);
        for (const char* tag : {"eView", "eTextField", "eCheckBox", "eButton", "eStaticText"})
            store.RegisterView(tag, eView::Factory);
        store.RegisterView("ePopup", MakePopup);
        store.RegisterView("eFlow", eFlow::Factory);
        ro_source_description source{};
        ASSERT_EQ(factory->CreateSourceConfigurationSettings(source, settings), 0);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm.reset();
        app.reset();
        if (gui) gui->Release();
        if (factory) factory->Release();
        methods->Release();
    }
    roScoreboardRenderersGlass* Open() {
        zRecord description;
        zXML::ParseBuffer(
            1, &description,
            "<window name='settings'><rect left='0' top='0' width='420' height='520'/></window>");
        TestWindow* window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(), "<eFlow name='host' direction='v'/>", &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        eGlass* glass = nullptr;
        EXPECT_EQ(gui->CreateSourceGUI(&store, app->Purse(), top, &functions, 0, settings, &glass), 0);
        if (glass) window->EmbedGlass(glass);
        wm->Drain();
        return static_cast<roScoreboardRenderersGlass*>(glass);
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    PopupView* Popup(const char* name) { return dynamic_cast<PopupView*>(View(name)); }
    std::string Selected(const char* name) {
        const zRecord* item = Popup(name)->CurrentItem();
        return item ? item->AsCString(kTitle, "") : "(none)";
    }
    void UserSets(const char* name, unsigned variable, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(variable, text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::string Text(const char* name, unsigned variable = kText) {
        return View(name)->AsCString(variable, "");
    }

    std::unique_ptr<TestApp> app;
    std::unique_ptr<TestWindowManager> wm;
    RecordingMethods* methods = nullptr;
    roRendererFactory2* factory = nullptr;
    roXISourceGUI* gui = nullptr;
    ePhoenix store;
    eSash* sash = nullptr;
    Functions functions;
    zRecord settings;
};

TEST(roScoreboardKinds, GroupTitlesGiveTypesAndNameTitlesKinds) {
    const std::pair<const char*, int> types[] = {
        {"Metal Pipe", 1}, {"Thin Pipe Wide", 3}, {"Thin Pipe", 2}, {"Thin Pipe Wider", 3},
        {"Shade", 4},      {"Corner", 5},         {"Wide", 6},      {"Narrow", 7},
        {"Blue Pipe", 8},  {"Blue", 0},           {"", 0}};
    for (const auto& [title, type] : types)
        EXPECT_EQ(roScoreboardRenderersGlass::sb_types(title), type) << title;
    struct Kind {
        int type;
        const char* title;
        int kind;
    };
    const Kind kinds[] = {{2, "Basic", 15},    {3, "Top", 31},
                          {2, "Bottom", 47},   {3, "Top and Bottom", 63},
                          {2, "", 15},         {2, "Left", 1},
                          {6, "Basic", 15},    {7, "Right Stats", 15},
                          {6, "Bottom", 47},   {7, "Right Stats and Bottom", 47},
                          {4, "anything", 15}, {5, "Left", 3},
                          {1, "Basic", 1},     {8, "Top", 1}};
    for (const Kind& k : kinds)
        EXPECT_EQ(roScoreboardRenderersGlass::sb_kinds(k.type, k.title), k.kind) << k.type << " " << k.title;
}

TEST_F(roScoreboardGlassTest, ThePanelShowsTheTemplatesAndTheSettings) {
    settings.SetCString("v1", "Lions");
    roScoreboardRenderersGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    // One item per group in file order; every name of the group, duplicates included.
    EXPECT_EQ(Popup("sb_group")->Titles(),
              (std::vector<std::string>{"Metal Pipe", "Thin Pipe", "Thin Pipe Wide", "Shade", "Corner",
                                        "Wide", "Narrow", "Blue Pipe"}));
    EXPECT_EQ(Popup("sb_image")->Titles(), (std::vector<std::string>{"Basic", "Top"}));
    zRecord twice;
    auto* a = new zRecord;
    a->SetCString("group", "G");
    a->SetCString("name", "N");
    twice.AddChild(a);
    twice.AddChild(new zRecord(*a));
    roScoreboardRenderersGlass other(*app->Purse(), nullptr, &twice, settings);
    zRecord groups, names;
    other.buildGroupMenu(groups);
    other.buildImageMenu(names, "G");
    EXPECT_EQ(groups.ChildCount(), 1);
    EXPECT_EQ(names.ChildCount(), 2);
    EXPECT_STREQ(names.Child(1)->AsCString(kCommand, ""), "cmd_sb_name_N");

    EXPECT_EQ(Selected("sb_group"), "Metal Pipe");
    EXPECT_EQ(Selected("sb_image"), "Basic");
    EXPECT_EQ(Text("team_1_name"), "Lions");
    EXPECT_EQ(Text("team_1_score"), "0");
    EXPECT_EQ(Text("sb_field3"), "p_field_3_");
    // Justification of the template's texts: right for the scores, centred for fields 1-2.
    EXPECT_EQ(View("sb_just_1")->AsInt32(kSelected, -1), 0);
    EXPECT_EQ(View("sb_just_2")->AsInt32(kSelected, -1), 2);
    EXPECT_EQ(View("sb_just_5")->AsInt32(kSelected, -1), 1);
    // No custom picture: its rows are ghosted.
    EXPECT_TRUE(View("scoreboard_fg_image_staticText")->IsGhosted(false));
    EXPECT_EQ(functions.commits, 0);
}

TEST_F(roScoreboardGlassTest, ScoreButtonsAddToTheScoreAndCommitOnce) {
    settings.SetCString("v2", "5");
    ASSERT_NE(Open(), nullptr);
    UserSets("team_1+2", kValue, "1");
    UserSets("team_1+2", kCommand, "cmd_team_1+2");
    EXPECT_EQ(settings.AsInt32("v2", 0), 7);
    EXPECT_EQ(functions.commits, 1);
    EXPECT_EQ(Text("team_1_score"), "7");
    EXPECT_EQ(View("team_1+2")->AsInt32(kValue, -1), 0);
    UserSets("team_2+3", kCommand, "cmd_team_2+3");
    EXPECT_EQ(settings.AsInt32("v4", 0), 3);
    // A number that cannot be read is taken with no effect.
    UserSets("team_2+3", kCommand, "cmd_team_2+x");
    EXPECT_EQ(functions.commits, 2);
    EXPECT_TRUE(Log().empty());
    // Typing in a field stores the screen and commits.
    UserSets("sb_field1", kText, "Q3");
    EXPECT_STREQ(settings.AsCString("v5", ""), "Q3");
    EXPECT_EQ(functions.commits, 3);
}

TEST_F(roScoreboardGlassTest, ChoosingAGroupPicksItsFirstTemplateAndOffersThePicture) {
    roScoreboardRenderersGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    sash->LockWrite();
    View("sb_group")->SetInt32(kSelected, 3, 2); // "Shade"
    sash->UnlockWrite();
    UserSets("sb_group", kCommand, "cmd_sb_grp_Shade");
    EXPECT_EQ(Popup("sb_image")->Titles(), std::vector<std::string>{"Basic"});
    EXPECT_STREQ(settings.AsCString("group", ""), "Shade");
    EXPECT_STREQ(settings.AsCString("name", ""), "Basic");
    EXPECT_STREQ(settings.AsCString("scoreboard_id", ""), "noi-shade-1");
    EXPECT_EQ(functions.refreshes, 1);
    EXPECT_EQ(functions.resets, 1);

    // Ticking the custom picture opens its row with the template's size.
    UserSets("use_custom_image", kValue, "1");
    UserSets("use_custom_image", kCommand, "cmd_use_custom_image");
    EXPECT_TRUE(settings.AsBool("use_custom_image", false));
    EXPECT_FALSE(View("scoreboard_fg_image_staticText")->IsGhosted(false));
    EXPECT_FALSE(View("scoreboard_fg_image_eflow")->IsGhosted(false));
    EXPECT_EQ(Text("scoreboard_image_dimension_staticText", kTitle),
              "( Use image with dimensions: 239 x 59 )");
    // The file panel's answer fills the row and the settings.
    zRecord answer;
    eFilePanelRecord::SetWhat(answer, roScoreboardRenderersGlass::kImageAnswer);
    eFilePanelRecord::SetType(answer, eFilePanelRecord::kOpen);
    eFilePanelRecord::AppendFile(answer, "/pictures/logo.png");
    const int before = functions.commits;
    glass->handle_Default(roScoreboardRenderersGlass::kImageAnswer, &answer, nullptr, nullptr);
    EXPECT_EQ(Text("scoreboard_fg_image"), "/pictures/logo.png");
    const zRecord* picture = roScoreboardRecords::FindTextLayer(settings, kScoreboardCustomImageSlot, false);
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->AsCString("text", ""), "/pictures/logo.png");
    EXPECT_EQ(functions.commits, before + 1);
    // A cancelled panel changes nothing.
    eFilePanelRecord::SetType(answer, eFilePanelRecord::kCancel);
    glass->handle_Default(roScoreboardRenderersGlass::kImageAnswer, &answer, nullptr, nullptr);
    EXPECT_EQ(functions.commits, before + 1);

    // Unticking empties the row and drops the picture.
    UserSets("use_custom_image", kValue, "0");
    UserSets("use_custom_image", kCommand, "cmd_use_custom_image");
    EXPECT_FALSE(settings.AsBool("use_custom_image", true));
    EXPECT_EQ(roScoreboardRecords::FindTextLayer(settings, kScoreboardCustomImageSlot, false), nullptr);
    EXPECT_EQ(Text("scoreboard_fg_image"), "");
    EXPECT_TRUE(View("scoreboard_fg_image_staticText")->IsGhosted(false));
}

TEST_F(roScoreboardGlassTest, ResetLookAndTheFontAnswers) {
    auto* colours = new zRecord("colors");
    colours->SetColor("rgb_team1", zColor(1, 2, 3));
    settings.AddChild(colours);
    settings.SetBool("use_custom_image", true);
    roScoreboardRenderersGlass* glass = Open();
    ASSERT_NE(glass, nullptr);
    // A font answer of size 0 changes nothing; a whole one styles the slot.
    zRecord font;
    font.SetInt32("text_id", 3);
    font.SetCString("font_family", "DejaVu Serif");
    font.SetCString("font_style", "Bold");
    font.SetInt32("font_size", 0);
    const int before = functions.commits;
    glass->handle_Default(roScoreboardRenderersGlass::kFontAnswer, &font, nullptr, nullptr);
    EXPECT_EQ(roScoreboardRecords::FindTextLayer(settings, 3, false), nullptr);
    EXPECT_EQ(functions.commits, before);
    font.SetInt32("font_size", 24);
    glass->handle_Default(roScoreboardRenderersGlass::kFontAnswer, &font, nullptr, nullptr);
    const zRecord* styled = roScoreboardRecords::FindTextLayer(settings, 3, false);
    ASSERT_NE(styled, nullptr);
    EXPECT_STREQ(styled->AsCString("font_family", ""), "DejaVu Serif");
    EXPECT_STREQ(styled->AsCString("font_style", ""), "Bold");
    EXPECT_EQ(styled->AsInt32("font_size", 0), 24);
    EXPECT_FALSE(styled->ExistsName("font_id"));
    EXPECT_EQ(functions.commits, before + 1);
    // Justification buttons store the slot's justification.
    UserSets("sb_font_2", kCommand, "cmd_text_just_right_2");
    EXPECT_STREQ(roScoreboardRecords::FindTextLayer(settings, 2, false)->AsCString("justification", ""),
                 "rv");

    // Reset look: colours, styles and picture go, the box is unticked, one commit.
    const int beforeReset = functions.commits;
    UserSets("sb_reset_look", kCommand, "cmd_sb_reset_look");
    EXPECT_EQ(settings.ChildCount(), 0);
    EXPECT_FALSE(settings.AsBool("use_custom_image", true));
    EXPECT_FALSE(View("use_custom_image")->AsBool(kValue, true));
    EXPECT_EQ(functions.commits, beforeReset + 1);
}

TEST_F(roScoreboardGlassTest, AnEmptyGroupShowsTheMetalPipeTemplates) {
    settings.SetCString("group", "");
    settings.SetCString("name", "");
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Popup("sb_image")->Titles(), (std::vector<std::string>{"Basic", "Top"}));
    EXPECT_EQ(Selected("sb_group"), "Metal Pipe");
    EXPECT_EQ(Selected("sb_image"), "Basic");
}

} // namespace
