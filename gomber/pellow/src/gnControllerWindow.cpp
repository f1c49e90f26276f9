// The controller's control window and status menu: what the user chooses
// there goes to the capture focus under the capture lock, because the grab
// threads read the same objects.
#include "gnConfigurableSnapshot.h"
#include "gnControlWindow.h"
#include "gnController.h"
#include "gnEngine.h"
#include "gnFocus.h"
#include "gnMainMenu.h"
#include "gnRegionMath.h"
#include "gnPatois.h"
#include "gnRegionSelector.h"
#include "gnSnapshot.h"

#include "scScreen.h"
#include "zRecord.h"
#include "zRect.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstring>

namespace {

QString tr_key(const char* key) {
    const char* text = gnPatois::Default()->Lookup(key);
    return QString::fromUtf8(text ? text : key);
}

// The status picture: a small screen with a broadcast dot.
QIcon status_icon() {
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 40, 40));
    p.setPen(QPen(QColor(230, 230, 230), 1.5));
    p.drawRoundedRect(QRectF(2, 3, 18, 13), 2, 2);
    p.fillRect(QRectF(8, 17, 6, 3), QColor(230, 230, 230));
    p.setBrush(QColor(220, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(11, 9.5), 3.5, 3.5);
    return QIcon(picture);
}

// The items' titles.
void fill_popup(QComboBox* popup, const zRecord& record) {
    popup->clear();
    for (const zRecord* child : record.ChildList())
        if (child->ExistsName("title")) popup->addItem(QString::fromUtf8(child->AsCString("title", "")));
    if (popup->count() > 0) popup->setCurrentIndex(0);
}

// The popup position of the preset with the current preset's id; -1 when the list lacks it.
int preset_index(const zRecord& presets, const zRecord& current) {
    const int id = current.AsInt32("preset_id", 0);
    int index = 0;
    for (const zRecord* child : presets.ChildList()) {
        if (!child->ExistsName("title")) continue;
        if (child->AsInt32("preset_id", 0) == id) return index;
        ++index;
    }
    return -1;
}

const zRecord* child_at(const zRecord& record, int index) {
    return index >= 0 && index < record.ChildCount() ? record.Child(unsigned(index)) : nullptr;
}

int width_of(const zRect& r) {
    return r.right - r.left + 1;
}

int height_of(const zRect& r) {
    return r.bottom - r.top + 1;
}

} // namespace

void gnController::build_window() {
    if (fWindow || !qApp) return;
    fWindow = new gnControlWindow(*this);
    gnControlWindow& w = *fWindow;
    w.sourcePopup->clear();
    for (const zRecord* device : fDeviceRecord->ChildList())
        w.sourcePopup->addItem(QString::fromUtf8(device->AsCString("title", "")));
    if (fEngine && fEngine->Focus()->FocusWindow()->CanFocusOnWindows()) {
        w.sourcePopup->insertSeparator(w.sourcePopup->count());
        w.sourcePopup->addItem(tr_key("gn_window"));
    }
    w.sourceTextField->setText(tr_key("gn_source_label"));
    w.selectTextField->setText(tr_key("gn_selection_label"));
    w.windowTextField->setText(tr_key("gn_window_label"));
    w.addrTextField->setText(QString::fromUtf8(fAddressLabel.c_str()));
    w.widthTitleTextField->setText(tr_key("gn_width_label"));
    w.heightTitleTextField->setText(tr_key("gn_height_label"));
    w.selectRegionButton->setText(tr_key("gn_change_region_button"));
    w.captureVideoLabel->setText(tr_key("gn_capture_video_title"));
    w.captureAudio->setText(tr_key("gn_capture_audio_checkbox"));
    w.muteButton->setText(tr_key("gn_pause"));
    gnMainMenu::SetTitles(*w.menuBar, tr_key);
    // Video is always captured: the label stands where the box was.
    w.captureVideo->hide();
    w.captureVideoLabel->show();
    w.captureAudio->setChecked(fAudioCheckboxOn);
    w.captureAudio->setVisible(!fAudioHidden);
    update_selection_popup();
    w.show();
    w.raise();
    w.activateWindow();
}

void gnController::destroy_window() {
    delete fRegionSelector;
    fRegionSelector = nullptr;
    delete fWindow;
    fWindow = nullptr;
    delete fStatusItem;
    fStatusItem = nullptr;
    delete fStatusMenu;
    fStatusMenu = nullptr;
}

