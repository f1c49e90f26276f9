// The destination dialogs over the real destination manager: the add dialog's
// answer, and the list editor's flags, partner documents added from a
// loopback HTTPS server (bad ones giving their alerts) and removed.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "output_settings_test_support.h"
#include "gxDestinationTestSupport.h"

#include "gxDestination.h"
#include "gxEditDestinationsGlass.h"
#include "gxOutputSettingsAddDestinationGlass.h"
#include "gxOutputSettingsGlass.h"
#include "moOutputAccessor.h"

#include <string>
#include <vector>

using namespace outsettings_test;

namespace {

class QuietOutputSettingsGlass : public gxOutputSettingsGlass {
public:
    using gxOutputSettingsGlass::gxOutputSettingsGlass;

protected:
    void open_add_dialog() override {}
};

class TestEditGlass : public gxEditDestinationsGlass {
public:
    using gxEditDestinationsGlass::gxEditDestinationsGlass;
    std::vector<std::string> alerts;

protected:
    void show_error(const char* message, const char* informative) override {
        alerts.push_back(std::string(message) + "|" + informative);
    }
};

class DestinationDialogsTest : public GuiFixture {
protected:
    std::vector<std::string> Names(DestDataSource& source) {
        std::vector<std::string> names;
        for (int i = 0; i < source.Count(); ++i)
            names.push_back(source.DestinationAt(i)->AffiliateID());
        return names;
    }
};

TEST_F(DestinationDialogsTest, TheAddDialogAnswersTheChosenAffiliateOrNone) {
    auto* settings = new QuietOutputSettingsGlass(*basket, app.get(), "");
    Open(gxOutputSettingsGlass::kGuiFile, gxOutputSettingsGlass::kGuiName, settings);
    const struct {
        const char* command;
        const char* pick; // affiliate to select, or null
        const char* answer;
    } cases[] = {
        {"cmd_cancel", "WOWZA_FLASH_AFFILIATE_ID", "NONE"},
        {"cmd_ok", "WOWZA_FLASH_AFFILIATE_ID", "WOWZA_FLASH_AFFILIATE_ID"},
        {"cmd_ok", "RECORD_TO_DISK_MOV_AFFILIATE_ID", "RECORD_TO_DISK_MOV_AFFILIATE_ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.pick);
        auto* dialog = new gxOutputSettingsAddDestinationGlass(app.get(), *app->Purse(), 0, settings, "");
        eSash* sash = Open(gxOutputSettingsGlass::kGuiFile, gxOutputSettingsAddDestinationGlass::kGuiName, dialog);
        // The dialog offers the window's destination popup.
        int selected = 0;
        zRecord expected;
        settings->buildOutputPopupMenu(expected, selected, "");
        ASSERT_EQ(dialog->Menu().ChildCount(), expected.ChildCount());
        EXPECT_TRUE(sash->ViewFindByName("edit_dest_btn")->IsVisible(false));
        int index = -1;
        for (int i = 0; i < dialog->Menu().ChildCount(); ++i)
            if (std::string(dialog->Menu().Child(unsigned(i))->AsCString("affiliate", "")) == c.pick) index = i;
        ASSERT_GE(index, 0);
        sash->ViewFindByName("destination_popup")->SetInt32(kSelected, index, 0);
        ASSERT_TRUE(dialog->HandleCommand(c.command));
        std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
        ASSERT_TRUE(result);
        EXPECT_STREQ(result->AsCString(gxOutputSettingsAddDestinationGlass::kDestinationId, ""), c.answer);
        // The answer reaches the window: an output for the destination.
        const size_t before = settings->Outputs().size();
        settings->WindowModalCustom_Response(gxOutputSettingsGlass::kAddDialogKind, *result);
        if (std::string(c.answer) != "NONE") {
            ASSERT_EQ(settings->Outputs().size(), before + 1);
            EXPECT_STREQ(settings->CurrentDestination()->AffiliateID(), c.answer);
        }
        wm->Drain();
    }
}

TEST_F(DestinationDialogsTest, TheEditorListsOnlyServicesAndStoresFlagsOnSave) {
    gxDestinationManager* manager = gxDestinationManager::Default();
    auto* editor = new TestEditGlass(app->Purse(), manager, "");
    Open(gxEditDestinationsGlass::kGuiFile, gxEditDestinationsGlass::kGuiName, editor);
    EXPECT_EQ(Names(editor->Source()),
              (std::vector<std::string>{"AZURE_FLASH_AFFILIATE_ID", "WOWZA_FLASH_AFFILIATE_ID"}));
    for (int i = 0; i < editor->Source().Count(); ++i)
        EXPECT_TRUE(editor->Source().IsVisible(i));
    editor->Source().Cursor_Set(1, 0);
    editor->Source().Cursor_SetCheckbox(DestDataSource::kVisibleID, false);
    EXPECT_FALSE(editor->Source().IsVisible(1));
    EXPECT_TRUE(editor->Source().IsVisible(0)) << "only the row's own flag changes";
    // Nothing is stored before save.
    std::vector<gxDestination*> all;
    manager->GetCompleteDestinationList(*app->Purse(), all);
    gxDestination* wowza = nullptr;
    for (gxDestination* d : all)
        if (std::string(d->AffiliateID()) == "WOWZA_FLASH_AFFILIATE_ID") wowza = d;
    ASSERT_NE(wowza, nullptr);
    EXPECT_TRUE(manager->IsDestinationVisible(wowza));
    editor->HandleCommand("cmd_save");
    wm->Drain();
    EXPECT_FALSE(manager->IsDestinationVisible(wowza));

    // The output settings window's popup no longer offers it unless an output uses it.
    auto output_of = [](const char* brand) {
        zRecord list("output_list");
        auto* r = new zRecord("output");
        moOutputAccessor o(*r);
        o.SetOutputType(moOutputAccessor::kNetworkStream);
        o.SetOutputBranding(brand);
        o.SetOutputDisplayGroupName("g");
        o.SetOutputDisplayName("n");
        o.SetOutputEnabled(true);
        list.AddChild(r);
        return list;
    };
    auto* settings = new QuietOutputSettingsGlass(*basket, app.get(), "");
    Open(gxOutputSettingsGlass::kGuiFile, gxOutputSettingsGlass::kGuiName, settings);
    auto offers = [&](const char* affiliate) {
        zRecord menu;
        int selected = 0;
        settings->buildOutputPopupMenu(menu, selected, "");
        for (const zRecord* item : menu.ChildList())
            if (std::string(item->AsCString("affiliate", "")) == affiliate) return true;
        return false;
    };
    EXPECT_FALSE(offers("WOWZA_FLASH_AFFILIATE_ID"));
    EXPECT_TRUE(offers("AZURE_FLASH_AFFILIATE_ID"));
    // Asked for a destination that is not offered, the first one is taken.
    settings->HandleCommand("cmd_add_output_WOWZA_FLASH_AFFILIATE_ID");
    EXPECT_STRNE(settings->CurrentDestination()->AffiliateID(), "WOWZA_FLASH_AFFILIATE_ID");
    document->SetUserAdvancedOutputSettings(output_of(wowza->DestinationBrand()));
    auto* withOutput = new QuietOutputSettingsGlass(*basket, app.get(), "");
    Open(gxOutputSettingsGlass::kGuiFile, gxOutputSettingsGlass::kGuiName, withOutput);
    zRecord menu;
    int selected = 0;
    withOutput->buildOutputPopupMenu(menu, selected, "");
    bool offered = false;
    for (const zRecord* item : menu.ChildList())
        offered = offered || std::string(item->AsCString("affiliate", "")) == "WOWZA_FLASH_AFFILIATE_ID";
    EXPECT_TRUE(offered) << "a destination an output uses stays offered";
    for (gxDestination* d : all)
        delete d;
}

TEST_F(DestinationDialogsTest, PartnerDocumentsAreAddedAndBadOnesGiveTheirAlert) {
    destination_test::PartnerServer server(dir / "server");
    const std::string base = server.url("");
    server.serve("/good.xml",
                 "<partner><channel_discovery_service url=\"" + base +
                     "/discover\"/><branding><e location=\"destination\" click=\"https://p.invalid/\" image=\"" + base +
                     "/p.png\"><title language=\"en\" text=\"Good TV\"/></e></branding><formats/></partner>");
    server.serve("/p.png", "png", "image/png");
    server.serve("/garbage.xml", "this is < not xml");
    gxDestinationManager* manager = gxDestinationManager::Default();
    auto* editor = new TestEditGlass(app->Purse(), manager, "");
    Open(gxEditDestinationsGlass::kGuiFile, gxEditDestinationsGlass::kGuiName, editor);
    const size_t before = size_t(editor->Source().Count());

    // An empty address adds nothing and says nothing; cancel likewise.
    editor->WindowModalRequest_Response(gxEditDestinationsGlass::kURLRequest, 1, "");
    editor->WindowModalRequest_Response(gxEditDestinationsGlass::kURLRequest, 2, (base + "/good.xml").c_str());
    EXPECT_TRUE(editor->alerts.empty());
    EXPECT_EQ(size_t(editor->Source().Count()), before);

    const struct {
        std::string url;
        std::string alert;
    } failures[] = {
        // A fetch that fails with nothing cached is no document at all.
        {"https://127.0.0.1:1/refused.xml",
         "p_edit_destinations_glass_invalid_url|p_edit_destinations_glass_invalid_url2"},
        {base + "/garbage.xml", "p_edit_destinations_glass_invalid_url|p_edit_destinations_glass_invalid_url2"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.url);
        editor->alerts.clear();
        editor->WindowModalRequest_Response(gxEditDestinationsGlass::kURLRequest, 1, f.url.c_str());
        ASSERT_EQ(editor->alerts.size(), 1u);
        EXPECT_EQ(editor->alerts[0], f.alert);
        EXPECT_EQ(size_t(editor->Source().Count()), before);
    }

    editor->alerts.clear();
    editor->WindowModalRequest_Response(gxEditDestinationsGlass::kURLRequest, 1, (base + "/good.xml").c_str());
    EXPECT_TRUE(editor->alerts.empty());
    ASSERT_EQ(size_t(editor->Source().Count()), before + 1);
    int row = -1;
    for (int i = 0; i < editor->Source().Count(); ++i)
        if (std::string(editor->Source().DestinationAt(i)->DestinationName()) == "Good TV") row = i;
    ASSERT_GE(row, 0);
    // Removing it: nothing without a selection, then the selected row's partner.
    editor->HandleCommand("cmd_url_remove");
    EXPECT_EQ(size_t(editor->Source().Count()), before + 1);
    editor->Source().Select_Row(row, true);
    editor->HandleCommand("cmd_url_remove");
    EXPECT_EQ(size_t(editor->Source().Count()), before);
    EXPECT_TRUE(manager->UserDestinations().empty());
}

TEST(DestinationEditorErrors, EachAddFailureHasItsMessage) {
    const struct {
        int result;
        const char* message;
        const char* informative;
    } cases[] = {
        {1, "p_edit_destinations_glass_http_failure1", "p_edit_destinations_glass_http_failure2"},
        {3, "p_edit_destinations_glass_no_document1", "p_edit_destinations_glass_no_document2"},
        {5, "p_edit_destinations_glass_malformedxml", "p_edit_destinations_glass_malformedxml_format"},
        {6, "p_edit_destinations_glass_malformedxml", "p_edit_destinations_glass_malformedxml_document"},
        {7, "p_edit_destinations_glass_malformedxml", "p_edit_destinations_glass_malformedxml_branding"},
        {2, "p_edit_destinations_glass_invalid_url", "p_edit_destinations_glass_invalid_url2"},
        {4, "p_edit_destinations_glass_invalid_url", "p_edit_destinations_glass_invalid_url2"},
        {-9, "p_edit_destinations_glass_invalid_url", "p_edit_destinations_glass_invalid_url2"},
    };
    for (const auto& c : cases) {
        const char* message = nullptr;
        const char* informative = nullptr;
        gxEditDestinationsGlass::ErrorKeys(c.result, &message, &informative);
        EXPECT_STREQ(message, c.message) << c.result;
        EXPECT_STREQ(informative, c.informative) << c.result;
    }
}

} // namespace
