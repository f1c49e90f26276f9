// The chooser windows inside the host's Qt application: the window (and game) chooser, the monitor
// chooser, and the on-screen region selector the monitor chooser starts. All of them live on the
// main thread; a request from another thread is carried over to it.

#include "CSDK.h"
#include "GrabbetSelectionDialog.h"
#include "GrabbetUtil.h"
#include "GrabbetWindowManager.h"
#include "gnRegionSelectorView.h"
#include "scScreen.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <functional>
#include <list>
#include <map>

namespace {

using MC::GrabbetSelectionDialog;

QString text(const char* key) {
    const char* t = CSDK::TranslateString(key);
    return QString::fromUtf8(t ? t : key);
}

void onMainThread(std::function<void()> work) {
    if (QThread::currentThread() == qApp->thread())
        work();
    else
        QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

bool nonEmpty(const zRect& r) {
    return int64_t(r.right) - r.left + 1 >= 1 && int64_t(r.bottom) - r.top + 1 >= 1;
}

// ---- the region selector: a window over the whole display with the selection to drag ----

typedef void (*RegionCallback)(bool chosen, int x, int y, int width, int height, void* userData);

// The shared chooser, ended as cancelled when its display goes away.
class RegionSelector : public gnRegionSelectorView {
public:
    RegionSelector(uint32_t display, const scRect& screen, const QRect& start, RegionCallback callback,
                   void* userData)
        : gnRegionSelectorView(QRect(screen.x, screen.y, screen.width, screen.height), start,
                               text("lgw_select_screen_region_message"),
                               [callback, userData](bool chosen, const QRect& s) {
                                   callback(chosen, s.x(), s.y(), s.width(), s.height(), userData);
                               }),
          fDisplay(display) {
        setObjectName("GrabbetRegionSelector");
        auto* check = new QTimer(this);
        QObject::connect(check, &QTimer::timeout, this, [this] {
            scRect frame;
            if (!MC::screenFromDisplayID(fDisplay, &frame)) finish(false);
        });
        check->start(250);
    }

private:
    uint32_t fDisplay;
};

} // namespace

namespace LGWT {

// Opens the region selector on the display with the region (display-local, top-left origin).
bool ChooseRegion(uint32_t display, RegionCallback callback, void* userData, int x, int y, int width,
                  int height) {
    scRect screen;
    if (!qApp || !MC::screenFromDisplayID(display, &screen)) return false;
    auto* selector = new RegionSelector(display, screen, QRect(x, y, width, height), callback, userData);
    selector->show();
    selector->raise();
    selector->activateWindow();
    return true;
}

} // namespace LGWT

namespace {

// One open chooser: its controls and what it was opened with.
class GrabbetSelectWindow : public QDialog {
public:
    GrabbetSelectWindow(bool windowChooser, GrabbetSelectionDialog::Callback callback, void* userInfo)
        : fWindowChooser(windowChooser), fCallback(callback), fUserInfo(userInfo) {
        setObjectName(windowChooser ? "GrabbetSelectWindow" : "GrabbetSelectMonitor");
        setAttribute(Qt::WA_DeleteOnClose);
        auto* grid = new QGridLayout(this);
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* ok = buttons->addButton(text("lgw_capture_ok"), QDialogButtonBox::AcceptRole);
        QPushButton* cancel = buttons->addButton(text("lgw_capture_cancel"), QDialogButtonBox::RejectRole);
        if (windowChooser) {
            setWindowTitle(text("lgw_capture_win_window_title"));
            fProcessList = add(grid, 0, "processText", "lgw_capture_process_title", "processList");
            fWindowList = add(grid, 1, "windowText", "lgw_capture_window_text_title", "windowList");
            fRefresh = new QPushButton(text("lgw_capture_refresh_title"), this);
            fRefresh->setObjectName("refreshButton");
            grid->addWidget(fRefresh, 2, 0);
            ok->setObjectName("selWinOKButton");
            cancel->setObjectName("selWinCancelButton");
            connect(fRefresh, &QPushButton::clicked, this, [this] { refreshAction(); });
            connect(fProcessList, QOverload<int>::of(&QComboBox::activated), this,
                    [this] { selectProcessAction(); });
            connect(ok, &QPushButton::clicked, this, [this] { selWinOKAction(); });
        } else {
            setWindowTitle(text("lgw_capture_mon_window_title"));
            fMonitorList = add(grid, 0, "monitorText", "lgw_capture_monitor_title", "monitorList");
            fSelectionList = new QComboBox(this);
            fSelectionList->setObjectName("selectionList");
            grid->addWidget(fSelectionList, 1, 1);
            fRegionButton = new QPushButton(text("lgw_capture_region"), this);
            fRegionButton->setObjectName("selRegionButton");
            grid->addWidget(fRegionButton, 2, 1);
            ok->setObjectName("selMonOKButton");
            cancel->setObjectName("selMonCancelButton");
            connect(fMonitorList, QOverload<int>::of(&QComboBox::activated), this,
                    [this](int index) { selectedMonitor = index; });
            connect(fSelectionList, QOverload<int>::of(&QComboBox::activated), this,
                    [this](int index) { selectionTypeChangedAction(index); });
            connect(fRegionButton, &QPushButton::clicked, this, [this] { selRegionAction(); });
            connect(ok, &QPushButton::clicked, this, [this] { selMonOKAction(); });
        }
        grid->addWidget(buttons, 3, 0, 1, 2);
        // Cancel and the close box both answer "cancel".
        connect(cancel, &QPushButton::clicked, this, [this] { cancelAction(); });
        connect(this, &QDialog::rejected, this, [this] { cancelAction(); });
    }
    ~GrabbetSelectWindow() override {
        // Closed without an answer (the application quits): the owner still hears once.
        answer(GrabbetSelectionDialog::kCancel, 0, nullptr);
    }

