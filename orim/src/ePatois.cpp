#include "ePatois.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "zDirectory.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zStrStr.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXPath.h"

namespace {

ePatois* gPatois = nullptr;
std::mutex gPatoisMutex;

zString* gPreferredForTesting = nullptr;

struct LanguageName {
    const char* name;
    const char* code;
};

// The names offered to the chooser, in order, with the code each gives.
// Finnish is offered but keeps the caller's default.
const LanguageName kLanguages[] = {
    {"English", "en"},       {"Japanese", "jp"}, {"French", "fr"},     {"German", "de"},
    {"Dutch", "nl"},         {"Italian", "it"},  {"Finnish", nullptr}, {"Hebrew", "iw"},
    {"Czech", "cs"},         {"Spanish", "es"},  {"Swedish", "sv"},    {"Brazilian Portuguese", "pt_BR"},
    {"Portuguese", "pt_BR"},
};

// Locale language codes of the system to the names above.
const char* name_for_locale(const char* locale) {
    static const struct {
        const char* prefix;
        const char* name;
    } kMap[] = {
        {"pt_BR", "Brazilian Portuguese"},
        {"pt", "Portuguese"},
        {"en", "English"},
        {"ja", "Japanese"},
        {"fr", "French"},
        {"de", "German"},
        {"nl", "Dutch"},
        {"it", "Italian"},
        {"fi", "Finnish"},
        {"he", "Hebrew"},
        {"iw", "Hebrew"},
        {"cs", "Czech"},
        {"es", "Spanish"},
        {"sv", "Swedish"},
    };
    for (const auto& m : kMap) {
        size_t n = strlen(m.prefix);
        if (strncmp(locale, m.prefix, n) == 0 &&
            (locale[n] == 0 || locale[n] == '_' || locale[n] == '.' || locale[n] == '@' || locale[n] == '-'))
            return m.name;
    }
    return nullptr;
}

// The first preferred locale name that is one of the offered languages,
// like the system's bundle-localisation chooser.
const char* preferred_localisation() {
    zString list;
    if (gPreferredForTesting) {
        list = *gPreferredForTesting;
    } else {
        // As the shell's programs read it: the message locale (LC_ALL, then
        // LC_MESSAGES, then LANG), with the LANGUAGE list first unless the
        // locale is the plain C one, which turns the list off.
        const char* locale = nullptr;
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = getenv(var);
            if (v && *v) {
                locale = v;
                break;
            }
        }
        bool plain = locale && (strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0 ||
                                strncmp(locale, "C.", 2) == 0);
        const char* language = getenv("LANGUAGE");
        if (language && *language && !plain)
            list = language;
        else if (locale)
            list = locale;
    }
    zString rest;
    while (list.Length()) {
        list.SplitAtFirst(&rest, ":");
        if (const char* name = name_for_locale(list)) return name;
        list = rest;
    }
    return nullptr;
}

void region_from_locale(zString& region) {
    region.Clear();
    const char* v = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        v = getenv(var);
        if (v && *v) break;
    }
    if (!v) return;
    const char* us = strchr(v, '_');
    if (!us) return;
    char code[3] = {0, 0, 0};
    for (int i = 0; i < 2 && us[1 + i] && us[1 + i] != '.' && us[1 + i] != '@'; ++i)
        code[i] = us[1 + i];
    region = code;
}

} // namespace

void ePatois::Startup() {
    std::lock_guard<std::mutex> hold(gPatoisMutex);
    delete gPatois;
    gPatois = new ePatois;
}

void ePatois::Shutdown() {
    std::lock_guard<std::mutex> hold(gPatoisMutex);
    delete gPatois;
    gPatois = nullptr;
}

ePatois* ePatois::Default() {
    std::lock_guard<std::mutex> hold(gPatoisMutex);
    if (!gPatois) gPatois = new ePatois;
    return gPatois;
}

const char* ePatois::Lookup(const char* key) {
    return Default()->LookupKey(key);
}

void ePatois::SetPreferredLanguagesForTesting(const char* colonSeparated) {
    delete gPreferredForTesting;
    gPreferredForTesting = colonSeparated ? new zString(colonSeparated) : nullptr;
}

ePatois::ePatois() : fTable(new zStrStr) {}

ePatois::~ePatois() = default;

void ePatois::Initialize(const zRecord& appInfo, const char* basePath) {
    fAppName = appInfo.AsCString("name", "");
    fStdName = appInfo.AsCString("standardProductName", "");
    fProName = appInfo.AsCString("proProductName", "");
    fLiteName = appInfo.AsCString("liteProductName", "");
    fCompany = appInfo.AsCString("company", "");
    fSupportEmail = appInfo.AsCString("supportEmail", "");
    fWebsite = appInfo.AsCString("website", "");
    fRestriction = appInfo.AsCString("restrictToLanguages", "");
    fBasePath = basePath ? basePath : "";
    fSecondBase.Clear();
    const char* oem = appInfo.AsCString("patoisBaseOEM", "");
    if (oem && *oem) {
        zFSPath second(fBasePath);
        second.GoParent();
        second.GoChild(oem);
        fSecondBase = second.Str();
    }
    region_from_locale(fRegion);
}

