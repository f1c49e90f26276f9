#include "Media/Subtitle/SubtitleText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <fontconfig/fontconfig.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace Orvelle::Kiv::SubtitleText {

namespace {

// Caption and subtitle formats name fonts by the names of other systems;
// these go to the generic family fontconfig knows.
std::string GenericFamily(const std::string& family) {
    std::string lower;
    for (char c : family) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("courier") != std::string::npos || lower.find("lucida") != std::string::npos ||
        lower.find("mono") != std::string::npos || lower.find("console") != std::string::npos)
        return "monospace";
    if (lower.find("times") != std::string::npos || lower == "serif" || lower == "proportionalserif")
        return "serif";
    if (lower.find("arial") != std::string::npos || lower.find("helvetica") != std::string::npos ||
        lower == "sansserif" || lower == "sans-serif" || lower == "proportionalsansserif")
        return "sans-serif";
    if (lower.empty() || lower.find("comic") != std::string::npos || lower == "default") return "sans-serif";
    return family;
}

struct Face {
    FT_Face face = nullptr;
    bool emboldened = false; // bold wanted, but the file is not bold
    bool slanted = false;    // italic wanted, but the file is upright
};

struct Glyph {
    std::vector<uint8_t> coverage;
    int left = 0, top = 0, width = 0, height = 0;
    // From the horizontal pen origin to the vertical one (top centre of the
    // glyph's cell): add to a vertical origin to get the horizontal one.
    double verticalX = 0, verticalY = 0;
};

// Fonts and rendered glyphs, shared by every layout under one lock (FreeType
// faces are not thread-safe).
class FontStore {
public:
    static FontStore& Instance() {
        static FontStore store;
        return store;
    }
    std::mutex mutex;

    Face* GetFace(const std::string& family, bool bold, bool italic) {
        const std::string key = family + (bold ? "|b" : "|") + (italic ? "i" : "");
        auto found = faces.find(key);
        if (found != faces.end()) return found->second.face != nullptr ? &found->second : nullptr;
        Face& entry = faces[key];
        if (library == nullptr) return nullptr;
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr) return nullptr;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(family).c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match != nullptr) {
            FcChar8* file = nullptr;
            int index = 0;
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                FT_New_Face(library, reinterpret_cast<const char*>(file), index, &entry.face) != 0)
                entry.face = nullptr;
            entry.emboldened = bold && weight < FC_WEIGHT_DEMIBOLD;
            entry.slanted = italic && slant == FC_SLANT_ROMAN;
            FcPatternDestroy(match);
        }
        return entry.face != nullptr ? &entry : nullptr;
    }

    // Sets the pixel size of a face (26.6 fixed point).
    void SetSize(Face* face, long size26) {
        if (face->face->size->metrics.x_scale != 0 && sizes[face] == size26) return;
        FT_Set_Char_Size(face->face, 0, size26, 72, 72);
        sizes[face] = size26;
    }

    bool HasGlyph(Face* face, uint32_t codepoint) { return FT_Get_Char_Index(face->face, codepoint) != 0; }

    // The horizontal advance, or with vertical the advance down a vertical line.
    double Advance(Face* face, long size26, uint32_t codepoint, bool vertical = false) {
        const uint64_t key =
            (static_cast<uint64_t>(size26) << 32) | codepoint | (vertical ? 0x80000000u : 0u);
        auto& table = advances[face];
        auto found = table.find(key);
        if (found != table.end()) return found->second;
        SetSize(face, size26);
        double advance = 0;
        if (FT_Load_Char(face->face, codepoint, FT_LOAD_DEFAULT) == 0) {
            if (face->emboldened) FT_GlyphSlot_Embolden(face->face->glyph);
            const FT_Glyph_Metrics& metrics = face->face->glyph->metrics;
            advance = vertical ? metrics.vertAdvance / 64.0 : face->face->glyph->advance.x / 64.0;
            if (vertical && !(advance > 0)) {
                const FT_Size_Metrics& size = face->face->size->metrics;
                advance = (size.ascender - size.descender) / 64.0;
            }
        }
        if (table.size() > 8192) table.clear();
        table[key] = advance;
        return advance;
    }

    const Glyph* Render(Face* face, long size26, uint32_t codepoint) {
        const uint64_t key = (static_cast<uint64_t>(size26) << 32) | codepoint;
        auto& table = glyphs[face];
        auto found = table.find(key);
        if (found != table.end()) return &found->second;
        if (table.size() > 4096) table.clear();
        Glyph& glyph = table[key];
        SetSize(face, size26);
        if (FT_Load_Char(face->face, codepoint, FT_LOAD_DEFAULT) != 0) return &glyph;
        FT_GlyphSlot slot = face->face->glyph;
        if (face->emboldened) FT_GlyphSlot_Embolden(slot);
        if (face->slanted) FT_GlyphSlot_Oblique(slot);
        glyph.verticalX = (slot->metrics.vertBearingX - slot->metrics.horiBearingX) / 64.0;
        glyph.verticalY = (slot->metrics.vertBearingY + slot->metrics.horiBearingY) / 64.0;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return &glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(&glyph.coverage[static_cast<size_t>(row) * glyph.width],
                        bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, glyph.width);
        return &glyph;
    }

