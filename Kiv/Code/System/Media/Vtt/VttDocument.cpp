#include "Media/Vtt/VttDocument.h"

#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CStreamReader.h"
#include "CStreamWriter.h"
#include "CString.h"
#include "Console.h"
#include "Media/Vtt/VttCueNode.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr int64_t MaxTime = std::numeric_limits<int64_t>::max();

template <typename Char> bool IsSpace(Char c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}

template <typename Char> bool IsDigit(Char c) {
    return c >= '0' && c <= '9';
}

// A decimal number from the start of text: leading white space, a sign,
// digits, then (when fraction) a point and more digits. Reading stops at the
// first character that cannot continue the number; no number reads as 0.
// Only plain decimals: no exponents, hexadecimal, infinities or NaN.
double ReadNumber(const CString* text, bool fraction) {
    if (text == nullptr) return 0.0;
    const wchar_t* p = text->GetWChars();
    while (IsSpace(*p))
        ++p;
    double sign = 1.0;
    if (*p == L'+' || *p == L'-') {
        if (*p == L'-') sign = -1.0;
        ++p;
    }
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10.0 + (*p++ - L'0');
    if (fraction && *p == L'.') {
        ++p;
        double scale = 0.1;
        while (IsDigit(*p)) {
            value += (*p++ - L'0') * scale;
            scale /= 10.0;
        }
    }
    return std::isfinite(value) ? sign * value : 0.0;
}

int64_t ReadInteger(const CString* text) {
    const double value = ReadNumber(text, false);
    if (value >= 9.2e18) return MaxTime;
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The digits from p on: their count, their value (saturated) in value.
template <typename Char> int ReadDigits(const Char* p, int64_t& value) {
    int count = 0;
    value = 0;
    for (; IsDigit(p[count]); ++count)
        value = value > (MaxTime - 9) / 10 ? MaxTime : value * 10 + (p[count] - '0');
    return count;
}

// A timestamp as the format defines it at p: [hours:]mm:ss.ttt, minutes and
// seconds of two digits below 60, hours of two or more digits, milliseconds of
// three. Counted in whole milliseconds. The characters taken, or 0 for none.
// Reads wide characters or, for an ASCII line, its bytes.
template <typename Char> int ReadTimestamp(const Char* p, int64_t& milliseconds) {
    int64_t first = 0, second = 0, third = 0, fraction = 0;
    int at = 0;
    int n = ReadDigits(p, first);
    if (n == 0) return 0;
    const bool hoursFirst = n != 2 || first > 59;
    at += n;
    if (p[at] != ':') return 0;
    ++at;
    if ((n = ReadDigits(p + at, second)) != 2) return 0;
    at += n;
    int64_t hours = 0, minutes = first, seconds = second;
    if (p[at] == ':') {
        ++at;
        if ((n = ReadDigits(p + at, third)) != 2) return 0;
        at += n;
        hours = first;
        minutes = second;
        seconds = third;
    } else if (hoursFirst) {
        return 0;
    }
    if (p[at] != '.') return 0;
    ++at;
    if ((n = ReadDigits(p + at, fraction)) != 3) return 0;
    at += n;
    if (minutes > 59 || seconds > 59) return 0;
    if (hours > (MaxTime - 3600000) / 3600000) return 0;
    milliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    return at;
}

// The value of the first setting named one of the names, borrowed; null when none is.
CString* FindSetting(CList<CVttSetting>* settings, const char* name, const char* other = nullptr) {
    RObject<CListEnumerator<CVttSetting>> walk(settings->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttSetting> setting;
        walk->GetCurrent(setting);
        if (setting->GetName()->Equals(name) || (other != nullptr && setting->GetName()->Equals(other)))
            return setting->GetValue();
    }
    return nullptr;
}

// Whether text is the ASCII word, of wide characters or bytes alike.
template <typename Char> bool IsWord(std::basic_string_view<Char> text, const char* word) {
    const size_t length = std::char_traits<char>::length(word);
    if (text.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] != static_cast<Char>(word[i])) return false;
    return true;
}

// Digits with at most one point between digits, then '%', and at most 100.
template <typename Char> bool IsPercentage(std::basic_string_view<Char> text) {
    using View = std::basic_string_view<Char>;
    if (text.size() < 2 || text.back() != '%') return false;
    const View number = text.substr(0, text.size() - 1);
    const size_t point = number.find('.');
    auto digits = [](View part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](Char c) { return IsDigit(c); });
    };
    if (point == View::npos ? !digits(number)
                            : !digits(number.substr(0, point)) || !digits(number.substr(point + 1)))
        return false;
    double value = 0;
    for (Char c : number)
        if (c != '.') value = value * 10 + (c - '0');
    if (point != View::npos) value /= std::pow(10.0, static_cast<double>(number.size() - point - 1));
    return value <= 100.0;
}

