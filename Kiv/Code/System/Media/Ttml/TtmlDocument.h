#pragma once

#include "CObject.h"
#include "IXmlCharacterData.h"
#include "IXmlDocument.h"
#include "IXmlElement.h"
#include "IXmlText.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvelle::Kiv {

class CString;
class CTtmlElement;
class CXmlCharacterData;
class CXmlDocument;
class CXmlElement;
class CXmlText;
template <typename T> class CList;

// What the root element of a timed-text document says about its canvas and
// its clock. Frame rate, frame duration and sub-frame rate are always positive.
class CTtmlParameters : public CObject {
public:
    static constexpr uint32_t TimeBaseMedia = FourCharCode("medi");
    static constexpr uint32_t TimeBaseSmpte = FourCharCode("smpt");
    static constexpr uint32_t TimeBaseClock = FourCharCode("cloc");

    CTtmlParameters() : CObject(0) {}

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // RESULT_ARGUMENT_OUT_OF_RANGE for a negative size.
    int SetWidth(int value);
    int SetHeight(int value);
    int GetCellColumns() const { return cellColumns; }
    int GetCellRows() const { return cellRows; }
    uint32_t GetTimeBase() const { return timeBase; }
    // Ticks per second.
    int64_t GetTimeScale() const { return timeScale; }
    // Ticks per frame.
    int64_t GetFrameDuration() const { return frameDuration; }
    // Frames per second, as clock times count them.
    int GetFrameRate() const { return frameRate; }
    int GetSubFrameRate() const { return subFrameRate; }
    bool GetDropMode() const { return dropMode; }
    // Ticks of the time scale per tick unit ("t") as a fraction: the tick
    // rate when the document gives one, else the frame rate times the
    // sub-frame rate when it gives a frame rate, else one tick per second.
    int64_t GetTickNumerator() const { return tickNumerator; }
    int64_t GetTickDenominator() const { return tickDenominator; }

    // Sets the clock in one go; RESULT_ARGUMENT_OUT_OF_RANGE when a rate,
    // the time scale or the frame duration is not positive.
    int SetTiming(int64_t timeScale, int64_t frameDuration, int frameRate, int subFrameRate, bool dropMode);

private:
    int width = 0;
    int height = 0;
    int cellColumns = 32;
    int cellRows = 15;
    uint32_t timeBase = TimeBaseMedia;
    int64_t timeScale = 1000;
    int64_t frameDuration = 1;
    int frameRate = 1000;
    int subFrameRate = 1;
    bool dropMode = false;
    int64_t tickNumerator = 1;
    int64_t tickDenominator = 1;

    friend class CTtmlDocument;
};

// A clock time (hours:minutes:seconds with frames or a fraction) or an
// offset with a unit, held both as clock fields and as ticks of the
// document's time scale.
struct TtmlTimeExpression {
    bool offset = false;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t subFrames = 0;
    int64_t ticks = 0;

    // 0, or RESULT_FORMAT_ERROR for text that is no time expression or a
    // time too large for the tick counter.
    int Parse(const CTtmlParameters* parameters, const CString* text);
    // Ticks from the clock fields (drop-frame labels count as NTSC does);
    // RESULT_FORMAT_ERROR when the count overflows.
    int TimeToTicks(const CTtmlParameters* parameters);
    // Clock fields from ticks; the sign of the ticks is not kept.
    void TicksToTime(const CTtmlParameters* parameters);
};

// A node of the document tree. The parent owns its children; a child keeps
// a plain pointer back. Objects handed out carry a reference for the caller.
class CTtmlNode : public CObject {
public:
    ~CTtmlNode() override;

    // Takes the language in force and adds new languages to the list.
    virtual int GetLanguages(CList<CString>* languages);
    // Resolves begin and end, parents first; EndTiming then gives open
    // ends the end of their parent.
    virtual int BeginTiming(const CTtmlParameters* parameters, TtmlTimeExpression& earliest);
    virtual int EndTiming();
    // The next text fragment of the language (any, when null) at or after from.
    virtual bool GetFragmentInterval(const CString* language, int64_t from, int64_t& start, int64_t& end);
    // The next span from from during which the shown text does not change.
    virtual bool GetPresentationInterval(const CString* language, int64_t from, int64_t& start, int64_t& end);
    virtual CString* GetRegionIdentifier();
    virtual CString* GetInlineStyleValue(const char* name);
    virtual CString* GetReferentialStyleValue(const char* name);
    virtual CString* GetNestedStyleValue(const char* name);
    virtual CTtmlElement* GetStyle(const CString* identifier);
    virtual CTtmlElement* GetRegion(const CString* identifier);
    virtual int Read();
    // Writes what of this node the language and the span [from, to) select.
    virtual int Write(const CString* language, int64_t from, int64_t to, CXmlElement* parent) = 0;

