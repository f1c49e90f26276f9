#include "Media/Ttml/TtmlGraphics.h"

#include "CList.h"
#include "CString.h"
#include "CXmlElement.h"
#include "Media/Ttml/TtmlDocument.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Orvelle::Kiv {

namespace {

bool Is(const CString* value, const char* text) { return value != nullptr && value->Equals(text); }
bool IsEmptyOr(const CString* value, const char* text) {
    return value == nullptr || value->GetLength() == 0 || value->Equals(text);
}

uint8_t ScaleAlpha(uint8_t alpha, double opacity) {
    const double value = alpha * opacity + 0.5;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

// ---------------------------------------------------------------------------
// String

CTtmlGraphicsString::CTtmlGraphicsString(CTtmlParameters* parameters, CTtmlNode* node, CString* text)
    : CSubtitleGraphicsString(text), parameters(AddReference(parameters)), node(AddReference(node)) {}

CTtmlGraphicsString::~CTtmlGraphicsString() {
    ReleaseReference(node);
    ReleaseReference(parameters);
}

CString* CTtmlGraphicsString::GetStyleValue(const char* name) const {
    return node != nullptr ? node->GetStyleValue(name) : nullptr;
}

double CTtmlGraphicsString::Opacity() const {
    RObject<CString> value = GetStyleValue("opacity");
    double opacity = 1.0;
    CTtmlDocument::ParseOpacity(parameters, value, opacity);
    return opacity;
}

CString* CTtmlGraphicsString::GetFontFamily() const {
    RObject<CString> value = GetStyleValue("fontFamily");
    if (value == nullptr || value->StartsWith("default")) return new CString(FontFamily_MonospaceSansSerif);
    static const struct {
        const char* prefix;
        const char* family;
    } generic[] = {
        {"monospaceSansSerif", FontFamily_MonospaceSansSerif},
        {"monospaceSerif", FontFamily_MonospaceSerif},
        {"monospace", FontFamily_MonospaceSansSerif},
        {"sansSerif", FontFamily_ProportionalSansSerif},
        {"serif", FontFamily_ProportionalSerif},
        {"proportionalSansSerif", FontFamily_ProportionalSansSerif},
        {"proportionalSerif", FontFamily_ProportionalSerif},
    };
    for (const auto& entry : generic)
        if (value->StartsWith(entry.prefix)) return new CString(entry.family);
    return AddReference(static_cast<CString*>(value));
}

double CTtmlGraphicsString::GetFontSize() const {
    RObject<CString> value = GetStyleValue("fontSize");
    double horizontal = 0, vertical = 0;
    CTtmlDocument::ParseFontSize(parameters, value, horizontal, vertical);
    return vertical;
}

int CTtmlGraphicsString::GetFontStyle() const {
    int style = 0;
    RObject<CString> fontStyle = GetStyleValue("fontStyle");
    RObject<CString> weight = GetStyleValue("fontWeight");
    RObject<CString> decoration = GetStyleValue("textDecoration");
    if (Is(fontStyle, "italic")) style |= FontStyleItalic;
    if (Is(weight, "bold")) style |= FontStyleBold;
    if (decoration != nullptr && decoration->Contains("underline")) style |= FontStyleUnderline;
    if (decoration != nullptr && decoration->Contains("lineThrough")) style |= FontStyleLineThrough;
    return style;
}

double CTtmlGraphicsString::GetFontOutline(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    RObject<CString> value = GetStyleValue("textOutline");
    double thickness = 0;
    CTtmlDocument::ParseTextOutline(parameters, value, GetFontSize(), r, g, b, a, thickness);
    a = ScaleAlpha(a, Opacity());
    return thickness;
}

void CTtmlGraphicsString::GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 255;
    RObject<CString> value = GetStyleValue("color");
    CTtmlDocument::ParseColor(parameters, value, r, g, b, a);
    a = ScaleAlpha(a, Opacity());
}

void CTtmlGraphicsString::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 0;
    if (node == nullptr) return;
    RObject<CString> value = node->GetInlineStyleValue("backgroundColor");
    if (value == nullptr) value = node->GetReferentialStyleValue("backgroundColor");
    CTtmlDocument::ParseColor(parameters, value, r, g, b, a);
    a = ScaleAlpha(a, Opacity());
}

