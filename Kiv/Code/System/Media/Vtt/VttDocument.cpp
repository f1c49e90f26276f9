#include "Media/Vtt/VttDocument.h"

#include "CList.h"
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
#include <cstdint>
#include <limits>

namespace Orvelle::Kiv {

namespace {

constexpr int64_t MaxTime = std::numeric_limits<int64_t>::max();

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v';
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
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

// Splits text at every single space and parses each non-empty piece as a
// setting; the first piece without its separator ends with RESULT_FORMAT_ERROR.
int ReadSettings(const CString* text, wchar_t separator, CList<CVttSetting>* settings) {
    RObject<CArray<CString>> pieces(text->Split(L' '));
    for (int i = 0; i < pieces->GetCount(); i++) {
        RObject<CString> piece(pieces->Get(i));
        if (piece->IsNullOrEmpty()) continue;
        CVttSetting* made = nullptr;
        const int result = CVttSetting::Parse(piece, separator, made);
        if (result < 0) return result;
        RObject<CVttSetting> setting(made);
        settings->Add(setting);
    }
    return 0;
}

// The settings as name, separator and value, joined by single spaces.
CString* JoinSettings(CList<CVttSetting>* settings, wchar_t separator) {
    RObject<CString> joined(new CString());
    RObject<CListEnumerator<CVttSetting>> walk(settings->GetEnumerator());
    bool first = true;
    while (walk->MoveNext()) {
        RObject<CVttSetting> setting;
        walk->GetCurrent(setting);
        RObject<CString> text(setting->ToString(separator));
        if (!first) joined = joined->Append(' ');
        joined = joined->Append(text);
        first = false;
    }
    return joined.SafeAcquire();
}

int WriteTime(CStreamWriter* writer, int64_t milliseconds) {
    const int64_t seconds = milliseconds / 1000;
    return writer->WriteWithFormat("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(seconds / 3600),
                                   static_cast<long long>(seconds / 60 % 60),
                                   static_cast<long long>(seconds % 60),
                                   static_cast<long long>(milliseconds % 1000));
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
    if (text == nullptr) return 0;
    RObject<CString> token(CString::Clone(text));
    int64_t first = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    bool haveFirst = false;
    int colon = token->IndexOf(':');
    if (colon > 0) {
        first = ReadInteger(token);
        haveFirst = true;
        token = token->Substring(colon + 1);
    }
    colon = token->IndexOf(':');
    if (haveFirst && colon > 0) {
        hours = first;
        minutes = ReadInteger(token);
        token = token->Substring(colon + 1);
    } else {
        minutes = first;
    }
    const double seconds = ReadNumber(token, true);
    const double total =
        (seconds + (static_cast<double>(minutes) + static_cast<double>(hours) * 60.0) * 60.0) * 1000.0;
    if (!std::isfinite(total)) {
        value = 0;
    } else if (total >= 9.2e18) {
        value = MaxTime;
    } else if (total <= -9.2e18) {
        value = std::numeric_limits<int64_t>::min();
    } else {
        value = static_cast<int64_t>(total);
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
    return ReadSettings(rest, L'=', settings);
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
    RObject<CString> timing(AddReference(line));
    if (!line->Contains("-->")) {
        ReleaseReference(identifier);
        identifier = AddReference(line);
        timing = reader->ReadLine();
        if (timing == nullptr || timing->IsNullOrEmpty() || !timing->Contains("-->")) {
            Console::SystemLog(1, "CVttCue::Read: no timing line after the cue identifier\n");
            return RESULT_FORMAT_ERROR;
        }
    }
    int result = ReadTiming(timing);
    if (result < 0) return result;
    lines->Clear();
    for (;;) {
        RObject<CString> next(reader->ReadLine());
        if (next == nullptr || next->IsNullOrEmpty()) break;
        lines->Add(next);
    }
    return 0;
}

int CVttCue::ReadTiming(const CString* line) {
    // Exactly one space on each side of the arrow.
    const int s1 = line->IndexOf(' ');
    if (s1 < 0) {
        Console::SystemLog(1, "CVttCue::Read: no space before the arrow\n");
        return RESULT_FORMAT_ERROR;
    }
    RObject<CString> startText(line->Substring(0, s1));
    SVttTimestamp start;
    start.Parse(startText);
    startTime = start.value;

    RObject<CString> arrow(line->Substring(s1 + 1));
    const int s2 = arrow->IndexOf(' ');
    if (s2 < 0) {
        Console::SystemLog(1, "CVttCue::Read: no space after the arrow\n");
        return RESULT_FORMAT_ERROR;
    }
    RObject<CString> rest(arrow->Substring(s2 + 1));
    const int s3 = rest->IndexOf(' ');
    SVttTimestamp end;
    if (s3 > 0) {
        RObject<CString> endText(rest->Substring(0, s3));
        end.Parse(endText);
        endTime = end.value;
        RObject<CString> settingsText(rest->Substring(s3 + 1));
        const int result = ReadSettings(settingsText, L':', settings);
        if (result < 0) Console::SystemLog(1, "CVttCue::Read: cue setting without ':'\n");
        return result;
    }
    end.Parse(rest);
    endTime = end.value;
    return 0;
}

int CVttCue::Write(CStreamWriter* writer) {
    int result = 0;
    if (identifier != nullptr && (result = writer->WriteLine(identifier)) < 0) return result;
    if ((result = WriteTime(writer, startTime)) < 0) return result;
    if ((result = writer->Write(" --> ")) < 0) return result;
    if ((result = WriteTime(writer, endTime)) < 0) return result;
    if (settings->GetCount() > 0) {
        RObject<CString> joined(JoinSettings(settings, L':'));
        if ((result = writer->Write(' ')) < 0) return result;
        if ((result = writer->Write(joined)) < 0) return result;
    }
    if ((result = writer->WriteLine("")) < 0) return result;
    RObject<CListEnumerator<CString>> walk(lines->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CString> line;
        walk->GetCurrent(line);
        if ((result = writer->WriteLine(line)) < 0) return result;
    }
    result = writer->WriteLine("");
    return result < 0 ? result : 0;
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
    RObject<CStreamReader> reader(new CStreamReader(stream));
    RObject<CString> first(reader->ReadLine());
    // A byte-order mark or a title on the first line is accepted and dropped.
    if (first == nullptr || !first->Contains("WEBVTT")) {
        Console::SystemLog(1, "CVttDocument::Read: no WEBVTT line\n");
        return RESULT_FORMAT_ERROR;
    }
    int result = ReadHeader(reader);
    if (result > 0) result = ReadBody(reader);
    // Indexed now, so that lookups only read: a reader's index thread and the
    // document's owner look up cues at the same time.
    IndexBody();
    return result;
}

// 1 when the body follows, 0 at the end of the stream, or an error.
int CVttDocument::ReadHeader(CStreamReader* reader) {
    for (;;) {
        RObject<CString> line(reader->ReadLine());
        if (line == nullptr) return 0;
        if (line->IsNullOrEmpty()) return 1;
        if (!line->Contains(":")) {
            Console::SystemLog(1, "CVttDocument::Read: header line without ':'\n");
            return RESULT_FORMAT_ERROR;
        }
        RObject<CVttObject> object;
        if (line->StartsWith("Region"))
            object = new CVttRegion();
        else
            object = new CVttHeader();
        const int result = object->Read(reader, line);
        if (result < 0) return result;
        headers->Add(object);
    }
}

int CVttDocument::ReadBody(CStreamReader* reader) {
    for (;;) {
        RObject<CString> line(reader->ReadLine());
        if (line == nullptr) return 0;
        if (line->IsNullOrEmpty()) continue;
        RObject<CVttObject> object;
        if (line->StartsWith("NOTE"))
            object = new CVttComment();
        else
            object = new CVttCue();
        const int result = object->Read(reader, line);
        if (result < 0) return result;
        body->Add(object);
    }
}

int CVttDocument::Write(CStream* stream, int64_t from, int64_t to) {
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
    if ((result = writer->WriteLine("")) < 0) return result;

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
