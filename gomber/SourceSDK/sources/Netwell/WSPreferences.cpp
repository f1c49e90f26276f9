#include "WSPreferences.h"

#include "CSDK.h"
#include "FFLog.h"
#include "WSAuthenticationDialog.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

namespace {

std::string attribute(xmlNodePtr node, const char* name, bool* present = nullptr) {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    if (present) *present = value != nullptr;
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

bool parseFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (errno != 0 || *end != 0) return false;
    out = value;
    return true;
}

bool parseUnsigned(const std::string& text, unsigned& out) {
    if (text.empty() || text[0] == '-') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || value > 0xffffffffUL) return false;
    out = static_cast<unsigned>(value);
    return true;
}

} // namespace

WSPreferences::WSPreferences() {
    LIBXML_TEST_VERSION
}

WSPreferences::~WSPreferences() {
    resetPrefData();
}


void WSPreferences::resetPrefData() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fVersion = 0;
    fFlags = 0xffff;
    fServices.clear();
}

bool WSPreferences::loadPreferencesData(const char* text, int length) {
    if (!text || length <= 0) return false;
    xmlDocPtr document = xmlReadMemory(text, length, nullptr, nullptr, XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) return false;
    xmlNodePtr root = xmlDocGetRootElement(document);
    if (!root || xmlStrcmp(root->name, BAD_CAST "WSPreferences")) {
        xmlFreeDoc(document);
        return true;
    }
    std::lock_guard<std::recursive_mutex> hold(fLock);
    bool present = false;
    const std::string version = attribute(root, "Version", &present);
    float parsed = 0;
    if (present && parseFloat(version, parsed)) fVersion = parsed;
    if (fVersion > getPreferencesCurrentVersion()) {
        fflog_e("Version Number %0.3f is Unhandled\n", fVersion);
    } else {
        for (xmlNodePtr node = root->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            if (!xmlStrcmp(node->name, BAD_CAST "Authentication")) {
                read_services(node);
            } else if (!xmlStrcmp(node->name, BAD_CAST "Netwell")) {
                const std::string flags = attribute(node, "Enable_Auto_Detect", &present);
                unsigned value = 0;
                if (!present)
                    fFlags = 0xffff;
                else if (parseUnsigned(flags, value))
                    fFlags = value;
            }
        }
    }
    xmlFreeDoc(document);
    return true;
}

void WSPreferences::read_services(void* authentication) {
    for (xmlNodePtr node = static_cast<xmlNodePtr>(authentication)->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "Service")) continue;
        bool hasId = false;
        WSAuthentication entry;
        entry.id = attribute(node, "Id", &hasId);
        if (!hasId) continue;
        if (fVersion >= 2.0f) entry.name = attribute(node, "Name");
        if (fVersion >= 3.0f) {
            entry.type = attribute(node, "Type");
            entry.mac = attribute(node, "MAC");
        }
        bool hasUser = false;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE || xmlStrcmp(child->name, BAD_CAST "Username")) continue;
            xmlChar* content = xmlNodeGetContent(child);
            entry.userName = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            hasUser = true;
            break;
        }
        if (!hasUser) continue;
        WSAuthStorage::getAuthenticationForService(entry.id, entry.userName, entry.password);
        fServices[entry.id] = entry;
    }
}

bool WSPreferences::loadPreferencesStream(std::istream& in) {
    if (!in.good()) return false;
    std::string text, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line;
    }
    return loadPreferencesData(text.c_str(), static_cast<int>(text.size()));
}

bool WSPreferences::loadPreferencesFile(const std::string& path) {
    std::ifstream in(path);
    if (!in.is_open()) return false;
    return loadPreferencesStream(in);
}

char* WSPreferences::serializeData(int& size) {
    size = 0;
    xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
    if (!document) return nullptr;
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "WSPreferences");
    xmlDocSetRootElement(document, root);
    xmlNewProp(root, BAD_CAST "Version", BAD_CAST "4.0");
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        xmlNodePtr netwell = xmlNewChild(root, nullptr, BAD_CAST "Netwell", nullptr);
        xmlNewProp(netwell, BAD_CAST "Enable_Auto_Detect", BAD_CAST std::to_string(fFlags).c_str());
        xmlNodePtr authentication = xmlNewChild(root, nullptr, BAD_CAST "Authentication", nullptr);
        for (const auto& [id, entry] : fServices) {
            xmlNodePtr service = xmlNewChild(authentication, nullptr, BAD_CAST "Service", nullptr);
            xmlNewProp(service, BAD_CAST "Id", BAD_CAST entry.id.c_str());
            xmlNewProp(service, BAD_CAST "MAC", BAD_CAST entry.mac.c_str());
            xmlNewProp(service, BAD_CAST "Name", BAD_CAST entry.name.c_str());
            xmlNewProp(service, BAD_CAST "Type", BAD_CAST entry.type.c_str());
            xmlNewTextChild(service, nullptr, BAD_CAST "Username", BAD_CAST entry.userName.c_str());
            if (!entry.password.empty() &&
                !WSAuthStorage::setAuthenticationForService(entry.id, entry.userName, entry.password))
                fflog_w("Failed to save new Password for service %s\n", entry.id.c_str());
        }
    }
    xmlChar* dumped = nullptr;
    xmlDocDumpFormatMemoryEnc(document, &dumped, &size, "utf-8", 1);
    xmlFreeDoc(document);
    if (!dumped) size = 0;
    return reinterpret_cast<char*>(dumped);
}

bool WSPreferences::serializeStream(std::ostream& out) {
    int size = 0;
    char* text = serializeData(size);
    if (!text) return false;
    out.write(text, size);
    out.flush();
    xmlFree(text);
    return out.good();
}

bool WSPreferences::serializeFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    return serializeStream(out);
}

void WSPreferences::setEnableAll(bool enable) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fFlags = enable ? 0xffff : 0;
}

void WSPreferences::enableONVIF(bool enable) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fFlags = enable ? (fFlags | 1u) : (fFlags & ~1u);
}

void WSPreferences::enableBonjour(bool enable) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fFlags = enable ? (fFlags | 2u) : (fFlags & ~2u);
}

bool WSPreferences::isONVIFEnabled() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fFlags & 1u;
}

bool WSPreferences::isBonjourEnabled() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fFlags & 2u;
}

unsigned WSPreferences::discoveryFlags() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fFlags;
}

void WSPreferences::setONVIFServiceInfo(const std::string& id, const std::string& mac, const std::string& name,
                                        const std::string& type, const std::string& userName,
                                        const std::string& password) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fServices[id] = WSAuthentication{id, mac, name, type, userName, password};
}

int WSPreferences::getSavedServiceCount() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return static_cast<int>(fServices.size());
}

std::string WSPreferences::getServiceWithIndex(int index) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (index < 0 || index >= static_cast<int>(fServices.size())) return std::string();
    auto it = fServices.begin();
    std::advance(it, index);
    return it->first;
}

std::string WSPreferences::getMacAddressWithService(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    auto it = fServices.find(id);
    return it == fServices.end() ? std::string() : it->second.mac;
}

std::string WSPreferences::getNameWithService(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    auto it = fServices.find(id);
    return it == fServices.end() ? std::string() : it->second.name;
}

std::string WSPreferences::getTypeWithService(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    auto it = fServices.find(id);
    return it == fServices.end() ? std::string() : it->second.type;
}

bool WSPreferences::getAuthenticationWithService(const std::string& id, std::string& userName,
                                                 std::string& password) const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    auto it = fServices.find(id);
    if (it == fServices.end()) return false;
    userName = it->second.userName;
    password = it->second.password;
    return true;
}
