#include "CXmlDocument.h"

#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "XmlTreeNode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

const char* const CXmlDocument::XsiNamespaceUri = "http://www.w3.org/2001/XMLSchema-instance";

namespace {

void StartLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// --- Reading ---

// What went wrong in the parse running on this thread.
struct ParseState {
    xmlParserCtxtPtr context = nullptr;
    std::string error;
    int line = 0;
};

thread_local ParseState* currentParse = nullptr;

void NoteError(const std::string& message, int line) {
    if (currentParse == nullptr || !currentParse->error.empty()) return;
    currentParse->error = message;
    while (!currentParse->error.empty() &&
           (currentParse->error.back() == '\n' || currentParse->error.back() == '\r'))
        currentParse->error.pop_back();
    currentParse->line = line;
}

void OnParseError(void*, xmlErrorPtr error) {
    // Names are kept as written and prefixes resolved later by their text, so
    // an undeclared prefix is no reason to refuse a document.
    if (error == nullptr || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE) return;
    NoteError(error->message != nullptr ? error->message : "unknown error", error->line);
}

// Routes the library's messages on this thread to OnParseError while it
// lives: some (encoding failures, writer complaints) bypass the parser
// context and would otherwise be printed on the standard error stream.
class ErrorRoute {
public:
    ErrorRoute() : handler(xmlStructuredError), context(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, OnParseError);
    }
    ~ErrorRoute() { xmlSetStructuredErrorFunc(context, handler); }
    ErrorRoute(const ErrorRoute&) = delete;
    ErrorRoute& operator=(const ErrorRoute&) = delete;

private:
    xmlStructuredErrorFunc handler;
    void* context;
};

// Declared entities are refused outright: they are what entity expansion and
// outside-file attacks need, and none of the documents read here uses them.
void RefuseEntities(const xmlChar* name) {
    if (currentParse == nullptr) return;
    const int line = currentParse->context != nullptr ? xmlSAX2GetLineNumber(currentParse->context) : 0;
    NoteError(std::string("entity declarations are not accepted (") +
                  (name != nullptr ? reinterpret_cast<const char*>(name) : "") + ")",
              line);
    if (currentParse->context != nullptr) xmlStopParser(currentParse->context);
}

void OnEntityDeclaration(void*, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    RefuseEntities(name);
}

void OnUnparsedEntityDeclaration(void*, const xmlChar* name, const xmlChar*, const xmlChar*, const xmlChar*) {
    RefuseEntities(name);
}

// Nothing is ever loaded from outside the bytes given.
xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

bool IsWhiteSpaceOnly(const xmlChar* text) {
    if (text == nullptr) return true;
    for (; *text != 0; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    }
    return true;
}

std::string TextOf(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The parser hands namespace declarations over with every '&' still written
// as "&#38;" (it does so when it substitutes no entities); an '&' of the
// value itself always arrives that way, so each one stands for one '&'.
std::string DeclaredUri(const xmlChar* href) {
    std::string uri = TextOf(href);
    for (size_t at = uri.find("&#38;"); at != std::string::npos; at = uri.find("&#38;", at + 1))
        uri.replace(at, 5, "&");
    return uri;
}

std::string PrefixedName(const xmlNs* ns, const xmlChar* name) {
    if (ns != nullptr && ns->prefix != nullptr) return TextOf(ns->prefix) + ":" + TextOf(name);
    return TextOf(name);
}

// Copies the parsed children of from into to, names as written; the depth is
// bounded by the parser's own nesting limit.
bool CopyChildren(xmlDocPtr document, xmlNodePtr from, XmlTreeNode* to, std::string& error) {
    for (xmlNodePtr child = from->children; child != nullptr; child = child->next) {
        XmlTreeNode* made = nullptr;
        switch (child->type) {
        case XML_ELEMENT_NODE: {
            made = new XmlTreeNode(XmlTreeNode::Element, PrefixedName(child->ns, child->name));
            for (xmlNsPtr declaration = child->nsDef; declaration != nullptr;
                 declaration = declaration->next) {
                const std::string name =
                    declaration->prefix != nullptr ? "xmlns:" + TextOf(declaration->prefix) : "xmlns";
                made->SetAttribute(name, DeclaredUri(declaration->href));
            }
            for (xmlAttrPtr attribute = child->properties; attribute != nullptr;
                 attribute = attribute->next) {
                xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
                made->SetAttribute(PrefixedName(attribute->ns, attribute->name), TextOf(value));
                xmlFree(value);
            }
            if (!CopyChildren(document, child, made, error)) {
                made->Release();
                return false;
            }
            made->empty = made->children.empty();
            break;
        }
        case XML_TEXT_NODE:
            if (!IsWhiteSpaceOnly(child->content))
                made = new XmlTreeNode(XmlTreeNode::Text, TextOf(child->content));
            break;
        case XML_CDATA_SECTION_NODE:
            // The parser joins sections that touch; sections apart only by dropped white space
            // are joined the same, so a document reads the same once written.
            if (!to->children.empty() && to->children.back()->kind == XmlTreeNode::CharacterData) {
                to->children.back()->text += TextOf(child->content);
                break;
            }
            made = new XmlTreeNode(XmlTreeNode::CharacterData, TextOf(child->content));
            break;
        case XML_COMMENT_NODE:
            made = new XmlTreeNode(XmlTreeNode::Comment, TextOf(child->content));
            break;
        case XML_PI_NODE:
            made = new XmlTreeNode(XmlTreeNode::ProcessingInstruction, TextOf(child->name));
            made->data = TextOf(child->content);
            break;
        case XML_ENTITY_REF_NODE:
            error = "the entity reference &" + TextOf(child->name) + "; cannot be resolved";
            return false;
        default:
            // Document type declarations and the like are not part of the model.
            break;
        }
        if (made != nullptr) {
            to->Append(made);
            made->Release();
        }
    }
    return true;
}

XmlTreeNode* ParseTree(const unsigned char* bytes, int length) {
    StartLibrary();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        Console::SystemLog(1, "CXmlDocument::CreateWithBytes: no parser context");
        return nullptr;
    }
    context->sax->serror = OnParseError;
    context->sax->entityDecl = OnEntityDeclaration;
    context->sax->unparsedEntityDecl = OnUnparsedEntityDeclaration;
    context->sax->resolveEntity = OnResolveEntity;
    context->sax->externalSubset = nullptr;

    ParseState state;
    state.context = context;
    ParseState* outer = currentParse;
    currentParse = &state;
    ErrorRoute route;
    // No network, no outside DTD, no entity substitution.
    xmlDocPtr document = xmlCtxtReadMemory(context, reinterpret_cast<const char*>(bytes), length, nullptr,
                                           nullptr, XML_PARSE_NONET);

    XmlTreeNode* tree = nullptr;
    if (document != nullptr && state.error.empty()) {
        tree = new XmlTreeNode(XmlTreeNode::Document, "");
        std::string error;
        if (!CopyChildren(document, reinterpret_cast<xmlNodePtr>(document), tree, error)) {
            tree->Release();
            tree = nullptr;
            state.error = error;
        }
    }
    if (tree == nullptr) {
        Console::SystemLog(1, "CXmlDocument::CreateWithBytes: not a readable XML document (line %d: %s)",
                           state.line, state.error.empty() ? "not well-formed" : state.error.c_str());
    }
    if (document != nullptr) xmlFreeDoc(document);
    xmlFreeParserCtxt(context);
    currentParse = outer;
    return tree;
}

