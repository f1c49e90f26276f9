#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class zRecord;

// What a sign-in delivers.
struct gxOAuth2Authorization {
    std::string accessToken;
    std::string refreshToken;
    std::string email;
};

// OAuth 2.0 sign-in of an installed application: the authorisation-code grant
// with PKCE through the system browser and a redirect to a loopback port of
// this process, and the renewal of a saved authorisation through its refresh
// token. The authorisation is saved in the user's keychain under an item name
// and the client identifier (never in a file of ours or in the trace). Each
// sign-in runs on a thread of its own and ends in exactly one completion call
// on that thread (also when cancelled).
class gxOAuth2SignIn : public std::enable_shared_from_this<gxOAuth2SignIn> {
public:
    // The keychain item of the video service's authorisation.
    static constexpr const char* kKeychainItem = "Halvane: Vidmoor Live";
    static constexpr const char* kInitialPage =
        "<html><body><div align=center>Loading sign-in page...</div></body></html>";
    // Errors of a completion.
    enum : int {
        kOK = 0,
        kErrCancelled = -1,
        kErrTimeout = -2,
        kErrDenied = -3, // the provider answered with an error
        kErrToken = -4,  // the token endpoint refused or gave no token
        kErrSetup = -5,  // no loopback port, no browser, or settings missing
    };

    struct Config {
        std::string authorizeURL;
        std::string tokenURL;
        std::string clientID;
        std::string clientSecret;
        std::string scope;
        std::string itemName;
    };
    using Completion = std::function<void(const gxOAuth2Authorization* authorization, int error)>;
    // Opens an address in the browser: 0 on success.
    typedef int (*BrowserOpener)(const char* url);

    explicit gxOAuth2SignIn(const Config& config);
    ~gxOAuth2SignIn();

    // The saved authorisation (refresh token and e-mail); false when there is none.
    static bool LoadSaved(const Config& config, gxOAuth2Authorization& out);
    static void RemoveSaved(const Config& config);
    static bool Save(const Config& config, const gxOAuth2Authorization& authorization);

    // Renews the saved authorisation: a new access token from its refresh token.
    void AuthorizeSilently(const gxOAuth2Authorization& saved, Completion completion);
    // Opens the provider's sign-in page in the browser and waits for its
    // answer on the loopback port; keepSignedIn saves the authorisation.
    void ShowSignIn(bool keepSignedIn, Completion completion);
    // Ends a running sign-in (its completion reports kErrCancelled) and
    // waits for its thread.
    void Cancel();

    // The browser (xdg-open by default) and the wait for the user's answer.
    static void SetBrowserOpener(BrowserOpener opener);
    static void SetInteractiveTimeout(int seconds);

    // The parts of the sign-in that deal with outside text.
    // Base64url of the SHA-256 digest, without padding (the PKCE challenge).
    static std::string ChallengeForVerifier(const std::string& verifier);
    static std::string SHA256Hex(const std::string& bytes);
    // A query parameter of a request target ("/?code=a&state=b"), decoded; false when absent.
    static bool QueryValue(const std::string& target, const char* name, std::string& out);
    // The "email" claim of an ID token's payload; false when it has none.
    static bool EmailFromIDToken(const std::string& idToken, std::string& email);
    // The token endpoint's JSON answer; false when it holds no access token.
    static bool ParseTokenAnswer(const char* json, gxOAuth2Authorization& out);

private:
    void run_interactive(bool keepSignedIn);
    void run_silent(gxOAuth2Authorization saved);
    // POSTs the form to the token endpoint; the answer's body, or false.
    bool post_form(const std::string& form, std::string& answer);
    // Waits for the browser's redirect on the listening socket: the code, or an error.
    int wait_for_code(int listener, int port, const std::string& authorizeURL, const std::string& state,
                      std::string& code);
    void finish(const gxOAuth2Authorization* authorization, int error);

    Config fConfig;
    Completion fCompletion;
    std::atomic<bool> fCancelled{false};
    std::mutex fLock;
    std::thread fThread;
};

// The delegate of one sign-in: keeps a copy of the caller's request record
// (whose 'what' is the sign-in kind) and the observer, and turns the
// component's answer into the sign-in result record posted to that observer.
class HVOAuth2CallbackController {
public:
    HVOAuth2CallbackController(const zRecord& record, int observerID);
    ~HVOAuth2CallbackController();

    // Starts a sign-in (renewing the saved authorisation when asked and
    // possible, the browser sign-in otherwise); the result goes to the observer.
    static std::shared_ptr<gxOAuth2SignIn> Start(const zRecord& request, int observerID, bool useSaved);

    void SheetCompletion(const gxOAuth2Authorization* authorization, int error);
    void SilentCompletion(const gxOAuth2Authorization* authorization, int error);
    // Adds the result record ("error" 0 with the tokens, or 1) to the kept
    // record and posts a copy of it to the observer.
    static void AuthenticateOAuth2(zRecord& kept, const gxOAuth2Authorization* authorization, int observerID);

    HVOAuth2CallbackController(const HVOAuth2CallbackController&) = delete;
    HVOAuth2CallbackController& operator=(const HVOAuth2CallbackController&) = delete;

private:
    std::unique_ptr<zRecord> fKept;
    int fObserverID;
};