int CTtmlGraphicsString::GetTextAlignment() const {
    RObject<CString> align = GetStyleValue("textAlign");
    RObject<CString> direction = GetStyleValue("direction");
    const bool rtl = Is(direction, "rtl");
    if (IsEmptyOr(align, "start")) return rtl ? 1 : 0;
    if (Is(align, "left")) return 0;
    if (Is(align, "center")) return 2;
    if (Is(align, "right")) return 1;
    if (Is(align, "end")) return rtl ? 0 : 1;
    return 0;
}

int CTtmlGraphicsString::GetTextDirection() const {
    RObject<CString> bidi = GetStyleValue("unicodeBidi");
    RObject<CString> direction = GetStyleValue("direction");
    if (bidi == nullptr) return 0;
    const bool ltr = direction == nullptr || Is(direction, "ltr");
    const bool rtl = Is(direction, "rtl");
    if (Is(bidi, "embed")) return ltr ? 1 : rtl ? 2 : 0;
    if (Is(bidi, "bidiOverride")) return ltr ? 3 : rtl ? 4 : 0;
    return 0;
}

int CTtmlGraphicsString::GetLineBreak() const {
    RObject<CString> value = GetStyleValue("wrapOption");
    return Is(value, "noWrap") ? 0 : 1;
}

double CTtmlGraphicsString::GetLineHeight() const {
    RObject<CString> value = GetStyleValue("lineHeight");
    double height = 0;
    CTtmlDocument::ParseLineHeight(parameters, value, GetFontSize(), height);
    return height;
}

// ---------------------------------------------------------------------------
// Region

CTtmlGraphicsRegion::CTtmlGraphicsRegion(CTtmlParameters* parameters, CTtmlElement* region)
    : parameters(AddReference(parameters)), region(AddReference(region)) {}

CTtmlGraphicsRegion::~CTtmlGraphicsRegion() {
    for (CTtmlGraphicsString* string : strings) string->Release();
    ReleaseReference(region);
    ReleaseReference(parameters);
}

CSubtitleGraphicsString* CTtmlGraphicsRegion::GetString(int index) const {
    if (index < 0 || index >= static_cast<int>(strings.size())) return nullptr;
    return AddReference(strings[index]);
}

CString* CTtmlGraphicsRegion::GetText() const {
    std::string text;
    for (CTtmlGraphicsString* string : strings) {
        RObject<CString> part = string->GetString();
        if (part != nullptr) text += part->GetChars();
    }
    return new CString(text.c_str());
}

int CTtmlGraphicsRegion::AddString(CTtmlGraphicsString* string) {
    if (string != nullptr) strings.push_back(AddReference(string));
    return 0;
}

CString* CTtmlGraphicsRegion::FirstStringValue(const char* name) const {
    for (CTtmlGraphicsString* string : strings) {
        CString* value = string->GetStyleValue(name);
        if (value != nullptr) return value;
    }
    return nullptr;
}

CString* CTtmlGraphicsRegion::FirstStringValueOrRegion(const char* name) const {
    CString* value = FirstStringValue(name);
    if (value == nullptr && region != nullptr) value = region->GetRegionStyleValue(name);
    return value;
}

void CTtmlGraphicsRegion::GetPadding(double width, double height, double& left, double& right, double& top,
                                     double& bottom) const {
    left = right = top = bottom = 0;
    RObject<CString> padding = FirstStringValueOrRegion("padding");
    CTtmlDocument::ParsePadding(parameters, padding, width, height, left, right, top, bottom);
}

void CTtmlGraphicsRegion::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 0;
    if (region == nullptr) return;
    RObject<CString> color = region->GetRegionStyleValue("backgroundColor");
    CTtmlDocument::ParseColor(parameters, color, r, g, b, a);
    RObject<CString> opacityText = region->GetRegionStyleValue("opacity");
    double opacity = 1.0;
    CTtmlDocument::ParseOpacity(parameters, opacityText, opacity);
    a = ScaleAlpha(a, opacity);
    RObject<CString> show = region->GetRegionStyleValue("showBackground");
    if (strings.empty() && Is(show, "whenActive")) a = 0;
}

