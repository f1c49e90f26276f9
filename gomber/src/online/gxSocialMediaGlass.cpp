#include "gxSocialMediaGlass.h"

#include "Social_Network/SocialTimelineAggregator.h"
#include "eDialog.h"
#include "eGridDataSource.h"
#include "eGridList_pi.h"
#include "eMenuRecord.h"
#include "ePurse.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxTimelineGridListDataSource.h"
#include "gxmWindowGlass.h"
#include "zListQuickSort.h"
#include "zObserverRouterBase.h"
#include "zSignalThread.h"
#include "zStringID.h"
#include "zTime.h"
#include "zTrace.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

using Agg = SocialTimelineAggregator;

constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kCancelClicked = z4CC("clks");
constexpr unsigned kMouseDown = z4CC("lMdN");
constexpr unsigned kOutside = z4CC("ehOs");
constexpr unsigned kMouseMoved = z4CC("mMov");
constexpr unsigned kHeaderClicked = z4CC("Ccl ");
constexpr unsigned kWindowClassKey = z4CC("winC");
constexpr const char* kSearchField = "sns_socialMedia_search_field";
constexpr const char* kGridName = "sns_socialMedia_gridlist";
constexpr const char* kCountField = "sns_socialMedia_postcount_field";
constexpr const char* kRefreshField = "sns_mediaSetting_refresh_second_field";
constexpr const char* kRotateField = "sns_mediaSetting_rotate_second_field";
constexpr const char* kRefreshBox = "sns_mediaSetting_refresh_checkBox";
constexpr const char* kRotateBox = "sns_socialMedia_rotateSelected_checkBox";
constexpr const char* kExtraButton = "sns_socialMedia_extra_commandButton";
// Column widths: the message column gives the checkbox column its room.
constexpr int kCheckboxWidth = 35;
constexpr int kMessageWidth = 420;

// A view event handed to a member of the glass.
class ViewEvent : public zObserverRouterBase {
public:
    using Action = void (*)(gxSocialMediaGlass&, unsigned what, zRecord* message);
    ViewEvent(gxSocialMediaGlass& glass, Action action) : fGlass(glass), fAction(action) {}
    bool Execute(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        fAction(fGlass, what, message);
        return true;
    }

private:
    gxSocialMediaGlass& fGlass;
    Action fAction;
};

// A text field's new text handed to a member of the glass.
class TextEvent : public zObserverRouterBase {
public:
    using Member = void (gxSocialMediaGlass::*)(const char*);
    TextEvent(gxSocialMediaGlass& glass, const char* view, Member member)
        : fGlass(glass), fView(view), fMember(member) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass.LockRead();
        eView* view = fGlass.ViewFindByName(fView);
        const std::string text = view ? view->AsCString(kText, "") : "";
        fGlass.UnlockRead();
        (fGlass.*fMember)(text.c_str());
        return true;
    }

private:
    gxSocialMediaGlass& fGlass;
    const char* fView;
    Member fMember;
};

// Reads a whole number; false for anything else.
bool read_number(const char* text, long& out) {
    if (!text) return false;
    while (*text == ' ')
        ++text;
    if (!*text) return false;
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    while (end && *end == ' ')
        ++end;
    return end && *end == 0;
}

class PostListSort : public zListQuickSort<zRecord*> {
public:
    PostListSort(zList<zRecord*>& list, int key, bool ascending)
        : zListQuickSort<zRecord*>(list), fKey(key), fAscending(ascending) {}
    int compare(zRecord* a, zRecord* b) override {
        int order = 0;
        if (fKey == 0) {
            const long long ta = a->AsInt64("created_since1970", 0), tb = b->AsInt64("created_since1970", 0);
            order = ta < tb ? -1 : ta > tb ? 1 : 0;
        } else {
            order = strcasecmp(a->AsCString(Agg::kName, ""), b->AsCString(Agg::kName, ""));
            order = order < 0 ? -1 : order > 0 ? 1 : 0;
        }
        return fAscending ? order : -order;
    }

private:
    int fKey;
    bool fAscending;
};

// A copy of a list the aggregator answers, taken under its lock. The grid's lock is then taken
// outside it: the commands walk the grid's rows and tell the aggregator, the other order.
template <class Choose> std::unique_ptr<zRecord> copied_posts(Agg& aggregator, Choose choose) {
    std::lock_guard<std::recursive_mutex> lists(aggregator.ListLock());
    const zRecord* list = choose();
    return list ? std::make_unique<zRecord>(*list) : nullptr;
}

} // namespace

