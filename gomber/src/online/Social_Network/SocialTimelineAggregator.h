#pragma once

#include <memory>
#include <mutex>
#include <string>

class gxTwitter;
class zRecord;
class zString;

// Between the social-network clients and the timeline window: reads the
// document's social-media settings, drives the Twitter client, keeps every
// post fetched since the window opened as grid entries (newest first) and
// answers the list to show (all posts, one network's, or a search's). One per
// main document window. The lists are guarded by ListLock (callers hold it
// while they use a list answered to them); the network client by a lock of
// its own, so a fetch in progress never holds the lists, and sign-in calls
// made while a fetch runs answer false at once rather than wait.
class SocialTimelineAggregator {
public:
    // Network selections.
    enum SelectedSNS : int { kSNSNone = 0, kSNSTwitter = 1, kSNSFacebook = 2, kSNSAll = 3 };
    // Which list was answered last.
    enum : int { kListShown = 1, kListSearch = 2 };
    // Grid entry keys held by four-character ids.
    static constexpr unsigned kOrigin = 0x73737263;    // 'ssrc'
    static constexpr unsigned kTime = 0x7374696D;      // 'stim'
    static constexpr unsigned kName = 0x736E616D;      // 'snam'
    static constexpr unsigned kMessage = 0x736D7367;   // 'smsg'
    static constexpr unsigned kSelected = 0x5053656C;  // 'PSel'
    static constexpr unsigned kDisplayed = 0x50446973; // 'PDis'
    static constexpr unsigned kDeleting = 0x5044656C;  // 'PDel'
    static constexpr unsigned kLive = 0x504C6976;      // 'PLiv'

    SocialTimelineAggregator();
    ~SocialTimelineAggregator();
    SocialTimelineAggregator(const SocialTimelineAggregator&) = delete;
    SocialTimelineAggregator& operator=(const SocialTimelineAggregator&) = delete;

    void setUp(const zRecord& settings);
    bool logIn(bool& twitterOk, bool& facebookOk);
    bool tryLoggingInWithDifferentCredential(int account, bool authorize);
    bool finalizeAuthorization(const char* pin, zString& screenName);
    // Fetches newer or older posts; answers the client's error number (0: none).
    int collectPosts(bool& twitterFailed, bool& facebookFailed, bool newer);
    // The list for the selection (never null; owned by the aggregator).
    zRecord* choosePostsFromSelectedSNS(int selection);
    // The shown list's Twitter entries whose message holds the text (any
    // case); the shown list itself for a text of white space only.
    zRecord* getSearchedPosts(const char* text);
    void deleteAllPosts();
    void deletePost(const char* postId, const char* origin);
    void setPostSelected(const char* postId, const char* origin, bool selected, bool alsoDisplay);
    // Strips blanks, tabs, line feeds and carriage returns at both ends;
    // true when nothing else was in the text.
    static bool trimString(std::string& text);
    // A post record of a client as a grid entry (caller owns it).
    static zRecord* getNewConvertedEntry(const zRecord& post, const char* origin);

    // Held around every use of the lists and of the lists answered (recursive).
    std::recursive_mutex& ListLock() { return fListLock; }

    bool UsesTwitter() const { return fUseTwitter; }
    bool UsesFacebook() const { return fUseFacebook; }
    int ListKind() const { return fListKind; }
    const zRecord& AllPosts() const { return *fAll; }
    gxTwitter& Twitter() { return *fTwitter; }

private:
    void forget_search();
    // Settings and a start-over the client takes when no fetch holds it.
    void apply_pending();
    void forget_shown();

    bool fUseTwitter = false;
    bool fUseFacebook = false;
    std::string fGUIDPrefix;
    std::unique_ptr<gxTwitter> fTwitter;
    std::unique_ptr<zRecord> fAll;
    zRecord* fShown = nullptr; // fAll itself, or an owned copy
    zRecord* fSearch = nullptr;
    int fListKind = kListShown;
    std::recursive_mutex fListLock;
    std::mutex fClientLock;
    std::unique_ptr<zRecord> fPendingSetup;
    bool fPendingClear = false;
};
