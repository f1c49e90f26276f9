#include "Media/Dfxp/CDfxpP.h"

#include "CString.h"
#include "CXmlElement.h"
#include "Media/CTimeCode.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

// The first frame count from frames on whose time code starts a second: frame
// 0, or frame 2 of a minute that drop-frame counting begins at label 02.
long long RoundUpToSecond(CDfxpData* data, long long frames) {
    CTimeCode code = CDfxpTimeExpression::MakeTimeCode(data);
    // A second is at most the modulus away; the bound only guards odd rates.
    const long long limit = frames + 2LL * (code.GetModulus() > 0 ? code.GetModulus() : 1) + 4;
    for (long long count = frames; count < limit; count++) {
        code.FromFrames(static_cast<int>(count));
        if (code.GetFrames() == 0) return count;
        if (code.IsDropFrame() && code.GetMinutes() % 10 != 0 && code.GetSeconds() == 0 &&
            code.GetFrames() == 2)
            return count;
    }
    return frames;
}

} // namespace

CString* CDfxpP::GetName() {
    return new CString("p");
}

void CDfxpP::Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) {
    if (!IsXmlElement(node)) return;
    auto* element = static_cast<CXmlElement*>(node);
    if (parent != nullptr && (parent->GetObjectType() == TypeDiv || parent->GetObjectType() == TypeBody)) {
        SetAbsoluteTimes(data, element, static_cast<CDfxpTimedElement*>(parent));
        RObject<CDfxpTimeExpression> begin(GetBeginTime());
        RObject<CDfxpTimeExpression> end(GetEndTime());
        SetExactBeginTime(begin);
        SetExactEndTime(end);
        if (end != nullptr && end->GetTimestamp() > data->GetDuration())
            data->SetDuration(end->GetTimestamp());
    }
    CDfxpElement::Read(parent, node, data);
}

void CDfxpP::GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start, long long end) {
    if (produced != nullptr) *produced = false;
    if (parent == nullptr) return;
    RObject<CDfxpTimeExpression> beginTime(GetBeginTime());
    RObject<CDfxpTimeExpression> endTime(GetEndTime());
    if (beginTime == nullptr || endTime == nullptr) return;
    const long long begin = beginTime->GetTimestamp();
    const long long finish = endTime->GetTimestamp();
    if (finish < start || begin > end) return;

    long long relativeBegin = 0;
    long long relativeEnd = 0;
    if (begin >= start && finish <= end) {
        relativeBegin = begin - start;
        relativeEnd = finish - start;
    } else if (begin < start && finish <= end) {
        relativeEnd = finish - start;
    } else if (begin >= start) {
        // Runs past the slice: it ends at the next whole second.
        relativeBegin = begin - start;
        relativeEnd = RoundUpToSecond(data, end - start);
    } else {
        relativeEnd = end - start;
    }
    if (relativeBegin == relativeEnd) return;

    RObject<CXmlElement> element(CreateOutput(parent));
    if (element == nullptr) return;
    if (produced != nullptr) *produced = true;
    parent->AddChildElement(element);
    RObject<CDfxpTimeExpression> endExpression(new CDfxpTimeExpression(data, relativeEnd));
    RObject<CDfxpTimeExpression> beginExpression(new CDfxpTimeExpression(data, relativeBegin));
    RObject<CString> endText(endExpression->GetString());
    RObject<CString> beginText(beginExpression->GetString());
    element->SetAttribute("end", endText);
    element->SetAttribute("begin", beginText);
    WriteChildren(data, element, start, end);
}

} // namespace Orvelle::Kiv
