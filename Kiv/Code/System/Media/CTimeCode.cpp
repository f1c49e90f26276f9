#include "Media/CTimeCode.h"

#include "CString.h"
#include "Result.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

// A rate's integer parts; NaN gives 0 and values beyond the type its nearest end.
template <typename T> T Saturate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

} // namespace

CTimeCode::CTimeCode() : CTimeCode(CTimeScale::DefaultTimeScale, 0, 0, false) {}

CTimeCode::CTimeCode(int rate) : CTimeCode(rate, 1, rate, false) {}

CTimeCode::CTimeCode(int64_t timeScale, int64_t frameDuration, int modulus)
    : CTimeCode(timeScale, frameDuration, modulus, false) {}

CTimeCode::CTimeCode(int64_t timeScale, int64_t frameDuration, int modulus, bool dropFrame) {
    Initialize(timeScale, frameDuration, modulus, dropFrame);
}

CTimeCode::CTimeCode(double rate, bool dropFrame) {
    Initialize(rate, dropFrame);
}

void CTimeCode::Initialize(int64_t scale, int64_t duration, int frameModulus, bool drop) {
    timeScale = CTimeScale(scale);
    frameDuration = duration;
    modulus = frameModulus;
    dropFrame = drop;
    Reset();
}

void CTimeCode::Initialize(double rate, bool drop) {
    const int32_t ceiling = Saturate<int32_t>(std::ceil(rate));
    const int64_t whole = Saturate<int64_t>(rate);
    int64_t scale = whole;
    int64_t duration = 1;
    // A fractional rate is a 1000/1001 rate: 29.97 is 30000/1001.
    if (whole != ceiling) {
        scale = Saturate<int64_t>(rate * 1001.0 + 0.5);
        duration = 1001;
    }
    Initialize(scale, duration, ceiling, drop);
}

void CTimeCode::Reset() {
    totalFrames = 0;
    hours = minutes = seconds = frames = 0;
    std::memset(text, 0, sizeof(text));
}

// Totals live in 32 bits; arithmetic beyond them wraps as two's complement.
void CTimeCode::SetTotal(int64_t total) {
    totalFrames = static_cast<int32_t>(total);
}

CTimeCode& CTimeCode::operator=(int total) {
    FromFrames(total);
    return *this;
}

CTimeCode CTimeCode::operator+(int count) const {
    CTimeCode result(*this);
    result += count;
    return result;
}

CTimeCode CTimeCode::operator-(int count) const {
    CTimeCode result(*this);
    result -= count;
    return result;
}

CTimeCode CTimeCode::operator+(const CTimeCode& other) const {
    return *this + other.totalFrames;
}

CTimeCode CTimeCode::operator-(const CTimeCode& other) const {
    return *this - other.totalFrames;
}

CTimeCode& CTimeCode::operator++() {
    return *this += 1;
}

CTimeCode CTimeCode::operator++(int) {
    CTimeCode before(*this);
    *this += 1;
    return before;
}

CTimeCode& CTimeCode::operator--() {
    return *this -= 1;
}

CTimeCode CTimeCode::operator--(int) {
    CTimeCode before(*this);
    *this -= 1;
    return before;
}

CTimeCode& CTimeCode::operator+=(int count) {
    SetTotal(static_cast<int64_t>(totalFrames) + count);
    FramesToTime();
    return *this;
}

CTimeCode& CTimeCode::operator-=(int count) {
    SetTotal(static_cast<int64_t>(totalFrames) - count);
    FramesToTime();
    return *this;
}

void CTimeCode::FromFrames(int total) {
    totalFrames = total;
    FramesToTime();
}

void CTimeCode::AddSeconds(int count) {
    const int64_t s = count;
    int64_t added = s * modulus;
    if (dropFrame) {
        const int64_t d = modulus / 30;
        const int64_t m = (s / 60) % 60;
        added -= d * (s / 3600) * 108 + d * (m / 10) * 18 + d * (m % 10) * 2;
    }
    SetTotal(totalFrames + added);
    FramesToTime();
}

double CTimeCode::GetFrameRate() const {
    if (frameDuration == 0) return 0.0;
    return static_cast<double>(timeScale.GetTimeScale()) / static_cast<double>(frameDuration);
}

