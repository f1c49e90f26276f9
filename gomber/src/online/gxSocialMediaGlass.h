#pragma once

#include "eDataGlass.h"
#include "zRecord.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class eDialogOptions;
class eGridList_pi;
class gxBasket;
class gxmWindowGlass;
class gxSocialMediaThread;
class gxTimelineGridListDataSource;
class SocialTimelineAggregator;

// The social timeline window: the posts the aggregator collected, refreshed
// on a timer or on demand by a worker thread, searched, sorted by time or
// author, deleted, and chosen for the titles: at once by a row's live button,
// or ticked for the main window's rotation. Views are touched on the main
// thread only; what the worker changes on screen waits for the next tick.
class gxSocialMediaGlass : public eDataGlass {
public:
    static constexpr unsigned kWindowClass = z4CC("stgG");
    static constexpr const char* kWindowName = "sns_socialMedia_window";
    static constexpr const char* kGuiName = "sns_socialMedia_gui";
    static constexpr const char* kGuiFile = "sns_socialMedia_gui.xml";
    static constexpr int kTickerMs = 100;

    explicit gxSocialMediaGlass(gxBasket& basket);
    ~gxSocialMediaGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void Ticker_Tick(long long nowMs) override;
    void Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) override;
    void GetWindowInformation(zRecord& info) override;

    // From the main window.
    void setAggregator(SocialTimelineAggregator* aggregator) { fAggregator = aggregator; }
    void setParentWindowGlass(gxmWindowGlass* parent) { fParent = parent; }
    void setSocialMediaSetting(zRecord* settings);
    void setQueuedPosts(const void* queue) { fHasQueue = queue != nullptr; }
    void checkRotateMessagesButton(bool on);
    void populatePostsListInitially();
    void indicatePostCurrentlyDisplayed(const char* origin, const char* postId);
    // The main window goes: the worker stops, nothing of the window is used again.
    void Detach();

    // The worker's work: sign in when needed, then fetch newer or older posts.
    void tryLogInAndLoadMorePosts(bool newer);
    void manualLoadOnThread(bool newer);

    // What the user does in the window.
    void search(const char* text);
    void gridMouseDown(int row, int column);
    void gridCellClicked(int row, int column);
    void releasePressedDelete();
    void headerClicked(int column);
    void refreshPeriodTyped(const char* text);
    void rotationPeriodTyped(const char* text);
    void selectNetwork(int selection);

    // State, for the window's own views and for tests.
    gxTimelineGridListDataSource& Source() { return *fSource; }
    int DisplayedIndex() const { return fDisplayed; }
    bool RotationMode() const { return fRotation; }
    int RotationPeriod() const { return fRotationPeriod; }
    int RefreshMode() const { return fRefreshMode; }
    int RefreshPeriod() const { return fRefreshPeriod; }
    long long NextRefresh() const { return fNextRefresh; }
    bool SignedIn() const { return fSignedIn; }
    int Loads() const { return fLoads.load(); }
    // The count line as last shown.
    std::string CountText() const;

protected:
    virtual long long now_ms();
    virtual void show_alert(eDialogOptions& options);
    virtual void reload_grid();

private:
    friend class gxSocialMediaThread;
    struct DeferredCount {
        bool pending = false;
        unsigned selected = 0, total = 0;
    };
    void refreshTimelineGridList(zRecord* list, bool mainThread);
    void displayPostStat(bool mainThread);
    void show_counts(unsigned selected, unsigned total);
    void empty_search_field(bool mainThread);
    void prepare_alert(const char* message, const char* informative, const char* command);
    void set_entry_flags(int row, bool selected, bool displayed, bool live);
    void tell_aggregator(const zRecord& entry, bool selected, bool alsoDisplay);
    void push_post(const zRecord& entry);
    void push_blank();
    void queue_add(const zRecord& entry);
    void queue_remove(const zRecord& entry);
    void queue_clear();
    void rotation_start(bool on);
    void show_rotation_views();
    void sort_rows();
    void stop_worker();
    void text_of(const char* view, std::string& out);
    void set_text(const char* view, const char* text);
    zRecord* row_entry(int row);
    int row_count();
    bool on_main_thread() const;

    gxBasket& fBasket;
    gxmWindowGlass* fParent = nullptr;
    SocialTimelineAggregator* fAggregator = nullptr;
    eGridList_pi* fGrid = nullptr;
    std::unique_ptr<gxTimelineGridListDataSource> fSource;
    std::unique_ptr<gxSocialMediaThread> fWorker;
    zRecord* fSettings = nullptr;
    bool fHasQueue = false;
    std::atomic<bool> fSignedIn{false};
    // Read by the worker too.
    std::atomic<int> fSelection{3};
    std::atomic<int> fDisplayed{-1};
    std::atomic<bool> fRotation{false};
    int fRotationPeriod = 5;
    int fRefreshMode = 0;
    int fRefreshPeriod = 90;
    long long fNextRefresh = 0;
    std::atomic<bool> fFirstLoad{true};
    bool fPeriodCorrected = false;
    bool fPeriodic = false;
    bool fTicker = false;
    bool fInstalled = false;
    int fPressedRow = -1;
    int fPressedColumn = -1;
    std::atomic<int> fLoads{0};
    std::string fCountText;
    unsigned long fMainThread;
    // Left by the worker for the next tick.
    std::mutex fDeferredLock;
    bool fDeferredReload = false;
    bool fDeferredSearchClear = false;
    DeferredCount fDeferredCount;
    std::unique_ptr<eDialogOptions> fPendingAlert;
    std::string fPendingCommand;
};