void gnController::StatusOn() {
    if (fStatusItem || !qApp) return;
    fStatusMenu = new QMenu;
    fStatusMenu->setObjectName("GlimmerpostStatusMenu");
    QObject::connect(fStatusMenu, &QMenu::aboutToShow, fStatusMenu, [this] { BuildStatusMenu(); });
    fStatusItem = new QSystemTrayIcon(status_icon());
    fStatusItem->setToolTip("Glimmerpost");
    fStatusItem->setContextMenu(fStatusMenu);
    // A click opens the menu too, as a status item's does.
    QObject::connect(fStatusItem, &QSystemTrayIcon::activated, fStatusMenu,
                     [this](QSystemTrayIcon::ActivationReason r) {
                         if (r == QSystemTrayIcon::Trigger) fStatusMenu->popup(QCursor::pos());
                     });
    BuildStatusMenu();
    fStatusItem->show();
}

void gnController::BuildStatusMenu() {
    if (!fStatusMenu) return;
    QMenu& menu = *fStatusMenu;
    menu.clear();
    QObject::connect(menu.addAction(tr_key("gn_menu_show_glimmerpost")), &QAction::triggered, &menu,
                     [this] { ShowAppWindow(); });
    gnFocusWindow* windows = fEngine ? fEngine->Focus()->FocusWindow() : nullptr;
    if (windows && fAppPopupData->ChildCount() == 0) windows->Applications(*fAppPopupData);
    menu.addSeparator();
    if (windows) {
        for (const zRecord* application : fAppPopupData->ChildList()) {
            zRecord list;
            if (windows->WindowsForApplication(*application, list) != 0 || list.ChildCount() == 0) continue;
            const std::string appTitle = application->AsCString("title", "");
            QMenu* sub = menu.addMenu(QString::fromUtf8(appTitle.c_str()));
            for (const zRecord* window : list.ChildList()) {
                const std::string winTitle = window->AsCString("title", "");
                QObject::connect(
                    sub->addAction(QString::fromUtf8(winTitle.c_str())), &QAction::triggered, &menu,
                    [this, appTitle, winTitle] { menu_app_window_selected(appTitle, winTitle); });
            }
        }
        if (windows->FrontmostApplication(fStatusAppRecord) &&
            windows->WindowsForApplication(*fStatusAppRecord, *fStatusWinList) == 0 &&
            fStatusWinList->ChildCount() > 0) {
            menu.addSeparator();
            QString heading = QString("Present %1 Window:")
                                  .arg(QString::fromUtf8(fStatusAppRecord->AsCString("title", "")));
            menu.addAction(heading)->setEnabled(false);
            for (int i = 0; i < fStatusWinList->ChildCount(); ++i)
                QObject::connect(menu.addAction(QString::fromUtf8(
                                     fStatusWinList->Child(unsigned(i))->AsCString("title", ""))),
                                 &QAction::triggered, &menu, [this, i] { broadcast_window(i); });
        }
    }
    menu.addSeparator();
    QObject::connect(menu.addAction(tr_key("gn_menu_quit_glimmerpost")), &QAction::triggered, &menu,
                     [this] { QuitMessage(); });
}

void gnController::ShowAppWindow() {
    if (!fWindow) return;
    fWindow->show();
    fWindow->raise();
    fWindow->activateWindow();
}

void gnController::menu_app_window_selected(const std::string& appTitle, const std::string& winTitle) {
    if (!fEngine) return;
    gnFocusWindow* windows = fEngine->Focus()->FocusWindow();
    const zRecord* application = nullptr;
    for (const zRecord* a : fAppPopupData->ChildList())
        if (appTitle == a->AsCString("title", "")) application = a;
    if (!application) return;
    zRecord list;
    windows->WindowsForApplication(*application, list);
    for (const zRecord* window : list.ChildList()) {
        if (winTitle != window->AsCString("title", "")) continue;
        std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
        windows->MakeFrontmost(*application, *window);
        windows->FocusOnWindow(*application, *window);
        fEngine->Focus()->SetFocus(gnFocusManager::kFocusWindow);
        fEngine->Grabber()->SetCurrentDeviceByIndex(-1);
        GuiFillFromFocusManager();
        return;
    }
}