const char* ePatois::GetUserLanguage(const char* def) {
    const char* chosen = def ? def : "en";
    if (const char* name = preferred_localisation()) {
        for (const LanguageName& l : kLanguages) {
            if (zString::strcasecmp(name, l.name) == 0) {
                if (l.code) chosen = l.code;
                break;
            }
        }
    }
    chosen = restrictToLanguages(chosen);
    strncpy(fUserLanguage, chosen, sizeof(fUserLanguage) - 1);
    fUserLanguage[sizeof(fUserLanguage) - 1] = 0;
    return fUserLanguage;
}

const char* ePatois::restrictToLanguages(const char* code) const {
    if (!code) return "en";
    if (fRestriction.Length() == 0 || strstr(fRestriction.Str(), code)) return code;
    return "en";
}

void ePatois::LoadLanguage(const char* code) {
    if (!code || !*code) code = "en";
    // Lookups hand out the table's own texts: the old table goes only now.
    fTable.reset(new zStrStr);
    fCurrentLanguage = code;
    if (fBasePath.Length()) read_family(fBasePath);
    if (fSecondBase.Length()) read_family(fSecondBase);
}

void ePatois::read_family(const char* base) {
    size_t baseLength = strlen(base);
    if (baseLength < 2) return;
    zString prefix(base, static_cast<unsigned>(baseLength - 2));
    zFSPath folder(base);
    folder.GoParent();
    std::unique_ptr<zDirectory> lister(zDirectory::Factory());
    if (!lister || lister->Open(folder.Length() ? folder.Str() : "/") != 0) return;
    zString name;
    unsigned attributes = 0;
    while (lister->GetNextFile(name, &attributes, true) == 0) {
        if (attributes & zDirectory::kIsDirectory) continue;
        if (!name.StartsWith(prefix)) continue;
        zFileStream file(name, zStream::kRead | zStream::kSeek);
        if (file.Open() == 0) LoadTable(file);
    }
    lister->Close();
}

int ePatois::LoadTable(zStream& stream) {
    zRecord file;
    if (zXML::ParseStream(zXML::kAttributes, &file, stream) != 0) return -1;
    char xpath[160];
    snprintf(xpath, sizeof xpath, "/patois/language[@id='%s']", fCurrentLanguage.Str());
    if (const zRecord* entries = zXPath::Exact(static_cast<const zRecord&>(file), xpath))
        add_entries(*entries);
    return 0;
}

void ePatois::add_entries(const zRecord& language) {
    for (int i = 0; i < language.ChildCount(); ++i) {
        const zRecord* entry = language.Child(i);
        const char* key = entry->AsCString(zRecord::kXMLTagID, nullptr);
        if (!key || !*key) continue;
        const char* text = entry->ExistsName("mac") ? entry->AsCString("mac", nullptr) : nullptr;
        if (!text) text = entry->ExistsName("s") ? entry->AsCString("s", nullptr) : nullptr;
        if (!text) continue;
        zString filled(text);
        filled.ReplaceString("#APPLICATION_NAME#", fAppName);
        filled.ReplaceString("#APPLICATION_PRO_NAME#", fProName);
        filled.ReplaceString("#APPLICATION_STD_NAME#", fStdName);
        filled.ReplaceString("#APPLICATION_LITE_NAME#", fLiteName);
        filled.ReplaceString("#COMPANY_NAME#", fCompany);
        filled.ReplaceString("#SUPPORT_EMAIL#", fSupportEmail);
        filled.ReplaceString("#COMPANY_WEBSITE#", fWebsite);
        fTable->Add(key, filled);
    }
}

namespace {

// Keys are words joined by underscores; other texts (titles written out, "+")
// are shown as they are and are no missing key.
bool looks_like_key(const char* text) {
    if (!((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z'))) return false;
    bool joined = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '_')
            joined = true;
        else if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    }
    return joined;
}

} // namespace

const char* ePatois::LookupKey(const char* key) {
    if (!key) return nullptr;
    const char* text = fTable->Lookup(key, nullptr);
    if (text) return text;
    // A key the code names without a text shows raw on the screen: said once
    // in the trace log, so that a missing text is found.
    if (*key && CurrentLanguage() && *CurrentLanguage() && looks_like_key(key)) {
        static std::mutex reportedLock;
        static std::set<std::string> reported;
        const std::lock_guard<std::mutex> hold(reportedLock);
        if (reported.insert(key).second)
            zTrace::Default()->TraceNote("missing resource: localisation key %s\n", key);
    }
    return key;
}