// A line number: digits with an optional leading '-' and at most one point between digits.
template <typename Char> bool IsLineNumber(std::basic_string_view<Char> text) {
    if (text.empty()) return false;
    const size_t from = text[0] == '-' ? 1 : 0;
    const std::basic_string_view<Char> number = text.substr(from);
    const size_t point = number.find('.');
    if (number.empty() || !IsDigit(number.front()) || !IsDigit(number.back())) return false;
    for (size_t i = 0; i < number.size(); ++i)
        if (!IsDigit(number[i]) && !(number[i] == '.' && i == point)) return false;
    return true;
}

template <typename Char>
bool IsOneOf(std::basic_string_view<Char> text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return IsWord(text, word); });
}

// Whether a cue setting's value is one the format allows (the words of its
// earlier drafts too); settings of other names are not judged.
template <typename Char>
bool IsValidCueSetting(std::basic_string_view<Char> name, std::basic_string_view<Char> value) {
    using View = std::basic_string_view<Char>;
    const size_t comma = value.find(',');
    const View first = value.substr(0, comma);
    const View second = comma == View::npos ? View() : value.substr(comma + 1);
    if (first.empty()) return !IsWord(name, "line") && !IsWord(name, "position");
    if (IsWord(name, "vertical")) return IsOneOf(value, {"rl", "lr"});
    if (IsWord(name, "line")) {
        if (comma != View::npos && !IsOneOf(second, {"start", "center", "middle", "end"})) return false;
        return first.back() == '%' ? IsPercentage(first) : IsLineNumber(first);
    }
    if (IsWord(name, "position")) {
        if (comma != View::npos &&
            !IsOneOf(second, {"line-left", "center", "line-right", "start", "middle", "end"}))
            return false;
        return IsPercentage(first);
    }
    if (IsWord(name, "size")) return IsPercentage(value);
    if (IsWord(name, "align")) return IsOneOf(value, {"start", "center", "middle", "end", "left", "right"});
    return true;
}

} // namespace

// The settings read so far in one document, by their text: cues of a file
// mostly repeat a few settings, and a setting never changes once made, so
// one object serves every cue that has its text. The pool holds a reference
// to each; it has room for the first distinct ones only.
struct SVttSettingPool {
    static constexpr size_t Room = 512;

    ~SVttSettingPool() {
        for (auto& entry : settings)
            entry.second->Release();
    }

    // Borrowed; null when the text is not pooled.
    CVttSetting* Find(const std::string& key) const {
        const auto found = settings.find(key);
        return found != settings.end() ? found->second : nullptr;
    }
    void Keep(std::string key, CVttSetting* setting) {
        if (settings.size() < Room) settings.emplace(std::move(key), AddReference(setting));
    }

    std::unordered_map<std::string, CVttSetting*> settings;
};

