#include "CString.h"
#include "CXmlElement.h"
#include "Media/Ttml/TtmlDocument.h"
#include "Media/Ttml/TtmlNodeList.h"
#include "Media/Ttml/TtmlValues.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

const CTtmlDocument::NamedColor CTtmlDocument::colors[19] = {
    {"transparent", 0, 0, 0, 0},   {"black", 0, 0, 0, 255},       {"silver", 192, 192, 192, 255},
    {"gray", 128, 128, 128, 255},  {"white", 255, 255, 255, 255}, {"maroon", 128, 0, 0, 255},
    {"red", 255, 0, 0, 255},       {"purple", 128, 0, 128, 255},  {"fuchsia", 255, 0, 255, 255},
    {"magenta", 255, 0, 255, 255}, {"green", 0, 128, 0, 255},     {"lime", 0, 255, 0, 255},
    {"olive", 128, 128, 0, 255},   {"yellow", 255, 255, 0, 255},  {"navy", 0, 0, 128, 255},
    {"blue", 0, 0, 255, 255},      {"teal", 0, 128, 128, 255},    {"aqua", 0, 255, 255, 255},
    {"cyan", 0, 255, 255, 255},
};

namespace {

struct Canvas {
    double width = 0;
    double height = 0;
    double columns = 32;
    double rows = 15;
};

Canvas CanvasOf(const CTtmlParameters* parameters) {
    Canvas canvas;
    if (parameters != nullptr) {
        canvas.width = parameters->GetWidth();
        canvas.height = parameters->GetHeight();
        canvas.columns = parameters->GetCellColumns();
        canvas.rows = parameters->GetCellRows();
    }
    return canvas;
}

bool IsEmpty(const CString* text) {
    return CString::IsNullOrEmpty(text);
}

// Two numbers split at the first space, which must not be the first character.
bool ReadPair(const CString* text, double& first, double& second) {
    const int space = text->IndexOf(' ');
    if (space < 1) return false;
    first = TtmlValues::ReadNumber(text->GetChars());
    second = TtmlValues::ReadNumber(text->GetChars() + space + 1);
    return true;
}

void ScalePair(const Canvas& canvas, const char* text, double& first, double& second) {
    if (TtmlValues::EndsWith(text, "%")) {
        first = first * canvas.width / 100;
        second = second * canvas.height / 100;
    } else if (TtmlValues::EndsWith(text, "c")) {
        first = first * canvas.width / canvas.columns;
        second = second * canvas.height / canvas.rows;
    }
}

} // namespace

// ---- Where a style value comes from

CString* CTtmlElement::GetInlineStyleValue(const char* name) {
    CString* value = GetStylingAttribute(name);
    if (value != nullptr) return value;
    return CTtmlNode::GetInlineStyleValue(name);
}

CString* CTtmlElement::GetReferentialStyleValue(const char* name) {
    RObject<CString> identifier = element->GetAttribute("style");
    if (identifier == nullptr) return CTtmlNode::GetReferentialStyleValue(name);
    // Chained styles may lead back to one already seen: the chain ends there.
    std::vector<std::string> seen;
    for (;;) {
        seen.emplace_back(identifier->GetChars());
        RObject<CTtmlElement> style = GetStyle(identifier);
        if (style == nullptr) return nullptr;
        CString* value = style->GetStylingAttribute(name);
        if (value != nullptr) return value;
        identifier = style->element->GetAttribute("style");
        if (identifier == nullptr) return CTtmlNode::GetReferentialStyleValue(name);
        for (const std::string& earlier : seen)
            if (earlier == identifier->GetChars()) return nullptr;
    }
}

CString* CTtmlElement::GetNestedStyleValue(const char* name) {
    RObject<CString> identifier = element->GetAttribute("region");
    if (identifier == nullptr) return CTtmlNode::GetNestedStyleValue(name);
    RObject<CTtmlElement> region = GetRegion(identifier);
    return region != nullptr ? region->GetRegionStyleValue(name) : nullptr;
}

