#include "Media/Vtt/VttCueNode.h"

#include "CList.h"
#include "CString.h"
#include "Console.h"
#include "Media/Vtt/VttDocument.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

bool IsAsciiDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The position of the first c at or after from; -1 when there is none.
int Find(const CString* text, wchar_t c, int from) {
    return text->IndexOf(c, from);
}

bool IsNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsAsciiDigit(c) || c == L'#';
}

// True when the '&' at position starts a reference: a name of letters,
// digits or '#' closed by ';'. Any other '&' is plain text, as captions
// written by common tools hold bare ampersands ("Tom & Jerry").
bool StartsReference(const CString* text, int position) {
    const int length = text->GetLength();
    int p = position + 1;
    while (p < length && IsNameCharacter(text->GetWChar(p)))
        ++p;
    return p > position + 1 && p < length && text->GetWChar(p) == L';';
}

// "#38" and "#x26" name their character; 0 for anything else.
int NumericReference(const CString* name) {
    const int length = name->GetLength();
    if (length < 2 || name->GetWChar(0) != L'#') return 0;
    const bool hex = name->GetWChar(1) == L'x' || name->GetWChar(1) == L'X';
    int value = 0;
    for (int i = hex ? 2 : 1; i < length; i++) {
        const wchar_t c = name->GetWChar(i);
        int digit;
        if (IsAsciiDigit(c))
            digit = c - L'0';
        else if (hex && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (hex && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) return 0;
    }
    // Surrogates are no characters of their own.
    return value >= 0xD800 && value <= 0xDFFF ? 0 : value;
}

} // namespace

void CVttCueNode::GetPresentationInterval(int64_t, int64_t&, int64_t&) {}

int CVttCueNode::Parse(const CString* text, int& position, CList<CVttCueNode>* list) {
    return ParseList(text, position, list, 0);
}

int CVttCueNode::ParseList(const CString* text, int& position, CList<CVttCueNode>* list, int depth) {
    if (text == nullptr || list == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = text->GetLength();
    while (position >= 0 && position < length) {
        const wchar_t c = text->GetWChar(position);
        const wchar_t next = position + 1 < length ? text->GetWChar(position + 1) : L'\0';
        RObject<CVttCueNode> node;
        if (c == L'<' && next == L'/') {
            // An end tag: it belongs to an enclosing span.
            return 0;
        } else if (c == L'<' && IsAsciiDigit(next)) {
            node = new CVttTimestampNode();
        } else if (c == L'<') {
            if (depth >= MaxDepth) {
                Console::SystemLog(1, "CVttCueNode::Parse: tags nested deeper than %d\n", MaxDepth);
                return RESULT_FORMAT_ERROR;
            }
            node = new CVttSpanNode(depth + 1);
        } else if (c == L'&' && StartsReference(text, position)) {
            node = new CVttEntityNode();
        } else {
            node = new CVttTextNode();
        }
        const int result = node->Parse(text, position);
        if (result < 0) return result;
        list->Add(node);
    }
    return 0;
}

// --- text ---

CVttTextNode::CVttTextNode() : CVttCueNode(FourCharCode("text")) {}

CVttTextNode::~CVttTextNode() {
    ReleaseReference(text);
}

int CVttTextNode::Parse(const CString* source, int& position) {
    // A bare '&' the node list hands here is text: the run goes on past it.
    const int from = source->GetWChar(position) == L'&' ? position + 1 : position;
    int stop = source->IndexOfAny("<&", from);
    if (stop < 0) stop = source->GetLength();
    ReleaseReference(text);
    text = source->Substring(position, stop - position);
    position = stop;
    return 0;
}

CString* CVttTextNode::GetText() const {
    return AddReference(text);
}

// --- timestamp ---

CVttTimestampNode::CVttTimestampNode() : CVttCueNode(FourCharCode("time")) {}

int CVttTimestampNode::Parse(const CString* source, int& position) {
    if (source->GetWChar(position) != L'<') return RESULT_FORMAT_ERROR;
    const int close = Find(source, L'>', position);
    if (close < 0) return RESULT_FORMAT_ERROR;
    RObject<CString> inner(source->Substring(position + 1, close - position - 1));
    SVttTimestamp stamp;
    // A tag that is no timestamp marks no moment: it lies before every time asked about.
    time = stamp.Parse(inner) < 0 ? -1 : stamp.value;
    position = close + 1;
    return 0;
}

void CVttTimestampNode::GetPresentationInterval(int64_t t, int64_t& start, int64_t& end) {
    if (time < t) return;
    if (time < start) start = time;
    if (time > start && time < end) end = time;
}

// --- span ---

CVttSpanNode::CVttSpanNode(int depth)
    : CVttCueNode(FourCharCode("span")), depth(depth), nodes(new CList<CVttCueNode>()) {}

CVttSpanNode::~CVttSpanNode() {
    ReleaseReference(name);
    ReleaseReference(nodes);
}

int CVttSpanNode::Parse(const CString* source, int& position) {
    if (source->GetWChar(position) != L'<') return RESULT_FORMAT_ERROR;
    const int close = Find(source, L'>', position);
    if (close < 0) return RESULT_FORMAT_ERROR;
    ReleaseReference(name);
    name = source->Substring(position + 1, close - position - 1);
    position = close + 1;
    int result = ParseList(source, position, nodes, depth);
    if (result < 0) return result;
    const int length = source->GetLength();
    // A span still open at the end of the text is complete.
    if (position >= length) return 0;
    if (source->GetWChar(position) != L'<' || position + 1 >= length ||
        source->GetWChar(position + 1) != L'/')
        return RESULT_FORMAT_ERROR;
    const int endClose = Find(source, L'>', position + 2);
    if (endClose < 0) return RESULT_FORMAT_ERROR;
    RObject<CString> endName(source->Substring(position + 2, endClose - position - 2));
    // "</c>" closes "<c.yellow>" and "</v>" closes "<v Bob>"; any other end
    // tag is left for an enclosing span.
    if (name->StartsWith(endName->GetChars())) position = endClose + 1;
    return 0;
}

void CVttSpanNode::GetPresentationInterval(int64_t t, int64_t& start, int64_t& end) {
    RObject<CListEnumerator<CVttCueNode>> walk(nodes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CVttCueNode> node;
        walk->GetCurrent(node);
        node->GetPresentationInterval(t, start, end);
    }
}

CString* CVttSpanNode::GetName() const {
    return AddReference(name);
}

CList<CVttCueNode>* CVttSpanNode::GetNodes() const {
    return AddReference(nodes);
}

// --- character reference ---

CVttEntityNode::CVttEntityNode() : CVttCueNode(FourCharCode("char")) {}

int CVttEntityNode::Parse(const CString* source, int& position) {
    if (source->GetWChar(position) != L'&') return RESULT_FORMAT_ERROR;
    const int close = Find(source, L';', position);
    if (close < 0) return RESULT_FORMAT_ERROR;
    RObject<CString> entity(source->Substring(position + 1, close - position - 1));
    static const struct {
        const char* name;
        int character;
    } known[] = {{"amp", 38}, {"lt", 60}, {"gt", 62}, {"nbsp", 160}, {"lrm", 8206}, {"rlm", 8207}};
    character = NumericReference(entity);
    for (const auto& entry : known) {
        if (entity->Equals(entry.name)) {
            character = entry.character;
            break;
        }
    }
    position = close + 1;
    return 0;
}

} // namespace Orvelle::Kiv
