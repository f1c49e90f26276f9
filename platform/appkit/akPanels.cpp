#include "appkit/akPanels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFontDatabase>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QListView>
#include <QStringList>
#include <QTreeView>

#include "appkit/akWindow.h"

namespace {

std::vector<std::string> paths_of(const QStringList& files) {
    std::vector<std::string> out;
    for (const QString& f : files) {
        QByteArray bytes = QFileInfo(f).absoluteFilePath().toUtf8();
        out.emplace_back(bytes.constData(), size_t(bytes.size()));
    }
    return out;
}

// The completions of the panel's fields are windows of their own: they go when the panel goes,
// however it was answered or closed.
class CompletionsCloser : public QObject {
public:
    explicit CompletionsCloser(QObject* panel) : QObject(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent())
            for (QCompleter* completer : watched->findChildren<QCompleter*>())
                if (QAbstractItemView* popup = completer->popup()) popup->hide();
        return false;
    }
};

} // namespace

akFilePanel::akFilePanel(Mode mode) : fDialog(new QFileDialog()), fMode(mode) {
    fDialog->installEventFilter(new CompletionsCloser(fDialog));
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
    // The caller decides about existing files; the panel never asks.
    if (mode == kSave) options |= QFileDialog::DontConfirmOverwrite;
    if (mode == kOpenFolders) options |= QFileDialog::ShowDirsOnly;
    fDialog->setOptions(options);
    switch (mode) {
    case kOpenFiles:
        fDialog->setFileMode(QFileDialog::ExistingFiles);
        fDialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case kOpenFolders:
        fDialog->setFileMode(QFileDialog::Directory);
        fDialog->setAcceptMode(QFileDialog::AcceptOpen);
        // The dialog's folder mode selects one row; its views select several as they do for
        // files (Ctrl and Shift with a click), and the dialog answers with every selected row.
        // Set after the mode, which sets the views' selection itself.
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(fDialog->findChild<QListView*>("listView")),
              static_cast<QAbstractItemView*>(fDialog->findChild<QTreeView*>("treeView"))})
            if (view) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    case kSave:
        fDialog->setFileMode(QFileDialog::AnyFile);
        fDialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
}

akFilePanel::~akFilePanel() {
    delete fDialog;
}

void akFilePanel::SetMessage(const char* utf8) {
    fDialog->setWindowTitle(QString::fromUtf8(utf8 ? utf8 : ""));
}

void akFilePanel::SetAllowedExtensions(const std::vector<std::string>& extensions) {
    if (extensions.empty()) {
        fDialog->setNameFilter(QString());
        return;
    }
    QStringList patterns;
    for (const std::string& e : extensions)
        patterns << QStringLiteral("*.") + QString::fromUtf8(e.c_str());
    fDialog->setNameFilter(patterns.join(QLatin1Char(' ')));
}

void akFilePanel::SetDirectory(const char* path) {
    if (path && *path && QFileInfo(QString::fromUtf8(path)).isDir())
        fDialog->setDirectory(QString::fromUtf8(path));
}

void akFilePanel::SetNameFieldValue(const char* utf8) {
    fDialog->selectFile(QString::fromUtf8(utf8 ? utf8 : ""));
}

void akFilePanel::SetPrompt(const char* utf8) {
    fDialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(utf8 ? utf8 : ""));
}

void akFilePanel::BeginSheet(akWindow* window, Completion completion) {
    if (!window) {
        std::vector<std::string> paths;
        int result = RunModal(paths);
        if (completion) completion(result, paths);
        return;
    }
    fDialog->setParent(window->Widget(), fDialog->windowFlags() | Qt::Sheet);
    fDialog->setWindowModality(Qt::WindowModal);
    QObject::disconnect(fDialog, &QDialog::finished, nullptr, nullptr);
    QObject::connect(fDialog, &QDialog::finished, fDialog, [this, completion](int result) {
        std::vector<std::string> paths;
        if (result == QDialog::Accepted) paths = paths_of(fDialog->selectedFiles());
        if (completion) completion(result == QDialog::Accepted ? kOK : kCancel, paths);
    });
    fDialog->open();
}

int akFilePanel::RunModal(std::vector<std::string>& paths) {
    fDialog->setWindowModality(Qt::ApplicationModal);
    int result = fDialog->exec();
    paths.clear();
    if (result != QDialog::Accepted) return kCancel;
    paths = paths_of(fDialog->selectedFiles());
    return kOK;
}

bool akFilePanel::IsOpen() const {
    return fDialog->isVisible();
}

akRGB akRunColorPanel(const akRGB& initial) {
    QColorDialog dialog;
    dialog.setOptions(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(QColor::fromRgbF(float(initial.red), float(initial.green), float(initial.blue)));
    dialog.exec();
    // Closing is an answer: the colour the panel shows.
    QColor c = dialog.currentColor().toRgb();
    return akRGB{c.redF(), c.greenF(), c.blueF()};
}

struct akFontPanel::State {
    QFontDialog* dialog = nullptr;
    std::function<void(const Choice&)> handler;
};

akFontPanel::akFontPanel() : fState(new State) {
    fState->dialog = new QFontDialog();
    fState->dialog->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    fState->dialog->setModal(false);
    // A utility panel: taking the keys, it leaves its window the active one (akWindow).
    fState->dialog->setProperty(akWindow::kUtilityPanelProperty, true);
    QObject::connect(fState->dialog, &QFontDialog::currentFontChanged, fState->dialog,
                     [this](const QFont& f) {
                         if (!fState->handler) return;
                         Choice c;
                         QByteArray family = f.family().toUtf8();
                         c.family.assign(family.constData(), size_t(family.size()));
                         c.bold = f.bold();
                         c.italic = f.italic();
                         c.underline = f.underline();
                         c.size = f.pointSizeF();
                         fState->handler(c);
                     });
}

akFontPanel* akFontPanel::Shared() {
    static akFontPanel* shared = new akFontPanel; // lives until the process ends
    return shared;
}

void akFontPanel::SetFont(const Choice& font) {
    const QString family = QString::fromUtf8(font.family.c_str());
    QFont f(family);
    if (font.size > 0) f.setPointSizeF(font.size);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // The panel finds its style by name: without one it shows the family's
    // first style (an oblique one, for some), and the next change would
    // hand that on. The family's style of this weight and slant; of those,
    // the shortest name is the plain width ("Bold", not "Condensed Bold").
    QString style;
    bool exact = false;
    const int weight = font.bold ? QFont::Bold : QFont::Normal;
    for (const QString& candidate : QFontDatabase::styles(family)) {
        const QFont face = QFontDatabase::font(family, candidate, 12);
        if ((face.style() != QFont::StyleNormal) != font.italic ||
            (face.weight() >= QFont::DemiBold) != font.bold)
            continue;
        const bool weightMatches = face.weight() == weight;
        if (style.isEmpty() || (weightMatches && !exact) ||
            (weightMatches == exact && candidate.size() < style.size())) {
            style = candidate;
            exact = weightMatches;
        }
    }
    if (!style.isEmpty()) f.setStyleName(style);
    QSignalBlocker quiet(fState->dialog);
    fState->dialog->setCurrentFont(f);
}

void akFontPanel::SetChangeHandler(std::function<void(const Choice&)> handler) {
    fState->handler = std::move(handler);
}

void akFontPanel::Show() {
    fState->dialog->show();
    fState->dialog->raise();
}

void akFontPanel::Close() {
    fState->dialog->hide();
}

bool akFontPanel::IsVisible() const {
    return fState->dialog->isVisible();
}

QFontDialog* akFontPanel::Dialog() const {
    return fState->dialog;
}
