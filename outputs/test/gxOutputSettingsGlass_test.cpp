// The output settings window built from the application's description over
// a real document, the real preset store and the real destination manager:
// loading the document's outputs, adding, switching off, renaming and
// removing outputs, and writing the list back on OK only.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "output_settings_test_support.h"

#include "OutputPaneDataSource.h"
#include "OutputPaneDrawCell.h"
#include "ePatois.h"
#include "ewGridSelection.h"
#include "gxActions.h"
#include "gxDestination.h"
#include "gxDestinationManager.h"
#include "RTMPDestinationGlass.h"
#include "gxDocumentKeys.h"
#include "gxOutputSettingsAddDestinationGlass.h"
#include "gxOutputSettingsGlass.h"
#include "moOutputAccessor.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace outsettings_test;

namespace {

// The window as the application makes it; the add dialog is counted, not shown.
class TestOutputSettingsGlass : public gxOutputSettingsGlass {
public:
    using gxOutputSettingsGlass::gxOutputSettingsGlass;
    int dialogs = 0;
    std::vector<std::string> urls;

protected:
    void open_add_dialog() override { ++dialogs; }
    void open_url(const char* url) override { urls.push_back(url); }
};

zRecord* output_record(const char* brand, const char* group, const char* name, int unique, const char* id,
                       bool enabled, const char* preset = "720p 30 fps") {
    auto* r = new zRecord("output");
    moOutputAccessor o(*r);
    o.SetOutputType(moOutputAccessor::kNetworkStream);
    o.SetOutputBranding(brand);
    if (group) o.SetOutputDisplayGroupName(group);
    if (name) o.SetOutputDisplayName(name);
    o.SetOutputUniqueID(unsigned(unique));
    o.SetOutputEnabled(enabled);
    o.SetPresetName(preset);
    o.SetURL("rtmp://127.0.0.1/live");
    o.SetLocationOnServer("stream");
    if (id) r->SetCString("output_id", id);
    return r;
}

class OutputSettingsGlassTest : public GuiFixture {
protected:
    TestOutputSettingsGlass* OpenWindow(const char* destinationID = "") {
        glass = new TestOutputSettingsGlass(*basket, app.get(), destinationID);
        sash = Open(gxOutputSettingsGlass::kGuiFile, gxOutputSettingsGlass::kGuiName, glass);
        glass->WindowShown(true);
        return glass;
    }
    const char* rtmpBrand() { return brandOf("RTMP_FLASH_AFFILIATE_ID"); }
    const char* brandOf(const char* affiliate) {
        for (gxDestination* d : glass->Destinations())
            if (std::string(d->AffiliateID()) == affiliate) return d->DestinationBrand();
        ADD_FAILURE() << "no destination " << affiliate;
        return "";
    }
    void SetDocumentOutputs(std::vector<zRecord*> outputs, const char* lastSelected = nullptr) {
        zRecord list("output_list");
        if (lastSelected) list.SetCString("output_last_selected", lastSelected);
        for (zRecord* o : outputs)
            list.AddChild(o);
        document->SetUserAdvancedOutputSettings(list);
        document->SetDirty(false);
    }
    zRecord DocumentOutputs() {
        zRecord list;
        document->GetUserAdvancedOutputSettings(list);
        return list;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    void CloseAll() {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
    }
    // The rows of the pane: names, group rows in brackets.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (const zRecord* r : glass->PaneSource()->Rows().ChildList()) {
            const std::string name = r->AsCString("name", "");
            rows.push_back(r->ExistsID(OutputPaneDataSource::kIDKey) ? name : "[" + name + "]");
        }
        return rows;
    }
    int RowOf(const char* id) {
        const zRecord& rows = glass->PaneSource()->Rows();
        for (int i = 0; i < rows.ChildCount(); ++i)
            if (std::string(rows.Child(unsigned(i))->AsCString(OutputPaneDataSource::kIDKey, "")) == id)
                return i;
        return -1;
    }
    // The user clicks a row of the pane, as the grid handles a click.
    void Click(int row) {
        sash->LockWrite();
        ewGridSelection::Click(*glass->PaneSource(), row, 0);
        eView* grid = View(gxOutputSettingsGlass::kGridFlowViewName);
        grid->SetInt32(eGridFlow_pi::kSelectionChanged, grid->AsInt32(eGridFlow_pi::kSelectionChanged, 0) + 1,
                       1);
        sash->UnlockWrite();
        wm->Drain();
    }
    void Type(const char* view, const char* text) {
        sash->LockWrite();
        View(view)->SetCString(z4CC("text"), text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    void Pick(const char* view, int index) {
        sash->LockWrite();
        View(view)->SetInt32(kSelected, index, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<std::string> Titles(const zRecord& menu) {
        std::vector<std::string> out;
        for (const zRecord* item : menu.ChildList())
            out.push_back(item->AsCString(z4CC("titl"), ""));
        return out;
    }

    TestOutputSettingsGlass* glass = nullptr;
    eSash* sash = nullptr;
};

TEST_F(OutputSettingsGlassTest, OutputsOfTheDocumentAreLoadedGroupedAndCheckedAgainstTheDestinations) {
    // The brands are only known once the destinations are listed; a first window lists them.
    OpenWindow();
    const std::string rtmp = rtmpBrand();
    const std::string disk = brandOf("RECORD_TO_DISK_MP4_AFFILIATE_ID");
    CloseAll();
    SetDocumentOutputs({output_record(rtmp.c_str(), "rtmp", "Main", 3, "A", true),
                        output_record("Record To Disk Brand", "Disk", "Archive", 4, "B", false),
                        output_record("No Such Brand", "Gone", "Lost", 5, "C", true),
                        output_record(rtmp.c_str(), "Backup", "Second", 6, "D", true)},
                       "B");
    ASSERT_EQ(disk, gxOutputSettingsGlass::kDiskMP4Brand);
    OpenWindow();
    // The output of an unknown brand is dropped; groups in name order without case.
    ASSERT_EQ(glass->Outputs().size(), 3u);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"[Backup]", "Second", "[Disk]", "Archive", "[rtmp]", "Main"}));
    // The old disk brand is read as the MP4 one, and its output is off.
    const OutputAccessor* archive = glass->Outputs()[1];
    EXPECT_STREQ(moOutputAccessor(const_cast<zRecord&>(archive->record)).OutputBranding(), disk.c_str());
    EXPECT_TRUE(archive->disabled);
    // The output selected last is selected again, with its destination's panel.
    EXPECT_STREQ(glass->CurrentOutputID(), "B");
    ASSERT_NE(glass->CurrentDestination(), nullptr);
    EXPECT_STREQ(glass->CurrentDestination()->AffiliateID(), "RECORD_TO_DISK_MP4_AFFILIATE_ID");
    EXPECT_STREQ(glass->PaneSource()->SelectedID(), "B");
    EXPECT_EQ(glass->dialogs, 0);
    zRecord info;
    glass->GetWindowInformation(info);
    EXPECT_EQ(info.As4CCCC(z4CC("winC"), 0), gxOutputSettingsGlass::kWindowClass);
}

// The video service's destination as far as the window needs it: its brand.
class ServiceDestination : public RTMPDestinationGlass {
public:
    explicit ServiceDestination(ePurse& purse) : RTMPDestinationGlass(purse, true) {}
    const char* DestinationBrand() override { return gxOutputSettingsGlass::kServiceBrand; }
    const char* AffiliateID() override { return "SERVICE_TEST_AFFILIATE_ID"; }
};

// The analytics page of the video service's live event: the event id the
// service gave is one query value, whatever characters it holds.
TEST_F(OutputSettingsGlassTest, TheControlRoomPageNamesTheLiveEventAsOneQueryValue) {
    gxDestinationManager::Providers providers;
    providers.onlineServices = [](ePurse& purse, gxAppFunctions*, gxDestinationManager::DestinationList& out) {
        out.push_back(new ServiceDestination(purse));
    };
    gxDestinationManager::SetProviders(providers);
    const struct {
        const char* event;
        const char* url; // null: nothing opens
    } cases[] = {
        {"abc123", "https://studio.vidmoor.invalid/live_event_analytics?v=abc123"},
        {"a b&v=2#top", "https://studio.vidmoor.invalid/live_event_analytics?v=a%20b%26v%3D2%23top"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        zRecord* service = output_record(gxOutputSettingsGlass::kServiceBrand, "Service", "Live", 7, "V", true);
        service->SetCString("event_id", c.event);
        SetDocumentOutputs({service});
        OpenWindow();
        ASSERT_EQ(glass->Outputs().size(), 1u) << "the service's destination reads its output";
        EXPECT_TRUE(glass->HandleCommand("cmd_open_webpage_for_control_room"));
        EXPECT_EQ(glass->urls, c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        CloseAll();
    }
    gxDestinationManager::SetProviders(gxDestinationManager::Providers());
}

// The pane draws its rows as a list: one row under the other, as wide as
// the pane's column, the on/off picture only on output rows.
TEST_F(OutputSettingsGlassTest, ThePaneDrawsEveryRowAsAListLine) {
    OpenWindow();
    const std::string rtmp = rtmpBrand();
    CloseAll();
    SetDocumentOutputs({output_record(rtmp.c_str(), "rtmp", "Main", 3, "A", true),
                        output_record(rtmp.c_str(), "rtmp", "Backup", 4, "B", false)});
    OpenWindow();
    auto* grid = dynamic_cast<eGridFlow_pi*>(View(gxOutputSettingsGlass::kGridFlowViewName));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->DataSource(), glass->PaneSource());
    eGridDrawCell* cell = grid->draw_cell();
    ASSERT_NE(dynamic_cast<OutputPaneDrawCell*>(cell), nullptr) << "the pane has no cell to draw its rows";
    const zRect area(0, 0, 219, 399);
    zRect rows[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(grid->GetCellRect(&rows[i], area, i), 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].left, 0);
        EXPECT_EQ(rows[i].right - rows[i].left + 1, 216);
        EXPECT_GE(rows[i].bottom - rows[i].top + 1, 16) << "a row is lower than its picture";
        if (i > 0) EXPECT_EQ(rows[i].top, rows[i - 1].bottom + 1);
    }
    // The group row has no picture; each output row shows its state.
    glass->PaneSource()->Cursor_Set(0, 0);
    EXPECT_EQ(glass->PaneSource()->CursorPictureName(), nullptr);
    glass->PaneSource()->Cursor_Set(RowOf("B"), 0);
    EXPECT_STREQ(glass->PaneSource()->CursorPictureName(), gxOutputSettingsGlass::kLedNameInactive);
}

TEST_F(OutputSettingsGlassTest, ADocumentWithoutOutputsAsksForADestinationAtOnce) {
    OpenWindow();
    EXPECT_EQ(glass->dialogs, 1);
    EXPECT_TRUE(glass->Outputs().empty());
    EXPECT_FALSE(View("output_settings_container")->IsVisible(false));
    EXPECT_TRUE(View("btn_remove_destination")->IsGhosted(false));
    // Cancelling the dialog closes the window a moment later.
    zRecord answer;
    answer.SetCString(gxOutputSettingsAddDestinationGlass::kDestinationId, "NONE");
    glass->WindowModalCustom_Response(gxOutputSettingsGlass::kAddDialogKind, answer);
    EXPECT_TRUE(glass->ClosePending());
    EXPECT_EQ(wm->WindowCount(), 1);
    glass->Ticker_Tick(0);
    wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 0);
    // Nothing reached the document.
    EXPECT_FALSE(document->HasUserAdvancedOutputSettings());
}