void CTtmlGraphicsRegion::GetBackgroundRectangle(double& x, double& y, double& w, double& h) const {
    x = y = 0;
    w = parameters != nullptr ? parameters->GetWidth() : 0;
    h = parameters != nullptr ? parameters->GetHeight() : 0;
    RObject<CString> origin = FirstStringValueOrRegion("origin");
    CTtmlDocument::ParseOrigin(parameters, origin, x, y);
    RObject<CString> extent = FirstStringValueOrRegion("extent");
    CTtmlDocument::ParseExtent(parameters, extent, w, h);
    double left, right, top, bottom;
    GetPadding(w, h, left, right, top, bottom);
    w += left + right;
    h += top + bottom;
}

void CTtmlGraphicsRegion::GetForegroundRectangle(double& x, double& y, double& w, double& h) const {
    x = y = 0;
    w = parameters != nullptr ? parameters->GetWidth() : 0;
    h = parameters != nullptr ? parameters->GetHeight() : 0;
    RObject<CString> origin = FirstStringValue("origin");
    CTtmlDocument::ParseOrigin(parameters, origin, x, y);
    RObject<CString> extent = FirstStringValue("extent");
    CTtmlDocument::ParseExtent(parameters, extent, w, h);
    double left, right, top, bottom;
    GetPadding(w, h, left, right, top, bottom);
    x += left;
    y += top;
}

int CTtmlGraphicsRegion::GetTextProgression() const {
    RObject<CString> mode = FirstStringValue("writingMode");
    if (Is(mode, "tbrl") || Is(mode, "tb")) return 1;
    if (Is(mode, "tblr")) return 2;
    return 0;
}

int CTtmlGraphicsRegion::GetTextAlignment() const {
    RObject<CString> modeValue = FirstStringValueOrRegion("writingMode");
    RObject<CString> alignValue = FirstStringValueOrRegion("displayAlign");
    const std::string mode = modeValue != nullptr ? modeValue->GetChars() : "lrtb";
    const std::string align = alignValue != nullptr ? alignValue->GetChars() : "before";
    int column;
    if (align == "before") column = 0;
    else if (align == "center") column = 1;
    else if (align == "after") column = 2;
    else return 0;
    static const int forward[3] = {0, 2, 1};
    static const int backward[3] = {1, 2, 0};
    if (mode == "lrtb" || mode == "lr" || mode == "tblr") return forward[column];
    if (mode == "rltb" || mode == "rl" || mode == "tbrl" || mode == "tb") return backward[column];
    return 0;
}