void gnController::broadcast_window(int index) {
    if (!fEngine) return;
    const zRecord* window = child_at(*fStatusWinList, index);
    if (!window) return;
    fprintf(stderr, "broadcastWindow: %s\n", window->AsCString("title", ""));
    std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
    fEngine->Focus()->FocusWindow()->FocusOnWindow(*fStatusAppRecord, *window);
    fEngine->Focus()->SetFocus(gnFocusManager::kFocusWindow);
    GuiFillFromFocusManager();
}

void gnController::GuiFillFromFocusManager() {
    if (!fWindow || !fEngine) return;
    gnControlWindow& w = *fWindow;
    gnFocusManager* focus = fEngine->Focus();
    gnFocusRect* regions = focus->FocusRect();
    zRecord preset, application, window;
    regions->Current(preset);
    focus->FocusWindow()->GetFocus(application, window);
    const int displays = fDeviceRecord->ChildCount();
    if (focus->Focused() == gnFocusManager::kFocusWindow) {
        focus->FocusWindow()->Applications(*fAppPopupData);
        focus->FocusWindow()->WindowsForApplication(application, *fWinPopupData);
        // The window entry follows the displays and a separator.
        w.sourcePopup->setCurrentIndex(displays + 1);
        fill_popup(w.selectPopup, *fAppPopupData);
        fill_popup(w.windowPopup, *fWinPopupData);
        w.selectPopup->setCurrentText(QString::fromUtf8(application.AsCString("title", "")));
        w.windowPopup->setCurrentText(QString::fromUtf8(window.AsCString("title", "")));
        w.selectTextField->setText(tr_key("gn_application_label"));
    } else {
        w.sourcePopup->setCurrentIndex(fEngine->Grabber()->CurrentDeviceIndex());
        regions->Presets(*fRectPopupData);
        fill_popup(w.selectPopup, *fRectPopupData);
        // The current preset by its id, so that the popup's index names the preset that a size or a
        // chosen region is stored into.
        const int current = preset_index(*fRectPopupData, preset);
        if (current >= 0)
            w.selectPopup->setCurrentIndex(current);
        else
            w.selectPopup->setCurrentText(QString::fromUtf8(gnFocusRect::Title(preset)));
        zRect r = gnFocusRect::Rect(preset);
        gnSnapshot* device = fEngine->Grabber()->CurrentDeviceSnapshot();
        if ((width_of(r) < 2 || height_of(r) < 2) && device) r = device->MaximumRect();
        w.widthField->setText(QString::number(width_of(r)));
        w.heightField->setText(QString::number(height_of(r)));
        w.selectTextField->setText(tr_key("gn_selection_label"));
    }
    gui_hide_show_from_focus_manager();
}

void gnController::gui_hide_show_from_focus_manager() {
    if (!fWindow || !fEngine) return;
    gnControlWindow& w = *fWindow;
    const bool windowMode = fEngine->Focus()->Focused() == gnFocusManager::kFocusWindow;
    zRecord preset;
    fEngine->Focus()->FocusRect()->Current(preset);
    const bool custom = !windowMode && gnFocusRect::IsCustomCentered(preset);
    const bool region = !windowMode && !custom && gnFocusRect::IsRegionSelection(preset);
    // Each row on its own; the window follows a row only when it changed.
    const auto set_row_hidden = [&w](std::initializer_list<QWidget*> row, bool hidden) {
        if ((*row.begin())->isHidden() == hidden) return;
        const QRect before = w.geometry();
        for (QWidget* v : row)
            v->setVisible(!hidden);
        w.ResizeForRow(hidden, before);
    };
    set_row_hidden({w.widthField, w.heightField, w.widthTitleTextField, w.heightTitleTextField}, !custom);
    set_row_hidden({w.selectRegionButton}, !region);
    set_row_hidden({w.windowPopup, w.windowTextField}, !windowMode);
}

void gnController::DeviceChangeMessage() {
    if (!fWindow || !fEngine) return;
    {
        std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
        gnFocusManager* focus = fEngine->Focus();
        const int index = fWindow->sourcePopup->currentIndex();
        if (focus->FocusWindow()->CanFocusOnWindows() && index == fWindow->sourcePopup->count() - 1) {
            fEngine->Grabber()->SetCurrentDeviceByIndex(-1);
            focus->SetFocus(gnFocusManager::kFocusWindow);
            update_application_popup();
        } else {
            focus->FocusRect()->InitializeFocusRectPresets();
            focus->SetFocus(gnFocusManager::kFocusRect);
            fEngine->Grabber()->SetCurrentDeviceByIndex(index);
            update_selection_popup();
            focus->FocusRect()->SetCurrentDisplayIndex(index);
        }
    }
    GuiFillFromFocusManager();
}