namespace {

// The pool's key of a piece: its bytes, or the wide characters' code units
// after a mark that no byte form starts with.
std::string PoolKey(std::string_view piece) {
    return std::string(piece);
}

std::string PoolKey(std::wstring_view piece) {
    std::string key(1, '\xFF');
    for (wchar_t c : piece) {
        const auto unit = static_cast<uint32_t>(c);
        key.append(reinterpret_cast<const char*>(&unit), sizeof(unit));
    }
    return key;
}

// The settings of a cue or region, split at spaces and tabs. As the format
// wants, a setting that lacks its separator, name or value, or whose value
// is not one the format allows, is passed over: the rest stand. Wide
// characters, or the bytes of an ASCII line; settings already in the pool
// (when there is one) are taken from it.
template <typename Char>
void ReadSettings(const Char* text, wchar_t separator, CList<CVttSetting>* settings, SVttSettingPool* pool) {
    using View = std::basic_string_view<Char>;
    if (text == nullptr) return;
    // The pieces between runs of spaces and tabs.
    const Char* at = text;
    for (;;) {
        while (*at == ' ' || *at == '\t')
            ++at;
        if (*at == '\0') return;
        const Char* stop = at;
        while (*stop != '\0' && *stop != ' ' && *stop != '\t')
            ++stop;
        const View whole(at, static_cast<size_t>(stop - at));
        at = stop;
        std::string key;
        if (pool != nullptr) {
            key = PoolKey(whole);
            // Only accepted settings are pooled.
            if (CVttSetting* known = pool->Find(key)) {
                settings->Add(known);
                continue;
            }
        }
        const size_t split = whole.find(static_cast<Char>(separator));
        if (split == View::npos || split == 0 || split + 1 >= whole.size() ||
            (separator == L':' && !IsValidCueSetting(whole.substr(0, split), whole.substr(split + 1)))) {
            RObject<CString> piece(new CString(whole.data(), static_cast<int>(whole.size())));
            Console::SystemLog(2, "CVttDocument::Read: setting '%s' passed over\n", piece->GetChars());
            continue;
        }
        RObject<CString> name(new CString(whole.data(), static_cast<int>(split)));
        RObject<CString> value(
            new CString(whole.data() + split + 1, static_cast<int>(whole.size() - split - 1)));
        RObject<CVttSetting> setting(new CVttSetting(name, value));
        settings->Add(setting);
        if (pool != nullptr) pool->Keep(std::move(key), setting);
    }
}

void ReadSettings(const CString* text, wchar_t separator, CList<CVttSetting>* settings) {
    ReadSettings(CString::GetWChars(text), separator, settings, nullptr);
}

// The settings as name, separator and value, joined by single spaces.
// The settings as "name<separator>value" pieces, one space between them,
// appended to text.
void AppendSettings(std::wstring& text, CList<CVttSetting>* settings, wchar_t separator) {
    RObject<CListEnumerator<CVttSetting>> walk(settings->GetEnumerator());
    bool first = true;
    while (walk->MoveNext()) {
        RObject<CVttSetting> setting;
        walk->GetCurrent(setting);
        if (!first) text += L' ';
        if (const wchar_t* name = CString::GetWChars(setting->GetName())) text += name;
        text += separator;
        if (const wchar_t* value = CString::GetWChars(setting->GetValue())) text += value;
        first = false;
    }
}

CString* JoinSettings(CList<CVttSetting>* settings, wchar_t separator) {
    std::wstring joined;
    AppendSettings(joined, settings, separator);
    return new CString(joined.c_str(), static_cast<int>(joined.size()));
}

// Writes line and a line end. ASCII text is the same in both of the
// string's forms and goes out as it stands; anything else keeps the wide
// form's way, where malformed bytes become U+FFFD.
int WriteTextLine(CStreamWriter* writer, CString* line) {
    const char* bytes = CString::GetChars(line);
    if (bytes == nullptr) return writer->WriteLine(line);
    for (const char* c = bytes; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80) return writer->WriteLine(line);
    return writer->WriteLine(bytes);
}

// At least width digits of a value not below 0.
template <typename String> void AppendDigits(String& text, int64_t value, int width) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        text += static_cast<typename String::value_type>(digits[--n]);
}

// hh:mm:ss.ttt, the hours as wide as they need, as wide characters or bytes.
template <typename String> void AppendTime(String& text, int64_t milliseconds) {
    const int64_t seconds = milliseconds / 1000;
    if (milliseconds < 0) {
        // Negative parts keep the C library's signs.
        char formatted[96];
        snprintf(formatted, sizeof(formatted), "%02lld:%02lld:%02lld.%03lld",
                 static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                 static_cast<long long>(seconds % 60), static_cast<long long>(milliseconds % 1000));
        for (const char* c = formatted; *c != '\0'; ++c)
            text += static_cast<typename String::value_type>(*c);
        return;
    }
    AppendDigits(text, seconds / 3600, 2);
    text += ':';
    AppendDigits(text, seconds / 60 % 60, 2);
    text += ':';
    AppendDigits(text, seconds % 60, 2);
    text += '.';
    AppendDigits(text, milliseconds % 1000, 3);
}

void ReadAnchor(const CString* value, double& x, double& y) {
    x = 0.0;
    y = 1.0;
    if (value == nullptr) return;
    x = ReadNumber(value, true) / 100.0;
    const int comma = value->IndexOf(',');
    if (comma < 0) {
        y = x;
        return;
    }
    RObject<CString> rest(value->Substring(comma + 1));
    y = ReadNumber(rest, true) / 100.0;
}

void SetAlignmentFromKeywords(const CString* value, CVttCue::Alignment& alignment) {
    if (value->Contains("start")) alignment = CVttCue::Start;
    if (value->Contains("middle")) alignment = CVttCue::Middle;
    if (value->Contains("end")) alignment = CVttCue::End;
}

// Cues that end no later than they start show nothing; walking them in the
// timing queries would let a reader's position stand still.
bool ShowsNothing(const CVttCue* cue) {
    return cue->GetEndTime() <= cue->GetStartTime();
}

} // namespace

// --- timestamps ---

int SVttTimestamp::Parse(const CString* text) {
    value = 0;
    if (text == nullptr) return RESULT_FORMAT_ERROR;
    const wchar_t* p = text->GetWChars();
    const int consumed = ReadTimestamp(p, value);
    if (consumed <= 0 || p[consumed] != L'\0') {
        value = 0;
        return RESULT_FORMAT_ERROR;
    }
    return 0;
}

// --- settings ---

