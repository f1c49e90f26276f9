#include "appkit/akAlert.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

akAlert::Responder gResponder = nullptr;

} // namespace

int akAlert::RunModal() {
    if (fButtons.empty()) fButtons.emplace_back("OK");
    fTicked = false;
    if (gResponder) return gResponder(*this);
    QMessageBox box;
    box.setIcon(fStyle == kCritical        ? QMessageBox::Critical
                : fStyle == kInformational ? QMessageBox::Information
                                           : QMessageBox::Warning);
    box.setText(QString::fromUtf8(fMessage.c_str()));
    box.setInformativeText(QString::fromUtf8(fInformative.c_str()));
    std::vector<QPushButton*> buttons;
    for (size_t i = 0; i < fButtons.size(); ++i) {
        QPushButton* b = box.addButton(QString::fromUtf8(fButtons[i].c_str()),
                                       i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.push_back(b);
    }
    box.setDefaultButton(buttons.front());
    QCheckBox* check = nullptr;
    if (!fCheckBox.empty()) {
        check = new QCheckBox(QString::fromUtf8(fCheckBox.c_str()));
        box.setCheckBox(check); // the box owns it
    }
    box.exec();
    fTicked = check && check->isChecked();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return kFirstButtonReturn + int(i);
    // Closed without a button (Escape): the last button, as the cancel one.
    return kFirstButtonReturn + int(buttons.size()) - 1;
}

void akAlert::Show(std::function<void(int)> answered) {
    if (fButtons.empty()) fButtons.emplace_back("OK");
    if (gResponder) {
        const int answer = gResponder(*this);
        if (answered) answered(answer);
        return;
    }
    if (!QApplication::instance()) return;
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Nothing waits for it, so nothing may cover it: the windows opened after it would.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setIcon(fStyle == kCritical        ? QMessageBox::Critical
                 : fStyle == kInformational ? QMessageBox::Information
                                            : QMessageBox::Warning);
    box->setText(QString::fromUtf8(fMessage.c_str()));
    box->setInformativeText(QString::fromUtf8(fInformative.c_str()));
    std::vector<QPushButton*> buttons;
    for (size_t i = 0; i < fButtons.size(); ++i)
        buttons.push_back(box->addButton(QString::fromUtf8(fButtons[i].c_str()),
                                         i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box->setDefaultButton(buttons.front());
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered](int) {
        int answer = kFirstButtonReturn + int(buttons.size()) - 1;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box->clickedButton() == buttons[i]) answer = kFirstButtonReturn + int(i);
        if (answered) answered(answer);
    });
    box->show();
}

void akAlert::SetResponderForTesting(Responder responder) {
    gResponder = responder;
}