// --- Writing ---

// Well-formed UTF-8 made only of characters XML can carry.
bool IsXmlText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        int length = static_cast<int>(text.size() - i > 4 ? 4 : text.size() - i);
        const int c = xmlGetUTF8Char(bytes + i, &length);
        if (c < 0 || length <= 0) return false;
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed) return false;
        i += static_cast<size_t>(length);
    }
    return true;
}

bool IsXmlName(const std::string& name) {
    return !name.empty() && IsXmlText(name) &&
           xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

const xmlChar* X(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Writes one node without its children; false with a reason when it cannot be written.
bool WriteNode(xmlTextWriterPtr writer, const XmlTreeNode* node, std::string& error) {
    switch (node->kind) {
    case XmlTreeNode::Element:
        if (!IsXmlName(node->text)) {
            error = "the element name \"" + node->text + "\" is not an XML name";
            return false;
        }
        if (xmlTextWriterStartElement(writer, X(node->text)) < 0) break;
        for (const XmlTreeNode::Attribute& attribute : node->attributes) {
            if (!IsXmlName(attribute.first)) {
                error = "the attribute name \"" + attribute.first + "\" is not an XML name";
                return false;
            }
            if (!IsXmlText(attribute.second)) {
                error = "the value of " + attribute.first + " holds a character XML cannot carry";
                return false;
            }
            if (xmlTextWriterWriteAttribute(writer, X(attribute.first), X(attribute.second)) < 0) {
                error = "the writer refused an attribute";
                return false;
            }
        }
        return true;
    case XmlTreeNode::Text:
        if (!IsXmlText(node->text)) {
            error = "a text holds a character XML cannot carry";
            return false;
        }
        if (xmlTextWriterWriteString(writer, X(node->text)) < 0) break;
        return true;
    case XmlTreeNode::CharacterData: {
        if (!IsXmlText(node->text)) {
            error = "a character-data section holds a character XML cannot carry";
            return false;
        }
        // "]]>" cannot stand inside a section: it is split across two.
        size_t from = 0;
        for (size_t end = node->text.find("]]>"); end != std::string::npos;
             end = node->text.find("]]>", from)) {
            if (xmlTextWriterWriteCDATA(writer, X(node->text.substr(from, end + 2 - from))) < 0) {
                error = "the writer failed";
                return false;
            }
            from = end + 2;
        }
        if (xmlTextWriterWriteCDATA(writer, X(node->text.substr(from))) < 0) break;
        return true;
    }
    case XmlTreeNode::Comment:
        if (!IsXmlText(node->text) || node->text.find("--") != std::string::npos ||
            (!node->text.empty() && node->text.back() == '-')) {
            error = "a comment holds \"--\", ends with '-' or holds a character XML cannot carry";
            return false;
        }
        if (xmlTextWriterWriteComment(writer, X(node->text)) < 0) break;
        return true;
    case XmlTreeNode::ProcessingInstruction:
        if (!IsXmlName(node->text) || !IsXmlText(node->data) || node->data.find("?>") != std::string::npos) {
            error = "a processing instruction has a bad target or holds \"?>\"";
            return false;
        }
        // The writer reserves the target "xml"; the declaration goes out as it is.
        if (XmlTreeNode::EqualsIgnoreCase(node->text, "xml")) {
            const std::string text = "<?" + node->text + (node->data.empty() ? "" : " " + node->data) + "?>";
            if (xmlTextWriterWriteRaw(writer, X(text)) < 0) break;
        } else if (xmlTextWriterWritePI(writer, X(node->text), X(node->data)) < 0) {
            break;
        }
        return true;
    case XmlTreeNode::Document:
        error = "a document inside a document";
        return false;
    }
    error = "the writer failed";
    return false;
}

bool WriteTree(const XmlTreeNode* document, std::vector<unsigned char>& out, std::string& error) {
    StartLibrary();
    ErrorRoute route;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) {
        error = "no output buffer";
        return false;
    }
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    if (writer == nullptr) {
        xmlBufferFree(buffer);
        error = "no writer";
        return false;
    }

    // Depth first without recursion: each entry is a node and its next child.
    struct Step {
        const XmlTreeNode* node;
        size_t next;
    };
    std::vector<Step> path{{document, 0}};
    bool written = true;
    while (written && !path.empty()) {
        Step& step = path.back();
        if (step.next < step.node->children.size()) {
            const XmlTreeNode* child = step.node->children[step.next++];
            written = WriteNode(writer, child, error);
            if (written && child->kind == XmlTreeNode::Element) path.push_back({child, 0});
            continue;
        }
        const XmlTreeNode* node = step.node;
        path.pop_back();
        if (node->kind == XmlTreeNode::Element) {
            const bool emptyForm = node->empty && node->children.empty();
            written =
                (emptyForm ? xmlTextWriterEndElement(writer) : xmlTextWriterFullEndElement(writer)) >= 0;
            if (!written) error = "the writer failed to end an element";
        }
    }
    if (written && xmlTextWriterFlush(writer) < 0) {
        written = false;
        error = "the writer failed to flush";
    }
    xmlFreeTextWriter(writer);
    if (written) {
        const xmlChar* content = xmlBufferContent(buffer);
        out.assign(content, content + xmlBufferLength(buffer));
    }
    xmlBufferFree(buffer);
    return written;
}

} // namespace

