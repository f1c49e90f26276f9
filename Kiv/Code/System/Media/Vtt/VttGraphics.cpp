#include "Media/Vtt/VttGraphics.h"

#include "CList.h"
#include "CString.h"
#include "Media/Vtt/VttCueNode.h"
#include "Media/Vtt/VttDocument.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <string>

namespace Orvelle::Kiv {

// ---------------------------------------------------------------------------
// String

CVttGraphicsString::CVttGraphicsString(CVttGraphicsRegion* region, CVttCue* cue, CString* text)
    : CSubtitleGraphicsString(text), region(region), cue(AddReference(cue)) {}

CVttGraphicsString::~CVttGraphicsString() { ReleaseReference(cue); }

CString* CVttGraphicsString::GetFontFamily() const { return new CString(FontFamily_ProportionalSansSerif); }

double CVttGraphicsString::GetFontSize() const {
    const int height = region != nullptr && region->GetCanvas() != nullptr ? region->GetCanvas()->GetHeight() : 0;
    return height * 0.0533;
}

double CVttGraphicsString::GetFontOutline(uint8_t&, uint8_t&, uint8_t&, uint8_t&) const { return 0.0; }

void CVttGraphicsString::GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 255;
}

void CVttGraphicsString::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 0;
}

int CVttGraphicsString::GetTextAlignment() const {
    if (cue == nullptr) return 0;
    switch (cue->GetTextAlignment()) {
    case CVttCue::TextMiddle: return 2;
    case CVttCue::TextEnd:
    case CVttCue::TextRight: return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Region

CVttGraphicsRegion::CVttGraphicsRegion(CVttGraphicsCanvas* canvas, CVttRegion* region)
    : canvas(canvas), region(AddReference(region)) {}

CVttGraphicsRegion::~CVttGraphicsRegion() {
    for (CVttGraphicsString* string : strings) string->Release();
    ReleaseReference(region);
}

CSubtitleGraphicsString* CVttGraphicsRegion::GetString(int index) const {
    if (index < 0 || index >= static_cast<int>(strings.size())) return nullptr;
    return AddReference(strings[index]);
}

CString* CVttGraphicsRegion::GetText() const {
    std::string text;
    for (CVttGraphicsString* string : strings) {
        RObject<CString> part = string->GetString();
        if (part != nullptr) text += part->GetChars();
    }
    return new CString(text.c_str());
}

void CVttGraphicsRegion::GetBackgroundRectangle(double& x, double& y, double& w, double& h) const {
    if (region != nullptr) {
        GetRectangle(x, y, w, h);
        return;
    }
    x = 0, y = 0, w = canvas->GetWidth(), h = canvas->GetHeight();
}

void CVttGraphicsRegion::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 0;
}

void CVttGraphicsRegion::GetForegroundRectangle(double& x, double& y, double& w, double& h) const {
    GetRectangle(x, y, w, h);
}

int CVttGraphicsRegion::GetTextProgression() const {
    for (CVttGraphicsString* string : strings) {
        CVttCue* cue = string->GetCue();
        if (cue == nullptr) continue;
        const int direction = cue->GetTextDirection();
        if (direction == CVttCue::VerticalLeftToRight) return 2;
        if (direction == CVttCue::VerticalRightToLeft) return 1;
    }
    return 0;
}

CString* CVttGraphicsRegion::GetIdentifier() const {
    return region != nullptr ? region->GetIdentifier() : nullptr;
}

int CVttGraphicsRegion::AddString(CVttGraphicsString* string) {
    if (string == nullptr) return 0;
    string->SetRegion(this);
    strings.push_back(AddReference(string));
    return 0;
}

void CVttGraphicsRegion::GetRectangle(double& x, double& y, double& w, double& h) const {
    const double W = canvas->GetWidth();
    const double H = canvas->GetHeight();
    if (region != nullptr) {
        w = region->GetWidth() * W;
        h = region->GetLines() * H / 20.0;
        double ax, ay, vx, vy;
        region->GetAnchor(ax, ay);
        region->GetViewPortAnchor(vx, vy);
        x = W * vx - ax * w;
        y = H * vy - ay * h;
        return;
    }
    x = 0, y = 0, w = W, h = H;
    if (strings.empty() || strings[0]->GetCue() == nullptr) return;
    if (strings[0]->GetCue()->GetTextDirection() == CVttCue::Horizontal)
        GetHorizontalRectangle(strings[0], x, y, w, h);
    else
        GetHorizontalRectangle(strings[0], y, x, h, w);
}

void CVttGraphicsRegion::GetHorizontalRectangle(CVttGraphicsString* string, double& p, double& q, double& e,
                                                double& d) const {
    CVttCue* cue = string->GetCue();
    CVttCue::Alignment anchor = CVttCue::Start;
    switch (cue->GetTextAlignment()) {
    case CVttCue::TextMiddle: anchor = CVttCue::Middle; break;
    case CVttCue::TextEnd:
    case CVttCue::TextRight: anchor = CVttCue::End; break;
    default: anchor = CVttCue::Start; break;
    }
    p = cue->GetTextPosition(anchor);
    const double size = cue->GetSize();
    p = p * e;
    e = size * e;
    if (anchor == CVttCue::End) p -= e;
    else if (anchor == CVttCue::Middle) p -= e * 0.5;
    if (p < 0) p = 0;
    CVttCue::Alignment line = CVttCue::Start;
    q = cue->GetLinePosition(line) * d;
    if (line == CVttCue::End) {
        d = q;
        q = 0;
    } else if (line == CVttCue::Middle) {
        if (q < 0.5 * d) {
            d = 2 * q;
            q = 0;
        } else {
            const double old = d;
            d = 2 * (old - q);
            q = q - (old - q);
        }
    } else {
        d = d - q;
    }
}

// ---------------------------------------------------------------------------
// Canvas

CVttGraphicsCanvas::CVttGraphicsCanvas(int width, int height, CVttDocument* document)
    : width(width), height(height), document(AddReference(document)) {}

CVttGraphicsCanvas::~CVttGraphicsCanvas() {
    for (CVttGraphicsRegion* region : regions) region->Release();
    ReleaseReference(document);
}

void CVttGraphicsCanvas::GetDimensions(int& w, int& h) const {
    w = width;
    h = height;
}

CSubtitleGraphicsRegion* CVttGraphicsCanvas::GetRegion(int index) const {
    if (index < 0 || index >= static_cast<int>(regions.size())) return nullptr;
    return AddReference(regions[index]);
}

CString* CVttGraphicsCanvas::GetText() const {
    std::string text;
    for (CVttGraphicsRegion* region : regions) {
        RObject<CString> part = region->GetText();
        if (part != nullptr) text += part->GetChars();
    }
    return new CString(text.c_str());
}

void CVttGraphicsCanvas::AddRegion(CVttGraphicsRegion* region) { regions.push_back(AddReference(region)); }

int CVttGraphicsCanvas::AddRegions(int64_t a, int64_t b) {
    int result = AddText(a, b);
    if (result < 0) return result;
    CList<CVttRegion>* found = nullptr;
    result = document != nullptr ? document->GetRegions(found) : 0;
    RObject<CList<CVttRegion>> definitions = found;
    if (result < 0) return result;
    const int count = definitions != nullptr ? definitions->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        RObject<CVttRegion> definition = definitions->Get(i);
        RObject<CVttGraphicsRegion> region = new CVttGraphicsRegion(this, definition);
        AddRegion(region);
        result = AddText(a, b, region);
        if (result < 0) return result;
    }
    return 0;
}

