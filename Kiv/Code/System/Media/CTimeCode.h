#pragma once

#include "Media/CTimeScale.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CString;

// A SMPTE time code: a frame count since 00:00:00:00 and its digits (hours,
// minutes, seconds, frames). The count is the truth; the digits follow from
// it (FramesToTime) or set it (TimeToFrames). Drop-frame counting skips the
// labels 00 and 01 (00 to 03 at 60 frames) at the start of every minute but
// each tenth, so that 30000/1001 and 60000/1001 material keeps clock time.
//
// The modulus is the nominal number of frames per second (30 for 29.97).
// Drop-frame counting needs at least 30: with a smaller modulus, zero
// included, a code flagged drop-frame counts like non-drop. A modulus that is
// not above 0 leaves the digits as they are and never wraps at midnight.
//
// Plain value type: copied bit for bit, compared by frame count only.
class CTimeCode {
public:
    struct TimeCodeTime {
        uint8_t hours;
        uint8_t minutes;
        uint8_t seconds;
        uint8_t frames;
    };

    // Room for the longest text ToString writes, "255:255:255;255" and the terminator.
    static constexpr int TextLength = 16;

    CTimeCode();
    explicit CTimeCode(int rate);
    CTimeCode(int64_t timeScale, int64_t frameDuration, int modulus);
    CTimeCode(int64_t timeScale, int64_t frameDuration, int modulus, bool dropFrame);
    // 29.97 gives 30000/1001 with modulus 30, 25.0 gives 25/1.
    CTimeCode(double rate, bool dropFrame);

    void Initialize(int64_t timeScale, int64_t frameDuration, int modulus, bool dropFrame);
    void Initialize(double rate, bool dropFrame);

    CTimeCode& operator=(int totalFrames);
    CTimeCode operator+(int count) const;
    CTimeCode operator-(int count) const;
    CTimeCode operator+(const CTimeCode& other) const;
    CTimeCode operator-(const CTimeCode& other) const;
    CTimeCode& operator++();
    CTimeCode operator++(int);
    CTimeCode& operator--();
    CTimeCode operator--(int);
    CTimeCode& operator+=(int count);
    CTimeCode& operator-=(int count);

    bool operator==(const CTimeCode& other) const { return totalFrames == other.totalFrames; }
    bool operator!=(const CTimeCode& other) const { return totalFrames != other.totalFrames; }
    bool operator<(const CTimeCode& other) const { return totalFrames < other.totalFrames; }
    bool operator<=(const CTimeCode& other) const { return totalFrames <= other.totalFrames; }
    bool operator>(const CTimeCode& other) const { return totalFrames > other.totalFrames; }
    bool operator>=(const CTimeCode& other) const { return totalFrames >= other.totalFrames; }
    bool operator==(int frames) const { return totalFrames == frames; }
    bool operator!=(int frames) const { return totalFrames != frames; }
    bool operator<(int frames) const { return totalFrames < frames; }
    bool operator<=(int frames) const { return totalFrames <= frames; }
    bool operator>(int frames) const { return totalFrames > frames; }
    bool operator>=(int frames) const { return totalFrames >= frames; }

    void FromFrames(int totalFrames);
    void AddSeconds(int seconds);

    const CTimeScale& GetTimeScale() const { return timeScale; }
    int64_t GetDuration() const { return frameDuration; }
    // Time scale / frame duration; 0 while the frame duration is 0.
    double GetFrameRate() const;
    int GetModulus() const { return modulus; }
    bool IsDropFrame() const { return dropFrame; }
    uint8_t GetHours() const { return hours; }
    uint8_t GetMinutes() const { return minutes; }
    uint8_t GetSeconds() const { return seconds; }
    uint8_t GetFrames() const { return frames; }
    int GetTotalFrames() const { return totalFrames; }
    // Total frames x frame duration, in units of the time scale (clamped to 64 bits).
    int64_t GetTime() const;
    int64_t GetTime(int64_t scale) const;
    // Frames in one day: 2,589,408 at drop-frame 30, 5,178,816 at drop-frame 60.
    int64_t GetMidnightValue() const;

    void FramesToTime();
    void TimeToFrames();

    // "hh:mm:ss:ff", the last separator being the given one for a drop-frame
    // code. Written into buffer, which must hold TextLength characters, or
    // into the code's own text when buffer is null; returns where it wrote.
    char* ToString(char* buffer, char separator);
    // The same text as a new string for the caller.
    CString* ToString(char separator);

    // Reads "hh:mm:ss:ff" (any characters as the first two separators); a
    // ';' before the frames makes the code drop-frame unless keepDropFrame.
    // Fields the text does not hold keep their digits. RESULT_ARGUMENT_NULL
    // for a null text, RESULT_FORMAT_ERROR when not all four numbers were
    // read (what was read is kept and counted).
    int FromString(const char* text);
    int FromString(const char* text, bool keepDropFrame);
    int FromString(const CString* text);

    // Binary digits in and out; the decimal forms are binary-coded decimal,
    // one byte per digit pair. Null arguments give RESULT_ARGUMENT_NULL.
    int FromTime(const TimeCodeTime* time);
    int ToTime(TimeCodeTime* time) const;
    int FromDecimal(const TimeCodeTime* time);
    int FromDecimal(const unsigned char* bytes);
    int ToDecimal(TimeCodeTime* time);

    static unsigned char BinaryToDecimal(unsigned char value);
    static unsigned char DecimalToBinary(unsigned char value);

private:
    void SetTotal(int64_t total);
    void Reset();

    CTimeScale timeScale;
    int64_t frameDuration;
    int32_t modulus;
    bool dropFrame;
    uint8_t reserved[3] = {0, 0, 0}; // kept zero so that the value hashes by its bytes
    int32_t totalFrames;
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t frames;
    char text[TextLength];
};

static_assert(sizeof(CTimeCode) == 48, "time codes are hashed over their 48 bytes");

} // namespace Orvelle::Kiv