private:
    FontStore() {
        FcInit();
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    FT_Library library = nullptr;
    std::map<std::string, Face> faces;
    std::unordered_map<Face*, long> sizes;
    std::unordered_map<Face*, std::unordered_map<uint64_t, double>> advances;
    std::unordered_map<Face*, std::unordered_map<uint64_t, Glyph>> glyphs;
};

// Decodes UTF-8; a malformed byte becomes U+FFFD.
std::vector<uint32_t> Decode(const std::string& text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

long Size26(const Style& style) {
    double size = style.size;
    if (!(size > 0)) size = 0;
    size = std::min(size, 2048.0);
    return std::max(64L, std::lround(size * 64.0));
}

inline void BlendPixel(uint8_t* p, const uint8_t color[4], int coverage) {
    const int a = color[3] * coverage / 255;
    if (a == 0) return;
    if (a == 255) {
        p[0] = color[2], p[1] = color[1], p[2] = color[0], p[3] = 255;
        return;
    }
    const int inv = 255 - a;
    p[0] = static_cast<uint8_t>((color[2] * a + p[0] * inv + 127) / 255);
    p[1] = static_cast<uint8_t>((color[1] * a + p[1] * inv + 127) / 255);
    p[2] = static_cast<uint8_t>((color[0] * a + p[2] * inv + 127) / 255);
    p[3] = static_cast<uint8_t>(a + (p[3] * inv + 127) / 255);
}

struct Clip {
    int x0, y0, x1, y1;
};

Clip MakeClip(const Picture& picture, double x, double y, double w, double h) {
    Clip clip;
    clip.x0 = std::max(0, static_cast<int>(std::lround(std::max(-1e9, x))));
    clip.y0 = std::max(0, static_cast<int>(std::lround(std::max(-1e9, y))));
    clip.x1 = std::min(picture.width, static_cast<int>(std::lround(std::min(1e9, x + w))));
    clip.y1 = std::min(picture.height, static_cast<int>(std::lround(std::min(1e9, y + h))));
    return clip;
}

void FillClipped(const Picture& picture, const Clip& clip, double x, double y, double w, double h,
                 const uint8_t color[4]) {
    if (color[3] == 0 || !(w > 0) || !(h > 0)) return;
    Clip box = MakeClip(picture, x, y, w, h);
    box.x0 = std::max(box.x0, clip.x0);
    box.y0 = std::max(box.y0, clip.y0);
    box.x1 = std::min(box.x1, clip.x1);
    box.y1 = std::min(box.y1, clip.y1);
    const uint8_t pixel[4] = {color[2], color[1], color[0], 255};
    for (int row = box.y0; row < box.y1; ++row) {
        uint8_t* p = picture.data + static_cast<ptrdiff_t>(row) * picture.stride + box.x0 * 4;
        if (color[3] == 255)
            for (int col = box.x0; col < box.x1; ++col, p += 4) std::memcpy(p, pixel, 4);
        else
            for (int col = box.x0; col < box.x1; ++col, p += 4) BlendPixel(p, color, 255);
    }
}

void DrawGlyph(const Picture& picture, const Clip& clip, const Glyph& glyph, int penX, int baseY,
               const uint8_t color[4]) {
    const int left = penX + glyph.left;
    const int top = baseY - glyph.top;
    for (int row = 0; row < glyph.height; ++row) {
        const int y = top + row;
        if (y < clip.y0 || y >= clip.y1) continue;
        const uint8_t* src = &glyph.coverage[static_cast<size_t>(row) * glyph.width];
        uint8_t* line = picture.data + static_cast<ptrdiff_t>(y) * picture.stride;
        for (int col = 0; col < glyph.width; ++col) {
            const int x = left + col;
            if (src[col] == 0 || x < clip.x0 || x >= clip.x1) continue;
            BlendPixel(line + x * 4, color, src[col]);
        }
    }
}

// Draws a glyph turned a quarter clockwise: its baseline runs down from
// (baseX, penY), its ascenders point right.
void DrawGlyphTurned(const Picture& picture, const Clip& clip, const Glyph& glyph, int baseX, int penY,
                     const uint8_t color[4]) {
    for (int row = 0; row < glyph.height; ++row) {
        const int x = baseX + glyph.top - row - 1;
        if (x < clip.x0 || x >= clip.x1) continue;
        const uint8_t* src = &glyph.coverage[static_cast<size_t>(row) * glyph.width];
        for (int col = 0; col < glyph.width; ++col) {
            const int y = penY + glyph.left + col;
            if (src[col] == 0 || y < clip.y0 || y >= clip.y1) continue;
            BlendPixel(picture.data + static_cast<ptrdiff_t>(y) * picture.stride + x * 4, color, src[col]);
        }
    }
}

// How a character stands in a vertical line, by its Unicode vertical
// orientation: ideographs, kana, Hangul and the like upright; characters
// with a vertical form (brackets, ideographic punctuation) upright in that
// form when the font has it, else turned; all other text turned.
bool IsUpright(uint32_t cp, bool& wantsForm) {
    const int orientation = u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_VERTICAL_ORIENTATION);
    wantsForm = orientation == U_VO_TRANSFORMED_ROTATED || orientation == U_VO_TRANSFORMED_UPRIGHT;
    return orientation == U_VO_UPRIGHT || orientation == U_VO_TRANSFORMED_UPRIGHT;
}

