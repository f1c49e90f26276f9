#include "eWidgetKinds.h"

#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>

#include <cstring>

#include "ePatois.h"
#include "eResources.h"
#include "zColor.h"
#include "zString.h"
#include "zStringID.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kJustification = z4CC("just");
constexpr unsigned kIcon = z4CC("icon");
constexpr unsigned kBorderless = z4CC("-brd");
constexpr unsigned kDefaultButton = z4CC("dBtn");
constexpr unsigned kAlt = z4CC("alt.");
constexpr unsigned kAltIcon = z4CC("aicn");
constexpr unsigned kColour = z4CC("colr");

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
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this] { run_command(); });
    return button;
}

bool eButton::watches(unsigned id) const {
    static const unsigned kCancel = id_of("cancel_button");
    static const unsigned kAltTitle = id_of("alt_title");
    return id == kIcon || id == kBorderless || id == kDefaultButton || id == kCancel || id == kAlt ||
           id == kAltIcon || id == kAltTitle || eWidgetView::watches(id);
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
            if (button->isEnabled() && button->isVisible()) button->click();
        });
    };
    if (isDefault) {
        add_key(Qt::Key_Return);
        add_key(Qt::Key_Enter);
    }
    if (AsBool("cancel_button", false)) add_key(Qt::Key_Escape);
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
