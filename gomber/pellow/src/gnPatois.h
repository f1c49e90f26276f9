#pragma once

#include <memory>
#include <string>

class zRecord;
class zStrStr;

// The program's texts: one process-wide table from "gn_" keys to the texts
// of the user's language, read from the localisation files next to the
// program. A key without text shows the key itself.
class gnPatois {
public:
    gnPatois();
    ~gnPatois();
    gnPatois(const gnPatois&) = delete;
    gnPatois& operator=(const gnPatois&) = delete;

    static gnPatois* Default();
    // Discards the default instance and makes a new one.
    static gnPatois* Startup();
    static void Shutdown();

    // Placeholder values, a second set of files and a language restriction
    // from an application-information record; `basePath` is the first file.
    void Initialize(const zRecord& appInfo, const char* basePath);
    void SetBasePath(const char* path);
    // The user's language code, `defaultCode` when the preferred language is
    // not one of ours; the answer is this instance's buffer.
    const char* GetUserLanguage(const char* defaultCode);
    // A new table for the code (empty or null: "en").
    void LoadLanguage(const char* code);
    // The key's text, the key itself without one; null for null.
    const char* Lookup(const char* key);
    const char* CurrentLanguage() const { return fCurrentLanguage.c_str(); }
    void Print();

private:
    void load_family(const std::string& base);
    void load_file(const char* path, const char* xpath);
    void add_entries(const zRecord& language);

    std::string fBasePath, fCurrentLanguage = "en";
    std::string fName, fStdName, fProName, fLiteName, fCompany, fSupportEmail, fWebsite, fBaseOEM, fRestrict;
    char fLanguageCode[9] = "en";
    std::unique_ptr<zStrStr> fTable;
};
