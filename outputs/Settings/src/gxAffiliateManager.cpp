#include "gxAffiliateManager.h"

#include "bSystemInfo.h"
#include "cHttpSession.h"
#include "eAppInfo.h"
#include "eDialog.h"
#include "gxAppFunctions.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"
#include "zMD5.h"
#include "zTean.h"
#include "zXML.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

gxAffiliateManager* gManager = nullptr;
bool gTestMode = false;

// The list is all attributes; text between the elements is not kept.
constexpr int kXMLOptions = zXML::kAttributes;

// The cipher takes a 128-bit key: the digest of the whole key text, so that
// the machine's address changes the key and not only its first character.
zTeanKey key_of(const std::string& keyText) {
    zMD5Context md5;
    zMD5Init(&md5);
    zMD5Update(&md5, keyText.data(), unsigned(keyText.size()));
    zMD5Final(&md5);
    zTeanKey key;
    std::memcpy(key.bytes, md5.digest, sizeof key.bytes);
    return key;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse(const char* text, unsigned length, zRecord& out) {
    out.MakeEmpty();
    return length > 0 && zXML::ParseBuffer(kXMLOptions, &out, text, int(length)) == 0;
}

// The fetched body, or false with the reason traced.
bool fetch(const std::string& url, std::string& body) {
    std::unique_ptr<cHttpSession> http(cHttpSession::Factory());
    if (!http) return false;
    http->Configure(cHttpSession::kGet, url.c_str(), double(gxAffiliateManager::kTimeoutSeconds));
    zBuffer response;
    if (http->Request_Begin(&response, nullptr, nullptr, 0) != 0) return false;
    http->Request_BlockUntilComplete();
    const int code = http->Response_StatusCode(nullptr);
    if (code != 0) {
        zTrace::Default()->TraceNote("gxAffiliateManager::Refresh> Http Request Failed.  code=%d\n", code);
        http->Request_End();
        return false;
    }
    // No more than was read, whatever the Content-Length promised.
    unsigned length = http->Request_ContentBytesRead();
    unsigned declared = 0;
    const bool hasLength = http->Response_ContentLength(&declared) == 0;
    if (hasLength && declared < length) length = declared;
    if (length > response.GetSize()) length = response.GetSize();
    if (!response.GetData()) length = 0;
    zString type;
    if (hasLength && http->Response_ContentType(type) == 0 && !std::strstr(type.Str(), "text/xml") &&
        !std::strstr(type.Str(), "application/xml"))
        zTrace::Default()->TraceNote("warning: affiliate found with content type %s\n", type.Str());
    body.assign(reinterpret_cast<const char*>(response.GetData()), length);
    http->Request_End();
    return true;
}

} // namespace

void gxAffiliateManager::Startup(gxAppFunctions* app) {
    if (!gManager) gManager = new gxAffiliateManager(app);
}

void gxAffiliateManager::Shutdown() {
    delete gManager;
    gManager = nullptr;
}

bool gxAffiliateManager::IsInitialized() {
    return gManager != nullptr;
}

gxAffiliateManager* gxAffiliateManager::Default() {
    return gManager;
}

void gxAffiliateManager::BeginTestMode() {
    gTestMode = true;
}

gxAffiliateManager::gxAffiliateManager(gxAppFunctions* app) : fApp(app), fList(new zRecord()) {
    Refresh();
}

gxAffiliateManager::~gxAffiliateManager() {
    delete fList;
}

std::string gxAffiliateManager::Encipher(const std::string& text, const std::string& keyText) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    if (!bytes.empty()) zTean::Encode(bytes.data(), unsigned(bytes.size()), key_of(keyText));
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

bool gxAffiliateManager::Decipher(const std::string& hex, const std::string& keyText, std::string& text) {
    if (hex.empty() || hex.size() % 2) return false;
    std::vector<unsigned char> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    zTean::Decode(bytes.data(), unsigned(bytes.size()), key_of(keyText));
    text.assign(bytes.begin(), bytes.end());
    return true;
}