TEST_F(OutputSettingsGlassTest, AddedOutputsGetFreshIdsAndReachTheDocumentOnlyOnOK) {
    SetDocumentOutputs({});
    OpenWindow();
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    glass->HandleCommand("cmd_add_output_WOWZA_FLASH_AFFILIATE_ID   trailing words");
    ASSERT_EQ(glass->Outputs().size(), 2u);
    std::set<std::string> guids, ids;
    std::vector<unsigned> unique;
    for (const OutputAccessor* o : glass->Outputs()) {
        moOutputAccessor access(const_cast<zRecord&>(o->record));
        guids.insert(access.OutputGUID() ? access.OutputGUID() : "");
        ids.insert(o->id.Str());
        unique.push_back(access.OutputUniqueID());
        EXPECT_TRUE(access.OutputEnabled());
        EXPECT_FALSE(o->disabled);
    }
    EXPECT_EQ(guids.size(), 2u);
    EXPECT_EQ(guids.count(""), 0u);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(unique, (std::vector<unsigned>{1, 2}));
    // The new output is the selected one, with its destination.
    EXPECT_STREQ(glass->CurrentOutputID(), glass->Outputs()[1]->id.Str());
    EXPECT_STREQ(glass->CurrentDestination()->AffiliateID(), "WOWZA_FLASH_AFFILIATE_ID");
    EXPECT_STREQ(glass->PaneSource()->SelectedID(), glass->Outputs()[1]->id.Str());
    // The preset popup picked a preset the destination takes; the output carries it.
    const char* preset = moOutputAccessor(const_cast<zRecord&>(glass->Outputs()[1]->record)).PresetName();
    ASSERT_NE(preset, nullptr);
    EXPECT_NE(std::string(preset), "");
    EXPECT_TRUE(DocumentOutputs().ChildCount() == 0) << "nothing is written before OK";

    const std::string first = glass->Outputs()[0]->id.Str(), second = glass->Outputs()[1]->id.Str();
    glass->HandleCommand("cmd_ok");
    wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 0);
    const zRecord saved = DocumentOutputs();
    ASSERT_EQ(saved.ChildCount(), 2);
    EXPECT_STREQ(saved.Child(0)->AsCString("output_id", ""), first.c_str());
    EXPECT_STREQ(saved.Child(1)->AsCString("output_id", ""), second.c_str());
    EXPECT_STREQ(saved.AsCString("output_last_selected", ""), second.c_str());
    for (const zRecord* r : saved.ChildList()) {
        EXPECT_TRUE(r->AsBool("output_settings_complete", false));
        EXPECT_TRUE(moOutputAccessor(const_cast<zRecord&>(*r)).OutputEnabled());
    }
    EXPECT_EQ(document->GetAdvancedSettingMaxUniqueID(), 2);
}

