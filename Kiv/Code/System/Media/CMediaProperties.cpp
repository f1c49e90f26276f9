#include "Media/CMediaProperties.h"

#include "CString.h"
#include "FourString.h"
#include "Media/PropertyKeys.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

// The pairs where ISO 639-2 has a bibliographic and a terminology code.
struct CodePair {
    const char* bibliographic;
    const char* terminology;
};

constexpr CodePair kCodePairs[] = {
    {"alb", "sqi"}, {"arm", "hye"}, {"baq", "eus"}, {"bur", "mya"}, {"chi", "zho"},
    {"cze", "ces"}, {"dut", "nld"}, {"fre", "fra"}, {"geo", "kat"}, {"ger", "deu"},
    {"gre", "ell"}, {"ice", "isl"}, {"mac", "mkd"}, {"mao", "mri"}, {"may", "msa"},
    {"per", "fas"}, {"rum", "ron"}, {"slo", "slk"}, {"tib", "bod"}, {"wel", "cym"},
};

unsigned short Pack(const char* code) {
    return CMediaProperties::PackIsoLanguageCode(code[0], code[1], code[2]);
}

unsigned short MapCode(unsigned short packed, bool toTerminology) {
    for (const CodePair& pair : kCodePairs) {
        const char* from = toTerminology ? pair.bibliographic : pair.terminology;
        const char* to = toTerminology ? pair.terminology : pair.bibliographic;
        if (Pack(from) == packed) return Pack(to);
    }
    return packed;
}

} // namespace

CMediaProperties::CMediaProperties(uint32_t typeId, const CMediaProperties* source)
    : CObject(typeId), IProperties(source) {
    if (source == nullptr) return;
    duration = source->duration;
    format = source->format;
    bitRate = source->bitRate;
    language = source->language;
    if (source->extensions != nullptr) {
        extensions = new CList<CMediaPropertiesExtension>();
        extensions->AddRange(source->extensions);
    }
}

CMediaProperties::~CMediaProperties() {
    ReleaseReference(extensions);
}

int CMediaProperties::SetDuration(int64_t value) {
    duration = value;
    return RESULT_OK;
}

int CMediaProperties::GetLanguage(char& a, char& b, char& c) const {
    UnpackIsoLanguageCode(language, a, b, c);
    return RESULT_OK;
}

int CMediaProperties::SetFormat(unsigned value) {
    format = value;
    return RESULT_OK;
}

int CMediaProperties::SetFormat(unsigned value, bool overwrite) {
    if (value != 0 && (overwrite || format == 0)) format = value;
    return RESULT_OK;
}

int CMediaProperties::SetBitRate(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bitRate = value;
    return RESULT_OK;
}

int CMediaProperties::SetBitRate(int64_t value, bool overwrite) {
    if (value == 0) return RESULT_OK;
    if (!overwrite && bitRate > 0) return RESULT_OK;
    return SetBitRate(value);
}

int CMediaProperties::SetLanguage(unsigned short packed) {
    language = packed;
    return RESULT_OK;
}

int CMediaProperties::SetLanguage(char a, char b, char c) {
    language = PackIsoLanguageCode(a, b, c);
    return RESULT_OK;
}

int CMediaProperties::ClearExtensions() {
    if (extensions != nullptr) extensions->Clear();
    return RESULT_OK;
}

int CMediaProperties::AddExtension(CMediaPropertiesExtension* extension) {
    if (extension == nullptr) return RESULT_ARGUMENT_NULL;
    if (extensions == nullptr) extensions = new CList<CMediaPropertiesExtension>();
    const uint32_t type = extension->GetType();
    const int count = extensions->GetCount();
    for (int i = 0; i < count; ++i) {
        RObject<CMediaPropertiesExtension> item(extensions->Get(i));
        if (item != nullptr && item->IsType(type)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    return extensions->Add(extension);
}

CMediaPropertiesExtension* CMediaProperties::GetExtension(uint32_t typeId) const {
    if (extensions == nullptr) return nullptr;
    const int count = extensions->GetCount();
    for (int i = 0; i < count; ++i) {
        RObject<CMediaPropertiesExtension> item(extensions->Get(i));
        if (item != nullptr && item->IsType(typeId)) return item.SafeAcquire();
    }
    return nullptr;
}

unsigned short CMediaProperties::PackIsoLanguageCode(char a, char b, char c) {
    return static_cast<unsigned short>(((a & 0x1F) << 10) | ((b & 0x1F) << 5) | (c & 0x1F));
}

void CMediaProperties::UnpackIsoLanguageCode(unsigned short packed, char& a, char& b, char& c) {
    a = static_cast<char>(((packed >> 10) & 0x1F) | 0x60);
    b = static_cast<char>(((packed >> 5) & 0x1F) | 0x60);
    c = static_cast<char>((packed & 0x1F) | 0x60);
}

unsigned short CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(unsigned short packed) {
    return MapCode(packed, true);
}

void CMediaProperties::ConvertToTerminologyCodeIfBibliographicCode(char& a, char& b, char& c) {
    const unsigned short packed = PackIsoLanguageCode(a, b, c);
    const unsigned short mapped = MapCode(packed, true);
    if (mapped != packed) UnpackIsoLanguageCode(mapped, a, b, c);
}

unsigned short CMediaProperties::ConvertToBibliographicCodeIfTerminologyCode(unsigned short packed) {
    return MapCode(packed, false);
}

void CMediaProperties::ConvertToBibliographicCodeIfTerminologyCode(char& a, char& b, char& c) {
    const unsigned short packed = PackIsoLanguageCode(a, b, c);
    const unsigned short mapped = MapCode(packed, false);
    if (mapped != packed) UnpackIsoLanguageCode(mapped, a, b, c);
}

unsigned short CMediaProperties::ConvertToAlpha3IfAlpha2(const char* text) {
    if (text == nullptr) return UndeterminedLanguage;
    if (std::strlen(text) == 3) return Pack(text);
    for (const Language* row = Languages; row->bibliographic != nullptr; ++row) {
        if (row->alpha2 != nullptr && std::strcmp(row->alpha2, text) == 0) return Pack(row->bibliographic);
    }
    return UndeterminedLanguage;
}

int CMediaProperties::GetMpeg2FormatIdentifier(const IProperties* properties, const char* /*key*/,
                                               CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned int code = 0;
    const int result = properties->GetFourProperty(MediaProperty::Mpeg2FormatIdentifier, code);
    if (result < 0) return result;
    out = new CString(FourString(code));
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
