#pragma once

// The code every source-SDK plug-in compiles in: the host's localisation and preference callbacks,
// kept in one record per plug-in, and the URL, address and reachability routines of the plug-ins.

#include <mutex>
#include <string>

#include "HVPSourceSDK.h"

#define HVP_EXPORT extern "C" __attribute__((visibility("default")))

namespace CSDK {

class CommonSDKVariables {
public:
    static CommonSDKVariables* _instance;
    static int _initCount;

    std::recursive_mutex localizeLock;
    HVP_LocalizeStringCallback localize = nullptr;
    std::recursive_mutex preferenceLock;
    HVP_GetPreferenceCallback getPreference = nullptr;
    HVP_SetPreferenceCallback setPreference = nullptr;
    void* preferenceContext = nullptr;
};

// The common variables; made when asked to and missing (without counting a user).
CommonSDKVariables* variables(bool make);

// Creates the common variables, or counts one more user of them.
void initialize();
bool isInitialized();
// Drops one user; the last one deletes the variables. The new count.
int uninitialize();

const char* TranslateString(const char* key);
bool isPreferencesRegistered();
// The host's value of the key in a buffer of the C allocator (the caller frees it).
bool getPreferences(const char* key, char*& value, int* length);
bool setPreferences(const char* key, const char* value);
bool removePreferences(const char* key);

bool getURLString(const std::string& url, std::string* scheme, std::string* host, std::string* path,
                  int* port, std::string* user, std::string* password);
bool resolveHostName(const std::string& host, std::string** addresses, unsigned& count);
bool getIPAddresses(const std::string& url, std::string** addresses, unsigned& count);
void freeResolvedIP_Addresses(std::string*& addresses);
bool compareIPAddress(const std::string& url1, const std::string& url2);
bool ipAddressToMacAdress(const std::string& ip, std::string& mac);
std::string getMacAddress(const std::string& url);
bool isAddressReachable(const std::string& ip, short port, int seconds);
bool isHostReachable(const std::string& host, short port, int seconds);
bool isURLReachable(const std::string& url, short port, int seconds);
// Hands text to the host by the two-call protocol: without a buffer the size (the text's length
// plus extra); with one the text, NUL-terminated, cut to the buffer. A host that hands back at
// least the size it was told gets the whole text.
void giveText(const std::string& text, char* buffer, int* length, int extra);
const char* sprintf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool convertUTF8toUnicode(std::string& text);

// The MAC address of an address in an ARP table in the text form of /proc/net/arp.
bool macAddressFromTable(const std::string& table, const std::string& ip, std::string& mac);

} // namespace CSDK
