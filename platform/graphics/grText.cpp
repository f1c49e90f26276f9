#include "grText.h"

#include "grApplication.h"
#include "grFontPrivate.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

struct grFramesetter {
    grFramesetter() = default;
    grFramesetter(const grFramesetter&) = delete;
    grFramesetter& operator=(const grFramesetter&) = delete;

    QString text;
    QFont font;
    float fontSize = kgrFontDefaultSize;
    unsigned colour = 0xFF000000u;
    float strokeWidth = 0;
};

namespace {

// Wider than any frame the layer draws: lines this long are never broken.
constexpr float kUnlimited = 1.0e6f;

bool limited(float extent) {
    return extent > 0.0f && extent < kUnlimited;
}

// Every kind of line break becomes the one the layout breaks a line at.
QString with_line_separators(const char* text) {
    QString out = QString::fromUtf8(text);
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\r'), QChar::LineSeparator);
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return out;
}

struct Laid {
    int lines = 0; // the lines that fit whole, from the first
    float width = 0;
    float height = 0;
};

// Breaks the text into lines of at most maxWidth and places them from the
// top; stops at the first line that does not fit whole in maxHeight.
Laid lay_out(QTextLayout& layout, float maxWidth, float maxHeight) {
    Laid laid;
    QTextOption option;
    // Lines start at the frame's left edge whatever the writing direction.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(limited(maxWidth) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const float width = limited(maxWidth) ? maxWidth : kUnlimited;
    const bool heightLimited = limited(maxHeight);
    layout.beginLayout();
    if (layout.text().isEmpty()) {
        layout.endLayout();
        return laid;
    }
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        const double next = y + line.height();
        // A little slack: a frame measured for these lines always holds them.
        if (heightLimited && next > maxHeight + 0.01) break;
        ++laid.lines;
        laid.width = std::max(laid.width, static_cast<float>(line.naturalTextWidth()));
        y = next;
    }
    layout.endLayout();
    laid.height = static_cast<float>(y);
    return laid;
}

// The outlines of a line's glyphs, for outlined text.
QPainterPath glyph_outlines(const QTextLine& line, const QPointF& origin) {
    QPainterPath path;
    const QList<QGlyphRun> runs = line.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype count = std::min(glyphs.size(), positions.size());
        for (qsizetype i = 0; i < count; ++i)
            path.addPath(raw.pathForGlyph(glyphs[i]).translated(origin + positions[i]));
    }
    return path;
}

} // namespace

grFramesetter* grFramesetterCreate(const char* text, const grTextAttributes& attributes) {
    if (!grEnsureGuiApplication()) return nullptr;
    grFramesetter* framesetter = new grFramesetter;
    framesetter->text = with_line_separators(text ? text : "");
    if (attributes.font) {
        framesetter->font = attributes.font->font;
        framesetter->fontSize = attributes.font->size;
    } else {
        grFontRef system = grFontCreateSystem(kgrFontDefaultSize);
        if (system) {
            framesetter->font = system->font;
            framesetter->fontSize = system->size;
        }
        grFontRelease(system);
        grFontApplyCommonSettings(framesetter->font, framesetter->fontSize);
    }
    framesetter->font.setUnderline(attributes.underline);
    framesetter->colour = attributes.colour;
    framesetter->strokeWidth = std::isfinite(attributes.strokeWidth) ? attributes.strokeWidth : 0.0f;
    return framesetter;
}

void grFramesetterRelease(grFramesetter* framesetter) {
    delete framesetter;
}

void grFramesetterSuggestFrameSize(grFramesetter* framesetter, float maxWidth, float maxHeight, float* width,
                                   float* height) {
    Laid laid;
    if (framesetter) {
        QTextLayout layout(framesetter->text, framesetter->font);
        laid = lay_out(layout, maxWidth, maxHeight);
    }
    if (width) *width = laid.width;
    if (height) *height = laid.height;
}

void grFramesetterDraw(grFramesetter* framesetter, grContext* context, const grRect& frame) {
    if (!framesetter || !context) return;
    const bool smooth = grContextShouldSmoothFonts(context);
    QFont font = framesetter->font;
    if (!smooth) font.setStyleStrategy(QFont::NoAntialias);
    QTextLayout layout(framesetter->text, font);
    const Laid laid = lay_out(layout, frame.width, frame.height);
    if (laid.lines == 0) return;

    const QPointF origin(frame.x, frame.y);
    const QColor colour = QColor::fromRgba(framesetter->colour);
    const bool outlined = framesetter->strokeWidth > 0.0f;
    const float strokeWidth = outlined ? framesetter->fontSize * framesetter->strokeWidth / 100.0f : 0.0f;
    // What the drawing touches: the line boxes (underlines lie in them) and
    // the glyphs' own ink (italics and accents reach out of them). A shadow
    // is made over exactly this much, so a tight box is a fast shadow.
    QRectF touched;
    for (int i = 0; i < laid.lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        touched |= QRectF(line.x(), line.y(), line.naturalTextWidth(), line.height());
        const QList<QGlyphRun> runs = line.glyphRuns();
        for (const QGlyphRun& run : runs)
            touched |= run.boundingRect();
    }
    touched = touched.translated(origin).adjusted(-1.0 - strokeWidth, -1.0 - strokeWidth, 1.0 + strokeWidth,
                                                  1.0 + strokeWidth);
    grRect ink{static_cast<float>(touched.x()), static_cast<float>(touched.y()), static_cast<float>(touched.width()),
               static_cast<float>(touched.height())};

    grContextDraw(context, &ink, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::TextAntialiasing, smooth);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < laid.lines; ++i) {
            QTextLine line = layout.lineAt(i);
            if (!outlined) {
                line.draw(&painter, origin);
                continue;
            }
            QPen pen(colour);
            pen.setWidthF(strokeWidth);
            painter.strokePath(glyph_outlines(line, origin), pen);
            if (framesetter->font.underline()) {
                QFontMetricsF metrics(font);
                const double y = origin.y() + line.y() + line.ascent() + metrics.underlinePos();
                const double thickness = std::max(1.0, metrics.lineWidth());
                painter.fillRect(QRectF(origin.x() + line.x(), y, line.naturalTextWidth(), thickness),
                                 colour);
            }
        }
    });
}
