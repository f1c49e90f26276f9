#pragma once

#include <map>
#include <string>

namespace Orvelle::Kiv {

// Read-only preferences of one domain. The values of the current user are the
// XML property list "<domain>.plist" in the user's Preferences folder
// ($XDG_CONFIG_HOME, default ~/.config); those of every user on this host are
// the same file in /etc/xdg.
class Preferences {
public:
    Preferences(const char* domain, bool currentUser = true);
    ~Preferences();

    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The key's value when it is a number (read as a signed 32-bit integer),
    // otherwise the default. Never fails.
    int GetInteger(const char* key, int defaultValue);
    // True and the text when the key's value is a string.
    bool GetString(const char* key, std::string& value);

    // Reads the domain's file again on the next lookup.
    void Synchronize();

    // The file that holds the domain's values; empty when there is none.
    std::string GetPath() const;

    struct Value {
        enum Kind { Number, Text, Other } kind = Other;
        int number = 0;
        std::string text;
    };

    // Parses the top-level dictionary of a property list; false when the text
    // is not one (the values found up to the fault are kept).
    static bool ParsePropertyList(const std::string& text, std::map<std::string, Value>& values);

private:
    void Load();

    std::string domain;
    bool currentUser;
    bool loaded = false;
    std::map<std::string, Value> values;
};

} // namespace Orvelle::Kiv