// The vertical presentation form of a character, or the character itself.
uint32_t VerticalForm(uint32_t cp) {
    static const std::pair<uint32_t, uint32_t> forms[] = {
        {0x2013, 0xFE32}, {0x2014, 0xFE31}, {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11},
        {0x3002, 0xFE12}, {0x3008, 0xFE3F}, {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E},
        {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x3010, 0xFE3B},
        {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17}, {0x3017, 0xFE18},
        {0xFF01, 0xFE15}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF0C, 0xFE10}, {0xFF1A, 0xFE13},
        {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF3B, 0xFE47}, {0xFF3D, 0xFE48}, {0xFF3F, 0xFE33},
        {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},
    };
    for (const auto& form : forms)
        if (form.first == cp) return form.second;
    return cp;
}

} // namespace

struct Item {
    uint32_t codepoint; // as written
    uint32_t shown;     // the glyph drawn: mirrored, or in its vertical form
    int run;
    Face* face;
    long size26;
    double advance; // along the line
    uint8_t level;  // embedding level of the bidirectional algorithm
    bool upright;   // stands upright in a vertical line
};

struct Line {
    size_t begin, end;   // items
    double width;        // length along the line without trailing white space
    double ascent, descent, height; // height: the extent across the line
    double offset;       // head indent of the paragraph's first line
    int alignment;
    std::vector<size_t> order; // the line's items in visual order
};

struct Layout {
    std::vector<Run> runs;
    std::vector<Item> items;
    std::vector<Line> lines;
    Progression progression = Horizontal;
    double width = 0, height = 0;
};

namespace {

bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0xA0; }

bool IsLineEnd(uint32_t cp) {
    return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029;
}

void Metrics(Face* face, double& ascent, double& descent) {
    const FT_Size_Metrics& m = face->face->size->metrics;
    ascent = m.ascender / 64.0;
    descent = -m.descender / 64.0;
}