TEST_F(OutputSettingsGlassTest, ClickingTheSelectedRowSwitchesItsOutputOffAndOKSavesThat) {
    OpenWindow();
    const std::string rtmp = rtmpBrand();
    CloseAll();
    SetDocumentOutputs({output_record(rtmp.c_str(), "rtmp", "Main", 7, "A", true),
                        output_record(rtmp.c_str(), "rtmp", "Other", 9, "B", true)});
    OpenWindow();
    ASSERT_STREQ(glass->CurrentOutputID(), "A");
    const int row = RowOf("A");
    ASSERT_GE(row, 0);
    glass->PaneSource()->Cursor_Set(row, 0);
    EXPECT_STREQ(glass->PaneSource()->CursorPictureName(), gxOutputSettingsGlass::kLedNameActive);
    Click(row); // already selected: off
    EXPECT_TRUE(glass->Outputs()[0]->disabled);
    glass->PaneSource()->Cursor_Set(row, 0);
    EXPECT_STREQ(glass->PaneSource()->CursorPictureName(), gxOutputSettingsGlass::kLedNameInactive);
    Click(RowOf("B")); // another row: only selected
    EXPECT_STREQ(glass->CurrentOutputID(), "B");
    EXPECT_FALSE(glass->Outputs()[1]->disabled);
    // Renaming the current output and a new unique id on the next add.
    Type(gxOutputSettingsGlass::kSettingsNameViewName, "Renamed");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[rtmp]", "Main", "Renamed"}));
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    EXPECT_EQ(moOutputAccessor(glass->Outputs()[2]->record).OutputUniqueID(), 10u);

    glass->HandleCommand("cmd_ok");
    wm->Drain();
    const zRecord saved = DocumentOutputs();
    ASSERT_EQ(saved.ChildCount(), 3);
    EXPECT_FALSE(moOutputAccessor(*saved.Child(0)).OutputEnabled());
    EXPECT_FALSE(saved.Child(0)->AsBool("output_settings_complete", true));
    EXPECT_TRUE(saved.Child(1)->AsBool("output_settings_complete", false));
    EXPECT_STREQ(saved.Child(1)->AsCString("output_user_name", ""), "Renamed");
    EXPECT_STREQ(moOutputAccessor(*saved.Child(1)).OutputDisplayName(), "Renamed");
    EXPECT_TRUE(document->IsDirty());
}

