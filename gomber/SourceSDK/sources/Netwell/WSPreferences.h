#pragma once

// The network-camera plug-in's own preferences as one XML document: which discovery methods are on
// and the cameras the operator authenticated, with their user names. Passwords never enter the
// document: they are kept in the keychain (WSAuthStorage).

#include <iosfwd>
#include <map>
#include <mutex>
#include <string>

class WSPreferences {
public:
    struct WSAuthentication {
        std::string id, mac, name, type, userName, password;
    };

    WSPreferences();
    ~WSPreferences();

    void resetPrefData();
    bool loadPreferencesData(const char* text, int length);
    bool loadPreferencesStream(std::istream& in);
    bool loadPreferencesFile(const std::string& path);
    // The document in a libxml2 buffer (free it with xmlFree) and its size; null on failure.
    char* serializeData(int& size);
    bool serializeStream(std::ostream& out);
    bool serializeFile(const std::string& path);

    float getPreferencesFileVersion() const { return fVersion; }
    static float getPreferencesCurrentVersion() { return 4.0f; }

    void setEnableAll(bool enable);
    void enableONVIF(bool enable);
    void enableBonjour(bool enable);
    bool isONVIFEnabled() const;
    bool isBonjourEnabled() const;
    unsigned discoveryFlags() const;

    void setONVIFServiceInfo(const std::string& id, const std::string& mac, const std::string& name,
                             const std::string& type, const std::string& userName, const std::string& password);
    int getSavedServiceCount() const;
    std::string getServiceWithIndex(int index) const;
    std::string getMacAddressWithService(const std::string& id) const;
    std::string getNameWithService(const std::string& id) const;
    std::string getTypeWithService(const std::string& id) const;
    bool getAuthenticationWithService(const std::string& id, std::string& userName, std::string& password) const;

private:
    void read_services(void* authentication);

    mutable std::recursive_mutex fLock;
    float fVersion = 0;
    unsigned fFlags = 0xffff;
    std::map<std::string, WSAuthentication> fServices;
};
