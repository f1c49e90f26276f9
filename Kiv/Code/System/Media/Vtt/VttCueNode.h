#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CString;
template <typename T> class CList;

// One piece of a cue's payload: text, an inline timestamp, a tag span or a
// character reference.
class CVttCueNode : public CObject {
public:
    // Spans nest no deeper than this; a deeper payload is a format error
    // rather than a stack that runs out.
    static constexpr int MaxDepth = 64;

    explicit CVttCueNode(uint32_t type) : CObject(type) {}

    // Parses this node from position on and moves position past it.
    virtual int Parse(const CString* text, int& position) = 0;
    // Narrows [start, end) by what this node changes at or after t; nothing here.
    virtual void GetPresentationInterval(int64_t t, int64_t& start, int64_t& end);

    // Parses nodes into list from position on, up to the end of the text or
    // an end tag (not consumed). A failing node is not added. An '&' that
    // does not start a reference (a name and ';') is text.
    static int Parse(const CString* text, int& position, CList<CVttCueNode>* list);

protected:
    static int ParseList(const CString* text, int& position, CList<CVttCueNode>* list, int depth);
};

class CVttTextNode : public CVttCueNode {
public:
    CVttTextNode();
    ~CVttTextNode() override;
    int Parse(const CString* text, int& position) override;
    // With a reference added.
    CString* GetText() const;

private:
    CString* text = nullptr;
};

class CVttTimestampNode : public CVttCueNode {
public:
    CVttTimestampNode();
    int Parse(const CString* text, int& position) override;
    void GetPresentationInterval(int64_t t, int64_t& start, int64_t& end) override;
    int64_t GetTime() const { return time; }

private:
    int64_t time = 0;
};

class CVttSpanNode : public CVttCueNode {
public:
    explicit CVttSpanNode(int depth = 0);
    ~CVttSpanNode() override;
    int Parse(const CString* text, int& position) override;
    void GetPresentationInterval(int64_t t, int64_t& start, int64_t& end) override;
    // With a reference added: everything between '<' and '>', and the children.
    CString* GetName() const;
    CList<CVttCueNode>* GetNodes() const;

private:
    int depth;
    CString* name = nullptr;
    CList<CVttCueNode>* nodes;
};

class CVttEntityNode : public CVttCueNode {
public:
    CVttEntityNode();
    int Parse(const CString* text, int& position) override;
    // The character; 0 for a name not known here.
    int GetCharacter() const { return character; }

private:
    int character = 0;
};

} // namespace Orvelle::Kiv