CVttSetting::CVttSetting(CString* name, CString* value)
    : CObject(0), name(AddReference(name)), value(AddReference(value)) {}

CVttSetting::~CVttSetting() {
    ReleaseReference(name);
    ReleaseReference(value);
}

int CVttSetting::Parse(const CString* text, wchar_t separator, CVttSetting*& setting) {
    setting = nullptr;
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    const int at = text->IndexOf(separator);
    if (at < 0) return RESULT_FORMAT_ERROR;
    RObject<CString> name(text->Substring(0, at));
    RObject<CString> value(text->Substring(at + 1));
    setting = new CVttSetting(name, value);
    return 0;
}

CString* CVttSetting::ToString(wchar_t separator) const {
    RObject<CString> withName(CString::Append(name, separator));
    return CString::Append(withName, value);
}

// --- header ---

CVttHeader::CVttHeader() : CVttObject(FourCharCode("head")) {}

CVttHeader::~CVttHeader() {
    ReleaseReference(name);
    ReleaseReference(value);
}

int CVttHeader::Read(CStreamReader*, CString* line) {
    const int colon = line->IndexOf(':');
    if (colon < 0) {
        Console::SystemLog(1, "CVttHeader::Read: no ':' in header line\n");
        return RESULT_FORMAT_ERROR;
    }
    ReleaseReference(name);
    ReleaseReference(value);
    name = line->Substring(0, colon);
    value = line->Substring(colon + 1);
    return 0;
}

int CVttHeader::Write(CStreamWriter* writer) {
    const int result =
        writer->WriteLineWithFormat("%s:%s", CString::GetChars(name), CString::GetChars(value));
    return result < 0 ? result : 0;
}

// --- region ---

CVttRegion::CVttRegion() : CVttObject(FourCharCode("regn")), settings(new CList<CVttSetting>()) {}

CVttRegion::~CVttRegion() {
    ReleaseReference(settings);
}

int CVttRegion::Read(CStreamReader*, CString* line) {
    const int colon = line->IndexOf(':');
    if (colon < 0) return RESULT_FORMAT_ERROR;
    RObject<CString> key(line->Substring(0, colon));
    if (!key->Equals("Region")) {
        Console::SystemLog(1, "CVttRegion::Read: not a region line\n");
        return RESULT_FORMAT_ERROR;
    }
    RObject<CString> rest(line->Substring(colon + 1));
    ReadSettings(rest, L'=', settings);
    return 0;
}

int CVttRegion::Write(CStreamWriter* writer) {
    RObject<CString> joined(JoinSettings(settings, L'='));
    const int result = writer->WriteLineWithFormat("Region: %s", joined->GetChars());
    return result < 0 ? result : 0;
}

CString* CVttRegion::GetIdentifier() const {
    return AddReference(FindSetting(settings, "id"));
}

double CVttRegion::GetWidth() const {
    CString* value = FindSetting(settings, "width");
    return value != nullptr ? ReadNumber(value, true) / 100.0 : 1.0;
}

