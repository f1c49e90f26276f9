#pragma once

#include "Media/Dfxp/CDfxpElement.h"

namespace Orvelle::Kiv {

class CDfxpTimeExpression;

// An element with a time span: its begin and end resolved against its parent
// (absolute document frames) and the exact span used when the document is
// cut into time slices. Every time may be absent (null).
class CDfxpTimedElement : public CDfxpElement {
public:
    ~CDfxpTimedElement() override;

    // With a reference added, or null.
    CDfxpTimeExpression* GetBeginTime() const;
    CDfxpTimeExpression* GetEndTime() const;
    CDfxpTimeExpression* GetExactBeginTime() const;
    CDfxpTimeExpression* GetExactEndTime() const;
    void SetBeginTime(CDfxpTimeExpression* value);
    void SetEndTime(CDfxpTimeExpression* value);
    void SetExactBeginTime(CDfxpTimeExpression* value);
    void SetExactEndTime(CDfxpTimeExpression* value);

    // Resolves begin and end from the element's "begin", "end" and "dur"
    // attributes: begin and end count from the parent's begin, a duration
    // from this element's begin; without either the parent's end holds, and
    // a paragraph with only a begin lasts 60 seconds. No parent (the body)
    // means a base of frame 0 and no end. A parent without a begin leaves
    // this element without times.
    void SetAbsoluteTimes(CDfxpData* data, CXmlElement* element, CDfxpTimedElement* parent);

protected:
    // Widens a running span [minimum, maximum] by a child's exact span.
    struct Span {
        bool any = false;
        long long minimum = 0;
        long long maximum = 0;
        void Add(long long begin, long long end);
    };
    // Sets the exact span to the collected one (0 to 0 when nothing was collected).
    void SetExactSpan(CDfxpData* data, const Span& span);
    // True when the exact span is set and meets [start, end].
    bool ExactSpanMeets(long long start, long long end) const;

private:
    CDfxpTimeExpression* begin = nullptr;
    CDfxpTimeExpression* end = nullptr;
    CDfxpTimeExpression* exactBegin = nullptr;
    CDfxpTimeExpression* exactEnd = nullptr;
};

} // namespace Orvelle::Kiv
