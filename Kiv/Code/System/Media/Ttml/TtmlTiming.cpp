#include "CString.h"
#include "CXmlElement.h"
#include "Media/Ttml/TtmlDocument.h"
#include "Media/Ttml/TtmlNodeList.h"
#include "Media/Ttml/TtmlValues.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr int64_t kNever = INT64_MAX;

int32_t Clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool Valid(const CTtmlParameters* parameters) {
    return parameters != nullptr && parameters->GetFrameRate() > 0 && parameters->GetFrameDuration() > 0 &&
           parameters->GetSubFrameRate() > 0;
}

// Node times add offsets to their parent's: a sum past the tick counter is no time.
int AddTicks(int64_t a, int64_t b, int64_t& sum) {
    return __builtin_add_overflow(a, b, &sum) ? RESULT_FORMAT_ERROR : RESULT_OK;
}

// A number written as digits with an optional point and digits (leading
// blanks and a '+' allowed), as the exact fraction digits / 10^places: times
// such as 1.001s or 00:01:09.583 must not lose their last tick to binary
// rounding. False for any other form (exponents and the like), and for more
// digits than 64 bits hold.
bool ReadDecimal(const char* s, int64_t& digits, int& places) {
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '+') ++s;
    digits = 0;
    places = 0;
    int count = 0;
    bool point = false;
    for (;; ++s) {
        if (*s >= '0' && *s <= '9') {
            if (++count > 18) return false;
            digits = digits * 10 + (*s - '0');
            if (point) ++places;
        } else if (*s == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return count > 0 && *s != 'e' && *s != 'E';
}

// digits / 10^places × numerator / denominator, truncated; false past the counter.
bool ScaledTicks(int64_t digits, int places, __int128 numerator, __int128 denominator, int64_t& ticks) {
    __int128 divisor = denominator;
    for (int i = 0; i < places; ++i)
        divisor *= 10;
    if (divisor <= 0) return false;
    const __int128 value = static_cast<__int128>(digits) * numerator / divisor;
    if (value > INT64_MAX || value < INT64_MIN) return false;
    ticks = static_cast<int64_t>(value);
    return true;
}

} // namespace

// ---- Time expressions

int TtmlTimeExpression::Parse(const CTtmlParameters* parameters, const CString* text) {
    *this = TtmlTimeExpression();
    if (text == nullptr || !Valid(parameters)) return RESULT_FORMAT_ERROR;
    const char* s = text->GetChars();
    const char* minus = std::strchr(s, '-');
    const bool negative = minus != nullptr;
    if (negative) s = minus + 1;

    if (std::strchr(s, ':') == nullptr) {
        offset = true;
        double v = 0;
        if (!TtmlValues::ReadFiniteNumber(s, v)) return RESULT_FORMAT_ERROR;
        const double scale = static_cast<double>(parameters->GetTimeScale());
        // Ticks per unit as a fraction: the tick unit counts at the document's tick rate.
        __int128 numerator = 0;
        __int128 denominator = 1;
        double value;
        if (TtmlValues::EndsWith(s, "h")) {
            value = v * scale * 3600;
            numerator = static_cast<__int128>(parameters->GetTimeScale()) * 3600;
        } else if (TtmlValues::EndsWith(s, "m")) {
            value = v * scale * 60;
            numerator = static_cast<__int128>(parameters->GetTimeScale()) * 60;
        } else if (TtmlValues::EndsWith(s, "ms")) {
            value = v / 1000 * scale;
            numerator = parameters->GetTimeScale();
            denominator = 1000;
        } else if (TtmlValues::EndsWith(s, "s")) {
            value = v * scale;
            numerator = parameters->GetTimeScale();
        } else if (TtmlValues::EndsWith(s, "f")) {
            value = v * static_cast<double>(parameters->GetFrameDuration());
            numerator = parameters->GetFrameDuration();
        } else if (TtmlValues::EndsWith(s, "t")) {
            numerator = parameters->GetTickNumerator();
            denominator = parameters->GetTickDenominator();
            value = v * static_cast<double>(numerator) / static_cast<double>(denominator);
        } else {
            return RESULT_FORMAT_ERROR;
        }
        int64_t digits = 0;
        int places = 0;
        int64_t exact = 0;
        if (ReadDecimal(s, digits, places) && ScaledTicks(digits, places, numerator, denominator, exact))
            value = static_cast<double>(exact);
        value = std::trunc(value);
        // 2^63 is the first double past the counter.
        if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return RESULT_FORMAT_ERROR;
        ticks = static_cast<int64_t>(value);
        if (ReadDecimal(s, digits, places) && ScaledTicks(digits, places, numerator, denominator, exact))
            ticks = exact;
        if (negative) ticks = -ticks;
        TicksToTime(parameters);
        return RESULT_OK;
    }

    offset = false;
    const char* first = std::strchr(s, ':');
    hours = TtmlValues::ReadInteger(s);
    const char* rest = first + 1;
    const char* second = std::strchr(rest, ':');
    if (second == nullptr) return RESULT_FORMAT_ERROR;
    minutes = TtmlValues::ReadInteger(rest);
    const char* r = second + 1;
    const char* third = std::strchr(r, ':');
    if (third != nullptr && third > r) {
        seconds = TtmlValues::ReadInteger(r);
        const char* f = third + 1;
        const char* dot = std::strchr(f, '.');
        frames = TtmlValues::ReadInteger(f);
        subFrames = dot != nullptr && dot > f ? TtmlValues::ReadInteger(dot + 1) : 0;
    } else {
        double x = 0;
        if (!TtmlValues::ReadFiniteNumber(r, x) || std::fabs(x) >= 2147483648.0) return RESULT_FORMAT_ERROR;
        const int rate = parameters->GetFrameRate();
        seconds = static_cast<int32_t>(std::trunc(x)) % rate;
        double count = std::trunc(rate * (x - seconds));
        // The fraction's frames exactly, as written in decimal.
        int64_t digits = 0;
        int places = 0;
        int64_t whole = 0;
        if (ReadDecimal(r, digits, places) && ScaledTicks(digits, places, rate, 1, whole))
            count = static_cast<double>(whole - static_cast<int64_t>(seconds) * rate);
        if (std::fabs(count) >= 2147483648.0) return RESULT_FORMAT_ERROR;
        frames = static_cast<int32_t>(count);
        subFrames = 0;
    }
    const int result = TimeToTicks(parameters);
    if (ResultFailed(result)) return result;
    if (negative) ticks = -ticks;
    return RESULT_OK;
}