// The worker: one sign-in-and-fetch per signal, in the direction last set.
class gxSocialMediaThread : public zSignalThread {
public:
    explicit gxSocialMediaThread(gxSocialMediaGlass& glass) : zSignalThread(5), fGlass(glass) {}
    ~gxSocialMediaThread() override { SignalThread_Stop(); }
    void SignalThread_Tick() override { fGlass.tryLogInAndLoadMorePosts(fNewer.load()); }
    void SetDirection(bool newer) { fNewer = newer; }

private:
    gxSocialMediaGlass& fGlass;
    std::atomic<bool> fNewer{true};
};

gxSocialMediaGlass::gxSocialMediaGlass(gxBasket& basket)
    : eDataGlass(*basket.Purse()), fBasket(basket), fSource(new gxTimelineGridListDataSource(basket.Purse())),
      fMainThread(static_cast<unsigned long>(pthread_self())) {
    fSource->SetColumnCount(6);
}

gxSocialMediaGlass::~gxSocialMediaGlass() {
    stop_worker();
    if (fGrid) fGrid->SetDataSource(nullptr);
}

bool gxSocialMediaGlass::on_main_thread() const {
    return static_cast<unsigned long>(pthread_self()) == fMainThread;
}

long long gxSocialMediaGlass::now_ms() {
    return zTime::MicroNow() / 1000;
}

void gxSocialMediaGlass::show_alert(eDialogOptions& options) {
    WindowModalAlert(options);
}

void gxSocialMediaGlass::reload_grid() {
    if (!fGrid) return;
    LockWrite();
    fGrid->SetDataSource(fSource.get());
    // The list redraws when its columns are given again.
    if (const zRecord* columns = fGrid->Columns()) {
        zRecord same(*columns);
        fGrid->SetColumnInfo(same);
    }
    UnlockWrite();
}

void gxSocialMediaGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
}

void gxSocialMediaGlass::text_of(const char* view, std::string& out) {
    LockRead();
    eView* v = ViewFindByName(view);
    out = v ? v->AsCString(kText, "") : "";
    UnlockRead();
}

void gxSocialMediaGlass::set_text(const char* view, const char* text) {
    LockWrite();
    if (eView* v = ViewFindByName(view)) v->SetCString(kText, text, 2);
    UnlockWrite();
}

std::string gxSocialMediaGlass::CountText() const {
    return fCountText;
}

