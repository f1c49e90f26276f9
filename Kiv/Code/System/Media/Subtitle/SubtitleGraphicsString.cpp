#include "Media/Subtitle/SubtitleGraphicsString.h"

#include "CString.h"
#include "ObjectReferences.h"

#include <limits>

namespace Orvelle::Kiv {

const char* const CSubtitleGraphicsString::FontFamily_MonospaceSerif = "CourierNewPSMT";
const char* const CSubtitleGraphicsString::FontFamily_MonospaceSansSerif = "LucidaConsole";
const char* const CSubtitleGraphicsString::FontFamily_ProportionalSerif = "TimesNewRomanPSMT";
const char* const CSubtitleGraphicsString::FontFamily_ProportionalSansSerif = "ArialMT";
const char* const CSubtitleGraphicsString::FontFamily_Casual = "Comic Sans MS";

CSubtitleGraphicsString::CSubtitleGraphicsString(CString* text) : CObject(0), text(AddReference(text)) {}

CSubtitleGraphicsString::~CSubtitleGraphicsString() {
    ReleaseReference(text);
    ReleaseReference(annotation);
}

CString* CSubtitleGraphicsString::GetString() const { return AddReference(text); }

CString* CSubtitleGraphicsString::GetAnnotation() const { return AddReference(annotation); }

void CSubtitleGraphicsString::SetAnnotation(CString* value) {
    CString* previous = annotation;
    annotation = AddReference(value);
    ReleaseReference(previous);
}

double CSubtitleGraphicsString::GetFontKerning() const { return std::numeric_limits<double>::quiet_NaN(); }

double CSubtitleGraphicsString::GetFontOutline(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 0;
    return 0.0;
}

void CSubtitleGraphicsString::GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 255;
}

void CSubtitleGraphicsString::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = g = b = a = 0;
}

} // namespace Orvelle::Kiv