int64_t CTimeCode::GetTime() const {
    const __int128 time = static_cast<__int128>(totalFrames) * frameDuration;
    if (time > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (time < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(time);
}

int64_t CTimeCode::GetTime(int64_t scale) const {
    return timeScale.ToTime(GetTime(), scale);
}

int64_t CTimeCode::GetMidnightValue() const {
    int64_t perDay = static_cast<int64_t>(modulus) * 86400;
    if (dropFrame) perDay -= static_cast<int64_t>(modulus / 30) * 2592;
    return perDay;
}

void CTimeCode::FramesToTime() {
    // One wrap each way, not a modulo: a count far outside the day stays outside.
    const int64_t perDay = GetMidnightValue();
    if (perDay > 0) {
        if (totalFrames >= perDay) SetTotal(totalFrames - perDay);
        if (totalFrames < 0) SetTotal(totalFrames + perDay);
    }
    if (modulus <= 0) return;

    const int64_t perSecond = modulus;
    int64_t n = totalFrames;
    const int64_t d = perSecond / 30;
    if (dropFrame && d > 0) {
        // Add the labels skipped so far, until the minutes they span stop growing.
        const int64_t skippedPerMinute = d * 2;
        int64_t previous = 0;
        for (;;) {
            const int64_t m = n / (perSecond * 60) - n / (perSecond * 600);
            n += (m - previous) * skippedPerMinute;
            if (m <= previous) break;
            previous = m;
        }
    }
    hours = static_cast<uint8_t>(n / (perSecond * 3600));
    int64_t rest = n % (perSecond * 3600);
    minutes = static_cast<uint8_t>(rest / (perSecond * 60));
    rest %= perSecond * 60;
    seconds = static_cast<uint8_t>(rest / perSecond);
    frames = static_cast<uint8_t>(rest % perSecond);
}

void CTimeCode::TimeToFrames() {
    const int64_t perSecond = modulus;
    int64_t total = ((static_cast<int64_t>(hours) * 60 + minutes) * 60 + seconds) * perSecond + frames;
    const int64_t d = perSecond / 30;
    if (dropFrame && d > 0) {
        // The skipped labels of a minute name its first frame.
        if (total % (perSecond * 60) == 0 && total % (perSecond * 600) != 0) total += 2 * d;
        total -= hours * d * 108 + (minutes / 10) * d * 18 + (minutes % 10) * 2 * d;
    }
    const int64_t perDay = GetMidnightValue();
    if (perDay > 0) {
        if (total >= perDay) total -= perDay;
        if (total < 0) total += perDay;
    }
    SetTotal(total);
}

char* CTimeCode::ToString(char* buffer, char separator) {
    FramesToTime();
    char* destination = buffer != nullptr ? buffer : text;
    snprintf(destination, TextLength, "%02d:%02d:%02d%c%02d", hours, minutes, seconds,
             dropFrame ? separator : ':', frames);
    return destination;
}

CString* CTimeCode::ToString(char separator) {
    char local[TextLength];
    ToString(local, separator);
    return new CString(local);
}

int CTimeCode::FromString(const char* source) {
    return FromString(source, false);
}

int CTimeCode::FromString(const char* source, bool keepDropFrame) {
    if (source == nullptr) return RESULT_ARGUMENT_NULL;
    signed char h = static_cast<signed char>(hours);
    signed char m = static_cast<signed char>(minutes);
    signed char s = static_cast<signed char>(seconds);
    signed char f = static_cast<signed char>(frames);
    char separator = ':';
    const int read = sscanf(source, "%2hhd%*c%2hhd%*c%2hhd%c%2hhd", &h, &m, &s, &separator, &f);
    hours = static_cast<uint8_t>(h);
    minutes = static_cast<uint8_t>(m);
    seconds = static_cast<uint8_t>(s);
    frames = static_cast<uint8_t>(f);
    if (!keepDropFrame) dropFrame = separator == ';';
    TimeToFrames();
    return read == 5 ? RESULT_OK : RESULT_FORMAT_ERROR;
}

int CTimeCode::FromString(const CString* source) {
    if (source == nullptr) return RESULT_ARGUMENT_NULL;
    return FromString(source->GetChars(), false);
}

int CTimeCode::FromTime(const TimeCodeTime* time) {
    if (time == nullptr) return RESULT_ARGUMENT_NULL;
    hours = time->hours;
    minutes = time->minutes;
    seconds = time->seconds;
    frames = time->frames;
    TimeToFrames();
    return RESULT_OK;
}

int CTimeCode::ToTime(TimeCodeTime* time) const {
    if (time == nullptr) return RESULT_ARGUMENT_NULL;
    time->hours = hours;
    time->minutes = minutes;
    time->seconds = seconds;
    time->frames = frames;
    return RESULT_OK;
}

int CTimeCode::FromDecimal(const TimeCodeTime* time) {
    if (time == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char bytes[4] = {time->hours, time->minutes, time->seconds, time->frames};
    return FromDecimal(bytes);
}

int CTimeCode::FromDecimal(const unsigned char* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    hours = DecimalToBinary(bytes[0]);
    minutes = DecimalToBinary(bytes[1]);
    seconds = DecimalToBinary(bytes[2]);
    frames = DecimalToBinary(bytes[3]);
    TimeToFrames();
    return RESULT_OK;
}

int CTimeCode::ToDecimal(TimeCodeTime* time) {
    if (time == nullptr) return RESULT_ARGUMENT_NULL;
    FramesToTime();
    time->hours = BinaryToDecimal(hours);
    time->minutes = BinaryToDecimal(minutes);
    time->seconds = BinaryToDecimal(seconds);
    time->frames = BinaryToDecimal(frames);
    return RESULT_OK;
}

unsigned char CTimeCode::BinaryToDecimal(unsigned char value) {
    return static_cast<unsigned char>((value / 10) * 16 + value % 10);
}

unsigned char CTimeCode::DecimalToBinary(unsigned char value) {
    return static_cast<unsigned char>((value / 16) * 10 + value % 16);
}

} // namespace Orvelle::Kiv
