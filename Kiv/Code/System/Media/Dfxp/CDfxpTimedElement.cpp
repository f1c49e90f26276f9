#include "Media/Dfxp/CDfxpTimedElement.h"

#include "CString.h"
#include "CXmlElement.h"
#include "Media/CTimeCode.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

void Replace(CDfxpTimeExpression*& field, CDfxpTimeExpression* value) {
    AddReference(value);
    ReleaseReference(field);
    field = value;
}

} // namespace

CDfxpTimedElement::~CDfxpTimedElement() {
    ReleaseReference(begin);
    ReleaseReference(end);
    ReleaseReference(exactBegin);
    ReleaseReference(exactEnd);
}

CDfxpTimeExpression* CDfxpTimedElement::GetBeginTime() const {
    return AddReference(begin);
}

CDfxpTimeExpression* CDfxpTimedElement::GetEndTime() const {
    return AddReference(end);
}

CDfxpTimeExpression* CDfxpTimedElement::GetExactBeginTime() const {
    return AddReference(exactBegin);
}

CDfxpTimeExpression* CDfxpTimedElement::GetExactEndTime() const {
    return AddReference(exactEnd);
}

void CDfxpTimedElement::SetBeginTime(CDfxpTimeExpression* value) {
    Replace(begin, value);
}

void CDfxpTimedElement::SetEndTime(CDfxpTimeExpression* value) {
    Replace(end, value);
}

void CDfxpTimedElement::SetExactBeginTime(CDfxpTimeExpression* value) {
    Replace(exactBegin, value);
}

void CDfxpTimedElement::SetExactEndTime(CDfxpTimeExpression* value) {
    Replace(exactEnd, value);
}

void CDfxpTimedElement::SetAbsoluteTimes(CDfxpData* data, CXmlElement* element, CDfxpTimedElement* parent) {
    RObject<CDfxpTimeExpression> baseBegin;
    RObject<CDfxpTimeExpression> baseEnd;
    if (parent != nullptr) {
        baseBegin = parent->GetBeginTime();
        baseEnd = parent->GetEndTime();
        if (baseBegin == nullptr) {
            // Nothing to count from (an element placed where no time reaches).
            SetBeginTime(nullptr);
            SetEndTime(nullptr);
            return;
        }
    } else {
        baseBegin = new CDfxpTimeExpression(data, 0LL);
    }

    RObject<CString> beginText(element->GetAttribute("begin"));
    RObject<CString> endText(element->GetAttribute("end"));
    RObject<CString> durationText(element->GetAttribute("dur"));

    RObject<CDfxpTimeExpression> resolvedBegin;
    if (beginText != nullptr) {
        RObject<CDfxpTimeExpression> offset(new CDfxpTimeExpression(data, beginText));
        resolvedBegin = new CDfxpTimeExpression(data, baseBegin->GetTimestamp() + offset->GetTimestamp());
    } else {
        resolvedBegin.SafeAcquire(baseBegin);
    }

    RObject<CDfxpTimeExpression> resolvedEnd;
    if (endText != nullptr) {
        RObject<CDfxpTimeExpression> offset(new CDfxpTimeExpression(data, endText));
        resolvedEnd = new CDfxpTimeExpression(data, baseBegin->GetTimestamp() + offset->GetTimestamp());
    } else if (durationText != nullptr) {
        RObject<CDfxpTimeExpression> offset(new CDfxpTimeExpression(data, durationText));
        resolvedEnd = new CDfxpTimeExpression(data, resolvedBegin->GetTimestamp() + offset->GetTimestamp());
    } else if (baseEnd != nullptr) {
        resolvedEnd.SafeAcquire(baseEnd);
    } else {
        RObject<CString> name(element->GetName());
        if (beginText != nullptr && CString::Equals(name, "p")) {
            CTimeCode later = resolvedBegin->GetTimeCode();
            later.AddSeconds(60);
            resolvedEnd = new CDfxpTimeExpression(data, static_cast<long long>(later.GetTotalFrames()));
        }
    }
    SetBeginTime(resolvedBegin);
    SetEndTime(resolvedEnd);
}

void CDfxpTimedElement::Span::Add(long long first, long long last) {
    minimum = any ? (first < minimum ? first : minimum) : first;
    maximum = last > maximum ? last : maximum;
    any = true;
}

void CDfxpTimedElement::SetExactSpan(CDfxpData* data, const Span& span) {
    RObject<CDfxpTimeExpression> first(new CDfxpTimeExpression(data, span.any ? span.minimum : 0LL));
    RObject<CDfxpTimeExpression> last(new CDfxpTimeExpression(data, span.maximum));
    SetExactBeginTime(first);
    SetExactEndTime(last);
}

bool CDfxpTimedElement::ExactSpanMeets(long long start, long long finish) const {
    if (exactBegin == nullptr || exactEnd == nullptr) return false;
    return exactBegin->GetTimestamp() <= finish && exactEnd->GetTimestamp() >= start;
}

} // namespace Orvelle::Kiv
