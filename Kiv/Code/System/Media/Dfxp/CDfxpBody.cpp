#include "Media/Dfxp/CDfxpBody.h"

#include "CList.h"
#include "CListEnumerator.h"
#include "CString.h"
#include "CXmlElement.h"
#include "Media/Dfxp/CDfxpDiv.h"
#include "Media/Dfxp/CDfxpTimeExpression.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CString* CDfxpBody::GetName() {
    return new CString("body");
}

void CDfxpBody::Read(CDfxpElement*, CXmlNode* node, CDfxpData* data) {
    if (!IsXmlElement(node)) return;
    auto* element = static_cast<CXmlElement*>(node);
    SetAbsoluteTimes(data, element, nullptr);
    SetAttributes(element, data);

    Span span;
    RObject<CList<CXmlNode>> nodes(node->GetChildNodes());
    if (nodes != nullptr) {
        RObject<CListEnumerator<CXmlNode>> walk(nodes->GetEnumerator());
        while (walk->MoveNext()) {
            RObject<CXmlNode> child;
            walk->GetCurrent(child);
            if (!IsXmlElement(child)) continue;
            RObject<CString> name(static_cast<CXmlElement*>(child.ObjectPointer())->GetName());
            if (!CString::Equals(name, "div")) {
                RObject<CDfxpNode> added(ReadChild(child, data, false));
                continue;
            }
            RObject<CDfxpDiv> division(ReadChildAs<CDfxpDiv>(child, data));
            RObject<CDfxpTimeExpression> first(division->GetExactBeginTime());
            RObject<CDfxpTimeExpression> last(division->GetExactEndTime());
            if (first != nullptr) span.Add(first->GetTimestamp(), last != nullptr ? last->GetTimestamp() : 0);
        }
    }
    SetExactSpan(data, span);
}

void CDfxpBody::GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                          long long end) {
    if (produced != nullptr) *produced = false;
    if (parent == nullptr) return;
    RObject<CString> name(GetName());
    RObject<CXmlElement> element(parent->CreateElement(name, nullptr));
    if (element == nullptr) return;
    parent->AddChildElement(element);
    if (!ExactSpanMeets(start, end)) return;
    CopyAttributes(element);
    const bool any = WriteChildren(data, element, start, end);
    if (produced != nullptr) *produced = any;
}

} // namespace Orvelle::Kiv