void gnController::SelectChangeMessage() {
    if (fEngine && fEngine->Focus()->Focused() == gnFocusManager::kFocusWindow)
        update_window_popup();
    else
        focus_using_select_popup();
}

void gnController::WindowChangeMessage() {
    update_focus_from_popups();
}

void gnController::update_selection_popup() {
    if (!fWindow || !fEngine) return;
    std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
    fEngine->Focus()->FocusRect()->Presets(*fRectPopupData);
    fill_popup(fWindow->selectPopup, *fRectPopupData);
    focus_using_select_popup();
}

void gnController::focus_using_select_popup() {
    if (!fWindow || !fEngine) return;
    std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
    gnSnapshot* device = fEngine->Grabber()->CurrentDeviceSnapshot();
    const zRecord* preset = child_at(*fRectPopupData, fWindow->selectPopup->currentIndex());
    if (!device || !preset) return;
    gnFocusRect* regions = fEngine->Focus()->FocusRect();
    regions->SetMaximumRect(device->MaximumRect());
    regions->SetCurrent(*preset);
    fEngine->Focus()->SetFocus(gnFocusManager::kFocusRect);
    GuiFillFromFocusManager();
}

void gnController::update_application_popup() {
    if (!fWindow || !fEngine) return;
    fEngine->Focus()->FocusWindow()->Applications(*fAppPopupData);
    fill_popup(fWindow->selectPopup, *fAppPopupData);
    update_window_popup();
}

void gnController::update_window_popup() {
    if (!fWindow || !fEngine) return;
    const zRecord* application = child_at(*fAppPopupData, fWindow->selectPopup->currentIndex());
    if (!application) return;
    fEngine->Focus()->FocusWindow()->WindowsForApplication(*application, *fWinPopupData);
    fill_popup(fWindow->windowPopup, *fWinPopupData);
    update_focus_from_popups();
}

void gnController::update_focus_from_popups() {
    if (!fWindow || !fEngine) return;
    const zRecord* application = child_at(*fAppPopupData, fWindow->selectPopup->currentIndex());
    const zRecord* window = child_at(*fWinPopupData, fWindow->windowPopup->currentIndex());
    if (!application || !window) return;
    std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
    fEngine->Focus()->FocusWindow()->FocusOnWindow(*application, *window);
    fEngine->Focus()->SetFocus(gnFocusManager::kFocusWindow);
}

void gnController::WidthOrHeightChangeMessage() {
    if (!fWindow) return;
    zRect r(0, 0, fWindow->widthField->text().toInt() - 1, fWindow->heightField->text().toInt() - 1);
    SetFocusRect(&r);
    fWindow->widthField->setText(QString::number(long(width_of(r))));
    fWindow->heightField->setText(QString::number(long(height_of(r))));
}

void gnController::SetFocusRect(zRect* rect) {
    if (!rect || !fWindow || !fEngine) return;
    std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
    gnSnapshot* device = fEngine->Grabber()->CurrentDeviceSnapshot();
    zRecord* preset = const_cast<zRecord*>(child_at(*fRectPopupData, fWindow->selectPopup->currentIndex()));
    if (!device || !preset) return;
    const zRect m = device->MaximumRect();
    // Only the size is held to the display; the place is the caller's.
    *rect = gnRegionMath::CorrectedFocusRect(*rect, m);
    gnFocusRect::SetRect(*preset, *rect);
    gnFocusRect* regions = fEngine->Focus()->FocusRect();
    regions->SetMaximumRect(m);
    regions->ChangePreset(*preset);
    regions->SetCurrent(*preset);
    fEngine->Focus()->SetFocus(gnFocusManager::kFocusRect);
}

zRect gnController::CurrentScreenRegionRect() const {
    gnSnapshot* device = fEngine ? fEngine->Grabber()->CurrentDeviceSnapshot() : nullptr;
    if (!device) return gnRegionMath::ScreenRegionRect(false, zRect(), zRect());
    zRecord preset;
    fEngine->Focus()->FocusRect()->Current(preset);
    return gnRegionMath::ScreenRegionRect(true, device->MaximumRect(), gnFocusRect::Rect(preset));
}

