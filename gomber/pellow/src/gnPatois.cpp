#include "gnPatois.h"

#include "zDirectory.h"
#include "zRecord.h"
#include "zStrStr.h"
#include "zString.h"
#include "zXML.h"
#include "zXPath.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

gnPatois* gDefault = nullptr;
std::mutex gDefaultMutex;

// The localisations we ship, in the order they are offered; Finnish is
// offered but has no code of its own and keeps the caller's default.
const struct {
    const char* name;
    const char* code;
} kLocalisations[] = {
    {"English", "en"}, {"Japanese", "jp"}, {"French", "fr"},  {"German", "de"},  {"Dutch", "nl"},
    {"Italian", "it"}, {"Finnish", nullptr}, {"Hebrew", "iw"}, {"Czech", "cs"},  {"Spanish", "es"},
    {"Swedish", "sv"}, {"Brazilian Portuguese", "pt_BR"},
};

// A locale name ("fr_CA.UTF-8", "pt_BR", "he") as one of the names above.
const char* localisation_for_locale(const std::string& locale) {
    static const struct {
        const char* prefix;
        const char* name;
    } kMap[] = {
        {"pt_BR", "Brazilian Portuguese"}, {"en", "English"}, {"ja", "Japanese"}, {"fr", "French"},
        {"de", "German"},                  {"nl", "Dutch"},   {"it", "Italian"},  {"fi", "Finnish"},
        {"he", "Hebrew"},                  {"iw", "Hebrew"},  {"cs", "Czech"},    {"es", "Spanish"},
        {"sv", "Swedish"},
    };
    for (const auto& m : kMap) {
        const size_t n = strlen(m.prefix);
        if (locale.compare(0, n, m.prefix) == 0 &&
            (locale.size() == n || strchr("_.@-", locale[n])))
            return m.name;
    }
    return nullptr;
}

// The first of the user's preferred languages that we offer: the LANGUAGE
// list (unless the message locale is the plain C one), then the message
// locale, the way the desktop's programs choose.
const char* preferred_localisation() {
    const char* locale = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    const bool plain = locale && (!strcmp(locale, "C") || !strcmp(locale, "POSIX") || !strncmp(locale, "C.", 2));
    std::string list;
    const char* language = getenv("LANGUAGE");
    if (language && *language && !plain)
        list = std::string(language) + ":" + (locale ? locale : "");
    else if (locale)
        list = locale;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (const char* name = localisation_for_locale(list.substr(start, end - start))) return name;
        start = end + 1;
    }
    return nullptr;
}

void replace_all(std::string& text, const char* placeholder, const std::string& value) {
    const size_t n = strlen(placeholder);
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, n, value);
}

} // namespace

gnPatois::gnPatois() : fTable(new zStrStr) {}

gnPatois::~gnPatois() = default;

gnPatois* gnPatois::Default() {
    std::lock_guard<std::mutex> hold(gDefaultMutex);
    if (!gDefault) gDefault = new gnPatois;
    return gDefault;
}

gnPatois* gnPatois::Startup() {
    std::lock_guard<std::mutex> hold(gDefaultMutex);
    delete gDefault;
    gDefault = new gnPatois;
    return gDefault;
}

void gnPatois::Shutdown() {
    std::lock_guard<std::mutex> hold(gDefaultMutex);
    delete gDefault;
    gDefault = nullptr;
}

void gnPatois::Initialize(const zRecord& appInfo, const char* basePath) {
    auto text = [&](const char* key) { return std::string(appInfo.AsCString(key, "")); };
    fName = text("name");
    fStdName = text("standardProductName");
    fProName = text("proProductName");
    fLiteName = text("liteProductName");
    fCompany = text("company");
    fSupportEmail = text("supportEmail");
    fWebsite = text("website");
    fRestrict = text("restrictToLanguages");
    fBasePath = basePath ? basePath : "";
    const std::string oem = text("patoisBaseOEM");
    fBaseOEM.clear();
    if (!oem.empty()) {
        const size_t slash = fBasePath.rfind('/');
        fBaseOEM = (slash == std::string::npos ? std::string() : fBasePath.substr(0, slash + 1)) + oem;
    }
}

