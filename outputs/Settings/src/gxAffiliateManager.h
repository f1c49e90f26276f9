#pragma once

#include <string>

class gxAppFunctions;
class zRecord;

// The partners whose streaming destinations the program offers: a list
// fetched over HTTPS at start-up, kept in memory, and cached enciphered (under
// a key bound to this machine) in the preferences for when the server cannot
// be reached. One process-wide manager, used on the main thread.
class gxAffiliateManager {
public:
    // The cache key's own part (the machine's hardware address follows it);
    // the app-info "affiliateCacheKey" replaces it.
    static constexpr const char* kKeyPrefix = "hv-partner-list";
    // Below the server's base address.
    static constexpr const char* kListPath = "/application-content/halvane/xml/affiliates_1_2.xml";
    static constexpr int kTimeoutSeconds = 5;

    // Makes the manager (which fetches the list) unless one exists.
    static void Startup(gxAppFunctions* app);
    static void Shutdown();
    static bool IsInitialized();
    static gxAffiliateManager* Default();
    // Later fetches use the test server.
    static void BeginTestMode();

    explicit gxAffiliateManager(gxAppFunctions* app);
    ~gxAffiliateManager();

    // Fetches the list, or restores the cached one: 0, or -1 with no list.
    int Refresh();
    unsigned Count() const;
    // Texts belong to the manager and live until the next Refresh or Shutdown;
    // null for an index out of range or a missing attribute.
    const char* GetAffiliateID(unsigned index) const;
    const char* GetAffiliateName(unsigned index) const;
    const char* GetDestinationUrl(unsigned index) const;
    float GetDestinationVersion(unsigned index) const;
    bool IsDestinationVisibleByDefault(unsigned index) const;
    int AffiliateIndexByID(const char* id) const;
    const char* GetAffiliateBrandingImage(const char* id) const;
    const char* GetAffiliateBrandingUrl(const char* id) const;

    // The cache text of a list under a key text (every byte of it counts), and back.
    static std::string Encipher(const std::string& text, const std::string& keyText);
    static bool Decipher(const std::string& hex, const std::string& keyText, std::string& text);

    gxAffiliateManager(const gxAffiliateManager&) = delete;
    gxAffiliateManager& operator=(const gxAffiliateManager&) = delete;

private:
    const zRecord* affiliate(unsigned index) const;
    const zRecord* destination(unsigned index) const;
    bool take_cached();
    std::string key_text() const;

    gxAppFunctions* fApp;
    zRecord* fList;
};