void gxSocialMediaGlass::InstallHandlers() {
    fInstalled = true;
    AddViewHandler(new TextEvent(*this, kSearchField, &gxSocialMediaGlass::search), kSearchField, kText);
    AddViewHandler(new ViewEvent(*this, [](gxSocialMediaGlass& g, unsigned, zRecord*) { g.search(""); }),
                   kSearchField, kCancelClicked);
    // The grid tells a press ('lMdN') and, on its release over the rows, the cell the
    // release landed on: a delete needs both on the same button.
    AddViewHandler(new ViewEvent(*this,
                                 [](gxSocialMediaGlass& g, unsigned, zRecord*) {
                                     g.LockRead();
                                     eView* grid = g.ViewFindByName(kGridName);
                                     const int packed =
                                         grid ? grid->AsInt32(eGridList_pi::kClickedCellName, -1) : -1;
                                     g.UnlockRead();
                                     if (packed < 0) return;
                                     g.gridCellClicked(int(unsigned(packed) >> 8), packed & 0x0F);
                                 }),
                   kGridName, zStringID::ID(eGridList_pi::kClickedCellName));
    AddViewHandler(new ViewEvent(*this,
                                 [](gxSocialMediaGlass& g, unsigned, zRecord*) {
                                     g.LockRead();
                                     eView* grid = g.ViewFindByName(kGridName);
                                     const long long cell = grid ? grid->AsInt64(kMouseDown, -1) : -1;
                                     g.UnlockRead();
                                     if (cell >= 0) g.gridMouseDown(int(cell >> 32), int(cell & 0xFFFFFFFF));
                                 }),
                   kGridName, kMouseDown);
    AddViewHandler(
        new ViewEvent(*this, [](gxSocialMediaGlass& g, unsigned, zRecord*) { g.releasePressedDelete(); }),
        kGridName, kOutside);
    AddViewHandler(new ViewEvent(*this,
                                 [](gxSocialMediaGlass& g, unsigned, zRecord*) {
                                     g.LockRead();
                                     eView* grid = g.ViewFindByName(kGridName);
                                     const long long cell = grid ? grid->AsInt64(kMouseMoved, -1) : -1;
                                     g.UnlockRead();
                                     // Off the rows the pressed button lets go.
                                     if (cell < 0) g.releasePressedDelete();
                                 }),
                   kGridName, kMouseMoved);
    AddViewHandler(new ViewEvent(*this,
                                 [](gxSocialMediaGlass& g, unsigned, zRecord*) {
                                     g.LockRead();
                                     eView* grid = g.ViewFindByName(kGridName);
                                     const int column = grid ? grid->AsInt32(kHeaderClicked, -1) : -1;
                                     g.UnlockRead();
                                     g.headerClicked(column);
                                 }),
                   kGridName, kHeaderClicked);
    AddViewHandler(new TextEvent(*this, kRefreshField, &gxSocialMediaGlass::refreshPeriodTyped),
                   kRefreshField, kText);
    AddViewHandler(new TextEvent(*this, kRotateField, &gxSocialMediaGlass::rotationPeriodTyped), kRotateField,
                   kText);

    LockWrite();
    void* xi = nullptr;
    if (eView* view = ViewFindByName(kGridName);
        view && view->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
        fGrid = static_cast<eGridList_pi*>(xi);
        fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
        zRecord columns;
        const struct {
            unsigned id;
            unsigned type;
            int width;
            const char* cell;
            const char* title;
        } kinds[] = {{Agg::kSelected, z4CC("cbox"), 0, "eGridDrawCell_Pict", ""},
                     {Agg::kLive, z4CC("text"), 40, "eGridDrawCell_Pict", "p_sns_live"},
                     {Agg::kTime, z4CC("text"), 130, nullptr, "p_sns_time"},
                     {Agg::kName, z4CC("text"), 110, nullptr, "p_sns_author"},
                     {Agg::kMessage, z4CC("text"), kMessageWidth + kCheckboxWidth, nullptr, "p_sns_message"},
                     {Agg::kDeleting, z4CC("text"), 40, "eGridDrawCell_Pict", ""}};
        for (const auto& k : kinds) {
            auto* column = new zRecord;
            eGridColumnRecord::SetColumnWidth(*column, k.width);
            eGridColumnRecord::SetColumnType(*column, k.type);
            eGridColumnRecord::SetDataID(*column, k.id);
            const char* title = *k.title ? ePatois::Lookup(k.title) : "";
            eGridColumnRecord::SetColumnTitle(*column, title && *title ? title : k.title);
            if (k.cell) {
                eGridColumnRecord::SetColumnDrawCell(*column, k.cell);
            } else {
                // Text cells draw nothing without a font.
                column->SetCString("font_id", "gui_default");
                column->SetBool("center_vertically", true);
            }
            columns.AddChild(column);
        }
        fGrid->SetColumnInfo(columns);
        fGrid->SetDataSource(fSource.get());
    }
    // All networks are shown at first.
    if (int id = ViewIDByName("sns_socialMedia_network_popup")) DataToScreen_Popup(id, 0);
    if (eView* button = ViewFindByName(kExtraButton)) {
        ePopup_XI* popup = nullptr;
        if (button->QueryInterface(ePopup_XI::kName, reinterpret_cast<void**>(&popup)) == 0 && popup) {
            zRecord items;
            eMenuRecord menu(items);
            menu.Item_Add("p_select_all", false, "cmd_socialMedia_selectAll", nullptr);
            menu.Item_Add("p_deselect_all", false, "cmd_socialMedia_unselectAll", nullptr);
            popup->SetItems(items);
            popup->Release();
        }
    }
    UnlockWrite();
    // The ticker carries the worker's screen changes and alerts to the main thread.
    if (Ticker_Start(kTickerMs) == 0) fTicker = true;
}

void gxSocialMediaGlass::RemoveHandlers() {
    for (const char* view : {kSearchField, kGridName, kRefreshField, kRotateField})
        RemoveViewHandler(view);
    stop_worker();
    fPeriodic = false;
    if (fTicker) Ticker_Stop();
    fTicker = false;
    if (fGrid) fGrid->SetDataSource(nullptr);
    fGrid = nullptr;
    if (fParent && fSettings) {
        if (gxDocument* d = fBasket.document) d->SetSocialMediaSettings(*fSettings);
    }
}

void gxSocialMediaGlass::Detach() {
    stop_worker();
    fParent = nullptr;
    fAggregator = nullptr;
    fSettings = nullptr;
}

void gxSocialMediaGlass::stop_worker() {
    if (fWorker) fWorker->SignalThread_Stop();
    fWorker.reset();
}

