#include "Media/Dcp/CDcpUuid.h"

#include "CString.h"
#include "CXmlElement.h"
#include "RObject.h"
#include "Result.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Orvelle::Kiv {

CDcpUuid::CDcpUuid() : value(_Guid::NewGuid()) {}

int CDcpUuid::Write(CXmlElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    char guid[_Guid::MaxStringLength + 1];
    value.ToString('D', guid);
    char text[_Guid::MaxStringLength + 10];
    std::snprintf(text, sizeof text, "urn:uuid:%s", guid);
    return element->SetValue(text);
}

int CDcpUuid::Parse(CXmlElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> text(element->GetValue());
    if (text == nullptr) return RESULT_FORMAT_ERROR;
    const std::string all = text->GetChars();
    const size_t colon = all.rfind(':');
    if (colon == std::string::npos) return RESULT_FORMAT_ERROR;
    _Guid parsed;
    const int result = parsed.Parse(all.c_str() + colon + 1);
    if (result < 0) return result;
    value = parsed;
    return RESULT_OK;
}

int CDcpRational32::Write(CXmlElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    char text[32];
    std::snprintf(text, sizeof text, "%d %d", numerator, denominator);
    return element->SetValue(text);
}

namespace {

// A decimal 32-bit number; text that is not one reads as 0.
int32_t Decimal(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

} // namespace

int CDcpRational32::Parse(CXmlElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> text(element->GetValue());
    if (text == nullptr) return RESULT_FORMAT_ERROR;
    const std::string all = text->GetChars();
    const size_t blank = all.rfind(' ');
    if (blank == std::string::npos) return RESULT_FORMAT_ERROR;
    numerator = Decimal(all.substr(0, blank));
    denominator = Decimal(all.substr(blank + 1));
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