TEST_F(OutputSettingsGlassTest, CancelKeepsTheDocumentsOutputs) {
    OpenWindow();
    const std::string rtmp = rtmpBrand();
    CloseAll();
    SetDocumentOutputs({output_record(rtmp.c_str(), "rtmp", "Main", 1, "A", true)});
    OpenWindow();
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    Click(RowOf("A"));
    Click(RowOf("A"));
    glass->HandleCommand("cmd_cancel");
    wm->Drain();
    EXPECT_EQ(wm->WindowCount(), 0);
    const zRecord kept = DocumentOutputs();
    ASSERT_EQ(kept.ChildCount(), 1);
    EXPECT_TRUE(moOutputAccessor(*kept.Child(0)).OutputEnabled());
    EXPECT_FALSE(document->IsDirty());
}

TEST_F(OutputSettingsGlassTest, RemovingAnOutputSelectsItsNeighbour) {
    OpenWindow();
    const std::string rtmp = rtmpBrand();
    CloseAll();
    const struct {
        const char* remove;
        const char* then;
        size_t left;
    } cases[] = {{"B", "C", 2}, {"C", "B", 2}, {"A", "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remove);
        if (std::string(c.remove) == "A")
            SetDocumentOutputs({output_record(rtmp.c_str(), "rtmp", "one", 1, "A", true)});
        else
            SetDocumentOutputs({output_record(rtmp.c_str(), "rtmp", "one", 1, "A", true),
                                output_record(rtmp.c_str(), "rtmp", "two", 2, "B", true),
                                output_record(rtmp.c_str(), "rtmp", "three", 3, "C", true)});
        OpenWindow();
        Click(RowOf(c.remove));
        ASSERT_STREQ(glass->CurrentOutputID(), c.remove);
        glass->HandleCommand("cmd_rm_destination");
        EXPECT_EQ(glass->Outputs().size(), c.left);
        EXPECT_STREQ(glass->CurrentOutputID(), c.then);
        EXPECT_STREQ(glass->PaneSource()->SelectedID(), c.then);
        EXPECT_EQ(glass->dialogs, c.left == 0 ? 1 : 0) << "the add dialog opens for an empty list";
        if (c.left == 0) {
            EXPECT_EQ(glass->CurrentDestination(), nullptr);
            EXPECT_TRUE(View(gxOutputSettingsGlass::kOuputContainerName)->Child(0) == nullptr);
        }
        glass->HandleCommand("cmd_cancel");
        wm->Drain();
    }
}

TEST_F(OutputSettingsGlassTest, DestinationPopupListsSectionsAndChangingDestinationKeepsNameFlagAndPreset) {
    OpenWindow();
    const std::string rtmp = rtmpBrand();
    CloseAll();
    zRecord* main = output_record(rtmp.c_str(), "rtmp", "Main", 1, "A", true, "1080p 30 fps");
    main->SetCString("output_user_name", "My stream");
    SetDocumentOutputs({main});
    OpenWindow();
    // Server first, then disk, then QuickTime streaming, then the services shown.
    std::vector<int> kinds;
    for (const zRecord* item : glass->DestinationMenu().ChildList()) {
        if (std::string(item->AsCString(z4CC("titl"), "")) == "---") {
            kinds.push_back(-1);
            continue;
        }
        kinds.push_back(glass->Destinations()[size_t(item->AsInt32("outputListIndex", 0))]->InternalType());
    }
    EXPECT_EQ(kinds, (std::vector<int>{2, -1, 1, 1, -1, 3, 3, -1, 0, 0}))
        << "RTMP, disk, QuickTime, services";
    const zRecord& items = static_cast<TestPopup*>(View("destination_popup"))->items;
    const int shown = View("destination_popup")->AsInt32(kSelected, -1);
    ASSERT_GE(shown, 0);
    EXPECT_STREQ(items.Child(unsigned(shown))->AsCString("affiliate", ""), "RTMP_FLASH_AFFILIATE_ID");

    // The user picks the Wowza server for the output.
    int wowza = -1;
    for (int i = 0; i < items.ChildCount(); ++i)
        if (std::string(items.Child(unsigned(i))->AsCString("affiliate", "")) == "WOWZA_FLASH_AFFILIATE_ID")
            wowza = i;
    ASSERT_GE(wowza, 0);
    Click(RowOf("A"));
    EXPECT_TRUE(glass->Outputs()[0]->disabled);
    Pick("destination_popup", wowza);
    ASSERT_STREQ(glass->CurrentDestination()->AffiliateID(), "WOWZA_FLASH_AFFILIATE_ID");
    moOutputAccessor access(glass->Outputs()[0]->record);
    EXPECT_STREQ(access.OutputBranding(), glass->CurrentDestination()->DestinationBrand());
    EXPECT_STREQ(access.OutputDisplayName(), "My stream");
    EXPECT_STREQ(access.PresetName(), "1080p 30 fps");
    EXPECT_TRUE(glass->Outputs()[0]->disabled);
}

TEST_F(OutputSettingsGlassTest, DetailsShowBitRateAndTheMemoryAStreamDelayTakes) {
    SetDocumentOutputs({});
    OpenWindow();
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    glass->selectPreset("720p 30 fps");
    // The rate comes from the format's plug-in; without one it is unknown and not shown.
    int rate = 0;
    if (gxEncoderPresets::Default()->GetBitRateForPreset("720p 30 fps", &rate) != 0) rate = 0;
    EXPECT_EQ(std::string(View(gxOutputSettingsGlass::kBitrateViewName)->AsCString(z4CC("titl"), "")),
              rate > 0 ? std::to_string(rate / 1000) + " k" : "");
    EXPECT_TRUE(View(gxOutputSettingsGlass::kFlowOutputStreamDelay)->IsVisible(false));
    EXPECT_FALSE(View(gxOutputSettingsGlass::kFlowOutputEstimatedMemory)->IsVisible(false));
    const struct {
        const char* typed;
        int delay;
        bool memoryShown;
    } cases[] = {{"10", 10, true}, {"-3", 10, true}, {"abc", 10, true}, {"0", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(gxOutputSettingsGlass::kStreamDelayViewName, c.typed);
        EXPECT_EQ(moOutputAccessor(glass->CurrentOutput()->record).FlashStreamingDelay(), c.delay);
        EXPECT_EQ(View(gxOutputSettingsGlass::kFlowOutputEstimatedMemory)->IsVisible(false), c.memoryShown);
        if (c.memoryShown)
            EXPECT_EQ(
                std::string(View(gxOutputSettingsGlass::kStreamEstimatedMemory)->AsCString(z4CC("titl"), "")),
                std::to_string((long long)rate * c.delay / 8000) + " KB");
    }
}

TEST_F(OutputSettingsGlassTest, PresetPopupOffersWhatTheDestinationTakesAndKeepsAHiddenCurrentPreset) {
    SetDocumentOutputs({});
    OpenWindow();
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    std::vector<std::string> titles = Titles(glass->PresetMenu());
    ASSERT_FALSE(titles.empty());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "720p 30 fps"), titles.end());
    // A QuickTime streaming preset does not suit an RTMP server.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "720p 30 fps (QuickTime streaming)"), titles.end());
    EXPECT_NE(titles.front(), "---");
    // Hiding the current preset keeps it offered to this output; another hidden one goes.
    glass->selectPreset("1080p 30 fps");
    app->SetPresetVisiblityState("1080p 30 fps", false, true);
    app->SetPresetVisiblityState("480p 30 fps", false, true);
    glass->handle_Default(
        gxEncoderPresets::kMessage,
        [] {
            static zRecord m;
            m.SetInt32("exportPresetMsg", 222);
            return &m;
        }(),
        nullptr, nullptr);
    titles = Titles(glass->PresetMenu());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "1080p 30 fps"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "480p 30 fps"), titles.end());
    const int shown = View(gxOutputSettingsGlass::kPresetPopupViewName)->AsInt32(kSelected, -1);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(titles[size_t(shown)], "1080p 30 fps");
}