void gxSocialMediaGlass::setSocialMediaSetting(zRecord* settings) {
    fSettings = settings;
    if (!settings) return;
    fRefreshMode = settings->AsInt32("refresh_mode", 0);
    fRefreshPeriod = settings->AsInt32("refresh_frequency", 90);
    if (fRefreshPeriod < 60) fRefreshPeriod = 90;
    fRotationPeriod = settings->AsInt32("rotation_frequency", 5);
    LockWrite();
    if (eView* box = ViewFindByName(kRefreshBox)) box->SetBool(kValue, fRefreshMode == 1, 2);
    if (int id = ViewIDByName(kRefreshField)) {
        DataToScreen_TextInt32(id, fRefreshPeriod);
        DataToScreen_Ghost(id, fRefreshMode != 1);
    }
    if (int id = ViewIDByName(kRotateField)) DataToScreen_TextInt32(id, fRotationPeriod);
    UnlockWrite();
}

// ---- loading

void gxSocialMediaGlass::populatePostsListInitially() {
    fWorker = std::make_unique<gxSocialMediaThread>(*this);
    fWorker->SetDirection(true);
    fWorker->SignalThread_Start();
    fWorker->SignalThread_Signal();
    if (fRefreshMode == 1 && fRefreshPeriod != 0) {
        fNextRefresh = now_ms() + (long long)fRefreshPeriod * 1000;
        fPeriodic = true;
    }
}

void gxSocialMediaGlass::manualLoadOnThread(bool newer) {
    if (!fWorker) {
        fWorker = std::make_unique<gxSocialMediaThread>(*this);
        fWorker->SignalThread_Start();
    }
    fWorker->SetDirection(newer);
    fFirstLoad = false;
    fWorker->SignalThread_Signal();
    if (fRefreshMode == 1) fNextRefresh = now_ms() + (long long)fRefreshPeriod * 1000;
}

void gxSocialMediaGlass::prepare_alert(const char* message, const char* informative, const char* command) {
    std::lock_guard<std::mutex> hold(fDeferredLock);
    fPendingAlert = std::make_unique<eDialogOptions>(0, message, informative, true);
    fPendingCommand = command;
}

void gxSocialMediaGlass::tryLogInAndLoadMorePosts(bool newer) {
    SocialTimelineAggregator* aggregator = fAggregator;
    if (!aggregator) return;
    const bool mainThread = on_main_thread();
    if (!fSignedIn) {
        bool twitter = true, facebook = true;
        if (!aggregator->logIn(twitter, facebook)) {
            prepare_alert("p_warn_twitter_credential_invalid", "", "cmd_display_wrong_credential_warning");
            ++fLoads;
            return;
        }
        fSignedIn = true;
    }
    empty_search_field(mainThread);
    bool twitterFailed = false, facebookFailed = false;
    const int error = aggregator->collectPosts(twitterFailed, facebookFailed, newer);
    if (twitterFailed) {
        if (error == 10)
            prepare_alert("p_caution_in_socialMedia", "p_caution_message_twitter_rate_limit_exceeded",
                          "cmd_display_twitter_error");
        else if (error == 11)
            prepare_alert("p_caution_in_socialMedia_search_type_not_defined",
                          "p_caution_message_twitter_missing_search_string", "cmd_display_twitter_error");
        else
            prepare_alert("p_caution_in_socialMedia", "p_caution_message_other_error",
                          "cmd_display_twitter_error");
        ++fLoads;
        return;
    }
    const int selection = fSelection;
    auto shown = copied_posts(*aggregator, [&] { return aggregator->choosePostsFromSelectedSNS(selection); });
    refreshTimelineGridList(shown.get(), mainThread);
    displayPostStat(mainThread);
    if (fSource->SortKey() != 0 || fSource->SortOrder() != 1) sort_rows();
    if (fFirstLoad && !fHasQueue) {
        std::lock_guard<std::mutex> hold(fDeferredLock);
        fDeferredCount = {true, 0, unsigned(row_count())};
    }
    fFirstLoad = false;
    ++fLoads;
}

void gxSocialMediaGlass::refreshTimelineGridList(zRecord* list, bool mainThread) {
    fSource->LockWrite();
    fSource->SetRecord(list ? *list : zRecord());
    fSource->UnlockWrite();
    if (mainThread) {
        reload_grid();
    } else {
        std::lock_guard<std::mutex> hold(fDeferredLock);
        fDeferredReload = true;
    }
}

void gxSocialMediaGlass::empty_search_field(bool mainThread) {
    if (mainThread) {
        set_text(kSearchField, "");
    } else {
        std::lock_guard<std::mutex> hold(fDeferredLock);
        fDeferredSearchClear = true;
    }
}

int gxSocialMediaGlass::row_count() {
    fSource->LockRead();
    const int n = fSource->Rows().ChildCount();
    fSource->UnlockRead();
    return n;
}

