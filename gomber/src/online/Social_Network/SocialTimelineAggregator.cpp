#include "Social_Network/SocialTimelineAggregator.h"

#include "Social_Network/gxTwitter.h"
#include "zRecord.h"
#include "zString.h"
#include "zTime.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string upper(const char* text) {
    return gxSocialNetwork::UpperCase(text ? text : "");
}

const zRecord* tagged_child(const zRecord& record, const char* tag) {
    return gxSocialNetwork::TaggedChild(record, tag);
}

bool same_origin(const zRecord& entry, const char* origin) {
    return strcasecmp(entry.AsCString(SocialTimelineAggregator::kOrigin, ""), origin) == 0;
}

// The first entry of the list with the id; null unless its origin is the given one.
zRecord* find_entry(zRecord* list, const char* postId, const char* origin) {
    if (!list || !postId) return nullptr;
    for (zRecord* entry : list->ChildList())
        if (std::strcmp(entry->AsCString("post_id", ""), postId) == 0)
            return std::strcmp(entry->AsCString(SocialTimelineAggregator::kOrigin, ""),
                               origin ? origin : "") == 0
                       ? entry
                       : nullptr;
    return nullptr;
}

} // namespace

SocialTimelineAggregator::SocialTimelineAggregator() : fTwitter(new gxTwitter()), fAll(new zRecord()) {}

SocialTimelineAggregator::~SocialTimelineAggregator() {
    forget_search();
    forget_shown();
}

void SocialTimelineAggregator::forget_search() {
    delete fSearch;
    fSearch = nullptr;
}

void SocialTimelineAggregator::forget_shown() {
    if (fShown != fAll.get()) delete fShown;
    fShown = nullptr;
}

void SocialTimelineAggregator::setUp(const zRecord& settings) {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    fGUIDPrefix = settings.AsCString("GUID_prefix", "");
    fUseTwitter = settings.AsBool("use_twitter", false);
    fUseFacebook = settings.AsBool("use_facebook", false);
    (void)tagged_child(settings, "facebook_setting"); // looked up; no client uses it
    fPendingSetup = std::make_unique<zRecord>(settings);
    // A fetch in progress takes the settings when it is done.
    std::unique_lock<std::mutex> client(fClientLock, std::try_to_lock);
    if (client.owns_lock()) apply_pending();
}

void SocialTimelineAggregator::apply_pending() {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    if (fPendingSetup) {
        const zRecord& settings = *fPendingSetup;
        fTwitter->SetGUIDPrefix(settings.AsCString("GUID_prefix", ""));
        if (settings.AsBool("use_twitter", false))
            if (const zRecord* twitter = tagged_child(settings, "twitter_setting")) {
                fTwitter->SetUserName(twitter->AsCString("username", ""));
                fTwitter->SetFeedType(twitter->AsInt32("feedType", 0));
                fTwitter->SetSearchString(twitter->AsCString("searchString", ""));
            }
        fPendingSetup.reset();
    }
    if (fPendingClear) fTwitter->clearAllSinceMaxValues();
    fPendingClear = false;
}

bool SocialTimelineAggregator::logIn(bool& twitterOk, bool& facebookOk) {
    if (!twitterOk) return false;
    std::lock_guard<std::mutex> client(fClientLock);
    apply_pending();
    twitterOk = fTwitter->tryLoggingIn(false);
    return twitterOk && facebookOk;
}

bool SocialTimelineAggregator::tryLoggingInWithDifferentCredential(int account, bool authorize) {
    std::unique_lock<std::mutex> client(fClientLock, std::try_to_lock);
    if (!client.owns_lock()) return false; // a fetch is running
    apply_pending();
    return account == 0 ? fTwitter->tryLoggingInWithDifferentCredential(authorize) : false;
}

bool SocialTimelineAggregator::finalizeAuthorization(const char* pin, zString& screenName) {
    std::unique_lock<std::mutex> client(fClientLock, std::try_to_lock);
    if (!client.owns_lock()) return false;
    return fTwitter->finalizeAuthorization(pin, screenName);
}

zRecord* SocialTimelineAggregator::getNewConvertedEntry(const zRecord& post, const char* origin) {
    auto* entry = new zRecord();
    const long long when = post.AsInt64("created_since1970", 0);
    entry->SetCString("post_id", post.AsCString("id_str", ""));
    entry->SetCString(kOrigin, origin);
    entry->SetInt64("created_since1970", when);
    zString date, time;
    zTime::AsDateString(date, when, 0);
    zTime::AsTimeString(time, when, 0);
    entry->SetCString(kTime, (std::string(date.Str()) + " " + time.Str()).c_str());
    entry->SetCString(kName, post.AsCString("screen_name", ""));
    entry->SetCString(kMessage, post.AsCString("text", ""));
    entry->SetCString("profile_img_url", post.AsCString("profile_image_url", ""));
    entry->SetBool(kSelected, false);
    entry->SetBool(kDisplayed, false);
    entry->SetBool(kDeleting, false);
    entry->SetBool(kLive, false);
    return entry;
}