double KerningOf(const Style& style) {
    return std::isfinite(style.kerning) ? style.kerning : 0.0;
}

// Resolves the embedding levels of one paragraph's items [begin, end): each
// run's writing direction opens an embedding or override around it; the
// paragraph takes its direction from its first strong character.
uint8_t ResolveLevels(Layout& layout, size_t begin, size_t end) {
    auto& items = layout.items;
    bool needed = false;
    for (size_t i = begin; i < end && !needed; ++i) {
        const int direction = layout.runs[items[i].run].style.direction;
        needed = direction == 2 || direction == 4 || items[i].codepoint >= 0x0590;
    }
    if (!needed) return 0;                                               // left to right throughout
    static const UChar controls[] = {0, 0x202A, 0x202B, 0x202D, 0x202E}; // LRE, RLE, LRO, RLO
    std::vector<UChar> text;
    std::vector<int32_t> first(end - begin);
    int open = 0;
    int lastRun = -1;
    for (size_t i = begin; i < end; ++i) {
        const Item& item = items[i];
        if (item.run != lastRun) {
            lastRun = item.run;
            const int direction = layout.runs[item.run].style.direction;
            if (open != 0) text.push_back(0x202C); // PDF
            open = direction >= 1 && direction <= 4 ? direction : 0;
            if (open != 0) text.push_back(controls[open]);
        }
        first[i - begin] = static_cast<int32_t>(text.size());
        UChar32 cp = static_cast<UChar32>(item.codepoint);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp >= 0x10000) {
            text.push_back(U16_LEAD(cp));
            text.push_back(U16_TRAIL(cp));
        } else {
            text.push_back(static_cast<UChar>(cp));
        }
    }
    if (open != 0) text.push_back(0x202C);
    uint8_t paragraphLevel = 0;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
    if (bidi == nullptr || U_FAILURE(status)) return 0;
    ubidi_setPara(bidi, text.data(), static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(bidi, &status) : nullptr;
    if (U_SUCCESS(status) && levels != nullptr) {
        paragraphLevel = ubidi_getParaLevel(bidi);
        for (size_t i = begin; i < end; ++i)
            items[i].level = levels[first[i - begin]];
    }
    ubidi_close(bidi);
    return paragraphLevel;
}

// The visual order of a line (rule L1 for its trailing white space, then L2).
void OrderLine(const Layout& layout, Line& line, uint8_t paragraphLevel) {
    const size_t count = line.end - line.begin;
    std::vector<UBiDiLevel> levels(count);
    for (size_t k = 0; k < count; ++k)
        levels[k] = layout.items[line.begin + k].level;
    for (size_t k = count; k-- > 0;) {
        const uint32_t cp = layout.items[line.begin + k].codepoint;
        if (!IsSpace(cp) && !IsLineEnd(cp)) break;
        levels[k] = paragraphLevel;
    }
    line.order.resize(count);
    const bool plain = std::all_of(levels.begin(), levels.end(), [](UBiDiLevel level) { return level == 0; });
    if (plain || count == 0) {
        for (size_t k = 0; k < count; ++k)
            line.order[k] = line.begin + k;
        return;
    }
    std::vector<int32_t> map(count);
    ubidi_reorderVisual(levels.data(), static_cast<int32_t>(count), map.data());
    for (size_t k = 0; k < count; ++k)
        line.order[k] = line.begin + static_cast<size_t>(map[k]);
}

} // namespace

