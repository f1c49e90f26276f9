#include "HelvoryXMLFile.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

xmlDocPtr doc_of(void* p) {
    return static_cast<xmlDocPtr>(p);
}

const char* text_of(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

const xmlChar* x(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

void scrub(xmlNodePtr node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        bool named = false;
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
            const char* name = text_of(attr->name);
            if ((!std::strcmp(name, "name") || !std::strcmp(name, "key")) && attr->children &&
                HelvoryXMLFile::IsSecretName(text_of(attr->children->content)))
                named = true;
        }
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
            const char* name = text_of(attr->name);
            const bool secret = HelvoryXMLFile::IsSecretName(name) || (named && !std::strcmp(name, "value"));
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
            const bool empty = !value || !*value;
            xmlFree(value);
            if (secret && !empty) xmlSetProp(node, attr->name, x(HelvoryXMLFile::kMask));
        }
        if (HelvoryXMLFile::IsSecretName(text_of(node->name)) || named) {
            xmlChar* content = xmlNodeGetContent(node);
            const bool empty = !content || !*content;
            xmlFree(content);
            // The whole content goes, child elements too: they are the secret's parts.
            if (!empty) xmlNodeSetContent(node, x(HelvoryXMLFile::kMask));
            continue;
        }
        scrub(node->children);
    }
}

} // namespace

HelvoryXMLFile::~HelvoryXMLFile() {
    if (fDoc) xmlFreeDoc(doc_of(fDoc));
}

bool HelvoryXMLFile::IsSecretName(const char* name) {
    if (!name) return false;
    std::string lower;
    for (const char* c = name; *c; ++c)
        if (*c != '_' && *c != '-' && *c != '.' && *c != ' ') lower += char(std::tolower((unsigned char)*c));
    static const char* const kParts[] = {"password",   "passwd",      "passphrase", "secret",
                                         "token",      "credential",  "apikey",     "streamkey",
                                         "privatekey", "consumerkey", "accesskey"};
    for (const char* part : kParts)
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

bool HelvoryXMLFile::Load(const std::string& path) {
    if (fDoc) xmlFreeDoc(doc_of(fDoc));
    fDoc = nullptr;
    fError.clear();
    xmlInitParser();
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        fError = std::strerror(errno);
        return false;
    }
    std::fclose(probe);
    xmlDocPtr doc = xmlReadFile(
        path.c_str(), nullptr, XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc || !xmlDocGetRootElement(doc)) {
        if (doc) xmlFreeDoc(doc);
        fError = "not readable as XML";
        return false;
    }
    fDoc = doc;
    return true;
}

std::vector<std::string> HelvoryXMLFile::Select(const char* xpath) const {
    std::vector<std::string> out;
    if (!fDoc || !xpath) return out;
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(doc_of(fDoc)),
                                                                           xmlXPathFreeContext);
    if (!context) return out;
    // Paths are taken from the document itself.
    context->node = reinterpret_cast<xmlNodePtr>(doc_of(fDoc));
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(x(xpath), context.get()), xmlXPathFreeObject);
    if (!result || !result->nodesetval) return out;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        if (text) out.emplace_back(text_of(text));
        xmlFree(text);
    }
    return out;
}

std::string HelvoryXMLFile::ScrubbedText() const {
    if (!fDoc) return std::string();
    // A copy, so the document read stays as it was.
    xmlDocPtr copy = xmlCopyDoc(doc_of(fDoc), 1);
    if (!copy) return std::string();
    scrub(xmlDocGetRootElement(copy));
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(copy, &text, &size);
    std::string out = text && size > 0 ? std::string(text_of(text), size_t(size)) : std::string();
    xmlFree(text);
    xmlFreeDoc(copy);
    return out;
}
