#pragma once

#include <memory>

#include "zString.h"

class zRecord;
class zStrStr;
class zStream;

// The localisation tables: one process-wide object that picks the user's
// language, loads every "patois" table file of the family for that language,
// fills the product placeholders into the texts and answers lookups by key.
// A key without a text answers with itself.
class ePatois {
public:
    // Module boot: (re)creates the singleton; Shutdown deletes it.
    static void Startup();
    static void Shutdown();
    // The singleton, made on first use.
    static ePatois* Default();
    // The looked-up text of the default object (the key itself when there is none).
    static const char* Lookup(const char* key);

    ePatois();
    ~ePatois();
    ePatois(const ePatois&) = delete;
    ePatois& operator=(const ePatois&) = delete;

    // Takes the product values of the app-info record and the family's base
    // path (the path of a table file with its extension removed).
    void Initialize(const zRecord& appInfo, const char* basePath);
    // Chooses, stores and returns the user's language (def when the system
    // prefers none of the known ones).
    const char* GetUserLanguage(const char* def);
    // Replaces the table with the texts of that language (null or "": "en").
    void LoadLanguage(const char* code);
    // Adds the texts of the current language from one table file read from
    // the stream; -1 (nothing added) when it does not parse.
    int LoadTable(zStream& stream);
    // The key's text, the key itself when it has none, null for null.
    const char* LookupKey(const char* key);
    const char* CurrentLanguage() const { return fCurrentLanguage.Str(); }
    const char* CurrentRegion() const { return fRegion.Str(); }
    const char* UserLanguage() const { return fUserLanguage; }
    // The code when no restriction is set or the restriction holds it, else "en".
    const char* restrictToLanguages(const char* code) const;

    // The system's preferred languages as locale names ("fr_FR.UTF-8", "de"),
    // most preferred first; replaceable so the choice can be checked.
    static void SetPreferredLanguagesForTesting(const char* colonSeparated);

private:
    void read_family(const char* base);
    void add_entries(const zRecord& language);

    zString fBasePath;
    zString fCurrentLanguage{"en"};
    zString fAppName, fStdName, fProName, fLiteName, fCompany, fSupportEmail, fWebsite;
    zString fSecondBase;
    zString fRestriction;
    char fUserLanguage[8] = {'e', 'n', 0, 0, 0, 0, 0, 0};
    std::unique_ptr<zStrStr> fTable;
    zString fRegion;
};