TextBlock::TextBlock(const std::vector<Run>& runs, double maxLength, Progression progression)
    : layout(new Layout) {
    FontStore& store = FontStore::Instance();
    std::lock_guard<std::mutex> guard(store.mutex);
    layout->runs = runs;
    layout->progression =
        progression == VerticalRightToLeft || progression == VerticalLeftToRight ? progression : Horizontal;
    const bool vertical = layout->progression != Horizontal;
    for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
        const Style& style = runs[r].style;
        Face* face = store.GetFace(style.family, (style.fontStyle & 1) != 0, (style.fontStyle & 2) != 0);
        if (face == nullptr) continue;
        const long size26 = Size26(style);
        for (uint32_t cp : Decode(runs[r].text)) {
            Item item{cp, cp, r, face, size26, 0.0, 0, false};
            if (!IsLineEnd(cp)) {
                bool wantsForm = false;
                item.upright = vertical && IsUpright(cp, wantsForm);
                if (vertical && wantsForm) {
                    const uint32_t form = VerticalForm(cp);
                    if (form != cp && store.HasGlyph(face, form)) {
                        item.shown = form;
                        item.upright = true;
                    }
                }
                item.advance = store.Advance(face, size26, item.shown, item.upright) + KerningOf(style);
            }
            layout->items.push_back(item);
        }
    }
    auto& items = layout->items;
    double length = 0, across = 0;
    size_t start = 0;
    while (start <= items.size()) {
        // One paragraph: [start, end) up to and including its line feed.
        size_t end = start;
        while (end < items.size() && items[end].codepoint != '\n' && items[end].codepoint != 0x2028 &&
               items[end].codepoint != 0x2029)
            ++end;
        const bool hasBreak = end < items.size();
        const size_t paragraphEnd = hasBreak ? end + 1 : end;
        if (start == items.size() && !layout->lines.empty()) break;
        if (start == items.size() && items.empty()) break;
        const uint8_t paragraphLevel = ResolveLevels(*layout, start, end);
        // Right-to-left text shows the mirrored forms of brackets and the like.
        for (size_t i = start; i < end; ++i) {
            Item& item = items[i];
            if ((item.level & 1) == 0 || item.upright) continue;
            const auto mirror = static_cast<uint32_t>(u_charMirror(static_cast<UChar32>(item.codepoint)));
            if (mirror == item.codepoint || !store.HasGlyph(item.face, mirror)) continue;
            item.shown = mirror;
            item.advance =
                store.Advance(item.face, item.size26, mirror) + KerningOf(layout->runs[item.run].style);
        }
        const Style& style = layout->runs[items[std::min(start, items.size() - 1)].run].style;
        const double indent = std::isfinite(style.indent) ? style.indent : 0.0;
        size_t lineStart = start;
        bool first = true;
        do {
            const double offset = first ? indent : 0.0;
            const double room = maxLength - offset;
            size_t lineEnd = lineStart;
            double width = 0;
            size_t lastBreak = 0; // item after the last space, 0 = none
            while (lineEnd < end) {
                const double next = width + items[lineEnd].advance;
                if (style.lineBreak != 0 && next > room + 1e-6 && lineEnd > lineStart &&
                    !IsSpace(items[lineEnd].codepoint)) {
                    if (style.lineBreak == 1 && lastBreak > lineStart) lineEnd = lastBreak;
                    break;
                }
                width = next;
                if (IsSpace(items[lineEnd].codepoint)) lastBreak = lineEnd + 1;
                ++lineEnd;
            }
            const size_t itemsEnd = lineEnd == end ? paragraphEnd : lineEnd;
            Line line{lineStart, itemsEnd, 0, 0, 0, 0, offset, style.alignment, {}};
            double visible = 0;
            for (size_t i = lineStart; i < lineEnd; ++i) {
                visible += items[i].advance;
                if (!IsSpace(items[i].codepoint)) line.width = visible;
            }
            const size_t metricsFrom = lineStart < itemsEnd ? lineStart : std::min(lineStart, items.size() - 1);
            const size_t metricsTo = std::max(itemsEnd, metricsFrom + 1);
            for (size_t i = metricsFrom; i < metricsTo && i < items.size(); ++i) {
                store.SetSize(items[i].face, items[i].size26);
                double ascent, descent;
                Metrics(items[i].face, ascent, descent);
                line.ascent = std::max(line.ascent, ascent);
                line.descent = std::max(line.descent, descent);
            }
            line.height = line.ascent + line.descent;
            if (style.lineHeight > 0 && std::isfinite(style.lineHeight)) {
                const double extra = line.height * (style.lineHeight - 1.0);
                line.height += extra;
                line.ascent += extra;
            }
            OrderLine(*layout, line, paragraphLevel);
            length = std::max(length, line.width + offset);
            across += line.height;
            layout->lines.push_back(std::move(line));
            lineStart = itemsEnd;
            first = false;
        } while (lineStart < end);
        start = paragraphEnd;
        if (!hasBreak) break;
    }
    layout->width = std::ceil((vertical ? across : length) - 1e-9);
    layout->height = std::ceil((vertical ? length : across) - 1e-9);
}

