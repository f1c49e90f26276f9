#pragma once

class gxDocument;
class zRecord;

// The per-document section "riverlet_prefs" in which the Riverlet sign-in and
// recording choices are kept: children tagged "login" ("rememberMe",
// "userName", "rememberPwd", "userPwd" in protected form), "settings"
// ("channelCode", "encoding_preset") and "recording" ("recordToRiverlet").
class RiverletDocPrefs {
public:
    static constexpr const char* kSection = "riverlet_prefs";

    explicit RiverletDocPrefs(gxDocument& document) : fDocument(document) {}

    // A copy of the child named so; an empty record when there is none.
    void Get(const char* name, zRecord& out);
    // Replaces (or adds) the child, writes the section back and marks the document changed.
    void Set(const char* name, const zRecord& record);
    // Writes only when the value changes.
    void SetBool(const char* name, const char* key, bool value);
    bool AsBool(const char* name, const char* key);

private:
    gxDocument& fDocument;
};