zRecord* gxSocialMediaGlass::row_entry(int row) {
    const zRecord& rows = fSource->Rows();
    return row >= 0 && row < rows.ChildCount() ? rows.Child(unsigned(row)) : nullptr;
}

void gxSocialMediaGlass::displayPostStat(bool mainThread) {
    unsigned total = 0, selected = 0;
    fSource->LockRead();
    for (const zRecord* entry : fSource->Rows().ChildList()) {
        ++total;
        if (fRotation && entry->AsBool(Agg::kSelected, false)) ++selected;
    }
    fSource->UnlockRead();
    if (mainThread) {
        show_counts(selected, total);
    } else {
        std::lock_guard<std::mutex> hold(fDeferredLock);
        fDeferredCount = {true, selected, total};
    }
}

void gxSocialMediaGlass::show_counts(unsigned selected, unsigned total) {
    char text[64] = {0};
    if (selected == 0 && total == 0)
        text[0] = 0;
    else if (fRotation)
        std::snprintf(text, sizeof text, "%u of %u", selected, total);
    else
        std::snprintf(text, sizeof text, "Total messages: %u", total);
    fCountText = text;
    LockWrite();
    if (int id = ViewIDByName(kCountField)) DataToScreen_Title(id, text);
    UnlockWrite();
}

// ---- the ticker

void gxSocialMediaGlass::Ticker_Tick(long long nowMs) {
    bool reload = false, searchClear = false;
    DeferredCount count;
    std::unique_ptr<eDialogOptions> alert;
    std::string command;
    {
        std::lock_guard<std::mutex> hold(fDeferredLock);
        std::swap(reload, fDeferredReload);
        std::swap(searchClear, fDeferredSearchClear);
        std::swap(count, fDeferredCount);
        alert = std::move(fPendingAlert);
        command.swap(fPendingCommand);
    }
    if (reload) reload_grid();
    if (count.pending) show_counts(count.selected, count.total);
    if (searchClear) set_text(kSearchField, "");
    if (alert) {
        std::lock_guard<std::mutex> hold(fDeferredLock);
        fPendingAlert = std::move(alert);
        fPendingCommand = command;
    }
    if (!command.empty()) HandleCommand(command.c_str());
    if (fRefreshMode == 1 && fRefreshPeriod >= 1 && fPeriodic && nowMs >= fNextRefresh) {
        if (fPeriodCorrected) {
            LockWrite();
            if (int id = ViewIDByName(kRefreshField)) DataToScreen_TextInt32(id, fRefreshPeriod);
            UnlockWrite();
            fPeriodCorrected = false;
        }
        if (fWorker) {
            fWorker->SetDirection(true);
            fWorker->SignalThread_Signal();
        }
        fNextRefresh = nowMs + (long long)fRefreshPeriod * 1000;
    }
}

// ---- commands