TEST_F(OutputSettingsGlassTest, EditsInTheDestinationsPanelReachTheOutput) {
    SetDocumentOutputs({});
    OpenWindow();
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    wm->Drain();
    ASSERT_NE(View("flash_server_address"), nullptr) << "the RTMP panel is embedded";
    // A new output starts with a local server and stream name; without a stream name the
    // destination reports itself not configured until one is typed.
    eView* state = View(gxOutputSettingsGlass::kConfigStateViewName);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->IsVisible(false));
    Type("flash_stream_name", "");
    EXPECT_TRUE(state->IsVisible(false));
    EXPECT_STREQ(state->AsCString(z4CC("titl"), ""), ePatois::Lookup("p_output_settings_msg_not_configured"));
    Type("flash_server_address", "rtmp://192.0.2.9/app");
    EXPECT_TRUE(state->IsVisible(false)) << "no stream name yet";
    Type("flash_stream_name", "event");
    EXPECT_FALSE(state->IsVisible(false));
    EXPECT_STREQ(state->AsCString(z4CC("titl"), "?"), "");
    moOutputAccessor access(glass->CurrentOutput()->record);
    EXPECT_STREQ(access.URL(), "rtmp://192.0.2.9/app");
    EXPECT_STREQ(access.LocationOnServer(), "event");
    EXPECT_EQ(std::string(View(gxOutputSettingsGlass::kLocationViewName)->AsCString(z4CC("titl"), "")),
              "rtmp://192.0.2.9/app/event");
    // Another destination replaces the panel.
    glass->HandleCommand("cmd_add_output_RECORD_TO_DISK_MP4_AFFILIATE_ID");
    EXPECT_EQ(View(gxOutputSettingsGlass::kOuputContainerName)->Child(1), nullptr) << "one panel at a time";
}

