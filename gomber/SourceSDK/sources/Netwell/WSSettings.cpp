#include "WSSettings.h"

#include "FFLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>

std::string WSSettings::text(const char* key) const {
    auto it = fValues.find(key);
    return it == fValues.end() ? std::string() : it->second;
}

bool WSSettings::integer(const char* key, int* out) const {
    auto it = fValues.find(key);
    if (it == fValues.end() || it->second.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(it->second.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || value < INT_MIN || value > INT_MAX) return false;
    if (out) *out = static_cast<int>(value);
    return true;
}

bool WSSettings::deserialize(const char* text, int length) {
    if (!text || length <= 0) return false;
    const int size = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
    xmlDocPtr document = xmlReadMemory(text, size, "HalvaneSourceSDK", nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) return false;
    bool stored = false;
    xmlNodePtr root = xmlDocGetRootElement(document);
    if (root && !xmlStrcmp(root->name, BAD_CAST "settings")) {
        for (xmlNodePtr node = root->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "parameter")) continue;
            xmlChar* name = xmlGetProp(node, BAD_CAST "name");
            xmlChar* value = xmlGetProp(node, BAD_CAST "value");
            if (name && value) {
                fValues[reinterpret_cast<const char*>(name)] = reinterpret_cast<const char*>(value);
                stored = true;
            } else {
                fflog_e("Node Name %s is not a paramter type\n", reinterpret_cast<const char*>(node->name));
            }
            xmlFree(name);
            xmlFree(value);
        }
    }
    xmlFreeDoc(document);
    return stored;
}

void WSSettings::serialize(char* buffer, int& length) const {
    xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "settings");
    xmlDocSetRootElement(document, root);
    for (const auto& [name, value] : fValues) {
        xmlNodePtr parameter = xmlNewChild(root, nullptr, BAD_CAST "parameter", nullptr);
        xmlNewProp(parameter, BAD_CAST "name", BAD_CAST name.c_str());
        xmlNewProp(parameter, BAD_CAST "value", BAD_CAST value.c_str());
    }
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &dumped, &size, "utf-8", 1);
    xmlFreeDoc(document);
    // The terminating NUL needs a byte of its own: a buffer of the bare text size gets nothing.
    if (buffer && dumped && length > size) {
        std::memcpy(buffer, dumped, static_cast<size_t>(size));
        buffer[size] = 0;
    }
    xmlFree(dumped);
    length = size + 1;
}