bool gxSocialMediaGlass::HandleCommand(const char* command) {
    if (!command) return false;
    const struct {
        const char* command;
        int selection;
    } kNetworks[] = {{"cmd_select_none", 0},
                     {"cmd_select_twitter", 1},
                     {"cmd_select_facebook", 2},
                     {"cmd_select_twitter_and_facebook", 3}};
    for (const auto& n : kNetworks)
        if (std::strcmp(command, n.command) == 0) {
            selectNetwork(n.selection);
            return true;
        }
    if (std::strcmp(command, "cmd_sns_search") == 0) {
        std::string text;
        text_of(kSearchField, text);
        search(text.c_str());
        return true;
    }
    if (std::strcmp(command, "cmd_refresh_every") == 0) {
        LockRead();
        eView* box = ViewFindByName(kRefreshBox);
        const bool on = box && box->AsBool(kValue, false);
        UnlockRead();
        fRefreshMode = on ? 1 : 0;
        fPeriodic = on;
        if (on) fNextRefresh = now_ms() + (long long)fRefreshPeriod * 1000;
        if (fSettings) fSettings->SetInt32("refresh_mode", fRefreshMode);
        LockWrite();
        if (int id = ViewIDByName(kRefreshField)) DataToScreen_Ghost(id, !on);
        UnlockWrite();
        return true;
    }
    if (std::strcmp(command, "cmd_socialMedia_rotateSelected") == 0) {
        LockRead();
        eView* box = ViewFindByName(kRotateBox);
        const bool on = box && box->AsBool(kValue, false);
        UnlockRead();
        checkRotateMessagesButton(on);
        return true;
    }
    if (std::strcmp(command, "cmd_socialMedia_selectAll") == 0 ||
        std::strcmp(command, "cmd_socialMedia_unselectAll") == 0) {
        if (!fRotation) return true;
        const bool all = std::strcmp(command, "cmd_socialMedia_selectAll") == 0;
        queue_clear();
        fSource->LockWrite();
        for (zRecord* entry : fSource->Rows().ChildList()) {
            if (all) {
                entry->SetBool(Agg::kSelected, true);
                tell_aggregator(*entry, true, false);
                queue_add(*entry);
            } else if (entry->AsBool(Agg::kSelected, false)) {
                entry->SetBool(Agg::kSelected, false);
                entry->SetBool(Agg::kDisplayed, false);
                entry->SetBool(Agg::kLive, false);
                tell_aggregator(*entry, false, true);
            }
        }
        const unsigned total = unsigned(fSource->Rows().ChildCount());
        fSource->UnlockWrite();
        reload_grid();
        show_counts(all ? total : 0, total);
        if (!all) push_blank();
        return true;
    }
    if (std::strcmp(command, "cmd_socialMedia_deleteAll") == 0) {
        fSource->LockWrite();
        for (const zRecord* entry : fSource->Rows().ChildList())
            if (fAggregator)
                fAggregator->deletePost(entry->AsCString("post_id", ""), entry->AsCString(Agg::kOrigin, ""));
        fSource->SetRecord(zRecord());
        fSource->UnlockWrite();
        queue_clear();
        fDisplayed = -1;
        if (!fRotation) push_blank();
        reload_grid();
        show_counts(0, 0);
        return true;
    }
    if (std::strcmp(command, "cmd_socialMedia_loadNewer") == 0 ||
        std::strcmp(command, "cmd_socialMedia_loadOlder") == 0) {
        manualLoadOnThread(std::strcmp(command, "cmd_socialMedia_loadNewer") == 0);
        return true;
    }
    if (std::strcmp(command, "cmd_close") == 0) {
        fPeriodic = false;
        stop_worker();
        return false; // the window's other handlers close it
    }
    if (std::strcmp(command, "cmd_display_wrong_credential_warning") == 0 ||
        std::strcmp(command, "cmd_display_twitter_error") == 0) {
        std::unique_ptr<eDialogOptions> alert;
        {
            std::lock_guard<std::mutex> hold(fDeferredLock);
            alert = std::move(fPendingAlert);
        }
        if (alert) show_alert(*alert);
        return true;
    }
    return false;
}

void gxSocialMediaGlass::Menu_RebuildItem(zRecord& menu, const char*, const char* command) {
    if (!command) return;
    eMenuRecord item(menu);
    if (std::strcmp(command, "cmd_sns_message_feed") == 0 ||
        std::strncmp(command, "cmd_sns_settings", 16) == 0)
        item.SetDimmed(true);
    else if (std::strncmp(command, "cmd_sns_create_shot", 19) == 0)
        item.SetDimmed(false);
}

// ---- what the user does

void gxSocialMediaGlass::selectNetwork(int selection) {
    fSelection = selection;
    if (fAggregator) {
        auto shown =
            copied_posts(*fAggregator, [&] { return fAggregator->choosePostsFromSelectedSNS(selection); });
        refreshTimelineGridList(shown.get(), true);
    }
    set_text(kSearchField, "");
    displayPostStat(true);
}

void gxSocialMediaGlass::search(const char* text) {
    if (!fAggregator) return;
    auto found = copied_posts(*fAggregator, [&] { return fAggregator->getSearchedPosts(text); });
    refreshTimelineGridList(found.get(), true);
    displayPostStat(true);
}

void gxSocialMediaGlass::tell_aggregator(const zRecord& entry, bool selected, bool alsoDisplay) {
    if (fAggregator)
        fAggregator->setPostSelected(entry.AsCString("post_id", ""), entry.AsCString(Agg::kOrigin, ""),
                                     selected, alsoDisplay);
}

void gxSocialMediaGlass::push_post(const zRecord& entry) {
    if (fParent) fParent->pushSocialPostToTitleShot(entry);
}

void gxSocialMediaGlass::push_blank() {
    if (fParent) fParent->pushBlankSocialTitle();
}

void gxSocialMediaGlass::queue_add(const zRecord& entry) {
    if (fParent) fParent->enqueueSocialPost(entry);
}

void gxSocialMediaGlass::queue_remove(const zRecord& entry) {
    if (fParent) fParent->removeSocialPostFromQueue(entry);
}

void gxSocialMediaGlass::queue_clear() {
    if (fParent) fParent->makeQueueEmpty();
}