int CVttRegion::GetLines() const {
    CString* value = FindSetting(settings, "lines");
    if (value == nullptr) return 20;
    const int64_t lines = ReadInteger(value);
    if (lines > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (lines < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(lines);
}

void CVttRegion::GetAnchor(double& x, double& y) const {
    ReadAnchor(FindSetting(settings, "regionanchor"), x, y);
}

void CVttRegion::GetViewPortAnchor(double& x, double& y) const {
    ReadAnchor(FindSetting(settings, "viewportanchor"), x, y);
}

// --- comment ---

CVttComment::CVttComment() : CVttObject(FourCharCode("note")), lines(new CList<CString>()) {}

CVttComment::~CVttComment() {
    ReleaseReference(title);
    ReleaseReference(lines);
}

int CVttComment::Read(CStreamReader* reader, CString* line) {
    const int space = line->IndexOf(' ');
    if (space > 0) {
        ReleaseReference(title);
        title = line->Substring(space + 1);
    }
    lines->Clear();
    for (;;) {
        RObject<CString> next(reader->ReadLine());
        if (next == nullptr || next->IsNullOrEmpty()) break;
        lines->Add(next);
    }
    return 0;
}

int CVttComment::Write(CStreamWriter* writer) {
    int result = title != nullptr ? writer->WriteLineWithFormat("NOTE %s", title->GetChars())
                                  : writer->WriteLine("NOTE");
    if (result < 0) return result;
    RObject<CListEnumerator<CString>> walk(lines->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CString> line;
        walk->GetCurrent(line);
        if ((result = writer->WriteLine(line)) < 0) return result;
    }
    result = writer->WriteLine("");
    return result < 0 ? result : 0;
}

// --- cue ---

CVttCue::CVttCue()
    : CVttObject(FourCharCode("cue ")), settings(new CList<CVttSetting>()), lines(new CList<CString>()) {}

CVttCue::~CVttCue() {
    ReleaseReference(identifier);
    ReleaseReference(settings);
    ReleaseReference(lines);
    ReleaseReference(nodes);
}

int CVttCue::Read(CStreamReader* reader, CString* line) {
    return Read(reader, line, nullptr);
}

int CVttCue::Read(CStreamReader* reader, CString* line, SVttSettingPool* pool) {
    RObject<CString> timing(AddReference(line));
    if (!line->Contains("-->")) {
        ReleaseReference(identifier);
        identifier = AddReference(line);
        timing = reader->ReadLine();
        if (timing == nullptr || timing->IsNullOrEmpty()) {
            Console::SystemLog(2, "CVttCue::Read: no timing line after the cue identifier\n");
            return RESULT_FORMAT_ERROR;
        }
    }
    int result = timing->Contains("-->") ? ReadTiming(timing, pool) : RESULT_FORMAT_ERROR;
    if (result < 0) Console::SystemLog(2, "CVttCue::Read: block without a valid timing line passed over\n");
    // The block's lines are its text, or (when it is no cue) the rest of what is passed over.
    lines->Clear();
    for (;;) {
        RObject<CString> next(reader->ReadLine());
        if (next == nullptr || next->IsNullOrEmpty()) break;
        if (result >= 0) lines->Add(next);
    }
    return result;
}

namespace {

// The timing line's times and settings from its wide characters or, for an
// ASCII line, its bytes.
template <typename Char>
int ReadTimingLine(const Char* p, int64_t& startTime, int64_t& endTime, CList<CVttSetting>* settings,
                   SVttSettingPool* pool) {
    // A time, white space, the arrow, white space, a time, then the settings.
    auto skipSpace = [&p] {
        while (*p == ' ' || *p == '\t')
            ++p;
    };
    skipSpace();
    int64_t start = 0, end = 0;
    int taken = ReadTimestamp(p, start);
    if (taken == 0) return RESULT_FORMAT_ERROR;
    p += taken;
    skipSpace();
    if (p[0] != '-' || p[1] != '-' || p[2] != '>') return RESULT_FORMAT_ERROR;
    p += 3;
    skipSpace();
    if ((taken = ReadTimestamp(p, end)) == 0) return RESULT_FORMAT_ERROR;
    p += taken;
    // The end time must stand alone: settings are set off by white space.
    if (*p != '\0' && *p != ' ' && *p != '\t') return RESULT_FORMAT_ERROR;
    startTime = start;
    endTime = end;
    ReadSettings(p, L':', settings, pool);
    return 0;
}

// Whether the bytes are all ASCII, so that they are the text's characters.
bool IsAscii(const char* bytes) {
    for (; *bytes != '\0'; ++bytes)
        if (static_cast<unsigned char>(*bytes) >= 0x80) return false;
    return true;
}

} // namespace

int CVttCue::ReadTiming(const CString* line, SVttSettingPool* pool) {
    // Most timing lines are ASCII and are read from their bytes, without
    // making the string's wide form.
    const char* bytes = line->GetChars();
    if (bytes != nullptr && IsAscii(bytes)) return ReadTimingLine(bytes, startTime, endTime, settings, pool);
    return ReadTimingLine(line->GetWChars(), startTime, endTime, settings, pool);
}

int CVttCue::Write(CStreamWriter* writer) {
    // ASCII lines, the common case, are gathered and written at once, ended
    // as the writer ends lines; any other line goes out on its own the wide
    // form's way, after what was gathered.
    static constexpr char LineEnd[] = "\r\n";
    std::string block;
    auto flush = [&]() -> int {
        if (block.empty()) return 0;
        const int written = writer->Write(block.c_str());
        block.clear();
        return written < 0 ? written : 0;
    };
    auto addLine = [&](CString* line) -> int {
        const char* bytes = CString::GetChars(line);
        if (bytes != nullptr && IsAscii(bytes)) {
            block += bytes;
            block += LineEnd;
            return 0;
        }
        const int flushed = flush();
        return flushed < 0 ? flushed : WriteTextLine(writer, line);
    };
    int result = 0;
    if (identifier != nullptr && (result = addLine(identifier)) < 0) return result;
    // The timing line is built whole and encoded once.
    bool asciiSettings = true;
    settings->ForEach([&](CVttSetting* setting) {
        const char* name = CString::GetChars(setting->GetName());
        const char* value = CString::GetChars(setting->GetValue());
        asciiSettings =
            asciiSettings && (name == nullptr || IsAscii(name)) && (value == nullptr || IsAscii(value));
    });
    if (asciiSettings) {
        AppendTime(block, startTime);
        block += " --> ";
        AppendTime(block, endTime);
        settings->ForEach([&](CVttSetting* setting) {
            block += ' ';
            if (const char* name = CString::GetChars(setting->GetName())) block += name;
            block += ':';
            if (const char* value = CString::GetChars(setting->GetValue())) block += value;
        });
        block += LineEnd;
    } else {
        std::wstring timing;
        AppendTime(timing, startTime);
        timing += L" --> ";
        AppendTime(timing, endTime);
        timing += L' ';
        AppendSettings(timing, settings, L':');
        if ((result = flush()) < 0) return result;
        if ((result = writer->WriteLine(timing.c_str())) < 0) return result;
    }
    bool failed = false;
    lines->ForEach([&](CString* line) {
        if (!failed && (result = addLine(line)) < 0) failed = true;
    });
    if (failed) return result;
    block += LineEnd;
    return flush();
}

CString* CVttCue::GetText() const {
    RObject<CString> text(new CString());
    RObject<CListEnumerator<CString>> walk(lines->GetEnumerator());
    bool first = true;
    while (walk->MoveNext()) {
        RObject<CString> line;
        walk->GetCurrent(line);
        if (!first) text = text->Append('\n');
        text = text->Append(line);
        first = false;
    }
    return text.SafeAcquire();
}

int CVttCue::Parse() {
    if (nodes != nullptr) return 0;
    nodes = new CList<CVttCueNode>();
    RObject<CString> text(GetText());
    int position = 0;
    return CVttCueNode::Parse(text, position, nodes);
}

CList<CVttCueNode>* CVttCue::GetNodes() const {
    return AddReference(nodes);
}

int CVttCue::GetTextDirection() const {
    RObject<CListEnumerator<CVttSetting>> walk(settings->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttSetting> setting;
        walk->GetCurrent(setting);
        if (!setting->GetName()->Equals("vertical") && !setting->GetName()->Equals("D")) continue;
        const CString* value = setting->GetValue();
        if (value->Equals("rl") || value->Equals("vertical")) return VerticalRightToLeft;
        if (value->Equals("lr") || value->Equals("vertical-lr")) return VerticalLeftToRight;
    }
    return Horizontal;
}

double CVttCue::GetLinePosition(Alignment& alignment) const {
    alignment = Start;
    CString* value = FindSetting(settings, "line", "L");
    if (value == nullptr) return 0.0;
    const int64_t n = ReadInteger(value);
    double fraction;
    if (value->Contains("%")) {
        fraction = static_cast<double>(n) / 100.0;
    } else {
        // A line of a 20-line grid; negative lines count from the bottom.
        const int64_t line = ((n % 20) + 20) % 20;
        fraction = static_cast<double>(line * 5) / 100.0;
    }
    SetAlignmentFromKeywords(value, alignment);
    return fraction;
}

double CVttCue::GetTextPosition(Alignment& alignment) const {
    CString* value = FindSetting(settings, "position", "T");
    if (value == nullptr) return 0.0;
    SetAlignmentFromKeywords(value, alignment);
    return ReadNumber(value, true) / 100.0;
}

double CVttCue::GetSize() const {
    CString* value = FindSetting(settings, "size", "S");
    return value != nullptr ? ReadNumber(value, true) / 100.0 : 1.0;
}

int CVttCue::GetTextAlignment() const {
    static const char* const names[] = {"start", "middle", "end", "left", "right"};
    RObject<CListEnumerator<CVttSetting>> walk(settings->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttSetting> setting;
        walk->GetCurrent(setting);
        if (!setting->GetName()->Equals("align") && !setting->GetName()->Equals("A")) continue;
        for (int i = 0; i < 5; i++) {
            if (setting->GetValue()->Equals(names[i])) return i;
        }
    }
    return TextMiddle;
}

CString* CVttCue::GetRegion() const {
    return AddReference(FindSetting(settings, "region"));
}

// --- document ---

CVttDocument::CVttDocument() : CObject(0), headers(new CList<CVttObject>()), body(new CList<CVttObject>()) {}

CVttDocument::~CVttDocument() {
    ReleaseReference(headers);
    ReleaseReference(body);
}

int CVttDocument::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    // A carriage return alone ends a line as a line feed does, and the pair
    // counts once: the line reader knows only line feeds.
    RObject<CMemoryStream> lined(new CMemoryStream());
    {
        unsigned char chunk[16384];
        unsigned char out[2 * sizeof(chunk)];
        bool afterReturn = false;
        for (;;) {
            const int got = stream->Read(chunk, static_cast<int>(sizeof(chunk)));
            if (got < 0) return got;
            if (got == 0) break;
            int n = 0;
            for (int i = 0; i < got; ++i) {
                const unsigned char c = chunk[i];
                if (c == '\n' && afterReturn) {
                    afterReturn = false;
                    continue;
                }
                afterReturn = c == '\r';
                out[n++] = c == '\r' ? '\n' : c;
            }
            const int written = lined->Write(out, n);
            if (written < 0) return written;
        }
        lined->Seek(0, CStream::Begin);
    }
    RObject<CStreamReader> reader(new CStreamReader(lined));
    RObject<CString> first(reader->ReadLine());
    // A byte-order mark or a title on the first line is accepted and dropped.
    if (first == nullptr || !first->Contains("WEBVTT")) {
        Console::SystemLog(1, "CVttDocument::Read: no WEBVTT line\n");
        return RESULT_FORMAT_ERROR;
    }
    RObject<CString> pending;
    int result = ReadHeader(reader, *&pending);
    if (result > 0) result = ReadBody(reader, pending);
    // Indexed now, so that lookups only read: a reader's index thread and the
    // document's owner look up cues at the same time.
    IndexBody();
    return result;
}

// 1 when the body follows (pending: a line of it already read, or null), 0
// at the end of the stream, or an error.
int CVttDocument::ReadHeader(CStreamReader* reader, CString*& pending) {
    pending = nullptr;
    for (;;) {
        RObject<CString> line(reader->ReadLine());
        if (line == nullptr) return 0;
        if (line->IsNullOrEmpty()) return 1;
        // A timing line with no blank line before it: the header is over.
        if (line->Contains("-->")) {
            pending = line.SafeAcquire();
            return 1;
        }
        // The format gives the header's other lines no meaning; ours are name:value.
        if (!line->Contains(":")) {
            Console::SystemLog(2, "CVttDocument::Read: header line without ':' passed over\n");
            continue;
        }
        RObject<CVttObject> object;
        if (line->StartsWith("Region:"))
            object = new CVttRegion();
        else
            object = new CVttHeader();
        const int result = object->Read(reader, line);
        if (result < 0) return result;
        headers->Add(object);
    }
}

int CVttDocument::ReadBody(CStreamReader* reader, CString* pending) {
    RObject<CString> waiting(AddReference(pending));
    SVttSettingPool pool;
    for (;;) {
        RObject<CString> line;
        if (waiting != nullptr) {
            line = waiting;
            waiting = nullptr;
        } else {
            line = reader->ReadLine();
        }
        if (line == nullptr) return 0;
        if (line->IsNullOrEmpty()) continue;
        RObject<CVttObject> object;
        int result = 0;
        if (line->StartsWith("NOTE")) {
            object = new CVttComment();
            result = object->Read(reader, line);
        } else {
            auto* cue = new CVttCue();
            object = cue;
            result = cue->Read(reader, line, &pool);
        }
        // A block that is no cue (a style or region block, a bad timing line) is passed over.
        if (result == RESULT_FORMAT_ERROR && object->IsType(FourCharCode("cue "))) continue;
        if (result < 0) return result;
        body->Add(object);
    }
}

int CVttDocument::Write(CStream* stream, int64_t from, int64_t to) {
    const int result = WriteHeader(stream);
    return result < 0 ? result : WriteCues(stream, from, to);
}

int CVttDocument::WriteHeader(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CStreamWriter> writer(new CStreamWriter(stream));
    int result = writer->WriteLine("WEBVTT");
    if (result < 0) return result;
    RObject<CListEnumerator<CVttObject>> walk(headers->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttObject> object;
        walk->GetCurrent(object);
        if ((result = object->Write(writer)) < 0) return result;
    }
    result = writer->WriteLine("");
    return result < 0 ? result : 0;
}

int CVttDocument::WriteCues(CStream* stream, int64_t from, int64_t to) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CStreamWriter> writer(new CStreamWriter(stream));
    int result = 0;
    bool started = false;
    for (size_t i = FirstCueStartingFrom(from); i < bodyObjects.size(); ++i) {
        CVttObject* object = bodyObjects[i];
        const bool isCue = object->IsType(FourCharCode("cue "));
        const int64_t start = isCue ? static_cast<CVttCue*>(object)->GetStartTime() : 0;
        if (!started) {
            // Comments before the range's first cue belong to earlier cues.
            if (!isCue || start < from) continue;
            started = true;
        }
        if (isCue && start >= to) break;
        if ((result = object->Write(writer)) < 0) return result;
    }
    return 0;
}

