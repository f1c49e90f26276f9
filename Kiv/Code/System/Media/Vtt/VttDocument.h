#pragma once

#include "CObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CStream;
class CStreamReader;
class CStreamWriter;
class CString;
class CVttCueNode;
struct SVttSettingPool;
template <typename T> class CList;

// One point in time of a caption file, in milliseconds.
struct SVttTimestamp {
    int64_t value = 0;

    // [hh:]mm:ss.ttt as the format writes it (minutes and seconds of two
    // digits below 60, hours of two or more, three digits of milliseconds), in
    // whole milliseconds. RESULT_FORMAT_ERROR, and 0, for any other text.
    int Parse(const CString* text);
};

// One name/value pair of a cue's or a region's settings.
class CVttSetting : public CObject {
public:
    CVttSetting(CString* name, CString* value);
    ~CVttSetting() override;

    // Splits at the first separator; RESULT_FORMAT_ERROR and no setting without one.
    static int Parse(const CString* text, wchar_t separator, CVttSetting*& setting);
    // "name<separator>value" as a new string.
    CString* ToString(wchar_t separator) const;

    // Borrowed.
    CString* GetName() const { return name; }
    CString* GetValue() const { return value; }

private:
    CString* name;
    CString* value;
};

// One block of a caption file that reads itself from its lines and writes itself back.
class CVttObject : public CObject {
public:
    explicit CVttObject(uint32_t type) : CObject(type) {}

    // Parses the block that starts with line, taking further lines from reader.
    virtual int Read(CStreamReader* reader, CString* line) = 0;
    virtual int Write(CStreamWriter* writer) = 0;
};

// "name:value" of the header section, both kept as they stand.
class CVttHeader : public CVttObject {
public:
    CVttHeader();
    ~CVttHeader() override;

    int Read(CStreamReader* reader, CString* line) override;
    int Write(CStreamWriter* writer) override;

    // Borrowed; null before Read.
    CString* GetName() const { return name; }
    CString* GetValue() const { return value; }

private:
    CString* name = nullptr;
    CString* value = nullptr;
};

// "Region: key=value key=value" of the header section.
class CVttRegion : public CVttObject {
public:
    CVttRegion();
    ~CVttRegion() override;

    int Read(CStreamReader* reader, CString* line) override;
    int Write(CStreamWriter* writer) override;

    // Borrowed.
    CList<CVttSetting>* GetSettings() const { return settings; }

    // Each answers the first setting of its name, or its default: no id,
    // width 1.0, 20 lines, anchors at (0.0, 1.0). Percentages come as fractions.
    CString* GetIdentifier() const;
    double GetWidth() const;
    int GetLines() const;
    void GetAnchor(double& x, double& y) const;
    void GetViewPortAnchor(double& x, double& y) const;

private:
    CList<CVttSetting>* settings;
};

// A NOTE block.
class CVttComment : public CVttObject {
public:
    CVttComment();
    ~CVttComment() override;

    int Read(CStreamReader* reader, CString* line) override;
    int Write(CStreamWriter* writer) override;

    // Borrowed; the title is null when the NOTE line has none.
    CString* GetTitle() const { return title; }
    CList<CString>* GetLines() const { return lines; }

private:
    CString* title = nullptr;
    CList<CString>* lines;
};

// A cue: optional identifier, timing line with settings, payload lines.
class CVttCue : public CVttObject {
public:
    enum Alignment { Start = 0, Middle = 1, End = 2 };
    enum TextAlignment { TextStart = 0, TextMiddle = 1, TextEnd = 2, TextLeft = 3, TextRight = 4 };
    enum TextDirection { Horizontal = 0, VerticalLeftToRight = 1, VerticalRightToLeft = 2 };

    CVttCue();
    ~CVttCue() override;

    int Read(CStreamReader* reader, CString* line) override;
    // As Read, taking settings of a text read before from the pool (null: none).
    int Read(CStreamReader* reader, CString* line, SVttSettingPool* pool);
    int Write(CStreamWriter* writer) override;