    CString* GetLanguage() const;
    int64_t GetBegin() const { return begin; }
    int64_t GetEnd() const { return end; }
    CTtmlElement* GetParent() const { return parent; }
    // Inline, then referenced styles, then the region's.
    CString* GetStyleValue(const char* name);

protected:
    CTtmlNode(uint32_t type, CTtmlElement* parent);

    CTtmlElement* parent;
    CString* language = nullptr;
    int64_t begin = 0;
    int64_t end = 0;
    // Over the text this node holds (itself for text), set when timing is
    // resolved: the earliest and latest begin and the latest end.
    int64_t leafMinBegin = INT64_MAX;
    int64_t leafMaxBegin = INT64_MIN;
    int64_t leafMaxEnd = INT64_MIN;

    friend class CTtmlElement;
};

// Text between markup.
class CTtmlText : public CTtmlNode, public IXmlText {
public:
    static constexpr uint32_t Kind = FourCharCode("text");

    CTtmlText(CXmlText* text, CTtmlElement* parent);

    int Write(const CString* language, int64_t from, int64_t to, CXmlElement* parent) override;
    CString* GetText() const;
};

// A character-data section.
class CTtmlCharacterData : public CTtmlNode, public IXmlCharacterData {
public:
    static constexpr uint32_t Kind = FourCharCode("data");

    CTtmlCharacterData(CXmlCharacterData* data, CTtmlElement* parent);

    int Write(const CString* language, int64_t from, int64_t to, CXmlElement* parent) override;
    CString* GetText() const;
};

// An element; its type id is its kind, chosen by its local name.
class CTtmlElement : public CTtmlNode, public IXmlElement {
public:
    static constexpr uint32_t KindTt = FourCharCode("tt  ");
    static constexpr uint32_t KindHead = FourCharCode("head");
    static constexpr uint32_t KindStyling = FourCharCode("ling");
    static constexpr uint32_t KindStyle = FourCharCode("styl");
    static constexpr uint32_t KindLayout = FourCharCode("layt");
    static constexpr uint32_t KindRegion = FourCharCode("regn");
    static constexpr uint32_t KindBody = FourCharCode("body");
    static constexpr uint32_t KindDiv = FourCharCode("div ");
    static constexpr uint32_t KindP = FourCharCode("p   ");
    static constexpr uint32_t KindSpan = FourCharCode("span");
    static constexpr uint32_t KindBr = FourCharCode("br  ");
    static constexpr uint32_t KindSet = FourCharCode("set ");
    static constexpr uint32_t KindMetadata = FourCharCode("meta");
    // Elements of other vocabularies; they hang from the parent of the element that holds them.
    static constexpr uint32_t KindDark = FourCharCode("dark");
    // The XML layer's element type, which every element also answers to.
    static constexpr uint32_t XmlElementType = FourCharCode("<n/>");

    CTtmlElement(uint32_t kind, CXmlElement* element, CTtmlElement* parent);
    ~CTtmlElement() override;

    bool IsType(uint32_t type) override;
    uint32_t GetKind() const { return GetType(); }
    // The kind an element of that local name gets.
    static uint32_t KindOfName(const char* localName);

    int GetLanguages(CList<CString>* languages) override;
    int BeginTiming(const CTtmlParameters* parameters, TtmlTimeExpression& earliest) override;
    int EndTiming() override;
    bool GetFragmentInterval(const CString* language, int64_t from, int64_t& start, int64_t& end) override;
    bool GetPresentationInterval(const CString* language, int64_t from, int64_t& start,
                                 int64_t& end) override;
    CString* GetRegionIdentifier() override;
    CString* GetInlineStyleValue(const char* name) override;
    CString* GetReferentialStyleValue(const char* name) override;
    CString* GetNestedStyleValue(const char* name) override;
    int Read() override;
    int Write(const CString* language, int64_t from, int64_t to, CXmlElement* parent) override;

    bool IsSequential() const { return sequential; }
    CList<CTtmlNode>* GetChildren() const;
    CTtmlElement* GetElement(uint32_t kind) const;
    int GetElements(uint32_t kind, CList<CTtmlElement>*& elements) const;
    CTtmlElement* GetElement(uint32_t kind, const CString* identifier) const;
    CTtmlElement* GetElement(const char* namespaceUri, const char* name) const;
    bool IsNamed(const char* namespaceUri, const char* name) const;
    // The "xml:id", or "anonymous" for an element without one, equals the identifier.
    bool HasIdentifier(const CString* identifier) const;
    // The styling attribute a region sets itself or in a style it nests; null for other kinds.
    CString* GetRegionStyleValue(const char* name) const;