int CTtmlGraphicsRegion::GetTextOverflow() const {
    if (region == nullptr) return 0;
    RObject<CString> overflow = region->GetRegionStyleValue("overflow");
    return Is(overflow, "visible") ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Canvas

CTtmlGraphicsCanvas::CTtmlGraphicsCanvas(CTtmlDocument* document, CTtmlParameters* parameters)
    : document(AddReference(document)), parameters(AddReference(parameters)) {}

CTtmlGraphicsCanvas::~CTtmlGraphicsCanvas() {
    for (CTtmlGraphicsRegion* region : regions) region->Release();
    ReleaseReference(parameters);
    ReleaseReference(document);
}

void CTtmlGraphicsCanvas::GetDimensions(int& width, int& height) const {
    width = parameters != nullptr ? parameters->GetWidth() : 0;
    height = parameters != nullptr ? parameters->GetHeight() : 0;
}

CSubtitleGraphicsRegion* CTtmlGraphicsCanvas::GetRegion(int index) const {
    if (index < 0 || index >= static_cast<int>(regions.size())) return nullptr;
    return AddReference(regions[index]);
}

CString* CTtmlGraphicsCanvas::GetText() const {
    std::string text;
    for (CTtmlGraphicsRegion* region : regions) {
        RObject<CString> part = region->GetText();
        if (part != nullptr) text += part->GetChars();
    }
    return new CString(text.c_str());
}

int CTtmlGraphicsCanvas::CompareZIndex(const CTtmlGraphicsRegion* a, const CTtmlGraphicsRegion* b) {
    auto zIndex = [](const CTtmlGraphicsRegion* region) {
        if (region->GetElement() == nullptr) return 0L;
        RObject<CString> value = region->GetElement()->GetRegionStyleValue("zIndex");
        return value != nullptr ? std::strtol(value->GetChars(), nullptr, 10) : 0L;
    };
    const long difference = zIndex(a) - zIndex(b);
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

int CTtmlGraphicsCanvas::AddRegions(int64_t from, int64_t to) {
    if (document == nullptr) return RESULT_NULL_POINTER;
    RObject<CTtmlElement> head = document->GetElement(CTtmlElement::KindHead);
    if (head == nullptr) return RESULT_NULL_POINTER;
    RObject<CTtmlElement> layout = head->GetElement(CTtmlElement::KindLayout);
    std::vector<RObject<CTtmlElement>> list;
    if (layout != nullptr) {
        CList<CTtmlElement>* found = nullptr;
        const int result = layout->GetElements(CTtmlElement::KindRegion, found);
        RObject<CList<CTtmlElement>> elements = found;
        if (result < 0) return result;
        for (int i = 0; elements != nullptr && i < elements->GetCount(); ++i) list.push_back(RObject<CTtmlElement>(elements->Get(i)));
    } else {
        CTtmlElement* made = nullptr;
        const int result = head->AddElement(CTtmlElement::KindLayout, made);
        layout = made;
        if (result < 0) return result;
    }
    if (list.empty()) {
        CTtmlElement* made = nullptr;
        int result = layout->AddElement(CTtmlElement::KindRegion, made);
        RObject<CTtmlElement> anonymous = made;
        if (result < 0) return result;
        CXmlElement* xml = anonymous->GetXmlElement();
        result = xml != nullptr ? xml->SetAttribute("xml:id", "anonymous") : RESULT_NULL_POINTER;
        ReleaseReference(xml);
        if (result < 0) return result;
        list.push_back(anonymous);
    }
    for (const RObject<CTtmlElement>& element : list) {
        RObject<CTtmlGraphicsRegion> region = new CTtmlGraphicsRegion(parameters, element);
        const int result = AddText(from, to, region);
        if (result < 0) return result;
        regions.push_back(AddReference(static_cast<CTtmlGraphicsRegion*>(region)));
    }
    std::stable_sort(regions.begin(), regions.end(), [](CTtmlGraphicsRegion* a, CTtmlGraphicsRegion* b) {
        return CompareZIndex(a, b) < 0;
    });
    return 0;
}

int CTtmlGraphicsCanvas::AddText(int64_t from, int64_t to, CTtmlGraphicsRegion* region) {
    if (document == nullptr) return RESULT_NULL_POINTER;
    RObject<CTtmlElement> body = document->GetElement(CTtmlElement::KindBody);
    if (body == nullptr) return RESULT_NULL_POINTER;
    return AddText(from, to, region, body);
}

int CTtmlGraphicsCanvas::AddText(int64_t from, int64_t to, CTtmlGraphicsRegion* region, CTtmlElement* element) {
    RObject<CList<CTtmlNode>> children = element->GetChildren();
    const int count = children != nullptr ? children->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        RObject<CTtmlNode> node = children->Get(i);
        if (node == nullptr || !(node->GetBegin() < to && from < node->GetEnd())) continue;
        const uint32_t kind = node->GetType();
        RObject<CString> id = node->GetRegionIdentifier();
        const bool mine = region->GetElement() != nullptr && region->GetElement()->HasIdentifier(id);
        auto addString = [&](CString* text) {
            RObject<CTtmlGraphicsString> string = new CTtmlGraphicsString(parameters, node, text);
            region->AddString(string);
        };
        if (kind == CTtmlElement::KindBody || kind == CTtmlElement::KindDiv || kind == CTtmlElement::KindSpan) {
            const int result = AddText(from, to, region, static_cast<CTtmlElement*>(node.ObjectPointer()));
            if (result < 0) return result;
        } else if (kind == CTtmlElement::KindP) {
            const int result = AddText(from, to, region, static_cast<CTtmlElement*>(node.ObjectPointer()));
            if (result < 0) return result;
            if (mine) addString(RObject<CString>(new CString("\n")));
        } else if (kind == CTtmlElement::KindBr) {
            if (mine) addString(RObject<CString>(new CString("\n")));
        } else if (kind == CTtmlText::Kind) {
            if (mine) addString(RObject<CString>(static_cast<CTtmlText*>(node.ObjectPointer())->GetText()));
        } else if (kind == CTtmlCharacterData::Kind) {
            if (mine) addString(RObject<CString>(static_cast<CTtmlCharacterData*>(node.ObjectPointer())->GetText()));
        }
    }
    return 0;
}

} // namespace Orvelle::Kiv
