// The main-window state view over a record of a real document table: panel
// flags, transition popups, layer parts, the saved form and its restoring,
// observers and two threads at once.
#include <gtest/gtest.h>

#include "../../vesk/zoza/test/observer_test_support.h"
#include "gxMasterLayer.h"
#include "gxmState.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using observer_test::CountingHandler;
using observer_test::RecordingObserver;

constexpr unsigned int kCont = z4CC("cont");
constexpr unsigned int kType = z4CC("type");
constexpr unsigned int kSele = z4CC("sele");
constexpr unsigned int kRuni = z4CC("runi");
constexpr unsigned int kTitle = z4CC("titl");

// A popup menu: one item per unique id (null: an item without one).
zRecord make_menu(std::vector<const char*> ids) {
    zRecord menu;
    for (const char* id : ids) {
        zRecord* item = new zRecord;
        if (id) {
            item->SetCString(kRuni, id);
            item->SetCString(kTitle, (std::string("title of ") + id).c_str());
        }
        menu.AddChild(item);
    }
    return menu;
}

std::vector<std::string> unique_ids(const zRecord& menu) {
    std::vector<std::string> out;
    for (const zRecord* item : menu.ChildList())
        out.push_back(item->AsCString(kRuni, "(none)"));
    return out;
}

// A slot-indexed document table with one state record under its root.
class GxmStateTest : public ::testing::Test {
protected:
    GxmStateTest() : table("document", zTable::kSlotIndex, nullptr) {
        table.LockWrite();
        stateID = table.InsertRecord(new zRecord);
        table.UnlockWrite();
        state.Set(&table, record());
    }
    zRecord* record() { return table.GetRecord(stateID); }
    zRecord* transition_part() {
        gxmState::Transition t;
        EXPECT_EQ(0, state.GetTransition(t));
        return record()->FindChildByInt32Variable(kCont, static_cast<int>(z4CC("tran")), false, -1);
    }
    int validate() {
        table.LockRead();
        int result = table.Validate();
        table.UnlockRead();
        return result;
    }

    zTable table;
    int stateID = 0;
    gxmState state;
};

// ---------------------------------------------------------------------------
// Flags

struct FlagCase {
    const char* name;
    void (gxmState::*set)(bool);
    bool (gxmState::*get)(bool) const; // null: the flag has no getter
};

const FlagCase kFlags[] = {
    {"show_layer_panel", &gxmState::SetShowLayerPanel, &gxmState::IsLayerPanelShown},
    {"shot_list_hidden", &gxmState::SetHideShotList, &gxmState::IsShotListHidden},
    {"layer_helpers_shown", &gxmState::SetShowLayerHelpers, &gxmState::AreLayerHelpersShown},
    {"preview_shown", &gxmState::SetShowPreview, &gxmState::IsPreviewShown},
    {"stats_shown", &gxmState::SetShowStats, nullptr},
    {"master_audio_shown", &gxmState::SetShowMasterAudio, &gxmState::IsMasterAudioShown},
    {"master_audio_monitor", &gxmState::SetMasterAudioMonitor, &gxmState::IsMasterAudioMonitorOn},
    {"preview_audio_monitor", &gxmState::SetPreviewAudioMonitor, nullptr},
};

TEST_F(GxmStateTest, EveryFlagIsStoredUnderItsNameAndReadWithTheCallersDefault) {
    for (const FlagCase& c : kFlags) {
        SCOPED_TRACE(c.name);
        if (c.get) {
            EXPECT_TRUE((state.*c.get)(true)); // absent: the default
            EXPECT_FALSE((state.*c.get)(false));
        }
        for (bool value : {true, false}) {
            (state.*c.set)(value);
            EXPECT_TRUE(record()->ExistsName(c.name));
            EXPECT_EQ(value, record()->AsBool(c.name, !value));
            if (c.get) {
                EXPECT_EQ(value, (state.*c.get)(!value));
            }
        }
        // Each setter touches its own variable only.
        for (const FlagCase& other : kFlags)
            if (&other != &c && other.get && !record()->ExistsName(other.name)) {
                EXPECT_TRUE((state.*other.get)(true)) << other.name;
            }
    }
    EXPECT_EQ(static_cast<int>(std::size(kFlags)), record()->VariableCount() - 1); // and its slot
}

