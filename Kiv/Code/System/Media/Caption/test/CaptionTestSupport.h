#pragma once

// What the caption decoding tests share: line-21 bytes with their parity bit,
// a renderer that records what it is told, and a capture of the library's log.
#include "CString.h"
#include "Console.h"
#include "MediaTestFiles.h"
#include "Media/Caption/CaptionDecoder.h"
#include "Media/Caption/CaptionRenderer.h"
#include "RObject.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace CaptionTest {

using Orvelle::Kiv::CCaptionDecoder;
using Orvelle::Kiv::CCaptionRenderer;
using Orvelle::Kiv::Console;
using Orvelle::Kiv::CString;
using Orvelle::Kiv::RObject;

// A 7-bit value as sent on line 21: the top bit makes the count of set bits odd.
inline uint8_t Odd(uint8_t value) {
    value &= 0x7F;
    return (__builtin_popcount(value) & 1) != 0 ? value : static_cast<uint8_t>(value | 0x80);
}

// The same value with its parity bit wrong.
inline uint8_t Even(uint8_t value) {
    return static_cast<uint8_t>(Odd(value) ^ 0x80);
}

struct Event {
    int64_t frame;
    int event;
    bool operator==(const Event& other) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.frame << ", " << e.event << "}";
}

// Records every notification that reaches its decode channel.
class RecordingRenderer : public CCaptionRenderer {
public:
    explicit RecordingRenderer(int channel) {
        SetDecodeChannel(channel);
        events.clear();
    }
    void RenderCaption(int64_t frame, int event) override { events.push_back({frame, event}); }
    // The events other than refresh, which every channel also receives.
    std::vector<Event> Changes() const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.event != CCaptionDecoder::EventRefresh) out.push_back(e);
        return out;
    }
    std::vector<Event> events;
};

inline std::string Text(CString* text) {
    RObject<CString> held(text);
    return held != nullptr ? held->GetChars() : std::string("<null>");
}

// Feeds one pair per field and frame, as a line-21 source does; every call is a new frame.
class Line21Feed {
public:
    explicit Line21Feed(CCaptionDecoder* decoder, int64_t firstFrame = 1)
        : decoder(decoder), frame(firstFrame) {}

    // Bytes as sent (parity already in place).
    void Raw(int field, uint8_t a, uint8_t b) { decoder->DecodeVBI(frame++, field, a, b); }
    // A 7-bit pair given its parity.
    void Pair(int field, uint8_t a, uint8_t b) { Raw(field, Odd(a), b == 0 ? 0x80 : Odd(b)); }
    // Control codes are sent twice, as captioning equipment does.
    void Control(int field, uint8_t a, uint8_t b) {
        Pair(field, a, b);
        Pair(field, a, b);
    }
    void Text(int field, const std::string& text) {
        for (size_t i = 0; i < text.size(); i += 2)
            Pair(field, static_cast<uint8_t>(text[i]),
                 i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0);
    }
    // Null pairs on field 0 only: the frames pass without data.
    void Idle(int count) {
        for (int i = 0; i < count; ++i)
            Raw(0, 0x80, 0x80);
    }
    int64_t Next() const { return frame; }
    int64_t Last() const { return frame - 1; }

private:
    CCaptionDecoder* decoder;
    int64_t frame;
};

// Puts a console of the given level in place of the system console for one
// scope, writing into a file of its own.
class CapturedLog {
public:
    explicit CapturedLog(int level = 4) : folder("caption_log"), path(folder.Path("log.txt")) {
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", level, file);
        Console::system = console;
    }
    ~CapturedLog() {
        Console::system = saved;
        delete console;
        fclose(file);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    int Count(const std::string& needle) const {
        const std::string all = Text();
        int count = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++count;
        return count;
    }

private:
    MediaTest::TempFolder folder;
    std::string path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

} // namespace CaptionTest
