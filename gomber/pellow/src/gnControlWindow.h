#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPropertyAnimation;
class QRect;
class QPushButton;
class gnController;

// The program's one window: what is captured (a display with a region
// preset, or one window of an application), the size of a custom region,
// the region chooser's button, the sound switch, pause, and the address
// receivers connect to. Its controls send the controller's actions.
class gnControlWindow : public QWidget {
public:
    explicit gnControlWindow(gnController& controller);

    QLabel* sourceTextField;
    QComboBox* sourcePopup;
    QLabel* selectTextField;
    QComboBox* selectPopup;
    QLabel* windowTextField;
    QComboBox* windowPopup;
    QLabel* widthTitleTextField;
    QLineEdit* widthField;
    QLabel* heightTitleTextField;
    QLineEdit* heightField;
    QPushButton* selectRegionButton;
    QCheckBox* captureVideo;
    QLabel* captureVideoLabel;
    QCheckBox* captureAudio;
    QPushButton* muteButton;
    QLabel* addrTextField;
    QMenuBar* menuBar;

    // A row was hidden or shown: the window grows or shrinks by a row from
    // where it was before (its layout may have made room already) in a short
    // animation, keeping its top edge. Nothing before it is on the screen,
    // where its layout gives it its first size.
    void ResizeForRow(bool hidden, const QRect& before);
    static constexpr int kRowHeight = 30;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    gnController& fController;
    QPropertyAnimation* fResize = nullptr;
    int fTargetHeight = 0;
};