TEST_F(GxmStateTest, AnUnboundViewAnswersDefaultsAndChangesNothing) {
    gxmState unbound;
    gxmState notInTable;
    zRecord loose;
    notInTable.Set(&table, &loose);
    gxmState noTable;
    noTable.Set(nullptr, record());
    for (gxmState* view : {&unbound, &notInTable, &noTable}) {
        EXPECT_FALSE(view->IsBound());
        for (const FlagCase& c : kFlags) {
            (view->*c.set)(true);
            if (c.get) {
                EXPECT_FALSE((view->*c.get)(false)) << c.name;
                EXPECT_TRUE((view->*c.get)(true)) << c.name;
            }
        }
        EXPECT_FALSE(view->HasTransition());
        gxmState::Transition t;
        EXPECT_EQ(-1, view->GetTransition(t));
        EXPECT_FALSE(t.IsBound());
        gxmState::Layer l;
        EXPECT_EQ(-1, view->GetLayer(kgxMasterLayerNormal, l));
        EXPECT_FALSE(l.IsBound());
        zRecord out;
        EXPECT_EQ(-1, view->PrepareForDisk(out));
        EXPECT_EQ(-1, view->ConvertFromDisk());
    }
    EXPECT_TRUE(loose.IsEmpty());
    EXPECT_TRUE(record()->IsEmpty() || record()->VariableCount() == 1); // only its slot
    EXPECT_EQ(0, record()->ChildCount());
}

TEST_F(GxmStateTest, UnboundTransitionAndLayerViewsReturnTheirFailureValues) {
    gxmState::Transition t;
    EXPECT_EQ(7, t.Selected(7));
    EXPECT_EQ(-1, t.SetSelected(2));
    zRecord out;
    EXPECT_EQ(-1, t.Popup_GetMenu(0, out));
    zRecord menu = make_menu({"a"});
    EXPECT_EQ(-1, t.Popup_SetMenu(0, menu));
    EXPECT_EQ(0, t.Popup_ItemSelected(0));
    EXPECT_EQ(-1, t.Popup_SetItemSelected(0, 1));
    EXPECT_EQ(-1, t.Popup_ItemSelectedInfo(0, out));
    zString text("stale");
    EXPECT_EQ(-1, t.Popup_ItemSelectedUniqueID(0, text, "fallback"));
    EXPECT_STREQ("fallback", text.Str());
    EXPECT_EQ(-1, t.Popup_SetItemSelectedByUniqueID(0, "a"));

    gxmState::Layer l;
    EXPECT_FALSE(l.HasFilterState());
    EXPECT_EQ(-1, l.GetFilterState(out));
    EXPECT_EQ(-1, l.SetFilterState(menu));
    EXPECT_TRUE(out.IsEmpty());
}

// Setters report real changes only; an observer of the state record sees each
// new value once.
TEST_F(GxmStateTest, ObserversOfTheRecordHearOfRealChangesOnly) {
    CountingHandler handler;
    RecordingObserver watcher;
    handler.AddObserver(&watcher);
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    table.LockWrite();
    table.Observe(watcher.ObserverID(), stateID, 0xFFFFFFFFu);
    table.Observe(watcher.ObserverID(), transition_part()->RecordID(), 0xFFFFFFFFu);
    table.UnlockWrite();

    state.SetShowPreview(true);
    state.SetShowPreview(true);
    state.SetMasterAudioMonitor(false);
    state.SetMasterAudioMonitor(false);
    state.SetShowPreview(false);
    t.SetSelected(2);
    t.SetSelected(2);
    handler.drain();

    ASSERT_EQ(4u, watcher.deliveries.size());
    struct Expected {
        int record;
        const char* name;
        int value;
    } const expected[] = {{stateID, "preview_shown", 1},
                          {stateID, "master_audio_monitor", 0},
                          {stateID, "preview_shown", 0},
                          {transition_part()->RecordID(), nullptr, 2}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const zRecord& m = *watcher.deliveries[i].message;
        EXPECT_EQ(zTable::kModified, watcher.deliveries[i].what);
        EXPECT_EQ(expected[i].record, zTable::Msg_RecordID(&m));
        ASSERT_NE(nullptr, m.Child(0));
        if (expected[i].name)
            EXPECT_EQ(expected[i].value, m.Child(0)->AsInt32(expected[i].name, -1));
        else
            EXPECT_EQ(expected[i].value, m.Child(0)->AsInt32(kSele, -1));
    }
    handler.RemoveObserver(watcher.ObserverID());
}