    // Borrowed; the identifier is null when the cue has none. The settings
    // may be shared with other cues of the document: they never change.
    CString* GetIdentifier() const { return identifier; }
    int64_t GetStartTime() const { return startTime; }
    int64_t GetEndTime() const { return endTime; }
    CList<CVttSetting>* GetSettings() const { return settings; }
    CList<CString>* GetTextLines() const { return lines; }

    // The payload lines joined by line feeds, as a new string.
    CString* GetText() const;
    // Builds the payload's node tree once; a failed parse keeps the nodes made before the error.
    int Parse();
    // The node tree with a reference added; null before Parse.
    CList<CVttCueNode>* GetNodes() const;

    // Setting values (first setting of a name decides unless said otherwise).
    int GetTextDirection() const;
    double GetLinePosition(Alignment& alignment) const;
    double GetTextPosition(Alignment& alignment) const;
    double GetSize() const;
    int GetTextAlignment() const;
    // With a reference added, or null.
    CString* GetRegion() const;

private:
    int ReadTiming(const CString* line, SVttSettingPool* pool);

    CString* identifier = nullptr;
    int64_t startTime = 0;
    int64_t endTime = 0;
    CList<CVttSetting>* settings;
    CList<CString>* lines;
    CList<CVttCueNode>* nodes = nullptr;
};

// A whole caption file: the header section's objects, then comments and cues.
class CVttDocument : public CObject {
public:
    CVttDocument();
    ~CVttDocument() override;

    // 0, RESULT_FORMAT_ERROR (no WEBVTT line) or a stream's error; what was
    // read before an error stays. Blocks that are no cue or comment (style and
    // region blocks, cues with a bad timing line) are passed over, and so are
    // settings the format does not allow.
    int Read(CStream* stream);
    // "WEBVTT", the header objects and an empty line, then the body objects
    // from the first cue starting in [from, to) up to the first cue starting
    // at or after to.
    int Write(CStream* stream, int64_t from, int64_t to);
    // The two halves of Write: what every range starts with, and the range's
    // body objects. A reader that writes many ranges keeps the first.
    int WriteHeader(CStream* stream);
    int WriteCues(CStream* stream, int64_t from, int64_t to);

    // Borrowed.
    CList<CVttObject>* GetHeaderObjects() const { return headers; }
    CList<CVttObject>* GetBodyObjects() const { return body; }

    // New lists, the caller's.
    int GetRegions(CList<CVttRegion>*& regions) const;
    // The cues up to the first one starting at or after b whose end is after a.
    int GetCues(int64_t a, int64_t b, CList<CVttCue>*& cues) const;
    // The latest cue end; 0 without cues.
    int64_t GetDuration() const;

    // The first run of overlapping cues that starts at or after t. Cues that
    // end no later than they start show nothing and are passed over.
    bool GetFragmentInterval(int64_t t, int64_t& start, int64_t& end) const;
    // The first stretch at or after t over which what is shown does not
    // change; parses the payloads of the cues it looks at.
    bool GetPresentationInterval(int64_t t, int64_t& start, int64_t& end);

private:
    int ReadHeader(CStreamReader* reader, CString*& pending);
    int ReadBody(CStreamReader* reader, CString* pending);

    // Where the walks over the body may begin, found by binary search so that
    // reading a file cue by cue stays linear: the first cue starting at or
    // after t (the body's start when cues are out of order), and the first
    // object before which every cue has ended by t.
    size_t FirstCueStartingFrom(int64_t t) const;
    size_t FirstObjectShowingAfter(int64_t t) const;
    void IndexBody() const;

    CList<CVttObject>* headers;
    CList<CVttObject>* body;
    // The body's objects in order, borrowed (the body holds them), with each
    // cue's start (a comment takes the one before it) and the latest end so far.
    mutable std::vector<CVttObject*> bodyObjects;
    mutable std::vector<int64_t> startKeys;
    mutable std::vector<int64_t> endsSoFar;
    mutable bool cuesInOrder = true;
};

} // namespace Orvelle::Kiv
