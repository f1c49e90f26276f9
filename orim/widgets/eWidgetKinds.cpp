#include "eWidgetKinds.h"

#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ePatois.h"
#include "eResources.h"
#include "zColor.h"
#include "zPoint.h"
#include "zString.h"
#include "zStringID.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kToggle = z4CC("tggl");
constexpr unsigned kJustification = z4CC("just");
constexpr unsigned kIcon = z4CC("icon");
constexpr unsigned kBorderless = z4CC("-brd");
constexpr unsigned kDefaultButton = z4CC("dBtn");
constexpr unsigned kAlt = z4CC("alt.");
constexpr unsigned kAltIcon = z4CC("aicn");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kRightClick = z4CC("rClk");
constexpr unsigned kDoubleClick = z4CC("dclk");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackPoint = z4CC("trkP");

// A push button that also tells of double-clicks.
class DoubleClickButton : public QPushButton {
public:
    DoubleClickButton(QWidget* parent, std::function<void()> onDouble)
        : QPushButton(parent), fOnDouble(std::move(onDouble)) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QPushButton::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && fOnDouble) fOnDouble();
    }

private:
    std::function<void()> fOnDouble;
};

unsigned id_of(const char* name) {
    return unsigned(zStringID::ID(name));
}

bool is(const char* text, const char* a, const char* b) {
    return std::strcmp(text, a) == 0 || std::strcmp(text, b) == 0;
}

} // namespace

// ---- eStaticText

QWidget* eStaticText::make_widget(QWidget* parent) {
    return new QLabel(parent);
}

bool eStaticText::watches(unsigned id) const {
    static const unsigned kWraps = id_of("wraps");
    return id == kJustification || id == kWraps || id == kColour || eWidgetView::watches(id);
}

void eStaticText::calculate_os_widget_min_max(zRect& minMax) {
    eWidgetView::calculate_os_widget_min_max(minMax);
    // The label's hint for wrapped text is a width of its own choosing, wider than a narrow
    // column: the column would widen instead of the text breaking over more lines.
    auto* label = static_cast<QLabel*>(Widget());
    if (label && label->wordWrap() && !ExistsID(kMinWidth) && !ExistsID(kWidth))
        minMax.left = label->minimumSizeHint().width();
}

void eStaticText::data_to_widget(unsigned) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setText(QString::fromUtf8(title_text()));
    const char* just = AsCString(kJustification, "l");
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (is(just, "c", "center") || std::strcmp(just, "centre") == 0)
        horizontal = Qt::AlignHCenter;
    else if (is(just, "r", "right"))
        horizontal = Qt::AlignRight;
    else if (!is(just, "l", "left"))
        report_bad_value("justification", just);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    label->setWordWrap(AsBool("wraps", false));
    // A glass may colour a reading (a load that runs high); the style's colour otherwise.
    QPalette palette = label->parentWidget() ? label->parentWidget()->palette() : QPalette();
    if (ExistsID(kColour)) {
        const zColor c = AsColor(kColour, zColor());
        palette.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue, c.alpha));
    }
    label->setPalette(palette);
}

// ---- eButton

QWidget* eButton::make_widget(QWidget* parent) {
    auto* button = new DoubleClickButton(parent, [this] { count_click(kDoubleClick); });
    button->setAutoDefault(false);
    // Glasses that watch a button rather than give it a command hear every
    // click through 'clks', a right-click through 'rClk' and a double-click
    // through 'dclk'.
    // A "toggle" button stays down after a click until the next: its 'valu' (0 or 1) is written
    // before the click is counted and its command run, which so read the new state.
    button->setCheckable(AsBool(kToggle, false));
    QObject::connect(button, &QPushButton::clicked, [this, button] {
        if (button->isCheckable()) {
            GUI_LockWrite();
            SetInt32(kValue, button->isChecked() ? 1 : 0, 1);
            GUI_UnlockWrite();
        }
        count_click(kClicks);
        run_command();
    });
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(button, &QWidget::customContextMenuRequested,
                     [this](const QPoint&) { count_click(kRightClick); });
    return button;
}

void eButton::count_click(unsigned id) {
    GUI_LockWrite();
    SetInt32(id, AsInt32(id, 0) + 1, 1);
    GUI_UnlockWrite();
}

bool eButton::watches(unsigned id) const {
    static const unsigned kCancel = id_of("cancel_button");
    static const unsigned kAltTitle = id_of("alt_title");
    return id == kIcon || id == kBorderless || id == kDefaultButton || id == kCancel || id == kAlt ||
           id == kAltIcon || id == kAltTitle || id == kToggle || id == kValue || eWidgetView::watches(id);
}

