#pragma once

#include <string>

class gxCredentialStore;
class zRecord;
class zString;

// The base of the social-network clients the timeline fetches posts from:
// names of the stored account tokens, the fetched posts (one child record per
// post) and the signed-in user name.
class gxSocialNetwork {
public:
    gxSocialNetwork();
    virtual ~gxSocialNetwork();
    gxSocialNetwork(const gxSocialNetwork&) = delete;
    gxSocialNetwork& operator=(const gxSocialNetwork&) = delete;

    virtual bool tryLoggingIn(bool authorize) = 0;
    virtual bool tryLoggingInWithDifferentCredential(bool authorize) = 0;
    virtual bool logIn(bool authorize) = 0;
    virtual bool finalizeAuthorization(const char* pin, zString& screenName) = 0;

    void SetGUIDPrefix(const char* prefix);
    const char* GUIDPrefix() const { return fGUIDPrefix.c_str(); }
    // Token item names: the temporary folder, the GUID prefix and the suffix.
    void setupOAuthFileNames(const char* keySuffix, const char* secretSuffix);
    const char* TokenKeyName() const { return fTokenKeyName.c_str(); }
    const char* TokenSecretName() const { return fTokenSecretName.c_str(); }
    void SetUserName(const char* name) { fUserName = name ? name : ""; }
    const char* UserName() const { return fUserName.c_str(); }
    zRecord& Posts() { return *fPosts; }

    // The first child record tagged so ('xTag': a JSON member, a settings section), or null.
    static const zRecord* TaggedChild(const zRecord& record, const char* tag);
    // ASCII letters in upper case (the comparisons of posts and user names).
    static std::string UpperCase(std::string text);

    // HTML entities of post texts replaced by their UTF-8 characters.
    static std::string convertHTTPEscapedCharsToNormalChars(const char* text);

    // The process's credential store (not owned; null: none, tokens then
    // last only as long as the process).
    static void SetCredentialStore(gxCredentialStore* store);
    // How authorisation pages are shown (null: the user's web browser).
    static void SetBrowserOpener(void (*open)(const char* url));

protected:
    // The stored token of the name; false when the credential store lacks it.
    bool stored_token(const std::string& name, std::string& value) const;
    // The first word of the file of that path (the form of earlier installations).
    static std::string legacy_token(const std::string& name);
    void store_token(const std::string& name, const char* value);
    void forget_token(const std::string& name);
    static void open_in_browser(const char* url);

    std::string fTokenKeyName;
    std::string fTokenSecretName;
    std::string fGUIDPrefix;
    std::string fUserName;
    zRecord* fPosts;
};