CString* CTtmlElement::GetRegionStyleValue(const char* name) const {
    if (GetKind() != KindRegion) return nullptr;
    CString* value = GetStylingAttribute(name);
    if (value != nullptr) return value;
    for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr; node = node->next) {
        if (node->element->GetType() != KindStyle) continue;
        value = static_cast<CTtmlElement*>(node->element)->GetStylingAttribute(name);
        if (value != nullptr) return value;
    }
    return nullptr;
}

// ---- Style values

void CTtmlDocument::ParseColor(const CTtmlParameters*, const CString* text, unsigned char& red,
                               unsigned char& green, unsigned char& blue, unsigned char& alpha) {
    if (IsEmpty(text)) return;
    const char* s = text->GetChars();
    if (s[0] == '#') {
        uint32_t value = 0;
        for (const char* c = s + 1; *c != '\0'; ++c) {
            int digit;
            if (*c >= '0' && *c <= '9')
                digit = *c - '0';
            else if (*c >= 'a' && *c <= 'f')
                digit = *c - 'a' + 10;
            else if (*c >= 'A' && *c <= 'F')
                digit = *c - 'A' + 10;
            else
                break;
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
        if (text->GetLength() - 1 < 7) {
            red = static_cast<unsigned char>(value >> 16);
            green = static_cast<unsigned char>(value >> 8);
            blue = static_cast<unsigned char>(value);
        } else {
            red = static_cast<unsigned char>(value >> 24);
            green = static_cast<unsigned char>(value >> 16);
            blue = static_cast<unsigned char>(value >> 8);
            alpha = static_cast<unsigned char>(value);
        }
        return;
    }
    if (std::strncmp(s, "rgb", 3) == 0) {
        const bool withAlpha = std::strncmp(s, "rgba", 4) == 0;
        const char* open = std::strchr(s, '(');
        if (open == nullptr) return;
        unsigned char* outputs[4] = {&red, &green, &blue, withAlpha ? &alpha : nullptr};
        const char* at = open;
        for (unsigned char* output : outputs) {
            if (output == nullptr || at == nullptr) break;
            *output = static_cast<unsigned char>(TtmlValues::ReadInteger(at + 1) & 0xFF);
            at = std::strchr(at + 1, ',');
        }
        return;
    }
    for (const NamedColor& color : colors) {
        if (std::strcmp(color.name, s) != 0) continue;
        red = color.red;
        green = color.green;
        blue = color.blue;
        alpha = color.alpha;
        return;
    }
}

void CTtmlDocument::ParseExtent(const CTtmlParameters* parameters, const CString* text, double& width,
                                double& height) {
    const Canvas canvas = CanvasOf(parameters);
    width = canvas.width;
    height = canvas.height;
    if (IsEmpty(text) || text->Equals("auto")) return;
    double first, second;
    if (!ReadPair(text, first, second)) return;
    ScalePair(canvas, text->GetChars(), first, second);
    width = first;
    height = second;
}

void CTtmlDocument::ParseOrigin(const CTtmlParameters* parameters, const CString* text, double& x,
                                double& y) {
    const Canvas canvas = CanvasOf(parameters);
    x = 0;
    y = 0;
    if (IsEmpty(text) || text->Equals("auto")) return;
    double first, second;
    if (!ReadPair(text, first, second)) return;
    ScalePair(canvas, text->GetChars(), first, second);
    x = first;
    y = second;
}

void CTtmlDocument::ParseFontSize(const CTtmlParameters* parameters, const CString* text, double& horizontal,
                                  double& vertical) {
    const Canvas canvas = CanvasOf(parameters);
    horizontal = canvas.width / canvas.columns;
    vertical = canvas.height / canvas.rows;
    if (IsEmpty(text)) return;
    const char* s = text->GetChars();
    const int space = text->IndexOf(' ');
    double h = TtmlValues::ReadNumber(s);
    double v = space >= 0 ? TtmlValues::ReadNumber(s + space + 1) : h;
    if (TtmlValues::EndsWith(s, "%")) {
        h = canvas.width * h / (canvas.columns * 100);
        v = canvas.height * v / (canvas.rows * 100);
    } else if (TtmlValues::EndsWith(s, "c")) {
        h = h * canvas.width / canvas.columns;
        v = v * canvas.height / canvas.rows;
    }
    horizontal = h;
    vertical = v;
}

void CTtmlDocument::ParseLineHeight(const CTtmlParameters* parameters, const CString* text, double fontSize,
                                    double& lineHeight) {
    lineHeight = 0;
    if (IsEmpty(text) || text->Equals("normal")) return;
    const Canvas canvas = CanvasOf(parameters);
    const char* s = text->GetChars();
    const double v = TtmlValues::ReadNumber(s);
    if (TtmlValues::EndsWith(s, "%")) {
        lineHeight = v / 100;
    } else if (TtmlValues::EndsWith(s, "px") || TtmlValues::EndsWith(s, "c")) {
        // A multiple of no font has no meaning: natural height.
        if (fontSize <= 0) return;
        const double pixels = TtmlValues::EndsWith(s, "px") ? v : canvas.height * v / canvas.rows;
        lineHeight = pixels / fontSize;
    } else {
        lineHeight = v;
    }
}

void CTtmlDocument::ParseOpacity(const CTtmlParameters*, const CString* text, double& opacity) {
    opacity = 1;
    if (IsEmpty(text)) return;
    const double v = TtmlValues::ReadNumber(text->GetChars());
    opacity = v < 0 ? 0 : (v > 1 ? 1 : v);
}

void CTtmlDocument::ParsePadding(const CTtmlParameters* parameters, const CString* text, double width,
                                 double height, double& left, double& right, double& top, double& bottom) {
    left = right = top = bottom = 0;
    if (IsEmpty(text)) return;
    const Canvas canvas = CanvasOf(parameters);
    const char* s = text->GetChars();
    double t[4] = {0, 0, 0, 0};
    int count = 0;
    for (const char* at = s; at != nullptr && count < 4;) {
        while (*at == ' ')
            ++at;
        if (*at == '\0') break;
        t[count++] = TtmlValues::ReadNumber(at);
        at = std::strchr(at, ' ');
    }
    switch (count) {
    case 1:
        left = right = top = bottom = t[0];
        break;
    case 2:
        top = bottom = t[0];
        left = right = t[1];
        break;
    case 3:
        top = t[0];
        left = right = t[1];
        bottom = t[2];
        break;
    case 4:
        top = t[0];
        right = t[1];
        bottom = t[2];
        left = t[3];
        break;
    default:
        return;
    }
    double horizontal = 1, vertical = 1;
    if (TtmlValues::EndsWith(s, "%")) {
        horizontal = width / 100;
        vertical = height / 100;
    } else if (TtmlValues::EndsWith(s, "c")) {
        horizontal = canvas.width / canvas.columns;
        vertical = canvas.height / canvas.rows;
    }
    left *= horizontal;
    right *= horizontal;
    top *= vertical;
    bottom *= vertical;
}

void CTtmlDocument::ParseTextOutline(const CTtmlParameters* parameters, const CString* text, double fontSize,
                                     unsigned char& red, unsigned char& green, unsigned char& blue,
                                     unsigned char& alpha, double& thickness) {
    thickness = 0;
    if (IsEmpty(text) || text->Equals("none")) return;
    const int space = text->IndexOf(' ');
    if (space < 1) return;
    RObject<CString> color = new CString(text->GetChars(), space);
    ParseColor(parameters, color, red, green, blue, alpha);
    const char* s = text->GetChars();
    const double value = TtmlValues::ReadNumber(s + space + 1);
    const Canvas canvas = CanvasOf(parameters);
    if (TtmlValues::EndsWith(s, "%"))
        thickness = fontSize * value / 100;
    else if (TtmlValues::EndsWith(s, "em"))
        thickness = value * 12;
    else if (TtmlValues::EndsWith(s, "c"))
        thickness = canvas.height * value / canvas.rows;
    else
        thickness = value;
}

} // namespace Orvelle::Kiv