void eButton::data_to_widget(unsigned) {
    auto* button = static_cast<QPushButton*>(Widget());
    // A two-state button (start and stop) shows its other title and icon while "alt" is set.
    static const unsigned kAltTitle = id_of("alt_title");
    const bool alternate = AsBool(kAlt, false);
    const char* altTitle = alternate ? AsCString(kAltTitle, "") : "";
    const char* altText = altTitle && *altTitle ? ePatois::Lookup(altTitle) : nullptr;
    button->setText(QString::fromUtf8(altTitle && *altTitle ? (altText ? altText : altTitle) : title_text()));
    button->setFlat(AsBool(kBorderless, false));
    button->setCheckable(AsBool(kToggle, false));
    if (button->isCheckable()) button->setChecked(AsInt32(kValue, 0) != 0);

    QIcon icon;
    const char* altIcon = alternate ? AsCString(kAltIcon, "") : "";
    const char* iconName = altIcon && *altIcon ? altIcon : AsCString(kIcon, "");
    if (iconName && *iconName) {
        zString path;
        eResources* resources = eResources::Default();
        if (resources && resources->GetResourcePath(iconName, path) == 0)
            icon = QIcon(QString::fromUtf8(path.Str()));
        if (icon.isNull()) report_bad_value("icon", iconName);
    }
    button->setIcon(icon);

    // Return and Escape click the default and the cancel button of the window.
    for (QShortcut* old : button->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    const bool isDefault = AsBool(kDefaultButton, false);
    button->setDefault(isDefault);
    auto add_key = [button](Qt::Key key) {
        auto* shortcut = new QShortcut(QKeySequence(key), button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (!button->isEnabled() || !button->isVisible()) return;
            // The key never reaches the field being typed in: its edit ends
            // here, so the button's command reads what was typed.
            if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                if (field->window() == button->window()) emit field->editingFinished();
            button->click();
        });
    };
    if (isDefault) {
        add_key(Qt::Key_Return);
        add_key(Qt::Key_Enter);
    }
    if (AsBool("cancel_button", false)) add_key(Qt::Key_Escape);
}

// ---- eTrackHandle

class eTrackHandle::Grip : public QWidget {
public:
    Grip(QWidget* parent, eTrackHandle& view) : QWidget(parent), fView(view) { setCursor(Qt::SizeVerCursor); }
    QString arrows;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->globalPosition().toPoint();
        fView.write_track(kTrackBegin, at.x(), at.y());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        const QPoint at = event->globalPosition().toPoint();
        fView.write_track(kTrackPoint, at.x(), at.y());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Mid));
        const int cx = width() / 2, h = height();
        if (arrows.isEmpty()) {
            painter.drawRect(cx - 10, h / 2 - 1, 20, 2);
            return;
        }
        // "^" points up, "v" down, "*" both, side by side.
        const bool up = arrows.contains('^') || arrows.contains('*');
        const bool down = arrows.contains('v') || arrows.contains('*');
        const int half = std::max(2, h / 2);
        auto triangle = [&](int x, bool pointsUp) {
            const QPoint tip(x, pointsUp ? 0 : h - 1);
            const int base = pointsUp ? h - 1 : 0;
            const QPoint points[3] = {tip, QPoint(x - half, base), QPoint(x + half, base)};
            painter.drawPolygon(points, 3);
        };
        if (up && down) {
            triangle(cx - half - 2, true);
            triangle(cx + half + 2, false);
        } else {
            triangle(cx, up);
        }
    }

private:
    eTrackHandle& fView;
};

QWidget* eTrackHandle::make_widget(QWidget* parent) {
    return new Grip(parent, *this);
}

bool eTrackHandle::watches(unsigned id) const {
    static const unsigned kArrowStyle = id_of("arrowStyle");
    return id == kArrowStyle || eWidgetView::watches(id);
}

void eTrackHandle::data_to_widget(unsigned) {
    auto* grip = static_cast<Grip*>(Widget());
    grip->arrows = QString::fromUtf8(AsCString("arrowStyle", ""));
    grip->update();
}

void eTrackHandle::write_track(unsigned id, int x, int y) {
    GUI_LockWrite();
    SetPoint(id, zPoint(x, y), 1);
    GUI_UnlockWrite();
}

// ---- eCheckBox

QWidget* eCheckBox::make_widget(QWidget* parent) {
    auto* box = new QCheckBox(parent);
    QObject::connect(box, &QCheckBox::toggled, [this](bool on) { write_back(kValue, on ? 1 : 0); });
    return box;
}

bool eCheckBox::watches(unsigned id) const {
    return id == kValue || eWidgetView::watches(id);
}

void eCheckBox::data_to_widget(unsigned) {
    auto* box = static_cast<QCheckBox*>(Widget());
    box->setText(QString::fromUtf8(title_text()));
    box->setChecked(AsInt32(kValue, 0) != 0);
}

// ---- eDivider

QWidget* eDivider::make_widget(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

bool eDivider::watches(unsigned id) const {
    return id == kDirection || eWidgetView::watches(id);
}

void eDivider::data_to_widget(unsigned) {
    auto* line = static_cast<QFrame*>(Widget());
    const char* direction = AsCString(kDirection, "h");
    if (!is(direction, "h", "v")) report_bad_value("direction", direction);
    line->setFrameShape(std::strcmp(direction, "v") == 0 ? QFrame::VLine : QFrame::HLine);
}
