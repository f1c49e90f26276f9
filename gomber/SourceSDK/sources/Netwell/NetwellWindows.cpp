// The plug-in's windows inside the host's Qt application: the camera authentication dialog.
// Built on the main thread whatever thread asks; answers go back to the dialog's callback.

#include "WSAlertPanel.h"
#include "WSAuthenticationDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void build(WSAuthenticationDialog* dialog, std::shared_ptr<const bool> alive) {
    if (!*alive) return;
    auto* window = new QDialog;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("WSAuth");
    window->setWindowTitle(QString::fromStdString(dialog->texts().window));
    auto* layout = new QVBoxLayout(window);
    auto* box = new QGroupBox(QString::fromStdString(dialog->texts().box), window);
    auto* form = new QFormLayout(box);
    auto* user = new QLineEdit(QString::fromStdString(dialog->user()), box);
    user->setObjectName("UsernameField");
    auto* password = new QLineEdit(QString::fromStdString(dialog->password()), box);
    password->setObjectName("PasswordField");
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromStdString(dialog->texts().userLabel), user);
    form->addRow(QString::fromStdString(dialog->texts().passwordLabel), password);
    auto* remember = new QCheckBox(QString::fromStdString(dialog->texts().rememberLabel), box);
    remember->setObjectName("RememberCheckBox");
    remember->setChecked(dialog->remember());
    form->addRow(remember);
    layout->addWidget(box);
    auto* error = new QLabel(QString::fromStdString(dialog->message()), window);
    error->setObjectName("ErrorMsgText");
    error->setVisible(!dialog->message().empty());
    layout->addWidget(error);
    auto* buttons = new QDialogButtonBox(window);
    QPushButton* ok = buttons->addButton(QString::fromStdString(dialog->texts().ok), QDialogButtonBox::AcceptRole);
    ok->setObjectName("OKButton");
    buttons->addButton(QString::fromStdString(dialog->texts().cancel), QDialogButtonBox::RejectRole)
        ->setObjectName("CancelButton");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    QObject::connect(window, &QDialog::finished, window, [=](int result) {
        if (!*alive) return;
        if (result == QDialog::Accepted)
            dialog->answer(WSAuthenticationDialog::kOK, user->text().toStdString(), password->text().toStdString(),
                           remember->isChecked());
        else
            dialog->answer(WSAuthenticationDialog::kCancel, "", "", false);
    });
    // A dialog the plug-in closed or deleted takes its window with it.
    auto* watch = new QTimer(window);
    QObject::connect(watch, &QTimer::timeout, window, [=] {
        if (!*alive || !dialog->isOpen()) window->deleteLater();
    });
    watch->start(250);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// Called at initialisation: windows only where the host runs a Qt widget application.
void NetwellInstallWindows() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    WSAuthenticationDialog::setPresenter([](WSAuthenticationDialog* dialog) {
        std::shared_ptr<const bool> alive = dialog->alive();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [dialog, alive] { build(dialog, alive); },
                                  Qt::QueuedConnection);
    });
    // Alerts do not wait for the operator: the thread that failed goes on.
    WSAlertPanel::setPresenter([](const std::string& title, const std::string& message) {
        const QString heading = QString::fromStdString(title), text = QString::fromStdString(message);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [heading, text] {
                auto* box = new QMessageBox(QMessageBox::Warning, heading, text, QMessageBox::Ok);
                box->setObjectName("NetwellAlert");
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setModal(false);
                box->show();
            },
            Qt::QueuedConnection);
    });
}

void NetwellRemoveWindows() {
    WSAuthenticationDialog::setPresenter(nullptr);
    WSAlertPanel::setPresenter(nullptr);
}