void CVttDocument::IndexBody() const {
    // Readers of one document may write it out from several threads: the index is built once,
    // under the document's monitor.
    CAutoLock hold(const_cast<CVttDocument*>(this));
    if (bodyObjects.size() == static_cast<size_t>(body->GetCount())) return;
    bodyObjects.clear();
    startKeys.clear();
    endsSoFar.clear();
    cuesInOrder = true;
    int64_t lastStart = INT64_MIN, latestEnd = INT64_MIN;
    RObject<CListEnumerator<CVttObject>> walk(body->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttObject> object;
        walk->GetCurrent(object);
        if (object->IsType(FourCharCode("cue "))) {
            const auto* cue = static_cast<CVttCue*>(object.ObjectPointer());
            if (cue->GetStartTime() < lastStart) cuesInOrder = false;
            lastStart = cue->GetStartTime();
            latestEnd = std::max(latestEnd, cue->GetEndTime());
        }
        bodyObjects.push_back(object.ObjectPointer());
        startKeys.push_back(lastStart);
        endsSoFar.push_back(latestEnd);
    }
}

size_t CVttDocument::FirstCueStartingFrom(int64_t t) const {
    IndexBody();
    if (!cuesInOrder) return 0;
    return static_cast<size_t>(std::lower_bound(startKeys.begin(), startKeys.end(), t) - startKeys.begin());
}