int SocialTimelineAggregator::collectPosts(bool& twitterFailed, bool& facebookFailed, bool newer) {
    twitterFailed = false;
    facebookFailed = false;
    int error = 0;
    std::lock_guard<std::mutex> client(fClientLock);
    apply_pending();
    bool useTwitter = false, useFacebook = false;
    {
        std::lock_guard<std::recursive_mutex> hold(fListLock);
        useTwitter = fUseTwitter;
        useFacebook = fUseFacebook;
    }
    // The exchange itself runs without the lists' lock.
    const bool ok = useTwitter && fTwitter->refresh(newer, error);
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    if (useTwitter) {
        if (fShown == fAll.get()) fShown = nullptr;
        if (ok) {
            int at = 0;
            for (const zRecord* post : fTwitter->Posts().ChildList()) {
                zRecord* entry = getNewConvertedEntry(*post, "Twitter");
                if (newer)
                    fAll->AddChild(entry, at++);
                else
                    fAll->AddChild(entry);
            }
        } else {
            twitterFailed = true;
        }
    } else if (fShown == fAll.get()) {
        fShown = nullptr;
    }
    if (useFacebook) facebookFailed = true;
    return error;
}

zRecord* SocialTimelineAggregator::choosePostsFromSelectedSNS(int selection) {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    forget_search();
    if (selection == kSNSAll) {
        forget_shown();
        fShown = fAll.get();
    } else {
        forget_shown();
        if ((selection == kSNSTwitter || selection == kSNSFacebook) && fAll->HasChildren()) {
            const char* origin = selection == kSNSTwitter ? "twitter" : "facebook";
            fShown = new zRecord();
            for (const zRecord* entry : fAll->ChildList())
                if (same_origin(*entry, origin)) fShown->AddChild(new zRecord(*entry));
        }
        if (!fShown) fShown = new zRecord();
    }
    fListKind = kListShown;
    return fShown;
}

zRecord* SocialTimelineAggregator::getSearchedPosts(const char* text) {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    std::string wanted = text ? text : "";
    if (!fShown) fShown = fAll.get();
    if (trimString(wanted)) {
        forget_search();
        fListKind = kListShown;
        return fShown;
    }
    forget_search();
    fSearch = new zRecord();
    const std::string needle = upper(wanted.c_str());
    for (const zRecord* entry : fShown->ChildList())
        if (fUseTwitter && same_origin(*entry, "twitter") &&
            upper(entry->AsCString(kMessage, "")).find(needle) != std::string::npos)
            fSearch->AddChild(new zRecord(*entry));
    fListKind = kListSearch;
    return fSearch;
}

void SocialTimelineAggregator::deleteAllPosts() {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    forget_search();
    forget_shown();
    fAll->RemoveAndDeleteAllChildren();
    fPendingClear = true;
    std::unique_lock<std::mutex> client(fClientLock, std::try_to_lock);
    if (client.owns_lock()) apply_pending();
}

void SocialTimelineAggregator::deletePost(const char* postId, const char* origin) {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    zRecord* lists[] = {fSearch, fShown != fAll.get() ? fShown : nullptr, fAll.get()};
    for (zRecord* list : lists)
        if (zRecord* entry = find_entry(list, postId, origin)) delete list->RemoveChildPtr(entry);
}

void SocialTimelineAggregator::setPostSelected(const char* postId, const char* origin, bool selected,
                                               bool alsoDisplay) {
    std::lock_guard<std::recursive_mutex> hold(fListLock);
    zRecord* lists[] = {fSearch, fShown != fAll.get() ? fShown : nullptr, fAll.get()};
    for (zRecord* list : lists)
        if (zRecord* entry = find_entry(list, postId, origin)) {
            entry->SetBool(kSelected, selected);
            if (alsoDisplay) {
                entry->SetBool(kDisplayed, selected);
                entry->SetBool(kLive, selected);
            }
        }
}

bool SocialTimelineAggregator::trimString(std::string& text) {
    size_t first = 0;
    while (first < text.size() && is_blank(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && is_blank(text[last - 1]))
        --last;
    text = text.substr(first, last - first);
    return text.empty();
}
