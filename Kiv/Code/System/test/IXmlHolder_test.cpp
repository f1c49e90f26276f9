// The holders that objects built over XML nodes derive from: each keeps its
// node alive for as long as it lives, hands it out with a reference of the
// caller's own, and gives its reference back when destroyed.
#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "IXmlCharacterData.h"
#include "IXmlDocument.h"
#include "IXmlElement.h"
#include "IXmlText.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvelle::Kiv;

namespace {

struct ElementHolder : IXmlElement {
    explicit ElementHolder(CXmlElement* node) : IXmlElement(node) {}
};
struct TextHolder : IXmlText {
    explicit TextHolder(CXmlText* node) : IXmlText(node) {}
};
struct DataHolder : IXmlCharacterData {
    explicit DataHolder(CXmlCharacterData* node) : IXmlCharacterData(node) {}
};
struct DocumentHolder : IXmlDocument {
    explicit DocumentHolder(CXmlDocument* node) : IXmlDocument(node) {}
};

std::string Take(CString* s) {
    RObject<CString> held = s;
    return held != nullptr ? std::string(held->GetChars()) : std::string("<null>");
}

CXmlDocument* Parse(const std::string& text) {
    RObject<CByteArray> bytes =
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return CXmlDocument::CreateWithBytes(bytes);
}

// Each holder adds exactly one reference and drops exactly that one, and the
// node it hands out carries a reference for the caller.
template <class Holder, class Node, class Get> void ExpectHoldsOneReference(Node* node, Get get) {
    const int before = node->GetReferenceCount();
    {
        Holder holder(node);
        EXPECT_EQ(node->GetReferenceCount(), before + 1);
        Node* out = (holder.*get)();
        EXPECT_EQ(out, node);
        EXPECT_EQ(node->GetReferenceCount(), before + 2);
        out->Release();
    }
    EXPECT_EQ(node->GetReferenceCount(), before);
}

TEST(IXmlHolder, EachHolderKeepsOneReferenceOfItsNode) {
    RObject<CXmlDocument> doc = Parse("<a x=\"1\">hi<![CDATA[<raw>]]></a>");
    ASSERT_NE(doc, nullptr);
    RObject<CXmlElement> root = doc->GetChildElement("a");
    ASSERT_NE(root, nullptr);
    RObject<CList<CXmlNode>> nodes = root->GetChildNodes();
    ASSERT_EQ(nodes->GetCount(), 2);
    RObject<CXmlNode> first = nodes->Get(0);
    RObject<CXmlNode> second = nodes->Get(1);
    ASSERT_TRUE(first->IsType(FourCharCode(">t</")));
    ASSERT_TRUE(second->IsType(FourCharCode("<![C")));

    ExpectHoldsOneReference<ElementHolder>(root.ObjectPointer(), &IXmlElement::GetXmlElement);
    ExpectHoldsOneReference<TextHolder>(static_cast<CXmlText*>(first.ObjectPointer()), &IXmlText::GetXmlText);
    ExpectHoldsOneReference<DataHolder>(static_cast<CXmlCharacterData*>(second.ObjectPointer()),
                                        &IXmlCharacterData::GetXmlCharacterData);
    ExpectHoldsOneReference<DocumentHolder>(doc.ObjectPointer(), &IXmlDocument::GetXmlDocument);
}

// What the holder keeps stays readable after every other handle is gone.
TEST(IXmlHolder, TheNodeOutlivesTheCallersHandles) {
    CXmlDocument* doc = Parse("<a x=\"1\">hi</a>");
    ASSERT_NE(doc, nullptr);
    CXmlElement* root = doc->GetChildElement("a");
    ASSERT_NE(root, nullptr);
    DocumentHolder docHolder(doc);
    ElementHolder elementHolder(root);
    doc->Release();
    root->Release();

    RObject<CXmlElement> element = elementHolder.GetXmlElement();
    EXPECT_EQ(Take(element->GetAttribute("x")), "1");
    EXPECT_EQ(Take(element->GetValue()), "hi");
    RObject<CXmlDocument> held = docHolder.GetXmlDocument();
    RObject<CByteArray> bytes = held->GetBytes();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetLength()),
              "<a x=\"1\">hi</a>");
}

TEST(IXmlHolder, AHolderOfNothingHandsOutNothing) {
    ElementHolder element(nullptr);
    TextHolder text(nullptr);
    DataHolder data(nullptr);
    DocumentHolder document(nullptr);
    EXPECT_EQ(element.GetXmlElement(), nullptr);
    EXPECT_EQ(text.GetXmlText(), nullptr);
    EXPECT_EQ(data.GetXmlCharacterData(), nullptr);
    EXPECT_EQ(document.GetXmlDocument(), nullptr);
}

} // namespace
