#include "Media/Dfxp/CDfxpTt.h"

#include "CList.h"
#include "CListEnumerator.h"
#include "CString.h"
#include "CXmlElement.h"
#include "Console.h"
#include "Media/Dfxp/CDfxpBody.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpHead.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CDfxpTt::~CDfxpTt() {
    ReleaseReference(body);
    ReleaseReference(head);
}

CString* CDfxpTt::GetName() {
    return new CString("tt");
}

CDfxpBody* CDfxpTt::GetBody() const {
    return AddReference(body);
}

CDfxpHead* CDfxpTt::GetHead() const {
    return AddReference(head);
}

void CDfxpTt::SetBody(CDfxpBody* value) {
    AddReference(value);
    ReleaseReference(body);
    body = value;
}

void CDfxpTt::SetHead(CDfxpHead* value) {
    AddReference(value);
    ReleaseReference(head);
    head = value;
}

void CDfxpTt::ReadFrameRate(CDfxpData* data) {
    RObject<CString> rate(GetAttributeIgnoreNameSpace("frameRate"));
    if (rate == nullptr) return;
    RObject<CString> multiplier(GetAttributeIgnoreNameSpace("frameRateMultiplier"));
    const long long frames = rate->ToInt();
    long long scale = frames;
    long long duration = 1;
    if (multiplier != nullptr) {
        const int blank = multiplier->IndexOf(' ');
        if (blank > 0) {
            RObject<CString> numerator(multiplier->Substring(0, blank));
            RObject<CString> denominator(multiplier->Substring(blank + 1));
            scale = frames * numerator->ToInt();
            duration = denominator->ToInt();
        } else {
            Console::SystemLog(4,
                               "CDfxpTt::Read: frameRateMultiplier \"%s\" without a denominator is ignored\n",
                               multiplier->GetChars());
        }
    }
    if (scale <= 0 || duration <= 0 || scale > INT32_MAX || duration > INT32_MAX) {
        Console::SystemLog(1, "CDfxpTt::Read: frame rate %s with multiplier %s is not usable, kept %d/%d\n",
                           rate->GetChars(), multiplier != nullptr ? multiplier->GetChars() : "(none)",
                           data->timeScale, data->frameDuration);
        return;
    }
    data->timeScale = static_cast<int32_t>(scale);
    data->frameDuration = static_cast<int32_t>(duration);
}

void CDfxpTt::Read(CDfxpElement*, CXmlNode* node, CDfxpData* data) {
    if (!IsXmlElement(node)) return;
    SetAttributes(static_cast<CXmlElement*>(node), data);
    ReadFrameRate(data);

    RObject<CList<CXmlNode>> nodes(node->GetChildNodes());
    if (nodes == nullptr) return;
    RObject<CListEnumerator<CXmlNode>> walk(nodes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CXmlNode> child;
        walk->GetCurrent(child);
        if (!IsXmlElement(child)) continue;
        RObject<CString> name(static_cast<CXmlElement*>(child.ObjectPointer())->GetName());
        if (CString::Equals(name, "head")) {
            RObject<CDfxpHead> read(ReadChildAs<CDfxpHead>(child, data));
            SetHead(read);
        } else if (CString::Equals(name, "body")) {
            RObject<CDfxpBody> read(ReadChildAs<CDfxpBody>(child, data));
            SetBody(read);
        }
    }
}

} // namespace Orvelle::Kiv