void gnPatois::SetBasePath(const char* path) {
    fBasePath = path ? path : "";
}

const char* gnPatois::GetUserLanguage(const char* defaultCode) {
    const char* code = defaultCode ? defaultCode : "en";
    if (const char* name = preferred_localisation()) {
        for (const auto& l : kLocalisations)
            if (!strcasecmp(l.name, name)) {
                if (l.code) code = l.code;
                break;
            }
    }
    if (!fRestrict.empty() && fRestrict.find(code) == std::string::npos) code = "en";
    snprintf(fLanguageCode, sizeof fLanguageCode, "%s", code);
    return fLanguageCode;
}

void gnPatois::LoadLanguage(const char* code) {
    fTable.reset(new zStrStr);
    fCurrentLanguage = code && *code ? code : "en";
    if (!fBasePath.empty()) load_family(fBasePath);
    if (!fBaseOEM.empty()) load_family(fBaseOEM);
}

// Every file of the base file's folder whose path begins with the base path
// less its last two characters ("patois_pellow_fr.xml" also takes
// "patois_pellow_fr.xml.local"), in name order so the base file comes first
// and keeps its texts.
void gnPatois::load_family(const std::string& base) {
    if (base.size() < 2) return;
    const std::string prefix = base.substr(0, base.size() - 2);
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    std::unique_ptr<zDirectory> lister(zDirectory::Factory());
    if (!lister || lister->Open(folder.c_str()) != 0) return;
    std::vector<std::string> names;
    zString name;
    unsigned attributes = 0;
    while (lister->GetNextFile(name, &attributes, true) == 0) {
        if (attributes & zDirectory::kIsDirectory) continue;
        std::string path(static_cast<const char*>(name));
        if (slash == std::string::npos && path.compare(0, 2, "./") == 0) path.erase(0, 2);
        if (path.compare(0, prefix.size(), prefix) == 0) names.push_back(path);
    }
    lister->Close();
    std::sort(names.begin(), names.end());
    char xpath[64 + 9];
    snprintf(xpath, sizeof xpath, "/patois/language[@id='%s']", fCurrentLanguage.c_str());
    for (const auto& path : names) load_file(path.c_str(), xpath);
}

void gnPatois::load_file(const char* path, const char* xpath) {
    zRecord file;
    if (zXML::ParseFile(zXML::kAttributes, &file, path) != 0) return;
    if (const zRecord* language = zXPath::Exact(static_cast<const zRecord&>(file), xpath)) add_entries(*language);
}

void gnPatois::add_entries(const zRecord& language) {
    for (int i = 0; i < language.ChildCount(); ++i) {
        const zRecord* entry = language.Child(i);
        const char* key = entry->AsCString(zRecord::kXMLTagID, nullptr);
        if (!key || !*key || !strcmp(key, "_xml_text")) continue;
        const char* text = entry->ExistsName("mac") ? entry->AsCString("mac", nullptr) : nullptr;
        if (!text) text = entry->ExistsName("s") ? entry->AsCString("s", nullptr) : nullptr;
        if (!text) continue;
        std::string filled(text);
        replace_all(filled, "#APPLICATION_NAME#", fName);
        replace_all(filled, "#APPLICATION_PRO_NAME#", fProName);
        replace_all(filled, "#APPLICATION_STD_NAME#", fStdName);
        replace_all(filled, "#APPLICATION_LITE_NAME#", fLiteName);
        replace_all(filled, "#COMPANY_NAME#", fCompany);
        replace_all(filled, "#SUPPORT_EMAIL#", fSupportEmail);
        replace_all(filled, "#COMPANY_WEBSITE#", fWebsite);
        fTable->Add(key, filled.c_str());
    }
}

const char* gnPatois::Lookup(const char* key) {
    if (!key) return nullptr;
    return fTable->Lookup(key, key);
}

void gnPatois::Print() {
    fTable->DEBUG_Print();
}