void gxSocialMediaGlass::gridMouseDown(int row, int column) {
    fPressedRow = row;
    fPressedColumn = column;
    fSource->SetPressedCell(row, column);
    if (column != 0 && column != 1 && column != 5) return;
    fSource->LockWrite();
    zRecord* entry = row_entry(row);
    if (!entry) {
        fSource->UnlockWrite();
        return;
    }
    if (column == 0) {
        const bool was = entry->AsBool(Agg::kSelected, false);
        entry->SetBool(Agg::kSelected, !was);
        tell_aggregator(*entry, !was, was);
        if (fRotation) {
            if (was) {
                queue_remove(*entry);
                entry->SetBool(Agg::kLive, false);
                entry->SetBool(Agg::kDisplayed, false);
            } else {
                queue_add(*entry);
            }
        }
    } else if (column == 5) {
        entry->SetBool(Agg::kDeleting, true);
    } else if (!fRotation) {
        const bool live = !entry->AsBool(Agg::kLive, false);
        if (fDisplayed >= 0 && fDisplayed != row)
            if (zRecord* other = row_entry(fDisplayed)) {
                other->SetBool(Agg::kLive, false);
                other->SetBool(Agg::kSelected, false);
                other->SetBool(Agg::kDisplayed, false);
                tell_aggregator(*other, false, true);
            }
        entry->SetBool(Agg::kLive, live);
        entry->SetBool(Agg::kSelected, live);
        entry->SetBool(Agg::kDisplayed, live);
        tell_aggregator(*entry, live, true);
        fDisplayed = row;
        const zRecord post(*entry);
        fSource->UnlockWrite();
        if (live)
            push_post(post);
        else
            push_blank();
        reload_grid();
        displayPostStat(true);
        return;
    }
    fSource->UnlockWrite();
    reload_grid();
    displayPostStat(true);
}

void gxSocialMediaGlass::releasePressedDelete() {
    if (fPressedRow < 0) return;
    fSource->LockWrite();
    if (zRecord* entry = row_entry(fPressedRow)) entry->SetBool(Agg::kDeleting, false);
    fSource->UnlockWrite();
    fSource->SetPressedCell(-1, -1);
    fPressedRow = -1;
    fPressedColumn = -1;
    reload_grid();
}

void gxSocialMediaGlass::gridCellClicked(int row, int column) {
    fSource->LockWrite();
    zRecord* pressed = row_entry(fPressedRow);
    const bool deleting = column == 5 && row == fPressedRow && fPressedColumn == 5 && pressed &&
                          pressed->AsBool(Agg::kDeleting, false);
    if (deleting) {
        if (fDisplayed > row)
            --fDisplayed;
        else if (fDisplayed == row)
            fDisplayed = -1;
        unsigned selected = 0, total = 0;
        if (fRotation)
            std::sscanf(fCountText.c_str(), "%u of %u", &selected, &total);
        else
            std::sscanf(fCountText.c_str(), "Total messages: %u", &total);
        const zRecord entry(*pressed);
        if (fRotation) {
            if (entry.AsBool(Agg::kSelected, false)) {
                queue_remove(entry);
                if (selected > 0) --selected;
            }
        } else if (entry.AsBool(Agg::kDisplayed, false)) {
            queue_remove(entry);
            push_blank();
        }
        if (total > 0) --total;
        delete const_cast<zRecord&>(fSource->Rows()).RemoveChild(unsigned(row));
        fSource->SetRecord(zRecord(fSource->Rows()));
        fSource->UnlockWrite();
        if (fAggregator)
            fAggregator->deletePost(entry.AsCString("post_id", ""), entry.AsCString(Agg::kOrigin, ""));
        show_counts(selected, total);
        reload_grid();
    } else if (column == 5 || (column != 0 && fPressedColumn == 5)) {
        if (pressed) pressed->SetBool(Agg::kDeleting, false);
        fSource->UnlockWrite();
        fSource->SetPressedCell(-1, -1);
        reload_grid();
    } else {
        fSource->UnlockWrite();
        if (column == 0) displayPostStat(true);
    }
    fPressedRow = -1;
    fPressedColumn = -1;
    fSource->SetPressedCell(-1, -1);
}

void gxSocialMediaGlass::sort_rows() {
    fSource->LockWrite();
    zRecord rows(fSource->Rows());
    zList<zRecord*> list;
    while (rows.ChildCount() > 0)
        list.Append(rows.RemoveChild(0));
    PostListSort sorter(list, fSource->SortKey(),
                        fSource->SortKey() == 0 ? fSource->SortOrder() == 2 : fSource->SortOrder() == 2);
    sorter.Sort();
    for (zRecord* entry : list)
        rows.AddChild(entry);
    fSource->SetRecord(rows);
    if (!fRotation) {
        fDisplayed = -1;
        for (int i = 0; i < fSource->Rows().ChildCount(); ++i)
            if (fSource->Rows().Child(unsigned(i))->AsBool(Agg::kDisplayed, false)) fDisplayed = i;
    }
    fSource->UnlockWrite();
}

