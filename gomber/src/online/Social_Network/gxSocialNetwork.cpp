#include "gxSocialNetwork.h"

#include "eMacUtils.h"
#include "gxCredentialStore.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zString.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace {

std::mutex gStoreLock;
gxCredentialStore* gStore = nullptr;
// Without a credential store tokens stay in memory for the run: never in a
// clear-text file.
std::map<std::string, std::string>& memory_tokens() {
    static std::map<std::string, std::string> tokens;
    return tokens;
}
void (*gOpener)(const char*) = nullptr;

} // namespace

gxSocialNetwork::gxSocialNetwork() : fPosts(new zRecord()) {}

gxSocialNetwork::~gxSocialNetwork() {
    delete fPosts;
}

void gxSocialNetwork::SetGUIDPrefix(const char* prefix) {
    fGUIDPrefix = prefix ? prefix : "";
}

void gxSocialNetwork::setupOAuthFileNames(const char* keySuffix, const char* secretSuffix) {
    zString folder;
    zFileStream::GetTemporaryDirectory(folder);
    fTokenKeyName = std::string(folder.Str()) + fGUIDPrefix + (keySuffix ? keySuffix : "");
    fTokenSecretName = std::string(folder.Str()) + fGUIDPrefix + (secretSuffix ? secretSuffix : "");
}

const zRecord* gxSocialNetwork::TaggedChild(const zRecord& record, const char* tag) {
    for (const zRecord* child : record.ChildList())
        if (std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), tag) == 0) return child;
    return nullptr;
}

std::string gxSocialNetwork::UpperCase(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string gxSocialNetwork::convertHTTPEscapedCharsToNormalChars(const char* text) {
    static const struct {
        const char* entity;
        const char* character;
    } kEntities[] = {{"&#8482;", "\xE2\x84\xA2"},
                     {"&euro;", "\xE2\x82\xAC"},
                     {"&quot;", "\""},
                     {"&#34;", "\""},
                     {"&amp;", "&"},
                     {"&lt;", "<"},
                     {"&gt;", ">"},
                     {"&copy;", "\xC2\xA9"},
                     {"&reg;", "\xC2\xAE"},
                     {"&micro;", "\xC2\xB5"}};
    std::string out = text ? text : "";
    for (const auto& e : kEntities) {
        const std::string entity = e.entity;
        for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at)) {
            out.replace(at, entity.size(), e.character);
            at += std::char_traits<char>::length(e.character);
        }
    }
    return out;
}

void gxSocialNetwork::SetCredentialStore(gxCredentialStore* store) {
    std::lock_guard<std::mutex> hold(gStoreLock);
    gStore = store;
}

void gxSocialNetwork::SetBrowserOpener(void (*open)(const char*)) {
    gOpener = open;
}

void gxSocialNetwork::open_in_browser(const char* url) {
    if (gOpener)
        gOpener(url);
    else
        eMacUtils::OpenWebPageAtURL(url);
}

bool gxSocialNetwork::stored_token(const std::string& name, std::string& value) const {
    std::lock_guard<std::mutex> hold(gStoreLock);
    if (gStore) return gStore->Get(name.c_str(), value);
    auto it = memory_tokens().find(name);
    if (it == memory_tokens().end()) return false;
    value = it->second;
    return true;
}

std::string gxSocialNetwork::legacy_token(const std::string& name) {
    std::ifstream legacy(name);
    std::string word;
    legacy >> word;
    return word;
}

void gxSocialNetwork::store_token(const std::string& name, const char* value) {
    std::lock_guard<std::mutex> hold(gStoreLock);
    if (gStore)
        gStore->Set(name.c_str(), value ? value : "");
    else
        memory_tokens()[name] = value ? value : "";
}

void gxSocialNetwork::forget_token(const std::string& name) {
    {
        std::lock_guard<std::mutex> hold(gStoreLock);
        if (gStore) gStore->Remove(name.c_str());
        memory_tokens().erase(name);
    }
    std::remove(name.c_str());
}
