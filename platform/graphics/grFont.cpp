#include "grFont.h"

#include "grApplication.h"
#include "grFontPrivate.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Style names compared as people write them: "BoldItalic", "Bold Italic"
// and "bold-italic" are one name.
QString squeezed(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_')) out += c.toLower();
    return out;
}

// The installed family of that name as the font database spells it; empty when none.
QString installed_family(const QString& name) {
    if (name.isEmpty()) return QString();
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (family.compare(name, Qt::CaseInsensitive) == 0) return family;
    return QString();
}

// A face made only of the words "Bold" and "Italic": the traits it asks for.
bool traits_of_face(const QString& face, unsigned* traits) {
    QString rest = squeezed(face);
    unsigned found = 0;
    if (rest.startsWith(QLatin1String("bold"))) {
        found |= grFontTraitBold;
        rest.remove(0, 4);
    }
    if (rest.startsWith(QLatin1String("italic"))) {
        found |= grFontTraitItalic;
        rest.remove(0, 6);
    }
    if (!rest.isEmpty() || found == 0) return false;
    *traits = found;
    return true;
}

unsigned traits_of_style(const QString& family, const QString& style) {
    unsigned traits = 0;
    if (QFontDatabase::weight(family, style) >= QFont::DemiBold) traits |= grFontTraitBold;
    if (QFontDatabase::italic(family, style) ||
        style.contains(QLatin1String("italic"), Qt::CaseInsensitive) ||
        style.contains(QLatin1String("oblique"), Qt::CaseInsensitive))
        traits |= grFontTraitItalic;
    return traits;
}

// The style of the family named `face`, else the plainest one with exactly
// the traits the face asks for (the shortest name: "Bold" before "Condensed Bold").
QString style_for_face(const QString& family, const QString& face) {
    const QStringList styles = QFontDatabase::styles(family);
    const QString wanted = squeezed(face);
    for (const QString& style : styles)
        if (squeezed(style) == wanted) return style;
    unsigned traits = 0;
    if (!traits_of_face(face, &traits)) return QString();
    QString best;
    for (const QString& style : styles) {
        if (traits_of_style(family, style) != traits) continue;
        if (best.isEmpty() || style.size() < best.size()) best = style;
    }
    return best;
}

grFontRef make(const QString& family, const QString& style, float size) {
    grFont* font = new grFont;
    font->size = grFontCleanSize(size);
    font->font.setFamily(family);
    if (!style.isEmpty()) {
        font->font.setStyleName(style);
        font->traits = traits_of_style(family, style);
    }
    grFontApplyCommonSettings(font->font, font->size);
    return font;
}

QFont system_font() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

} // namespace

float grFontCleanSize(float size) {
    if (!(size > 0.0f)) return kgrFontDefaultSize;
    return std::min(size, kgrFontMaxSize);
}

void grFontApplyCommonSettings(QFont& font, float size) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(grFontCleanSize(size)))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
}

grFontRef grFontCreateWithFamilyAndFace(const char* family, const char* face, float size) {
    if (!family || !face || !grEnsureGuiApplication()) return nullptr;
    QString name = installed_family(QString::fromUtf8(family));
    if (name.isEmpty()) return nullptr;
    QString style = style_for_face(name, QString::fromUtf8(face));
    if (style.isEmpty()) return nullptr;
    return make(name, style, size);
}

grFontRef grFontCreateWithName(const char* name, float size) {
    if (!name || !grEnsureGuiApplication()) return nullptr;
    const QString full = QString::fromUtf8(name).trimmed();
    QString family = installed_family(full);
    if (!family.isEmpty()) return make(family, QString(), size);
    // "Family Style": the longest family the name begins with whose style matches the rest.
    QString bestFamily;
    QString bestStyle;
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : families) {
        if (candidate.size() >= full.size() || candidate.size() <= bestFamily.size()) continue;
        if (!full.startsWith(candidate, Qt::CaseInsensitive) || !full.at(candidate.size()).isSpace())
            continue;
        const QString wanted = squeezed(full.mid(candidate.size()));
        const QStringList styles = QFontDatabase::styles(candidate);
        for (const QString& style : styles) {
            if (squeezed(style) != wanted) continue;
            bestFamily = candidate;
            bestStyle = style;
            break;
        }
    }
    if (bestFamily.isEmpty()) return nullptr;
    return make(bestFamily, bestStyle, size);
}

grFontRef grFontCreateWithFamily(const char* family, float size) {
    if (!family || !grEnsureGuiApplication()) return nullptr;
    QString name = installed_family(QString::fromUtf8(family));
    if (name.isEmpty()) return nullptr;
    return make(name, QString(), size);
}

grFontRef grFontCreateSystem(float size) {
    if (!grEnsureGuiApplication()) return nullptr;
    QFontInfo info(system_font());
    return make(info.family(), QString(), size > 0.0f ? size : grFontSystemSize());
}

grFontRef grFontCreateCopyWithTraits(grFontRef font, unsigned traits, unsigned mask) {
    if (!font) return nullptr;
    grFont* copy = new grFont;
    copy->size = font->size;
    copy->font = font->font;
    copy->traits = (font->traits & ~mask) | (traits & mask);
    // A style name would outweigh the traits asked for.
    copy->font.setStyleName(QString());
    copy->font.setWeight((copy->traits & grFontTraitBold) ? QFont::Bold : QFont::Normal);
    copy->font.setItalic((copy->traits & grFontTraitItalic) != 0);
    return copy;
}

grFontRef grFontRetain(grFontRef font) {
    if (font) font->refs.fetch_add(1, std::memory_order_relaxed);
    return font;
}

void grFontRelease(grFontRef font) {
    if (font && font->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete font;
}

std::string grFontSystemFamily() {
    if (!grEnsureGuiApplication()) return std::string();
    return QFontInfo(system_font()).family().toStdString();
}

float grFontSystemSize() {
    if (!grEnsureGuiApplication()) return kgrFontDefaultSize;
    int pixels = QFontInfo(system_font()).pixelSize();
    return pixels > 0 ? static_cast<float>(pixels) : kgrFontDefaultSize;
}

bool grFontFamilyIsInstalled(const char* family) {
    if (!family || !grEnsureGuiApplication()) return false;
    return !installed_family(QString::fromUtf8(family)).isEmpty();
}

std::string grFontCopyFamilyName(grFontRef font) {
    if (!font) return std::string();
    return QFontInfo(font->font).family().toStdString();
}

float grFontGetSize(grFontRef font) {
    return font ? font->size : 0.0f;
}

unsigned grFontGetTraits(grFontRef font) {
    return font ? font->traits : 0;
}

float grFontGetAscender(grFontRef font) {
    return font ? static_cast<float>(QFontMetricsF(font->font).ascent()) : 0.0f;
}

float grFontGetDescender(grFontRef font) {
    return font ? -static_cast<float>(QFontMetricsF(font->font).descent()) : 0.0f;
}

float grFontGetXHeight(grFontRef font) {
    return font ? static_cast<float>(QFontMetricsF(font->font).xHeight()) : 0.0f;
}

float grFontGetLeading(grFontRef font) {
    return font ? static_cast<float>(QFontMetricsF(font->font).leading()) : 0.0f;
}