    // A node over the XML element, parented as its kind wants.
    CTtmlElement* NewElement(CXmlElement* element);
    // A new XML element and node of a creatable kind as the last XML child;
    // it is not entered in the children list. RESULT_NOT_SUPPORTED for a kind
    // that cannot be made here.
    int AddElement(uint32_t kind, CTtmlElement*& element);

protected:
    CString* GetStylingAttribute(const char* name) const;

    bool sequential = false;
    // In a sequence, where the next child's times count from while timing is resolved.
    int64_t sequenceCursor = 0;
    CList<CTtmlNode>* children;

private:
    // Running bounds over the children, made when timing is resolved, so that
    // the interval queries and Write pass over the children a time cannot
    // touch by binary search: reading a document fragment by fragment stays
    // linear. The nodes are borrowed (the children list holds them).
    struct ChildTimes {
        std::vector<CTtmlNode*> nodes;
        std::vector<int64_t> maxEndSoFar, minBeginFromHere;
        std::vector<int64_t> maxLeafBeginSoFar, maxLeafEndSoFar, minLeafBeginFromHere;
    };
    void IndexChildTimes();
    // The index, when it still matches the children list.
    const ChildTimes* Indexed() const;
    std::unique_ptr<ChildTimes> childTimes;
};

// The root "tt" element over its XML document.
class CTtmlDocument : public CTtmlElement, public IXmlDocument {
public:
    static const char* const NamespaceUri;
    static const char* const NamespaceUriParameter;
    static const char* const NamespaceUriStyling;

    struct NamedColor {
        const char* name;
        unsigned char red, green, blue, alpha;
    };
    static const NamedColor colors[19];

    ~CTtmlDocument() override;

    // RESULT_ERROR when the document has no "tt" root of the timed-text
    // namespaces (or of none); otherwise the result of reading the tree, with
    // the document handed out either way.
    static int Create(CXmlDocument* document, CTtmlDocument*& ttml);
    // Whether the bytes begin (after a byte-order mark, the XML declaration,
    // comments, processing instructions and a document type) with a "tt"
    // element, prefixed or not.
    static bool StartsWithRoot(const unsigned char* bytes, size_t length);
    // The timed-text namespace itself or one of its earlier drafts' that
    // distribution documents declare; their parameter and styling namespaces are
    // the URI followed by "#parameter" and "#styling" (or "#style").
    static bool IsTimedTextNamespace(const CString* uri);

    using CTtmlElement::Write;
    int GetParameters(CTtmlParameters*& parameters);
    int GetLanguages(CList<CString>*& languages);
    int GetTiming(TtmlTimeExpression& earliest);
    bool GetFragmentInterval(const CString* language, int64_t from, int64_t& start, int64_t& end) override;
    bool GetPresentationInterval(const CString* language, int64_t from, int64_t& start,
                                 int64_t& end) override;
    CString* GetRegionIdentifier() override;
    CTtmlElement* GetStyle(const CString* identifier) override;
    CTtmlElement* GetRegion(const CString* identifier) override;
    // A fragment document in the empty target: the root with its attributes,
    // then what of every child the language and the span select.
    int Write(const CString* language, int64_t from, int64_t to, CXmlDocument* target);

    // Value parsers; a null or empty text leaves the defaults.
    static void ParseColor(const CTtmlParameters* parameters, const CString* text, unsigned char& red,
                           unsigned char& green, unsigned char& blue, unsigned char& alpha);
    static void ParseExtent(const CTtmlParameters* parameters, const CString* text, double& width,
                            double& height);
    static void ParseOrigin(const CTtmlParameters* parameters, const CString* text, double& x, double& y);
    static void ParseFontSize(const CTtmlParameters* parameters, const CString* text, double& horizontal,
                              double& vertical);
    static void ParseLineHeight(const CTtmlParameters* parameters, const CString* text, double fontSize,
                                double& lineHeight);
    static void ParseOpacity(const CTtmlParameters* parameters, const CString* text, double& opacity);
    static void ParsePadding(const CTtmlParameters* parameters, const CString* text, double width,
                             double height, double& left, double& right, double& top, double& bottom);
    static void ParseTextOutline(const CTtmlParameters* parameters, const CString* text, double fontSize,
                                 unsigned char& red, unsigned char& green, unsigned char& blue,
                                 unsigned char& alpha, double& thickness);

private:
    CTtmlDocument(CXmlDocument* document, CXmlElement* root);
    CTtmlElement* GetHeadChild(uint32_t kind, uint32_t childKind, const CString* identifier);
};

// The namespaces of the caption profile and of the caption data it carries.
class CSmpteTtmlDocument {
public:
    static const char* const NamespaceUri2010;
    static const char* const NamespaceUri2013;
    static const char* const NamespaceUri2010C608;
    static const char* const NamespaceUri2013C608;
    static const char* const NamespaceUri2013C708;
};

} // namespace Orvelle::Kiv