TextBlock::~TextBlock() = default;

void TextBlock::GetSize(double& width, double& height) const {
    width = layout->width;
    height = layout->height;
}

int TextBlock::GetLineCount() const { return static_cast<int>(layout->lines.size()); }

void TextBlock::Draw(const Picture& picture, double x, double y, double width, double height) const {
    if (picture.data == nullptr) return;
    FontStore& store = FontStore::Instance();
    std::lock_guard<std::mutex> guard(store.mutex);
    const Clip clip = MakeClip(picture, x, y, width, height);
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
    const bool vertical = layout->progression != Horizontal;
    const bool rightToLeft = layout->progression == VerticalRightToLeft;
    const auto& items = layout->items;
    // Lines follow each other down the block, or across it from the right
    // or the left edge; in a vertical line the ascenders point right.
    double next = vertical ? (rightToLeft ? x + width : x) : y;
    for (const Line& line : layout->lines) {
        double baseline;
        if (!vertical) {
            baseline = next + line.ascent;
            next += line.height;
        } else if (rightToLeft) {
            baseline = next - line.ascent;
            next -= line.height;
        } else {
            baseline = next + line.height - line.ascent;
            next += line.height;
        }
        const double start = vertical ? y : x;
        const double room = vertical ? height : width;
        double head = start + line.offset;
        if (line.alignment == 1)
            head = start + room - line.width;
        else if (line.alignment == 2)
            head = start + (room - line.width - line.offset) * 0.5 + line.offset;
        // Run boxes and decorations first, then the glyphs over them.
        for (int pass = 0; pass < 2; ++pass) {
            double pen = head;
            size_t v = 0;
            while (v < line.order.size()) {
                const int run = items[line.order[v]].run;
                size_t w = v;
                double runLength = 0;
                while (w < line.order.size() && items[line.order[w]].run == run)
                    runLength += items[line.order[w++]].advance;
                const Style& style = layout->runs[run].style;
                Face* face = items[line.order[v]].face;
                store.SetSize(face, items[line.order[v]].size26);
                double ascent, descent;
                Metrics(face, ascent, descent);
                const double shift = style.baseline == 1 ? -style.size * 0.33 : style.baseline == -1 ? style.size * 0.2 : 0;
                // Raised text moves towards the ascenders.
                const double runBase = vertical ? baseline - shift : baseline + shift;
                if (pass == 0) {
                    if (vertical)
                        FillClipped(picture, clip, runBase - descent, pen, ascent + descent, runLength,
                                    style.background);
                    else
                        FillClipped(picture, clip, pen, runBase - ascent, runLength, ascent + descent,
                                    style.background);
                } else {
                    double glyphPen = pen;
                    const double outline =
                        style.outlineWidth > 0 && std::isfinite(style.outlineWidth) ? style.size * style.outlineWidth / 100.0 : 0;
                    const int radius = std::min(8, static_cast<int>(std::lround(outline * 0.5)));
                    for (size_t k = v; k < w; ++k) {
                        const Item& item = items[line.order[k]];
                        if (!IsLineEnd(item.codepoint) && !IsSpace(item.codepoint)) {
                            const Glyph* glyph = store.Render(face, item.size26, item.shown);
                            const bool turned = vertical && !item.upright;
                            int px, py;
                            if (!vertical) {
                                px = static_cast<int>(std::lround(glyphPen));
                                py = static_cast<int>(std::lround(runBase));
                            } else if (turned) {
                                px = static_cast<int>(std::lround(runBase));
                                py = static_cast<int>(std::lround(glyphPen));
                            } else {
                                // Upright: centred across the line, the cell's top at the pen.
                                px = static_cast<int>(
                                    std::lround(runBase + (ascent - descent) * 0.5 + glyph->verticalX));
                                py = static_cast<int>(std::lround(glyphPen + glyph->verticalY));
                            }
                            auto draw = [&](int gx, int gy, const uint8_t color[4]) {
                                if (turned)
                                    DrawGlyphTurned(picture, clip, *glyph, gx, gy, color);
                                else
                                    DrawGlyph(picture, clip, *glyph, gx, gy, color);
                            };
                            if (radius > 0)
                                for (int dy = -radius; dy <= radius; ++dy)
                                    for (int dx = -radius; dx <= radius; ++dx)
                                        if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= radius * radius)
                                            draw(px + dx, py + dy, style.outline);
                            draw(px, py, style.foreground);
                        }
                        glyphPen += item.advance;
                    }
                    if (style.fontStyle & 4) {
                        const FT_Face f = face->face;
                        const double scale = f->size->metrics.y_scale / 65536.0 / 64.0;
                        const double thickness = std::max(1.0, std::round(f->underline_thickness * scale));
                        const double position = -f->underline_position * scale;
                        if (vertical)
                            FillClipped(picture, clip, std::round(runBase - position - thickness * 0.5), pen,
                                        thickness, runLength, style.foreground);
                        else
                            FillClipped(picture, clip, pen, std::round(runBase + position - thickness * 0.5),
                                        runLength, thickness, style.foreground);
                    }
                    if (style.fontStyle & 8) {
                        const double middle = ascent - (ascent + descent) * 0.5;
                        if (vertical)
                            FillClipped(picture, clip, std::round(runBase + middle - 1.0), pen, 2.0,
                                        runLength, style.foreground);
                        else
                            FillClipped(picture, clip, pen, std::round(runBase - middle - 1.0), runLength,
                                        2.0, style.foreground);
                    }
                }
                pen += runLength;
                v = w;
            }
        }
    }
}