void gxSocialMediaGlass::headerClicked(int column) {
    if (column != 2 && column != 3) return;
    const int key = column == 2 ? 0 : 1;
    const int order = key == fSource->SortKey() ? (fSource->SortOrder() == 1 ? 2 : 1) : 1;
    fSource->SetSort(key, order);
    sort_rows();
    reload_grid();
}

void gxSocialMediaGlass::refreshPeriodTyped(const char* text) {
    long period = 0;
    if (!read_number(text, period)) period = 90;
    if (period < 60) {
        period = 60;
        fPeriodCorrected = true;
    }
    fRefreshPeriod = int(period);
    if (fSettings) fSettings->SetInt32("refresh_frequency", fRefreshPeriod);
    fNextRefresh = now_ms() + (long long)fRefreshPeriod * 1000;
}

void gxSocialMediaGlass::rotationPeriodTyped(const char* text) {
    long period = 0;
    if (!read_number(text, period)) period = 5;
    if (period < 1) {
        period = 1;
        LockWrite();
        if (int id = ViewIDByName(kRotateField)) DataToScreen_TextInt32(id, 1);
        UnlockWrite();
    }
    fRotationPeriod = int(period);
    if (fSettings) fSettings->SetInt32("rotation_frequency", fRotationPeriod);
    if (fRotation && fParent) fParent->enableRotationOfSocialPost(true);
}

void gxSocialMediaGlass::show_rotation_views() {
    LockWrite();
    if (int id = ViewIDByName(kRotateField)) DataToScreen_Ghost(id, !fRotation);
    if (int id = ViewIDByName(kExtraButton)) DataToScreen_Ghost(id, !fRotation);
    if (eView* box = ViewFindByName(kRotateBox)) box->SetBool(kValue, fRotation, 2);
    if (fGrid) {
        if (const zRecord* columns = fGrid->Columns()) {
            zRecord changed(*columns);
            if (changed.ChildCount() == 6) {
                eGridColumnRecord::SetColumnWidth(*changed.Child(0), fRotation ? kCheckboxWidth : 0);
                eGridColumnRecord::SetColumnWidth(*changed.Child(4),
                                                  fRotation ? kMessageWidth : kMessageWidth + kCheckboxWidth);
                fGrid->SetColumnInfo(changed);
                fGrid->SetDataSource(fSource.get());
            }
        }
    }
    UnlockWrite();
}

void gxSocialMediaGlass::checkRotateMessagesButton(bool on) {
    fRotation = on;
    show_rotation_views();
    const int total = row_count();
    if (on) {
        queue_clear();
        fSource->LockRead();
        for (const zRecord* entry : fSource->Rows().ChildList())
            if (entry->AsBool(Agg::kSelected, false)) queue_add(*entry);
        fSource->UnlockRead();
        show_counts(0, unsigned(total));
        if (fParent) fParent->enableRotationOfSocialPost(true);
    } else {
        fSource->LockWrite();
        int i = 0;
        for (zRecord* entry : fSource->Rows().ChildList()) {
            if (entry->AsBool(Agg::kDisplayed, false)) fDisplayed = i;
            if (entry->AsBool(Agg::kSelected, false)) {
                entry->SetBool(Agg::kSelected, false);
                entry->SetBool(Agg::kDisplayed, false);
                entry->SetBool(Agg::kLive, false);
                tell_aggregator(*entry, false, true);
            }
            ++i;
        }
        fSource->UnlockWrite();
        queue_clear();
        reload_grid();
        push_blank();
        show_counts(0, unsigned(total));
        if (fParent) fParent->enableRotationOfSocialPost(false);
    }
}

void gxSocialMediaGlass::indicatePostCurrentlyDisplayed(const char* origin, const char* postId) {
    fSource->LockWrite();
    int i = 0;
    for (zRecord* entry : fSource->Rows().ChildList()) {
        const bool shown = std::strcmp(entry->AsCString(Agg::kOrigin, ""), origin ? origin : "") == 0 &&
                           std::strcmp(entry->AsCString("post_id", ""), postId ? postId : "") == 0;
        entry->SetBool(Agg::kDisplayed, shown);
        entry->SetBool(Agg::kLive, shown);
        if (shown) fDisplayed = i;
        ++i;
    }
    fSource->UnlockWrite();
    reload_grid();
}