size_t CVttDocument::FirstObjectShowingAfter(int64_t t) const {
    IndexBody();
    // The latest end so far never falls: everything before this point has ended by t.
    return static_cast<size_t>(std::upper_bound(endsSoFar.begin(), endsSoFar.end(), t) - endsSoFar.begin());
}

int CVttDocument::GetRegions(CList<CVttRegion>*& regions) const {
    regions = new CList<CVttRegion>();
    RObject<CListEnumerator<CVttObject>> walk(headers->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttObject> object;
        walk->GetCurrent(object);
        if (object->IsType(FourCharCode("regn")))
            regions->Add(static_cast<CVttRegion*>(object.ObjectPointer()));
    }
    return 0;
}

int CVttDocument::GetCues(int64_t a, int64_t b, CList<CVttCue>*& cues) const {
    cues = new CList<CVttCue>();
    for (size_t i = FirstObjectShowingAfter(a); i < bodyObjects.size(); ++i) {
        CVttObject* object = bodyObjects[i];
        if (!object->IsType(FourCharCode("cue "))) continue;
        auto* cue = static_cast<CVttCue*>(object);
        if (cue->GetStartTime() >= b) break;
        if (cue->GetEndTime() > a) cues->Add(cue);
    }
    return 0;
}

int64_t CVttDocument::GetDuration() const {
    int64_t duration = 0;
    bool any = false;
    RObject<CListEnumerator<CVttObject>> walk(body->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttObject> object;
        walk->GetCurrent(object);
        if (!object->IsType(FourCharCode("cue "))) continue;
        const int64_t end = static_cast<CVttCue*>(object.ObjectPointer())->GetEndTime();
        if (!any || end > duration) duration = end;
        any = true;
    }
    return duration;
}