// Every built-in destination embeds the panel of the application's resources
// with the views its glass edits, and what is typed into the panel reaches
// the document on OK.
TEST_F(OutputSettingsGlassTest, EveryBuiltInDestinationsPanelEditsItsOutput) {
    const struct {
        const char* affiliate;
        std::vector<const char*> views;
        const char* typedView; // a text view whose text becomes...
        const char* text;
        const char* key; // ...this key of the saved output
    } cases[] = {
        {"RTMP_FLASH_AFFILIATE_ID",
         {"flash_server_address", "flash_stream_name", "flash_user_agent_popup"},
         "flash_stream_name",
         "camera2",
         "output_location"},
        {"AZURE_FLASH_AFFILIATE_ID",
         {"flash_server_address", "flash_stream_name", "flash_user_agent_popup"},
         "flash_server_address",
         "rtmp://192.0.2.7/azure",
         "output_url"},
        {"WOWZA_FLASH_AFFILIATE_ID",
         {"flash_server_address", "flash_stream_name", "flash_user_agent_popup"},
         "flash_server_address",
         "rtmp://192.0.2.8/wowza",
         "output_url"},
        {"RECORD_TO_DISK_MP4_AFFILIATE_ID",
         {"output_local_file", "output_auto_increment"},
         "output_local_file",
         "/tmp/show/take1.mp4",
         "output_url"},
        {"RECORD_TO_DISK_MOV_AFFILIATE_ID",
         {"output_local_file", "output_auto_increment"},
         "output_local_file",
         "/tmp/show/take1.mov",
         "output_url"},
        {"QT_UNICAST_AFFILIATE_ID",
         {"output_unicast_address", "enc_video_port", "enc_audio_port"},
         "output_unicast_address",
         "192.0.2.10",
         "output_url"},
        {"QT_MULTICAST_AFFILIATE_ID",
         {"output_multi_address_video", "output_multi_address_audio", "output_multi_address_v_port",
          "output_multi_address_a_port", "output_multi_ttl"},
         "output_multi_address_video",
         "233.1.2.3",
         "multicast_video_address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.affiliate);
        SetDocumentOutputs({});
        OpenWindow();
        glass->HandleCommand((std::string("cmd_add_output_") + c.affiliate).c_str());
        wm->Drain();
        ASSERT_NE(glass->CurrentDestination(), nullptr);
        ASSERT_STREQ(glass->CurrentDestination()->AffiliateID(), c.affiliate);
        for (const char* view : c.views)
            EXPECT_NE(View(view), nullptr) << view << " is in the panel";
        ASSERT_NE(View(c.typedView), nullptr);
        Type(c.typedView, c.text);
        glass->HandleCommand("cmd_ok");
        wm->Drain();
        const zRecord saved = DocumentOutputs();
        ASSERT_EQ(saved.ChildCount(), 1);
        EXPECT_STREQ(saved.Child(0)->AsCString(c.key, ""), c.text);
        CloseAll();
    }
}

TEST_F(OutputSettingsGlassTest, SavingWithTheAutomaticAspectRatioTakesTheLargestEnabledVideo) {
    SetDocumentOutputs({});
    document->SetAspectRatioType(gx_document_keys::kAspectAuto);
    OpenWindow();
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    glass->selectPreset("480p 30 fps");
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    glass->selectPreset("720p 30 fps");
    glass->HandleCommand("cmd_add_output_RTMP_FLASH_AFFILIATE_ID");
    glass->selectPreset("1080p 30 fps");
    Click(RowOf(glass->CurrentOutputID())); // the 1080p output is switched off
    ASSERT_TRUE(glass->Outputs()[2]->disabled);
    glass->HandleCommand("cmd_ok");
    wm->Drain();
    int width = 0, height = 0;
    ASSERT_TRUE(document->GetCustomAspectRatio(&width, &height));
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
}

} // namespace