CXmlDocument::CXmlDocument(XmlTreeNode* node) : CXmlNode(FourCharCode("<!DO"), node) {}

CXmlDocument* CXmlDocument::Create() {
    return new CXmlDocument(new XmlTreeNode(XmlTreeNode::Document, ""));
}

CXmlDocument* CXmlDocument::CreateWithBytes(CByteArray* bytes) {
    if (bytes == nullptr || bytes->GetLength() <= 0) {
        Console::SystemLog(1, "CXmlDocument::CreateWithBytes: no bytes");
        return nullptr;
    }
    XmlTreeNode* tree = ParseTree(bytes->GetData(), bytes->GetLength());
    return tree != nullptr ? new CXmlDocument(tree) : nullptr;
}

CXmlDocument* CXmlDocument::CreateWithFileAtPath(const char* path) {
    CStream* opened = nullptr;
    const int result = CFileDescriptorStream::Open(path, CFileStream::OpenRead, opened);
    if (result < 0) {
        Console::SystemLog(1, "CXmlDocument::CreateWithFileAtPath: cannot open %s (%d)",
                           path != nullptr ? path : "", result);
        return nullptr;
    }
    RObject<CStream> stream = opened;
    const int64_t length = stream->GetLength();
    if (length < 0 || length > INT_MAX) {
        Console::SystemLog(1, "CXmlDocument::CreateWithFileAtPath: %s has no usable length", path);
        return nullptr;
    }
    RObject<CByteArray> bytes = new CByteArray(static_cast<int>(length));
    const int read = length > 0 ? stream->Read(bytes) : 0;
    stream->Close();
    if (read < 0) {
        Console::SystemLog(1, "CXmlDocument::CreateWithFileAtPath: cannot read %s (%d)", path, read);
        return nullptr;
    }
    // A file cut short while being read: only the bytes that came are parsed.
    if (read < bytes->GetLength()) {
        CByteArray* delivered = nullptr;
        if (bytes->GetData(0, read, &delivered) < 0) return nullptr;
        bytes = delivered;
    }
    return CreateWithBytes(bytes);
}

CByteArray* CXmlDocument::GetBytes() const {
    std::vector<unsigned char> text;
    std::string error;
    if (!WriteTree(node, text, error)) {
        Console::SystemLog(1, "CXmlDocument::GetBytes: cannot write the document: %s", error.c_str());
        return nullptr;
    }
    if (text.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    return new CByteArray(text.data(), static_cast<int>(text.size()));
}

} // namespace Orvelle::Kiv
