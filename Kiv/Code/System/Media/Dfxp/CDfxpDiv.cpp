#include "Media/Dfxp/CDfxpDiv.h"

#include "CList.h"
#include "CListEnumerator.h"
#include "CString.h"
#include "CXmlElement.h"
#include "Media/Dfxp/CDfxpP.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CString* CDfxpDiv::GetName() {
    return new CString("div");
}

void CDfxpDiv::Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) {
    if (!IsXmlElement(node)) return;
    auto* element = static_cast<CXmlElement*>(node);
    if (parent != nullptr && (parent->GetObjectType() == TypeDiv || parent->GetObjectType() == TypeBody))
        SetAbsoluteTimes(data, element, static_cast<CDfxpTimedElement*>(parent));
    SetAttributes(element, data);

    Span span;
    RObject<CList<CXmlNode>> nodes(node->GetChildNodes());
    if (nodes == nullptr) return;
    RObject<CListEnumerator<CXmlNode>> walk(nodes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CXmlNode> child;
        walk->GetCurrent(child);
        if (!IsXmlElement(child)) continue;
        RObject<CString> name(static_cast<CXmlElement*>(child.ObjectPointer())->GetName());
        RObject<CDfxpTimedElement> timed;
        bool needsEnd = false;
        if (CString::Equals(name, "div")) {
            timed = ReadChildAs<CDfxpDiv>(child, data);
        } else if (CString::Equals(name, "p")) {
            timed = ReadChildAs<CDfxpP>(child, data);
            needsEnd = true;
        } else {
            RObject<CDfxpNode> added(ReadChild(child, data, false));
        }
        if (timed != nullptr) {
            RObject<CDfxpTimeExpression> first(timed->GetExactBeginTime());
            RObject<CDfxpTimeExpression> last(timed->GetExactEndTime());
            if (first != nullptr && (last != nullptr || !needsEnd))
                span.Add(first->GetTimestamp(), last != nullptr ? last->GetTimestamp() : 0);
        }
        SetExactSpan(data, span);
    }
}

void CDfxpDiv::GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                         long long end) {
    if (produced != nullptr) *produced = false;
    if (parent == nullptr || !ExactSpanMeets(start, end)) return;
    RObject<CXmlElement> element(CreateOutput(parent));
    if (element == nullptr) return;
    if (!WriteChildren(data, element, start, end)) return;
    parent->AddChildElement(element);
    if (produced != nullptr) *produced = true;
}

} // namespace Orvelle::Kiv