std::string gxAffiliateManager::key_text() const {
    const char* own = fApp ? fApp->ApplicationInfo()->AsCString("affiliateCacheKey", nullptr) : nullptr;
    return std::string(own && *own ? own : kKeyPrefix) + bSystemInfo::GetHardwareMACAddress();
}

bool gxAffiliateManager::take_cached() {
    zString cached;
    fApp->GetAffiliateCache(cached);
    if (cached.Length() == 0) {
        eDialog::AppModalAlert("Startup Data Not Found",
                               "Problem retrieving required startup data from the "
                               "internet, please check your internet connection and "
                               "try again.");
        return false;
    }
    std::string text;
    zRecord list;
    if (!Decipher(cached.Str(), key_text(), text) || !parse(text.c_str(), unsigned(text.size()), list))
        return false;
    fList->Copy(list, true, false);
    return true;
}

int gxAffiliateManager::Refresh() {
    fList->MakeEmpty();
    if (!fApp || !fApp->SupportsDynamicAffiliates()) return 0;
    const zRecord& info = *fApp->ApplicationInfo();
    std::string base = info.AsCString(gTestMode ? "affiliateTestBaseURL" : "affiliateBaseURL", "");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // A deployment without a partner server offers no partners (and no alert).
    if (base.empty()) {
        zTrace::Default()->TraceNote("gxAffiliateManager::Refresh> no affiliate server set\n");
        return 0;
    }
    std::string body;
    zRecord list;
    if (fetch(base + kListPath, body) && parse(body.c_str(), unsigned(body.size()), list)) {
        fApp->SetAffiliateCache(Encipher(body, key_text()).c_str());
        fList->Copy(list, true, false);
        return 0;
    }
    return take_cached() ? 0 : -1;
}

unsigned gxAffiliateManager::Count() const {
    return unsigned(fList->ChildCount());
}

const zRecord* gxAffiliateManager::affiliate(unsigned index) const {
    return index < Count() ? fList->Child(index) : nullptr;
}

const zRecord* gxAffiliateManager::destination(unsigned index) const {
    const zRecord* a = affiliate(index);
    if (!a) return nullptr;
    for (const zRecord* child : a->ChildList())
        if (std::strcmp(child->AsCString(zXML::kTagID, ""), "destination") == 0) return child;
    return nullptr;
}

const char* gxAffiliateManager::GetAffiliateID(unsigned index) const {
    const zRecord* a = affiliate(index);
    return a ? a->AsCString("id", nullptr) : nullptr;
}

const char* gxAffiliateManager::GetAffiliateName(unsigned index) const {
    const zRecord* a = affiliate(index);
    return a ? a->AsCString("name", nullptr) : nullptr;
}

const char* gxAffiliateManager::GetDestinationUrl(unsigned index) const {
    const zRecord* d = destination(index);
    return d ? d->AsCString("url", nullptr) : nullptr;
}

float gxAffiliateManager::GetDestinationVersion(unsigned index) const {
    const zRecord* d = destination(index);
    return d ? d->AsFloat("version", 0.0f) : 0.0f;
}

bool gxAffiliateManager::IsDestinationVisibleByDefault(unsigned index) const {
    const zRecord* d = destination(index);
    return d ? d->AsBool("isdefault", false) : false;
}

int gxAffiliateManager::AffiliateIndexByID(const char* id) const {
    if (!id) return -1;
    for (unsigned i = 0; i < Count(); ++i) {
        const char* own = GetAffiliateID(i);
        if (own && std::strcmp(own, id) == 0) return int(i);
    }
    return -1;
}

const char* gxAffiliateManager::GetAffiliateBrandingImage(const char* id) const {
    const int i = AffiliateIndexByID(id);
    return i < 0 ? nullptr : affiliate(unsigned(i))->AsCString("branding_image", nullptr);
}

const char* gxAffiliateManager::GetAffiliateBrandingUrl(const char* id) const {
    const int i = AffiliateIndexByID(id);
    return i < 0 ? nullptr : affiliate(unsigned(i))->AsCString("branding_url", nullptr);
}
