#include "gnRegionSelector.h"

#include "gnRegionSelectorView.h"

#include <cstdio>

gnRegionSelector::~gnRegionSelector() {
    Hide();
}

void gnRegionSelector::SetSelection(const Rect& selection) {
    fprintf(stderr, "setSelection - {{%g, %g}, {%g, %g}}\n", selection.x, selection.y, selection.width,
            selection.height);
    fSelection = selection;
    if (fView) {
        const int top = int(float(fScreen.height) - selection.y - selection.height);
        fView->setSelection(QRect(int(selection.x), top, int(selection.width), int(selection.height)));
    }
}

gnRegionSelector::Rect gnRegionSelector::Selection() const {
    Rect s = fSelection;
    if (fView) {
        const QRect r = fView->selection();
        s = Rect{float(r.x()), float(fScreen.height - r.y() - r.height()), float(r.width()),
                 float(r.height())};
    }
    s.x += float(fScreen.x);
    fprintf(stderr, "selection - {{%g, %g}, {%g, %g}}\n", s.x, s.y, s.width, s.height);
    return s;
}

void gnRegionSelector::Show() {
    if (fView) return;
    fCancelled = false;
    const int top = int(float(fScreen.height) - fSelection.y - fSelection.height);
    fView = new gnRegionSelectorView(
        QRect(fScreen.x, fScreen.y, fScreen.width, fScreen.height),
        QRect(int(fSelection.x), top, int(fSelection.width), int(fSelection.height)),
        QString::fromUtf8(fMessage ? fMessage : ""), [this](bool chosen, const QRect& r) {
            fSelection = Rect{float(r.x()), float(fScreen.height - r.y() - r.height()), float(r.width()),
                              float(r.height())};
            fView = nullptr;
            EditingDone(!chosen);
        });
    fView->show();
    fView->raise();
    fView->activateWindow();
}

void gnRegionSelector::Hide() {
    if (!fView) return;
    gnRegionSelectorView* view = fView;
    fView = nullptr;
    view->detach();
    // It fades out and closes itself.
    view->fadeOut();
}

void gnRegionSelector::EditingDone(bool cancelled) {
    fCancelled = cancelled;
    Hide();
    if (!fDelegate) return;
    fDelegate(*this, cancelled ? Rect{} : Selection());
}