// ---------------------------------------------------------------------------
// Transition part and popups

TEST_F(GxmStateTest, TheTransitionPartIsMadeOnceAndFoundAnywhereBelowTheState) {
    EXPECT_FALSE(state.HasTransition());
    gxmState::Transition a, b;
    ASSERT_EQ(0, state.GetTransition(a));
    EXPECT_TRUE(state.HasTransition());
    ASSERT_EQ(0, state.GetTransition(b));
    EXPECT_EQ(1, record()->ChildCount());
    a.SetSelected(2);
    EXPECT_EQ(2, b.Selected(1));

    // A part nested deeper (as a text code) is the one used; none is added.
    gxmState other;
    table.LockWrite();
    zRecord* root = new zRecord;
    zRecord* holder = new zRecord;
    zRecord* nested = new zRecord;
    nested->SetCString(kCont, "tran");
    nested->SetInt32(kSele, 3);
    holder->AddChild(nested);
    root->AddChild(holder);
    table.InsertRecord(root);
    table.UnlockWrite();
    other.Set(&table, root);
    EXPECT_TRUE(other.HasTransition());
    gxmState::Transition c;
    ASSERT_EQ(0, other.GetTransition(c));
    EXPECT_EQ(3, c.Selected(1));
    EXPECT_EQ(1, root->ChildCount());
    EXPECT_EQ(1, holder->ChildCount());
}

TEST_F(GxmStateTest, PopupItemsAreChosenByTheirExactUniqueID) {
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    ASSERT_EQ(0, t.Popup_SetMenu(0, make_menu({"fade", "wipe", "cube", nullptr, "wipe"})));
    EXPECT_EQ(-1, t.Popup_ItemSelected(0)); // a new popup has chosen nothing

    struct Case {
        int popup;
        const char* id;
        int result;
        int selectedAfter;
    } const cases[] = {
        {0, "cube", 0, 2},  {0, "wipe", 0, 1},   // the first of two equal ids
        {0, "WIPE", -1, 1}, {0, "wip", -1, 1},   // exact only
        {0, "", -1, 1},     {0, nullptr, -1, 1}, // no empty match, no null
        {1, "fade", -1, 1}, {-1, "fade", -1, 1}, // no such popup
        {0, "fade", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id ? c.id : "(null)");
        EXPECT_EQ(c.result, t.Popup_SetItemSelectedByUniqueID(c.popup, c.id));
        EXPECT_EQ(c.selectedAfter, t.Popup_ItemSelected(0));
    }

    struct IdCase {
        int popup;
        int select; // stored before reading
        int result;
        const char* text;
    } const idCases[] = {
        {0, 2, 0, "cube"},  {0, 3, 0, "dflt"},   // an item without one: the default
        {0, 5, -1, "dflt"}, {0, -1, -1, "dflt"}, // no such item
        {1, 0, -1, "dflt"},                      // no such popup
    };
    for (const IdCase& c : idCases) {
        SCOPED_TRACE(c.select);
        if (c.popup == 0) {
            EXPECT_EQ(0, t.Popup_SetItemSelected(0, c.select));
        }
        zString text("stale");
        EXPECT_EQ(c.result, t.Popup_ItemSelectedUniqueID(c.popup, text, "dflt"));
        EXPECT_STREQ(c.text, text.Str());
        zRecord info;
        EXPECT_EQ(c.result, t.Popup_ItemSelectedInfo(c.popup, info));
    }
    EXPECT_EQ(-1, t.Popup_SetItemSelected(1, 0));

    ASSERT_EQ(0, t.Popup_SetItemSelected(0, 1));
    zRecord info;
    ASSERT_EQ(0, t.Popup_ItemSelectedInfo(0, info));
    EXPECT_STREQ("wipe", info.AsCString(kRuni, ""));
    EXPECT_STREQ("title of wipe", info.AsCString(kTitle, ""));
    EXPECT_FALSE(info.ExistsID(zTable::kRecIndexID));
}