void FillRectangle(const Picture& picture, double x, double y, double width, double height,
                   const uint8_t color[4]) {
    if (picture.data == nullptr) return;
    const Clip all{0, 0, picture.width, picture.height};
    FillClipped(picture, all, x, y, width, height, color);
}

void DrawImage(const Picture& picture, const uint8_t* bytes, int width, int stride, int height, double x,
               double y, double w, double h) {
    if (picture.data == nullptr || bytes == nullptr || width <= 0 || height <= 0 || stride < width * 4 ||
        !(w > 0) || !(h > 0))
        return;
    const Clip box = MakeClip(picture, x, y, w, h);
    const double sx = width / w, sy = height / h;
    for (int row = box.y0; row < box.y1; ++row) {
        const double fy = std::clamp((row + 0.5 - y) * sy - 0.5, 0.0, height - 1.0);
        const int y0 = static_cast<int>(fy);
        const int y1 = std::min(y0 + 1, height - 1);
        const double wy = fy - y0;
        uint8_t* out = picture.data + static_cast<ptrdiff_t>(row) * picture.stride;
        for (int col = box.x0; col < box.x1; ++col) {
            const double fx = std::clamp((col + 0.5 - x) * sx - 0.5, 0.0, width - 1.0);
            const int x0 = static_cast<int>(fx);
            const int x1 = std::min(x0 + 1, width - 1);
            const double wx = fx - x0;
            double acc[4] = {0, 0, 0, 0};
            const int xs[2] = {x0, x1};
            const int ys[2] = {y0, y1};
            const double weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p = bytes + static_cast<ptrdiff_t>(ys[k / 2]) * stride + xs[k % 2] * 4;
                const double alpha = p[3] * weights[k];
                acc[0] += p[0] * alpha;
                acc[1] += p[1] * alpha;
                acc[2] += p[2] * alpha;
                acc[3] += alpha;
            }
            if (acc[3] <= 0) continue;
            // Back to a straight colour for the blend.
            const uint8_t color[4] = {static_cast<uint8_t>(std::lround(acc[2] / acc[3])),
                                      static_cast<uint8_t>(std::lround(acc[1] / acc[3])),
                                      static_cast<uint8_t>(std::lround(acc[0] / acc[3])),
                                      static_cast<uint8_t>(std::lround(std::min(255.0, acc[3])))};
            BlendPixel(out + col * 4, color, 255);
        }
    }
}

} // namespace Orvelle::Kiv::SubtitleText
