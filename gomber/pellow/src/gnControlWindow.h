#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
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

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    gnController& fController;
};