int TtmlTimeExpression::TimeToTicks(const CTtmlParameters* parameters) {
    if (!Valid(parameters)) return RESULT_FORMAT_ERROR;
    const int64_t rate = parameters->GetFrameRate();
    const int64_t duration = parameters->GetFrameDuration();
    // 64-bit sums of 32-bit fields cannot overflow until the products below.
    const int64_t clockSeconds = (static_cast<int64_t>(hours) * 60 + minutes) * 60 + seconds;
    int64_t count;
    if (__builtin_mul_overflow(clockSeconds, rate, &count) || __builtin_add_overflow(count, frames, &count))
        return RESULT_FORMAT_ERROR;
    if (parameters->GetDropMode()) {
        const int64_t q = rate / 30;
        if (count % (rate * 60) == 0 && count % (rate * 600) != 0) count += 2 * q;
        count -= 108 * q * hours + 18 * q * (minutes / 10) + 2 * q * (minutes % 10);
    }
    int64_t whole;
    if (__builtin_mul_overflow(count, duration, &whole)) return RESULT_FORMAT_ERROR;
    const __int128 part = static_cast<__int128>(subFrames) * duration / parameters->GetSubFrameRate();
    if (part > INT64_MAX || part < INT64_MIN) return RESULT_FORMAT_ERROR;
    if (__builtin_add_overflow(whole, static_cast<int64_t>(part), &ticks)) return RESULT_FORMAT_ERROR;
    return RESULT_OK;
}

void TtmlTimeExpression::TicksToTime(const CTtmlParameters* parameters) {
    if (!Valid(parameters)) return;
    const int64_t rate = parameters->GetFrameRate();
    const int64_t duration = parameters->GetFrameDuration();
    const int64_t quotient = ticks / duration;
    // |INT64_MIN| has no 64-bit value; one frame less makes no visible difference there.
    int64_t n = quotient == INT64_MIN ? INT64_MAX : (quotient < 0 ? -quotient : quotient);
    if (parameters->GetDropMode()) {
        const int64_t q = rate / 30;
        int64_t k0 = 0;
        for (;;) {
            const int64_t k = n / (rate * 60) - n / (rate * 600);
            if (k <= k0) break;
            if (n > INT64_MAX - (k - k0) * 2 * q) break;
            n += (k - k0) * 2 * q;
            k0 = k;
        }
    }
    hours = Clamp32(n / (rate * 3600));
    minutes = static_cast<int32_t>((n % (rate * 3600)) / (rate * 60));
    seconds = static_cast<int32_t>((n % (rate * 60)) / rate);
    frames = static_cast<int32_t>(n % rate);
    subFrames = static_cast<int32_t>(static_cast<__int128>(ticks % duration) * parameters->GetSubFrameRate() /
                                     duration);
}