TEST_F(GxmStateTest, ReplacingAMenuKeepsItsChoiceEvenPastTheNewEnd) {
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    ASSERT_EQ(0, t.Popup_SetMenu(0, make_menu({"a", "b", "c", "d", "e"})));
    ASSERT_EQ(0, t.Popup_SetItemSelected(0, 3));
    ASSERT_EQ(0, t.Popup_SetMenu(0, make_menu({"x", "y"})));
    EXPECT_EQ(3, t.Popup_ItemSelected(0));
    zRecord out;
    ASSERT_EQ(0, t.Popup_GetMenu(0, out));
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), unique_ids(out));
    EXPECT_EQ(3, out.AsInt32(kSele, -1));
    EXPECT_EQ(-1, t.Popup_ItemSelectedInfo(0, out));

    // A menu that carries a choice of its own does not override the popup's.
    zRecord chosen = make_menu({"p", "q", "r", "s"});
    chosen.SetInt32(kSele, 0);
    ASSERT_EQ(0, t.Popup_SetMenu(0, chosen));
    zString text;
    EXPECT_EQ(0, t.Popup_ItemSelectedUniqueID(0, text, nullptr));
    EXPECT_STREQ("s", text.Str());

    // A popup that never chose keeps choosing nothing.
    zRecord* part = transition_part();
    table.LockWrite();
    part->Child(0)->RemoveID(kSele);
    table.UnlockWrite();
    ASSERT_EQ(0, t.Popup_SetMenu(0, chosen));
    EXPECT_FALSE(part->Child(0)->ExistsID(kSele));
    EXPECT_EQ(0, t.Popup_ItemSelected(0));
    EXPECT_EQ(0, validate());
}