    // What the chooser was opened with.
    int selectedWindow = 0;
    int selectedMonitor = -1;
    int captureMode = 0;
    std::map<int, zRect> regions; // by monitor index, while open

    void load() {
        if (!fWindowChooser && fRegionButton) fRegionButton->setEnabled(captureMode == 1);
        refreshAction();
    }
    void cancelAction() {
        answer(GrabbetSelectionDialog::kCancel, 0, nullptr);
        closeLater();
    }
    void setWidgetsEnable(bool on) {
        for (QWidget* w : findChildren<QWidget*>())
            if (qobject_cast<QComboBox*>(w) || qobject_cast<QPushButton*>(w)) w->setEnabled(on);
        if (on && fRegionButton) fRegionButton->setEnabled(fSelectionList->currentIndex() == 1);
    }

private:
    QComboBox* add(QGridLayout* grid, int row, const char* labelName, const char* key, const char* listName) {
        auto* label = new QLabel(text(key), this);
        label->setObjectName(labelName);
        auto* list = new QComboBox(this);
        list->setObjectName(listName);
        grid->addWidget(label, row, 0);
        grid->addWidget(list, row, 1);
        return list;
    }
    void answer(GrabbetSelectionDialog::eUserResponse response, int chosen, const zRect* region) {
        GrabbetSelectionDialog::Callback callback = fCallback;
        fCallback = nullptr;
        if (callback) callback(response, chosen, region, fUserInfo);
    }
    void closeLater() {
        regions.clear();
        QTimer::singleShot(0, this, &QWidget::close);
    }
    void refreshAction() {
        if (fWindowChooser) {
            fProcessList->clear();
            MC::GrabbetWindowManager::refreshLists();
            MC::GrabbetRefreshHold hold;
            std::list<MC::GrabbetApplication*> applications;
            MC::GrabbetWindowManager::getApplicationList(applications);
            MC::GrabbetWindow* selected = MC::GrabbetWindowManager::getWindow(selectedWindow);
            for (MC::GrabbetApplication* a : applications) {
                fProcessList->addItem(QString("%1 (%2)").arg(QString::fromStdString(a->name)).arg(a->pid),
                                      a->pid);
                if (selected && selected->application == a)
                    fProcessList->setCurrentIndex(fProcessList->count() - 1);
            }
            if (!selected && fProcessList->count() > 0) fProcessList->setCurrentIndex(0);
            selectProcessAction();
            return;
        }
        fMonitorList->clear();
        std::list<MC::GrabbetDisplay*> displays;
        MC::GrabbetWindowManager::getDisplayList(displays);
        for (MC::GrabbetDisplay* d : displays)
            fMonitorList->addItem(QString("%1 (%2)").arg(QString::fromStdString(d->name)).arg(d->displayID));
        if (selectedMonitor != -1) fMonitorList->setCurrentIndex(selectedMonitor);
        fSelectionList->clear();
        fSelectionList->addItem(text("lgw_capture_selection_fullscreen"));
        fSelectionList->addItem(text("lgw_capture_selection_region"));
        fSelectionList->setCurrentIndex(captureMode == 1 ? 1 : 0);
    }
    // The window numbers ride on the items: a refresh of the lists meanwhile cannot change the answer.
    void selectProcessAction() {
        fWindowList->clear();
        if (fProcessList->currentIndex() < 0) return;
        MC::GrabbetRefreshHold hold;
        MC::GrabbetApplication* application =
            MC::GrabbetWindowManager::getApplication(fProcessList->currentData().toInt());
        if (!application) return;
        for (MC::GrabbetWindow* w : application->windows) {
            fWindowList->addItem(QString::fromStdString(w->name), w->number);
            if (selectedWindow != 0 && w->number == selectedWindow)
                fWindowList->setCurrentIndex(fWindowList->count() - 1);
        }
        if (fWindowList->currentIndex() < 0 && fWindowList->count() > 0) fWindowList->setCurrentIndex(0);
    }
    void selWinOKAction() {
        if (fProcessList->currentIndex() < 0 || fWindowList->currentIndex() < 0) return;
        answer(GrabbetSelectionDialog::kOK, fWindowList->currentData().toInt(), nullptr);
        closeLater();
    }
    bool hasRegionSelected() const {
        auto found = regions.find(selectedMonitor);
        return found != regions.end() && nonEmpty(found->second);
    }
    void selMonOKAction() {
        const int monitor = fMonitorList->currentIndex();
        selectedMonitor = monitor;
        const bool withRegion = hasRegionSelected() && fSelectionList->currentIndex() == 1;
        const zRect region = withRegion ? regions[monitor] : zRect();
        answer(GrabbetSelectionDialog::kOK, monitor, withRegion ? &region : nullptr);
        closeLater();
    }
    void selectionTypeChangedAction(int index) {
        if (index == 1) {
            fRegionButton->setEnabled(true);
            if (!hasRegionSelected()) selRegionAction();
        } else {
            fRegionButton->setEnabled(false);
        }
    }
    static void regionChosen(bool chosen, int x, int y, int width, int height, void* userData) {
        auto* self = static_cast<QPointer<GrabbetSelectWindow>*>(userData);
        if (*self) {
            if (chosen)
                (*self)->regions[(*self)->selectedMonitor] = zRect(x, y, x + width - 1, y + height - 1);
            (*self)->setWidgetsEnable(true);
        }
        delete self;
    }
    void selRegionAction() {
        const int monitor = fMonitorList->currentIndex();
        if (monitor < 0) return;
        selectedMonitor = monitor;
        const uint32_t display = MC::displayIDFromIndex(monitor);
        auto* self = new QPointer<GrabbetSelectWindow>(this);
        bool opened = false;
        if (hasRegionSelected()) {
            const zRect& r = regions[monitor];
            opened = LGWT::ChooseRegion(display, regionChosen, self, r.left, r.top, r.right - r.left + 1,
                                        r.bottom - r.top + 1);
            if (!opened) {
                delete self;
                auto* box = new QMessageBox(QMessageBox::Warning, text("lgw_mon_invalid"),
                                            text("lgw_mon_invalid"), QMessageBox::Ok, this);
                box->setInformativeText(text("lgw_mon_invalid_msg"));
                box->button(QMessageBox::Ok)->setText(text("dialog_ok"));
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                return;
            }
        } else {
            scRect screen{};
            const bool known = scDisplayBounds(monitor, &screen) == 0;
            const int x = ((known ? screen.width : 0) - 800) / 2, y = ((known ? screen.height : 0) - 600) / 2;
            opened = LGWT::ChooseRegion(display, regionChosen, self, x, y, 800, 600);
            if (!opened) {
                delete self;
                return;
            }
        }
        setWidgetsEnable(false);
    }