// ---- Resolving begin and end

int CTtmlNode::BeginTiming(const CTtmlParameters*, TtmlTimeExpression&) {
    if (parent == nullptr) return RESULT_NULL_POINTER;
    begin = parent->begin;
    end = parent->end;
    return RESULT_OK;
}

int CTtmlNode::EndTiming() {
    if (parent == nullptr) return RESULT_NULL_POINTER;
    if (begin >= end) {
        if (parent->end <= begin) return RESULT_ERROR;
        end = parent->end;
    }
    leafMinBegin = leafMaxBegin = begin;
    leafMaxEnd = end;
    return RESULT_OK;
}

int CTtmlElement::BeginTiming(const CTtmlParameters* parameters, TtmlTimeExpression& earliest) {
    if (parent == nullptr) return RESULT_NULL_POINTER;
    const bool inSequence = parent->sequential;
    // Times count from the parent's begin, or in a sequence from the end of the
    // sibling before (from the sequence's begin for its first child).
    const int64_t base = inSequence ? parent->sequenceCursor : parent->begin;
    begin = inSequence ? base : parent->begin;
    end = inSequence ? 0 : parent->end;
    int result;
    RObject<CString> text = element->GetAttribute("begin");
    if (text != nullptr) {
        TtmlTimeExpression value;
        if (ResultFailed(result = value.Parse(parameters, text))) return result;
        if (ResultFailed(result = AddTicks(base, value.ticks, begin))) return result;
        if (value.ticks < earliest.ticks) earliest = value;
    }
    text = element->GetAttribute("end");
    if (text != nullptr) {
        TtmlTimeExpression value;
        if (ResultFailed(result = value.Parse(parameters, text))) return result;
        if (ResultFailed(result = AddTicks(base, value.ticks, end))) return result;
    }
    text = element->GetAttribute("dur");
    if (text != nullptr) {
        TtmlTimeExpression value;
        if (ResultFailed(result = value.Parse(parameters, text))) return result;
        if (ResultFailed(result = AddTicks(begin, value.ticks, end))) return result;
    }
    text = element->GetAttribute("timeContainer");
    if (CString::Equals(text, "seq")) {
        sequential = true;
        sequenceCursor = begin;
    }
    for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr; node = node->next)
        if (ResultFailed(result = node->element->BeginTiming(parameters, earliest))) return result;
    if (inSequence) {
        parent->sequenceCursor = end;
        parent->end = end;
    } else if (end > parent->end) {
        parent->end = end;
    }
    return RESULT_OK;
}

int CTtmlElement::EndTiming() {
    childTimes.reset();
    int result = CTtmlNode::EndTiming();
    if (ResultFailed(result)) return result;
    for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr; node = node->next)
        if (ResultFailed(result = node->element->EndTiming())) return result;
    IndexChildTimes();
    return RESULT_OK;
}

void CTtmlElement::IndexChildTimes() {
    auto index = std::make_unique<ChildTimes>();
    int64_t maxEnd = INT64_MIN, maxLeafBegin = INT64_MIN, maxLeafEnd = INT64_MIN;
    for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr; node = node->next) {
        CTtmlNode* child = node->element;
        maxEnd = std::max(maxEnd, child->end);
        maxLeafBegin = std::max(maxLeafBegin, child->leafMaxBegin);
        maxLeafEnd = std::max(maxLeafEnd, child->leafMaxEnd);
        index->nodes.push_back(child);
        index->maxEndSoFar.push_back(maxEnd);
        index->maxLeafBeginSoFar.push_back(maxLeafBegin);
        index->maxLeafEndSoFar.push_back(maxLeafEnd);
    }
    const size_t count = index->nodes.size();
    index->minBeginFromHere.resize(count);
    index->minLeafBeginFromHere.resize(count);
    int64_t minBegin = INT64_MAX, minLeafBegin = INT64_MAX;
    for (size_t i = count; i-- > 0;) {
        minBegin = std::min(minBegin, index->nodes[i]->begin);
        minLeafBegin = std::min(minLeafBegin, index->nodes[i]->leafMinBegin);
        index->minBeginFromHere[i] = minBegin;
        index->minLeafBeginFromHere[i] = minLeafBegin;
    }
    // Metadata holds no text the queries look at.
    if (GetKind() == KindMetadata) {
        leafMinBegin = INT64_MAX;
        leafMaxBegin = leafMaxEnd = INT64_MIN;
    } else {
        leafMinBegin = minLeafBegin;
        leafMaxBegin = maxLeafBegin;
        leafMaxEnd = maxLeafEnd;
    }
    childTimes = std::move(index);
}