TEST_F(GxmStateTest, AMenuForALaterPopupLandsAtItsIndex) {
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    ASSERT_EQ(0, t.Popup_SetMenu(2, make_menu({"late"})));
    zRecord out;
    EXPECT_EQ(0, t.Popup_GetMenu(0, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(0, t.Popup_GetMenu(1, out));
    EXPECT_TRUE(out.IsEmpty());
    ASSERT_EQ(0, t.Popup_GetMenu(2, out));
    EXPECT_EQ(std::vector<std::string>{"late"}, unique_ids(out));
    EXPECT_EQ(-1, t.Popup_GetMenu(3, out));
    EXPECT_EQ(-1, t.Popup_SetMenu(-1, out));
    EXPECT_EQ(3, transition_part()->ChildCount());
}

// Menus copied in keep the popup's own record id and slot, and their items
// get ids of their own, whatever ids the copied records carried: the table
// must still find, validate and free every record.
TEST_F(GxmStateTest, CopiedMenusAndStatesLeaveTheTableSound) {
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    ASSERT_EQ(0, t.Popup_SetMenu(0, make_menu({"a", "b"})));
    zRecord* popup = transition_part()->Child(0);
    const int popupID = popup->RecordID();

    // A menu read back out carries the popup's ids: storing it again, or in
    // the next popup, must not take them over.
    zRecord copy;
    ASSERT_EQ(0, t.Popup_GetMenu(0, copy));
    EXPECT_EQ(popupID, copy.RecordID());
    EXPECT_FALSE(copy.ExistsID(zTable::kRecIndexID));
    ASSERT_EQ(0, t.Popup_SetMenu(0, copy));
    ASSERT_EQ(0, t.Popup_SetMenu(1, copy));
    // The menu may even be the popup itself or the state record.
    ASSERT_EQ(0, t.Popup_SetMenu(1, *transition_part()->Child(1)));
    EXPECT_EQ(0, validate());
    EXPECT_EQ(popupID, popup->RecordID());
    EXPECT_EQ(popup, table.GetRecord(popupID, zTable::RecordIndex(popup)));
    zRecord* second = transition_part()->Child(1);
    EXPECT_NE(popupID, second->RecordID());
    EXPECT_EQ(second, table.GetRecord(second->RecordID()));

    gxmState::Layer layer;
    ASSERT_EQ(0, state.GetLayer(kgxMasterLayerAudio, layer));
    ASSERT_EQ(0, layer.SetFilterState(*record()));
    ASSERT_EQ(0, layer.SetFilterState(copy));
    EXPECT_EQ(0, validate());

    // Everything goes with the state record.
    table.LockWrite();
    const int before = table.TotalRecordCount();
    const int below = [&] {
        int n = 0;
        record()->DoForEach([](zRecord&, void* c) { return ++*static_cast<int*>(c), true; }, &n,
                            zRecord::kPreOrder);
        return n;
    }();
    EXPECT_EQ(0, table.RemoveRecord(stateID));
    EXPECT_EQ(before - below, table.TotalRecordCount());
    EXPECT_EQ(0, table.Validate());
    table.UnlockWrite();
    EXPECT_EQ(-1, t.Popup_GetMenu(0, copy)); // the view outlived its record
    EXPECT_FALSE(layer.HasFilterState());
    EXPECT_FALSE(state.IsPreviewShown(false));
}

// ---------------------------------------------------------------------------
// Layer parts

TEST_F(GxmStateTest, EachMasterLayerHasItsOwnPartAndFilterState) {
    std::vector<gx_master_layer> layers(std::begin(kgxMasterLayerList), std::end(kgxMasterLayerList));
    layers.push_back(kgxMasterLayerShow8);
    std::vector<int> partIDs;
    for (gx_master_layer id : layers) {
        gxmState::Layer layer;
        ASSERT_EQ(0, state.GetLayer(id, layer));
        EXPECT_FALSE(layer.HasFilterState());
        zRecord filter;
        filter.SetUInt32(kType, id);
        filter.AddChild(new zRecord("criteria"));
        ASSERT_EQ(0, layer.SetFilterState(filter));
        EXPECT_TRUE(layer.HasFilterState());
    }
    ASSERT_EQ(static_cast<int>(layers.size()), record()->ChildCount());
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        const zRecord* part = record()->Child(static_cast<unsigned int>(i));
        EXPECT_EQ(z4CC("layr"), part->AsUInt32(kCont, 0));
        EXPECT_EQ(layers[i], part->AsUInt32(kType, 0));
        EXPECT_EQ(1, part->ChildCount());

        gxmState::Layer again;
        ASSERT_EQ(0, state.GetLayer(layers[i], again));
        zRecord out;
        ASSERT_EQ(0, again.GetFilterState(out));
        EXPECT_EQ(layers[i], out.AsUInt32(kType, 0));
        ASSERT_EQ(1, out.ChildCount());
        EXPECT_STREQ("criteria", out.Child(0)->AsCString(zRecord::kXMLTagID, ""));
        EXPECT_EQ(part->Child(0)->RecordID(), out.RecordID()); // a full copy
    }
    EXPECT_EQ(static_cast<int>(layers.size()), record()->ChildCount()); // found, not made again

    // A new state replaces the old one in place.
    gxmState::Layer title;
    ASSERT_EQ(0, state.GetLayer(kgxMasterLayerTitle, title));
    zRecord replacement;
    replacement.SetCString(z4CC("name"), "replaced");
    ASSERT_EQ(0, title.SetFilterState(replacement));
    zRecord out;
    ASSERT_EQ(0, title.GetFilterState(out));
    EXPECT_STREQ("replaced", out.AsCString(z4CC("name"), ""));
    EXPECT_FALSE(out.ExistsID(kType));
    EXPECT_EQ(0, out.ChildCount());
    EXPECT_EQ(1, record()->Child(0)->ChildCount());
    EXPECT_EQ(0, validate());

    // The transition part sits beside the layer parts and is no layer.
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    EXPECT_EQ(static_cast<int>(layers.size()) + 1, record()->ChildCount());
}

// ---------------------------------------------------------------------------
// Saved form

// Builds the transition part as the main window does: three menus, then the
// saved choices.
void rebuild_menus(gxmState& state, std::vector<const char*> popup0) {
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    ASSERT_EQ(0, t.Popup_SetMenu(0, make_menu(popup0)));
    ASSERT_EQ(0, t.Popup_SetMenu(1, make_menu({"fade", "wipe", "cube"})));
    ASSERT_EQ(0, t.Popup_SetMenu(2, make_menu({"fade"})));
}

TEST_F(GxmStateTest, TheSavedFormCarriesTheChoicesAndRestoresThemIntoRebuiltMenus) {
    struct Case {
        const char* label;
        int button;         // selected transition button
        int choice0;        // popup 0's chosen item (-1: none chosen)
        int choice1;        // popup 1's chosen item
        const char* saved0; // "transition_0_unique_id" (null: absent)
        const char* saved1;
        std::vector<const char*> reopenedPopup0; // popup 0's menu when reopened
        int restored0;                           // popup 0's choice after restoring
    } const cases[] = {
        {"button 2, second items", 2, 1, 1, "zoom", "wipe", {"fade", "zoom"}, 1},
        {"button 1 is not saved", 1, 0, 2, "fade", "cube", {"zoom", "fade"}, 1},
        {"nothing chosen in popup 0", 3, -1, 0, nullptr, "fade", {"fade", "zoom"}, -1},
        {"an item without id", 2, 2, 0, "-- SMOOTH --", "fade", {"fade", "zoom", nullptr}, -1},
        {"an id that left the menu", 2, 1, 0, "zoom", "fade", {"fade", "push"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zTable doc("document", zTable::kSlotIndex, nullptr);
        doc.LockWrite();
        zRecord* live = new zRecord;
        doc.InsertRecord(live);
        doc.UnlockWrite();
        gxmState before;
        before.Set(&doc, live);
        before.SetShowPreview(true);
        before.SetHideShotList(false);
        rebuild_menus(before, {"fade", "zoom", nullptr});
        gxmState::Transition t;
        ASSERT_EQ(0, before.GetTransition(t));
        ASSERT_EQ(0, t.SetSelected(c.button));
        if (c.choice0 >= 0) {
            ASSERT_EQ(0, t.Popup_SetItemSelected(0, c.choice0));
        }
        ASSERT_EQ(0, t.Popup_SetItemSelected(1, c.choice1));

        zRecord saved;
        ASSERT_EQ(0, before.PrepareForDisk(saved));
        EXPECT_EQ(0, saved.ChildCount());
        EXPECT_EQ(0, saved.RecordID());
        EXPECT_FALSE(saved.ExistsID(zTable::kRecIndexID));
        EXPECT_TRUE(saved.AsBool("preview_shown", false));
        EXPECT_FALSE(saved.AsBool("shot_list_hidden", true));
        if (c.button == 1)
            EXPECT_FALSE(saved.ExistsName("transition_selected"));
        else
            EXPECT_EQ(c.button, saved.AsInt32("transition_selected", -1));
        EXPECT_STREQ(c.saved0, saved.AsCString("transition_0_unique_id", nullptr));
        EXPECT_STREQ(c.saved1, saved.AsCString("transition_1_unique_id", nullptr));
        EXPECT_FALSE(saved.ExistsName("transition_2_unique_id")); // a new popup chose nothing
        // The live record is as it was.
        EXPECT_FALSE(live->ExistsName("transition_selected"));
        EXPECT_EQ(1, live->ChildCount());

        // Reopened: the section's variables replace the record's, the main
        // window rebuilds the menus and restores the choices.
        zTable reopened("document", 0, nullptr);
        reopened.LockWrite();
        zRecord* loaded = new zRecord;
        loaded->Copy(saved, false, false);
        reopened.InsertRecord(loaded);
        reopened.UnlockWrite();
        gxmState after;
        after.Set(&reopened, loaded);
        EXPECT_EQ(0, after.ConvertFromDisk()); // no transition part yet: nothing to do
        EXPECT_FALSE(after.HasTransition());
        rebuild_menus(after, c.reopenedPopup0);
        ASSERT_EQ(0, after.ConvertFromDisk());
        gxmState::Transition restored;
        ASSERT_EQ(0, after.GetTransition(restored));
        EXPECT_EQ(c.button, restored.Selected(-5));
        EXPECT_EQ(c.restored0, restored.Popup_ItemSelected(0));
        EXPECT_EQ(c.choice1, restored.Popup_ItemSelected(1));
        EXPECT_EQ(-1, restored.Popup_ItemSelected(2));
        EXPECT_TRUE(after.IsPreviewShown(false));
    }
}

TEST_F(GxmStateTest, RestoringWithoutASavedButtonKeepsTheCurrentOne) {
    rebuild_menus(state, {"fade"});
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    ASSERT_EQ(0, state.ConvertFromDisk());
    EXPECT_EQ(1, t.Selected(-5)); // none stored: 1
    ASSERT_EQ(0, t.SetSelected(3));
    ASSERT_EQ(0, state.ConvertFromDisk());
    EXPECT_EQ(3, t.Selected(-5));
    table.LockWrite();
    record()->SetInt32("transition_selected", 2);
    table.UnlockWrite();
    ASSERT_EQ(0, state.ConvertFromDisk());
    EXPECT_EQ(2, t.Selected(-5));
}

// ---------------------------------------------------------------------------
// Threads

// One thread replaces a popup's menu and flips a flag while another reads
// them: every read sees one whole menu, never a half-copied one.
TEST_F(GxmStateTest, ReadersNeverSeeAHalfReplacedMenu) {
    gxmState::Transition t;
    ASSERT_EQ(0, state.GetTransition(t));
    const zRecord shortMenu = make_menu({"s0", "s1"});
    const zRecord longMenu = make_menu({"l0", "l1", "l2", "l3", "l4", "l5", "l6"});
    ASSERT_EQ(0, t.Popup_SetMenu(0, shortMenu));

    constexpr int kRounds = 2000;
    std::atomic<bool> writing{true};
    std::atomic<int> faults{0}, reads{0};
    std::thread reader([&] {
        gxmState view;
        {
            // The writer adds and removes the menu's records meanwhile.
            zTableAutoLockRead lock(&table);
            view.Set(&table, table.GetRecord(stateID));
        }
        gxmState::Transition mine;
        if (view.GetTransition(mine) != 0) faults.fetch_add(1);
        while (writing.load() || reads.load() == 0) {
            zRecord menu;
            if (mine.Popup_GetMenu(0, menu) != 0) faults.fetch_add(1);
            const std::vector<std::string> ids = unique_ids(menu);
            const bool whole = ids == unique_ids(shortMenu) || ids == unique_ids(longMenu);
            if (!whole) faults.fetch_add(1);
            view.IsPreviewShown(false);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        t.Popup_SetMenu(0, i % 2 ? shortMenu : longMenu);
        t.Popup_SetItemSelected(0, i % 7);
        state.SetShowPreview(i % 2 == 0);
    }
    writing = false;
    reader.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(unique_ids(shortMenu), [&] {
        zRecord menu;
        t.Popup_GetMenu(0, menu);
        return unique_ids(menu);
    }());
    EXPECT_FALSE(state.IsPreviewShown(true));
    EXPECT_EQ(0, validate());
}

} // namespace