    bool fWindowChooser;
    GrabbetSelectionDialog::Callback fCallback;
    void* fUserInfo;
    QComboBox* fProcessList = nullptr;
    QComboBox* fWindowList = nullptr;
    QPushButton* fRefresh = nullptr;
    QComboBox* fMonitorList = nullptr;
    QComboBox* fSelectionList = nullptr;
    QPushButton* fRegionButton = nullptr;
};

class QtChooser : public GrabbetSelectionDialog {
public:
    // Every chooser still open answers before its owner goes.
    ~QtChooser() override {
        for (QPointer<GrabbetSelectWindow>& chooser : fAll)
            if (chooser) {
                chooser->cancelAction();
                delete chooser.data();
            }
    }
    bool showWindowSelection(int window, bool, Callback callback, void* userInfo) override {
        if (!callback || !qApp) return false;
        onMainThread([this, window, callback, userInfo] {
            auto* chooser = new GrabbetSelectWindow(true, callback, userInfo);
            chooser->selectedWindow = window;
            present(chooser);
        });
        return true;
    }
    bool showMonitorSelection(int monitor, MC::eCaptureMode mode, const zRect* region, Callback callback,
                              void* userInfo) override {
        if (!callback || !qApp) return false;
        const zRect copy = region ? *region : zRect(0, 0, -1, -1);
        onMainThread([this, monitor, mode, copy, callback, userInfo] {
            auto* chooser = new GrabbetSelectWindow(false, callback, userInfo);
            chooser->selectedMonitor = monitor;
            chooser->regions[monitor] = copy;
            chooser->captureMode = mode;
            present(chooser);
        });
        return true;
    }
    void closeSelectionWindow() override {
        if (fOpen) fOpen->cancelAction();
        fOpen = nullptr;
    }
    void alert(const char* message, const char* button, const char* information) override {
        if (!fOpen) return;
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(message ? message : ""),
                                    QString::fromUtf8(message ? message : ""), QMessageBox::Ok, fOpen);
        box->setInformativeText(QString::fromUtf8(information ? information : ""));
        box->button(QMessageBox::Ok)->setText(QString::fromUtf8(button ? button : "OK"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }

private:
    void present(GrabbetSelectWindow* chooser) {
        fOpen = chooser;
        fAll.remove_if([](const QPointer<GrabbetSelectWindow>& c) { return c.isNull(); });
        fAll.emplace_back(chooser);
        chooser->load();
        chooser->show();
        chooser->raise();
        chooser->activateWindow();
    }
    QPointer<GrabbetSelectWindow> fOpen;
    std::list<QPointer<GrabbetSelectWindow>> fAll;
};

} // namespace

void GrabbetInstallWindows() {
    MC::GrabbetSelectionDialog::Factory = []() -> MC::GrabbetSelectionDialog* { return new QtChooser; };
}

void GrabbetRemoveWindows() {
    MC::GrabbetSelectionDialog::Factory = nullptr;
}