int CVttGraphicsCanvas::AddText(int64_t a, int64_t b) {
    if (document == nullptr) return 0;
    CList<CVttCue>* found = nullptr;
    const int result = document->GetCues(a, b, found);
    RObject<CList<CVttCue>> cues = found;
    if (result < 0) return result;
    const int count = cues != nullptr ? cues->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        RObject<CVttCue> cue = cues->Get(i);
        RObject<CString> name = cue->GetRegion();
        if (name != nullptr) continue;
        RObject<CVttGraphicsRegion> region = new CVttGraphicsRegion(this, nullptr);
        AddRegion(region);
        RObject<CList<CVttCueNode>> nodes = cue->GetNodes();
        AddText(a, b, region, cue, nodes, 0, 0);
    }
    return 0;
}

int CVttGraphicsCanvas::AddText(int64_t a, int64_t b, CVttGraphicsRegion* region) {
    if (document == nullptr || region == nullptr) return 0;
    // A region definition without an id takes no cues.
    RObject<CString> id = region->GetIdentifier();
    if (CString::IsNullOrEmpty(id)) return 0;
    CList<CVttCue>* found = nullptr;
    const int result = document->GetCues(a, b, found);
    RObject<CList<CVttCue>> cues = found;
    if (result < 0) return result;
    const int count = cues != nullptr ? cues->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        RObject<CVttCue> cue = cues->Get(i);
        RObject<CString> name = cue->GetRegion();
        if (name == nullptr || !CString::Equals(name, static_cast<CString*>(id))) continue;
        RObject<CList<CVttCueNode>> nodes = cue->GetNodes();
        AddText(a, b, region, cue, nodes, 0, 0);
    }
    return 0;
}

