#pragma once

// Timed-text documents made from text for the tests.
#include "CByteArray.h"
#include "CList.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "Media/Ttml/TtmlDocument.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>

namespace TtmlTest {

using namespace Orvelle::Kiv;

// The usual namespace declarations of a root element.
inline const char* kNamespaces = "xmlns=\"http://www.w3.org/ns/ttml\" "
                                 "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" "
                                 "xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\"";

inline CXmlDocument* ParseXml(const std::string& text) {
    RObject<CByteArray> bytes =
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return CXmlDocument::CreateWithBytes(bytes);
}

// The document read from the text; fails the test when it cannot be built.
inline CTtmlDocument* Build(const std::string& text) {
    RObject<CXmlDocument> xml = ParseXml(text);
    EXPECT_NE(xml, nullptr) << text;
    if (xml == nullptr) return nullptr;
    CTtmlDocument* document = nullptr;
    EXPECT_EQ(CTtmlDocument::Create(xml, document), RESULT_OK) << text;
    return document;
}

// A document with the root attributes and body content given, timed.
inline CTtmlDocument* BuildTimed(const std::string& rootAttributes, const std::string& content) {
    CTtmlDocument* document =
        Build(std::string("<tt ") + kNamespaces + " " + rootAttributes + ">" + content + "</tt>");
    if (document == nullptr) return nullptr;
    TtmlTimeExpression earliest;
    EXPECT_EQ(document->GetTiming(earliest), RESULT_OK) << content;
    return document;
}

inline std::string Text(CString* value) {
    RObject<CString> held = value;
    return held != nullptr ? std::string(held->GetChars()) : std::string("(null)");
}

// The first child of that kind, walked by a path of kinds from the element.
inline CTtmlElement* Child(CTtmlElement* element, std::initializer_list<uint32_t> kinds) {
    RObject<CTtmlElement> at = AddReference(element);
    for (uint32_t kind : kinds) {
        if (at == nullptr) return nullptr;
        at = at->GetElement(kind);
    }
    return at.SafeAcquire();
}

} // namespace TtmlTest