void gnController::SelectRegionPressed() {
    if (!fWindow || !fEngine) return;
    if (!fRegionSelector) {
        fRegionSelector = new gnRegionSelector;
        fRegionSelector->SetSelectScreenRegionMessage(
            gnPatois::Default()->Lookup("gn_select_screen_region_message"));
        fRegionSelector->SetDelegate([this](gnRegionSelector&, const gnRegionSelector::Rect& s) {
            RegionSelectorSelectionComplete(s.x, s.y, s.width, s.height);
        });
    }
    // The screen of the current display, else the first.
    const int index = fEngine->Grabber()->CurrentDeviceIndex();
    scRect bounds{};
    if (scDisplayBounds(index >= 0 ? index : 0, &bounds) != 0) bounds = scRect{0, 0, 1024, 768};
    fRegionSelector->SetScreen({bounds.x, bounds.y, bounds.width, bounds.height});
    const gnRegionMath::ChooserRect c = gnRegionMath::ToChooser(CurrentScreenRegionRect(), bounds.height);
    fRegionSelector->SetSelection({c.x, c.y, c.width, c.height});
    fWindow->selectRegionButton->setEnabled(false);
    fRegionSelector->Show();
}

void gnController::RegionSelectorSelectionComplete(float x, float y, float width, float height) {
    if (!fEngine) return;
    gnFocusRect* regions = fEngine->Focus()->FocusRect();
    if (fRegionSelector && !fRegionSelector->GetSelectionWasCancelled())
        regions->SetCurrentScreenRegionDisplayIndex(regions->GetCurrentDisplayIndex());
    if (fWindow) fWindow->selectRegionButton->setEnabled(true);
    gnSnapshot* device = fEngine->Grabber()->CurrentDeviceSnapshot();
    zRect r;
    // An empty answer was cancelled; an odd width gets a pixel more (the encoder's pictures
    // come in pixel pairs).
    if (!device || !gnRegionMath::FromChooser({x, y, width, height}, device->MaximumRect(), &r)) return;
    SetFocusRect(&r);
    fprintf(stderr, "region chosen: %d,%d,%d,%d\n", r.left, r.top, r.right, r.bottom);
}

void gnController::MuteMessage() {
    if (!fWindow || !fEngine) return;
    gnConfigurableSnapshot* grabber = fEngine->Grabber();
    grabber->SetPaused(!grabber->IsPaused());
    const bool paused = grabber->IsPaused();
    gnControlWindow& w = *fWindow;
    w.muteButton->setText(tr_key(paused ? "gn_resume" : "gn_pause"));
    for (QWidget* v : std::initializer_list<QWidget*>{
             w.captureVideo, w.sourceTextField, w.sourcePopup, w.selectTextField, w.selectPopup,
             w.windowTextField, w.windowPopup, w.selectRegionButton, w.widthTitleTextField, w.widthField,
             w.heightTitleTextField, w.heightField, w.captureAudio})
        v->setEnabled(!paused);
}

void gnController::CaptureVideoMessage() {
    if (!fWindow || !fEngine) return;
    gnControlWindow& w = *fWindow;
    const bool on = w.captureVideo->isChecked();
    fprintf(stderr, "captureVideoMessage: %d\n", on ? 1 : 0);
    // One of picture and sound stays on.
    if (gnRegionMath::SwitchAnswer(on, w.captureAudio->isChecked()) < 0) {
        w.captureVideo->setChecked(true);
        return;
    }
    fEngine->Grabber()->EnableVideo(on);
    for (QWidget* v : std::initializer_list<QWidget*>{w.sourceTextField, w.sourcePopup, w.selectTextField,
                                                      w.selectPopup, w.windowTextField, w.windowPopup,
                                                      w.selectRegionButton, w.widthTitleTextField,
                                                      w.widthField, w.heightTitleTextField, w.heightField})
        v->setEnabled(on);
}

void gnController::CaptureAudioMessage() {
    if (!fWindow || !fEngine) return;
    gnControlWindow& w = *fWindow;
    fprintf(stderr, "captureAudioMessage: %d\n", w.captureAudio->isChecked() ? 1 : 0);
    if (!AudioDriverInstalled()) {
        w.captureAudio->setChecked(false);
        offer_installation("gn_audio_driver_title", "gn_audio_driver_message");
    }
    const bool on = w.captureAudio->isChecked();
    if (gnRegionMath::SwitchAnswer(on, w.captureVideo->isChecked()) < 0) {
        w.captureAudio->setChecked(true);
        return;
    }
    fEngine->Grabber()->EnableAudio(on);
}
