#include "Media/Dfxp/CDfxpTimeExpression.h"

#include "CString.h"
#include "Media/Dfxp/CDfxpData.h"
#include "ObjectReferences.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Orvelle::Kiv {

namespace {

// The leading decimal digits of a piece of text; 0 when there are none.
int LeadingInt(std::string_view text) {
    CString piece(std::string(text).c_str());
    return piece.ToInt(10);
}

// Whole frames per clock second for converting clock times: the integer part
// of the frame rate (29 at 30000/1001).
int64_t ClockRate(const CDfxpData* data) {
    return data->frameDuration != 0 ? data->timeScale / data->frameDuration : 0;
}

int32_t FramesOfMilliseconds(const CDfxpData* data, int32_t milliseconds) {
    return static_cast<int32_t>(static_cast<int64_t>(milliseconds) * ClockRate(data) / 1000);
}

} // namespace

CTimeCode CDfxpTimeExpression::MakeTimeCode(const CDfxpData* data) {
    const double perSecond =
        data->frameDuration != 0 ? static_cast<double>(data->timeScale) / data->frameDuration : 0.0;
    const int modulus = static_cast<int>(std::ceil(perSecond));
    return CTimeCode(data->timeScale, data->frameDuration, modulus, data->dropFrame);
}

CDfxpTimeExpression::CDfxpTimeExpression(CDfxpData* data, CString* text)
    : CObject(FourCharCode("dfxt")), timeCode(MakeTimeCode(data)) {
    Parse(data, text);
}

CDfxpTimeExpression::CDfxpTimeExpression(CDfxpData* data, long long frames)
    : CObject(FourCharCode("dfxt")), timeCode(MakeTimeCode(data)) {
    timeCode.FromFrames(static_cast<int32_t>(frames));
}

long long CDfxpTimeExpression::GetTimestamp() const {
    return timeCode.GetTotalFrames();
}

CString* CDfxpTimeExpression::GetString() {
    return timeCode.ToString(';');
}

bool CDfxpTimeExpression::ParseOffset(const CDfxpData* data, const char* text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
        view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t'))
        view.remove_suffix(1);
    size_t digits = 0;
    while (digits < view.size() && ((view[digits] >= '0' && view[digits] <= '9') || view[digits] == '.'))
        digits++;
    if (digits == 0 || digits == view.size()) return false;
    const std::string_view number = view.substr(0, digits);
    const std::string_view metric = view.substr(digits);
    if (number.find_first_of("0123456789") == std::string_view::npos) return false;
    const double value = std::strtod(std::string(number).c_str(), nullptr);
    double milliseconds = 0;
    if (metric == "h")
        milliseconds = value * 3600000.0;
    else if (metric == "m")
        milliseconds = value * 60000.0;
    else if (metric == "s")
        milliseconds = value * 1000.0;
    else if (metric == "ms")
        milliseconds = value;
    else if (metric == "f") {
        const double frames = std::trunc(value);
        timeCode.FromFrames(frames < 2147483647.0 ? static_cast<int32_t>(frames) : INT32_MAX);
        return true;
    } else
        return false;
    const int32_t whole = milliseconds < 2147483647.0 ? static_cast<int32_t>(milliseconds) : INT32_MAX;
    timeCode.FromFrames(FramesOfMilliseconds(data, whole));
    return true;
}

void CDfxpTimeExpression::Parse(const CDfxpData* data, const CString* text) {
    const char* chars = CString::GetChars(text);
    if (chars == nullptr) return;
    if (ParseOffset(data, chars)) return;
    const std::string_view view(chars);
    if (view.find('.') == std::string_view::npos) {
        // A time code; what it does not hold stays 0.
        timeCode.FromString(chars);
        return;
    }
    // A clock time with a fraction: hours, minutes and the rest at the first
    // two ':'; with fewer fields the last one is the seconds.
    std::string_view fields[3];
    int count = 0;
    std::string_view rest = view;
    while (count < 2) {
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) break;
        fields[count++] = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    fields[count] = rest;
    const std::string_view hours = count == 2 ? fields[0] : std::string_view();
    const std::string_view minutes = count >= 1 ? fields[count - 1] : std::string_view();
    const size_t dot = rest.find('.');
    const std::string_view seconds = dot == std::string_view::npos ? rest : rest.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);

    int64_t fractionMilliseconds = 0;
    if (!fraction.empty()) {
        int64_t scale = 1;
        for (size_t i = 0; i < fraction.size() && i < 18; i++)
            scale *= 10;
        fractionMilliseconds = static_cast<int64_t>(LeadingInt(fraction)) * 1000 / scale;
    }
    // Signed 32-bit arithmetic, as the document's times are kept.
    const uint32_t sum = static_cast<uint32_t>(LeadingInt(hours)) * 3600000u +
                         static_cast<uint32_t>(LeadingInt(minutes)) * 60000u +
                         static_cast<uint32_t>(LeadingInt(seconds)) * 1000u +
                         static_cast<uint32_t>(fractionMilliseconds);
    timeCode.FromFrames(FramesOfMilliseconds(data, static_cast<int32_t>(sum)));
}

} // namespace Orvelle::Kiv
