#include "gnControlWindow.h"

#include "gnController.h"
#include "gnMainMenu.h"
#include "gnPatois.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>

gnControlWindow::gnControlWindow(gnController& controller) : QWidget(nullptr), fController(controller) {
    setObjectName("GlimmerpostControlWindow");
    setWindowTitle("Glimmerpost");
    auto* grid = new QGridLayout(this);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    auto popup = [this](const char* name) {
        auto* p = new QComboBox(this);
        p->setObjectName(name);
        p->setMinimumContentsLength(24);
        return p;
    };
    sourceTextField = label("sourceTextField");
    sourcePopup = popup("sourcePopup");
    selectTextField = label("selectTextField");
    selectPopup = popup("selectPopup");
    windowTextField = label("windowTextField");
    windowPopup = popup("windowPopup");
    widthTitleTextField = label("widthTitleTextField");
    widthField = new QLineEdit(this);
    widthField->setObjectName("widthField");
    heightTitleTextField = label("heightTitleTextField");
    heightField = new QLineEdit(this);
    heightField->setObjectName("heightField");
    selectRegionButton = new QPushButton(this);
    selectRegionButton->setObjectName("selectRegionButton");
    captureVideo = new QCheckBox(this);
    captureVideo->setObjectName("captureVideo");
    captureVideo->setChecked(true);
    captureVideoLabel = label("captureVideoLabel");
    captureAudio = new QCheckBox(this);
    captureAudio->setObjectName("captureAudio");
    captureAudio->setChecked(true);
    muteButton = new QPushButton(this);
    muteButton->setObjectName("muteButton");
    addrTextField = label("addrTextField");

    gnMainMenuActions actions;
    actions.about = [this] { QMessageBox::about(this, windowTitle(), windowTitle()); };
    actions.hide = [this] { hide(); };
    actions.showAll = [this] { fController.ShowAppWindow(); };
    actions.quit = [this] { fController.QuitMessage(); };
    actions.close = [this] { close(); };
    actions.minimize = [this] { showMinimized(); };
    actions.zoom = [this] { isMaximized() ? showNormal() : showMaximized(); };
    actions.toFront = [this] { fController.ShowAppWindow(); };
    actions.help = [this] { fController.ShowHelpWindow(); };
    actions.installDriver = [this] { fController.InstallAudioDriverMessage(); };
    actions.driverState = [this](bool* enabled) {
        const char* key = fController.DriverMenuState(enabled);
        const char* text = gnPatois::Default() ? gnPatois::Default()->Lookup(key) : nullptr;
        return QString::fromUtf8(text ? text : key);
    };
    menuBar = gnMainMenu::Build(this, actions);
    grid->setMenuBar(menuBar);

    int row = 0;
    grid->addWidget(sourceTextField, row, 0);
    grid->addWidget(sourcePopup, row++, 1, 1, 3);
    grid->addWidget(selectTextField, row, 0);
    grid->addWidget(selectPopup, row++, 1, 1, 3);
    grid->addWidget(windowTextField, row, 0);
    grid->addWidget(windowPopup, row++, 1, 1, 3);
    grid->addWidget(widthTitleTextField, row, 0);
    grid->addWidget(widthField, row, 1);
    grid->addWidget(heightTitleTextField, row, 2);
    grid->addWidget(heightField, row++, 3);
    grid->addWidget(selectRegionButton, row++, 1, 1, 3);
    grid->addWidget(captureVideo, row, 0);
    grid->addWidget(captureVideoLabel, row, 1);
    grid->addWidget(captureAudio, row++, 2, 1, 2);
    grid->addWidget(muteButton, row, 0);
    grid->addWidget(addrTextField, row++, 1, 1, 3);

    connect(sourcePopup, QOverload<int>::of(&QComboBox::activated), this,
            [this] { fController.DeviceChangeMessage(); });
    connect(selectPopup, QOverload<int>::of(&QComboBox::activated), this,
            [this] { fController.SelectChangeMessage(); });
    connect(windowPopup, QOverload<int>::of(&QComboBox::activated), this,
            [this] { fController.WindowChangeMessage(); });
    connect(widthField, &QLineEdit::editingFinished, this,
            [this] { fController.WidthOrHeightChangeMessage(); });
    connect(heightField, &QLineEdit::editingFinished, this,
            [this] { fController.WidthOrHeightChangeMessage(); });
    connect(selectRegionButton, &QPushButton::clicked, this, [this] { fController.SelectRegionPressed(); });
    connect(muteButton, &QPushButton::clicked, this, [this] { fController.MuteMessage(); });
    connect(captureVideo, &QCheckBox::clicked, this, [this] { fController.CaptureVideoMessage(); });
    connect(captureAudio, &QCheckBox::clicked, this, [this] { fController.CaptureAudioMessage(); });
}

void gnControlWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    // Closing the window quits the program.
    if (fController.ShouldTerminateAfterLastWindowClosed()) fController.QuitMessage();
}

void gnControlWindow::ResizeForRow(bool hidden, const QRect& before) {
    if (!isVisible()) return;
    // Rows that change while the window still moves add to where it is going.
    const bool moving = fResize && fResize->state() == QAbstractAnimation::Running;
    fTargetHeight = (moving ? fTargetHeight : before.height()) + (hidden ? -kRowHeight : kRowHeight);
    if (!fResize) {
        fResize = new QPropertyAnimation(this, "geometry", this);
        fResize->setDuration(200);
        fResize->setEasingCurve(QEasingCurve::InOutQuad);
    }
    const QRect from = moving ? geometry() : before;
    fResize->stop();
    fResize->setStartValue(from);
    fResize->setEndValue(QRect(from.x(), from.y(), from.width(), fTargetHeight));
    fResize->start();
}