const CTtmlElement::ChildTimes* CTtmlElement::Indexed() const {
    if (childTimes == nullptr) return nullptr;
    return childTimes->nodes.size() == static_cast<size_t>(children->GetCount()) ? childTimes.get() : nullptr;
}

int CTtmlDocument::GetTiming(TtmlTimeExpression& earliest) {
    RObject<CTtmlParameters> parameters;
    int result = GetParameters(*&parameters);
    if (ResultFailed(result)) return result;
    earliest = TtmlTimeExpression();
    earliest.ticks = kNever;
    earliest.TicksToTime(parameters);
    for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr; node = node->next)
        if (ResultFailed(result = node->element->BeginTiming(parameters, earliest))) return result;
    for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr; node = node->next)
        if (ResultFailed(result = node->element->EndTiming())) return result;
    return RESULT_OK;
}

// ---- Interval queries

bool CTtmlNode::GetFragmentInterval(const CString* wanted, int64_t from, int64_t& start, int64_t& stop) {
    if (wanted != nullptr && !CString::Equals(language, wanted)) return false;
    if (begin < from) return false;
    if (begin > start) {
        if (begin >= stop) return false;
        if (end > stop) stop = end;
        return true;
    }
    start = begin;
    if (end > stop) stop = end;
    return true;
}

bool CTtmlNode::GetPresentationInterval(const CString* wanted, int64_t from, int64_t& start, int64_t& stop) {
    if (wanted != nullptr && !CString::Equals(language, wanted)) return false;
    if (end <= from) return false;
    if (begin < from) {
        start = from;
        if (end < stop) stop = end;
        return true;
    }
    if (begin <= start) {
        start = begin;
        if (end < stop) stop = end;
        return true;
    }
    if (begin < stop) {
        stop = begin;
        return true;
    }
    return false;
}

bool CTtmlElement::GetFragmentInterval(const CString* wanted, int64_t from, int64_t& start, int64_t& stop) {
    if (GetKind() == KindMetadata) return false;
    bool any = false;
    const ChildTimes* index = Indexed();
    if (index == nullptr) {
        for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr;
             node = node->next)
            any = node->element->GetFragmentInterval(wanted, from, start, stop) || any;
        return any;
    }
    // Text that begins before from is never taken, nor, once something was,
    // text beginning after start and at or after stop.
    const auto& maxBegin = index->maxLeafBeginSoFar;
    for (size_t i = std::lower_bound(maxBegin.begin(), maxBegin.end(), from) - maxBegin.begin();
         i < index->nodes.size(); ++i) {
        const int64_t earliest = index->minLeafBeginFromHere[i];
        if (earliest > start && earliest >= stop) break;
        any = index->nodes[i]->GetFragmentInterval(wanted, from, start, stop) || any;
    }
    return any;
}

bool CTtmlElement::GetPresentationInterval(const CString* wanted, int64_t from, int64_t& start,
                                           int64_t& stop) {
    if (GetKind() == KindMetadata) return false;
    bool any = false;
    const ChildTimes* index = Indexed();
    if (index == nullptr) {
        for (auto* node = static_cast<CTtmlNodeList*>(children)->GetHead(); node != nullptr;
             node = node->next)
            any = node->element->GetPresentationInterval(wanted, from, start, stop) || any;
        return any;
    }
    // Text that has ended by from changes nothing, nor text beginning at or
    // after from, after start and at or after stop.
    const auto& maxEnd = index->maxLeafEndSoFar;
    for (size_t i = std::upper_bound(maxEnd.begin(), maxEnd.end(), from) - maxEnd.begin();
         i < index->nodes.size(); ++i) {
        const int64_t earliest = index->minLeafBeginFromHere[i];
        if (earliest >= from && earliest > start && earliest >= stop) break;
        any = index->nodes[i]->GetPresentationInterval(wanted, from, start, stop) || any;
    }
    return any;
}

bool CTtmlDocument::GetFragmentInterval(const CString* wanted, int64_t from, int64_t& start, int64_t& stop) {
    RObject<CTtmlElement> body = GetElement(KindBody);
    if (body == nullptr) return false;
    start = kNever;
    stop = -1;
    return body->GetFragmentInterval(wanted, from, start, stop);
}

bool CTtmlDocument::GetPresentationInterval(const CString* wanted, int64_t from, int64_t& start,
                                            int64_t& stop) {
    RObject<CTtmlElement> body = GetElement(KindBody);
    if (body == nullptr) return false;
    start = kNever;
    stop = kNever;
    return body->GetPresentationInterval(wanted, from, start, stop);
}

} // namespace Orvelle::Kiv