int CVttGraphicsCanvas::AddText(int64_t a, int64_t b, CVttGraphicsRegion* region, CVttCue* cue,
                                CList<CVttCueNode>* nodes, int fontStyle, int textDirection) {
    if (nodes == nullptr || region == nullptr) return 0;
    const int count = nodes->GetCount();
    for (int i = 0; i < count; ++i) {
        RObject<CVttCueNode> node = nodes->Get(i);
        if (auto* span = dynamic_cast<CVttSpanNode*>(node.ObjectPointer())) {
            RObject<CString> name = span->GetName();
            int style = fontStyle;
            if (name != nullptr && name->Equals("i")) style |= CSubtitleGraphicsString::FontStyleItalic;
            else if (name != nullptr && name->Equals("b")) style |= CSubtitleGraphicsString::FontStyleBold;
            else if (name != nullptr && name->Equals("u")) style |= CSubtitleGraphicsString::FontStyleUnderline;
            RObject<CList<CVttCueNode>> children = span->GetNodes();
            AddText(a, b, region, cue, children, style, textDirection);
        } else if (auto* timestamp = dynamic_cast<CVttTimestampNode*>(node.ObjectPointer())) {
            if (timestamp->GetTime() >= b) return 0;
        } else if (auto* text = dynamic_cast<CVttTextNode*>(node.ObjectPointer())) {
            RObject<CString> value = text->GetText();
            RObject<CVttGraphicsString> string = new CVttGraphicsString(region, cue, value);
            string->SetFontStyle(fontStyle);
            string->SetTextDirection(textDirection);
            region->AddString(string);
        } else if (auto* entity = dynamic_cast<CVttEntityNode*>(node.ObjectPointer())) {
            const int character = entity->GetCharacter();
            if (character == 8206) {
                textDirection = CSubtitleGraphicsString::TextDirectionLeftToRightEmbedding;
            } else if (character == 8207) {
                textDirection = CSubtitleGraphicsString::TextDirectionRightToLeftEmbedding;
            } else {
                std::string utf8;
                const unsigned c = static_cast<unsigned>(character);
                if (c == 0) {
                } else if (c < 0x80) {
                    utf8 += static_cast<char>(c);
                } else if (c < 0x800) {
                    utf8 += static_cast<char>(0xC0 | (c >> 6));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                } else if (c < 0x10000) {
                    utf8 += static_cast<char>(0xE0 | (c >> 12));
                    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                } else if (c < 0x110000) {
                    utf8 += static_cast<char>(0xF0 | (c >> 18));
                    utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                }
                RObject<CString> value = new CString(utf8.c_str());
                RObject<CVttGraphicsString> string = new CVttGraphicsString(region, cue, value);
                string->SetFontStyle(fontStyle);
                string->SetTextDirection(textDirection);
                region->AddString(string);
            }
        }
    }
    return 0;
}

} // namespace Orvelle::Kiv
