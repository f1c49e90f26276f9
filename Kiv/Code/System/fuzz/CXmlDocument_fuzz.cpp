// Feeds arbitrary bytes to the XML document reader, walks whatever tree it
// made through every accessor, and checks that a document it writes reads
// back and writes again to the same bytes.
#include "CByteArray.h"
#include "CString.h"
#include "CXmlAttribute.h"
#include "CXmlCharacterData.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "CXmlText.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

void Walk(CXmlNode* node, int depth) {
    RObject<CList<CXmlNode>> children = node->GetChildNodes();
    Check(children != nullptr);
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CXmlNode> child = children->Get(i);
        Check(child != nullptr);
        if (child->GetType() == FourCharCode("<n/>")) {
            auto* element = static_cast<CXmlElement*>(child.ObjectPointer());
            RObject<CString> name = element->GetName();
            RObject<CString> uri = element->GetNamespaceUri();
            RObject<CString> value = element->GetValue();
            element->GetValueAsBoolean(false);
            element->GetValueAsInt32(0);
            element->GetValueAsInt64(0);
            RObject<CByteArray> binary = element->GetValueAsBase64Binary();
            RObject<CList<CXmlAttribute>> attributes = element->GetAttributes();
            for (int j = 0; j < attributes->GetCount(); ++j) {
                RObject<CXmlAttribute> attribute = attributes->Get(j);
                RObject<CString> attributeName = attribute->GetName();
                RObject<CString> attributeUri = attribute->GetNamespaceUri();
                RObject<CString> attributeValue =
                    attributeUri != nullptr
                        ? element->GetAttribute(attributeUri->GetChars(), attributeName->GetChars())
                        : element->GetAttribute(static_cast<const CString*>(attributeName));
                attribute->IsNamespaceDeclaration();
            }
            if (uri != nullptr) {
                RObject<CList<CXmlElement>> same =
                    element->GetChildElements(uri->GetChars(), name->GetChars());
                RObject<CString> qualified = CXmlNode::GetQualifiedName(element, uri, name);
            }
            if (depth < 64) Walk(element, depth + 1);
        } else if (child->GetType() == FourCharCode(">t</")) {
            RObject<CString> text = static_cast<CXmlText*>(child.ObjectPointer())->GetText();
        } else if (child->GetType() == FourCharCode("<![C")) {
            RObject<CString> text = static_cast<CXmlCharacterData*>(child.ObjectPointer())->GetText();
        }
    }
}

std::vector<unsigned char> Bytes(CByteArray* array) {
    return std::vector<unsigned char>(array->GetData(), array->GetData() + array->GetLength());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    RObject<CByteArray> input = new CByteArray(data, static_cast<int>(size));
    RObject<CXmlDocument> document = CXmlDocument::CreateWithBytes(input);
    if (document == nullptr) return 0;
    Walk(document, 0);

    RObject<CByteArray> written = document->GetBytes();
    if (written == nullptr) return 0;
    RObject<CXmlDocument> reread = CXmlDocument::CreateWithBytes(written);
    // What the writer makes of a parsed document is well-formed ...
    Check(reread != nullptr || written->GetLength() == 0);
    if (reread == nullptr) return 0;
    RObject<CByteArray> again = reread->GetBytes();
    // ... and says the same thing when read and written once more.
    Check(again != nullptr && Bytes(again) == Bytes(written));
    return 0;
}