bool CVttDocument::GetFragmentInterval(int64_t t, int64_t& start, int64_t& end) const {
    start = MaxTime;
    for (size_t i = FirstCueStartingFrom(t); i < bodyObjects.size(); ++i) {
        CVttObject* object = bodyObjects[i];
        if (!object->IsType(FourCharCode("cue "))) continue;
        auto* cue = static_cast<CVttCue*>(object);
        if (cue->GetStartTime() < t || ShowsNothing(cue)) continue;
        if (cue->GetStartTime() < start) {
            start = cue->GetStartTime();
            end = cue->GetEndTime();
        } else if (cue->GetStartTime() < end) {
            if (cue->GetEndTime() > end) end = cue->GetEndTime();
        } else {
            break;
        }
    }
    return start != MaxTime;
}

bool CVttDocument::GetPresentationInterval(int64_t t, int64_t& start, int64_t& end) {
    start = MaxTime;
    end = MaxTime;
    for (size_t i = FirstObjectShowingAfter(t); i < bodyObjects.size(); ++i) {
        CVttObject* object = bodyObjects[i];
        if (!object->IsType(FourCharCode("cue "))) continue;
        auto* cue = static_cast<CVttCue*>(object);
        const int64_t s = cue->GetStartTime();
        const int64_t e = cue->GetEndTime();
        if (e <= t || ShowsNothing(cue)) continue;
        if (s < t) {
            // Already showing at t.
            if (t < start) start = t;
            if (e < end) end = e;
        }
        if (s >= t && s < start) start = s;
        if (e > start && e < end) end = e;
        if (s >= t && s > start && s < end) end = s;
        if (s >= end) break;
        cue->Parse();
        RObject<CList<CVttCueNode>> nodes(cue->GetNodes());
        RObject<CListEnumerator<CVttCueNode>> children(nodes->GetEnumerator());
        while (children->MoveNext()) {
            RObject<CVttCueNode> node;
            children->GetCurrent(node);
            node->GetPresentationInterval(t, start, end);
        }
    }
    return start != MaxTime;
}

} // namespace Orvelle::Kiv
