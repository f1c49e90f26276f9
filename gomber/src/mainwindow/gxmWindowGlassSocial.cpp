// The main window's social posts: a post pushed into the titles of the live
// and preview shows, the queue of posts that rotates through them, the
// timeline window and the account dialog it opens, and the social title shot.
#include "gxmWindowGlass.h"

#include "Social_Network/SocialTimelineAggregator.h"
#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bOrimUtils.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxSocialMediaGlass.h"
#include "gxTwitterSettingsGlass.h"
#include "roTheater.h"
#include "zTrace.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kName = z4CC("name");
constexpr unsigned kValu = z4CC("valu");
constexpr const char* kSocialTitleID = "default_social_media";

void add_expression(zRecord& expressions, const char* name, const char* value) {
    auto* e = new zRecord;
    e->SetCString(kName, name);
    e->SetCString(kValu, value ? value : "");
    expressions.AddChild(e);
}

bool same_nonempty(const char* a, const char* b) {
    return a && b && *a && *b && strcasecmp(a, b) == 0;
}

// Whether a record of the description (at any depth) carries the name.
bool holds_named(const zRecord& record, const char* name) {
    for (const zRecord* child : record.ChildList())
        if (std::strcmp(child->AsCString("name", ""), name) == 0 || holds_named(*child, name)) return true;
    return false;
}

// Makes the window foremost unless it already is; false (and the id set to -1
// when it named a closed window) when there is no such window.
bool bring_to_front(eWindowManager* manager, int& windowID) {
    if (windowID == -1 || !manager) return false;
    if (manager->IsWindowForemost(windowID)) return true;
    if (manager->MakeWindowForemost(windowID) != 0) {
        windowID = -1;
        return false;
    }
    return true;
}

} // namespace

zRecord* gxmWindowGlass::NewBlankSocialPost() {
    auto* post = new zRecord;
    post->SetCString(SocialTimelineAggregator::kName, "");
    post->SetCString(SocialTimelineAggregator::kMessage, "");
    post->SetCString(SocialTimelineAggregator::kOrigin, "twitter");
    post->SetCString("profile_img_url", "");
    return post;
}

// What the programme's render engine now holds for the social expressions.
void gxmWindowGlass::trace_title_expressions(gxDocument& d) {
    if (!d.LiveShow()) return;
    long long stamp = 0;
    zRecord held;
    if (!d.LiveShow()->Theater().GetTitleExpressions(stamp, held)) return;
    std::string line = "social title on the programme:";
    for (const zRecord* e : held.ChildList())
        line.append(" ")
            .append(e->AsCString(kName, ""))
            .append("=[")
            .append(e->AsCString(kValu, ""))
            .append("]");
    zTrace::Default()->TraceNote("%s\n", line.c_str());
}

void gxmWindowGlass::pushSocialPostToTitleShot(const zRecord& post) {
    std::string origin = post.AsCString(SocialTimelineAggregator::kOrigin, "");
    if (!origin.empty()) origin[0] = char(std::tolower(static_cast<unsigned char>(origin[0])));
    zRecord expressions;
    add_expression(expressions, "$social_name", post.AsCString(SocialTimelineAggregator::kName, ""));
    add_expression(expressions, "$social_message", post.AsCString(SocialTimelineAggregator::kMessage, ""));
    add_expression(expressions, "$social_origin", origin.c_str());
    add_expression(expressions, "$social_profile_img", post.AsCString("profile_img_url", ""));
    gxDocument* d = doc();
    if (!d) return;
    if (d->LiveShow()) d->LiveShow()->SetTitleExpressions(expressions);
    if (d->PreviewShow()) d->PreviewShow()->SetTitleExpressions(expressions);
    trace_title_expressions(*d);
}

void gxmWindowGlass::pushBlankSocialTitle() {
    std::unique_ptr<zRecord> blank(NewBlankSocialPost());
    pushSocialPostToTitleShot(*blank);
}

void gxmWindowGlass::enqueueSocialPost(const zRecord& post) {
    LockWrite();
    fSocialQueue.push_back(std::make_unique<zRecord>(post));
    UnlockWrite();
}

void gxmWindowGlass::removeSocialPostFromQueue(const zRecord& post) {
    const char* id = post.AsCString("post_id", "");
    const char* origin = post.AsCString(SocialTimelineAggregator::kOrigin, "");
    for (auto it = fSocialQueue.begin(); it != fSocialQueue.end();) {
        if (same_nonempty((*it)->AsCString("post_id", ""), id) &&
            same_nonempty((*it)->AsCString(SocialTimelineAggregator::kOrigin, ""), origin))
            it = fSocialQueue.erase(it);
        else
            ++it;
    }
}

void gxmWindowGlass::makeQueueEmpty() {
    fSocialQueue.clear();
}

void gxmWindowGlass::enableRotationOfSocialPost(bool on) {
    fRotationOn = on;
    if (on) {
        fRotationPeriod = fSocialSettings.AsInt32("rotation_frequency", 5);
        fNextRotation = (now_us() + (long long)fRotationPeriod * 1000000) / 1000;
    } else {
        fRotationPeriod = 0;
        fNextRotation = 0;
    }
}

zRecord* gxmWindowGlass::getSocialPostFromQueue(bool& blank) {
    if (fSocialQueue.empty()) {
        blank = true;
        return NewBlankSocialPost();
    }
    blank = false;
    zRecord* post = fSocialQueue.front().release();
    fSocialQueue.pop_front();
    return post;
}

bool gxmWindowGlass::window_open(int windowID) {
    gxAppFunctions* app = Basket().AppFunctions();
    eWindowManager* manager = app ? app->Windows() : nullptr;
    return manager && windowID != -1 && manager->IsWindowOpen(windowID);
}

void gxmWindowGlass::updateDisplayButtonOnSocialMediaWindow(const zRecord& post) {
    if (fTimelineWindowID == -1 || !window_open(fTimelineWindowID)) {
        fTimelineGlass = nullptr;
        fTimelineWindowID = -1;
        return;
    }
    if (fSocialQueue.empty() || !fTimelineGlass) return;
    fTimelineGlass->indicatePostCurrentlyDisplayed(post.AsCString(SocialTimelineAggregator::kOrigin, ""),
                                                   post.AsCString("post_id", ""));
}

void gxmWindowGlass::pushSocialPostToTitleShotPeriodically(long long nowMs) {
    if (!fRotationOn || nowMs < fNextRotation) return;
    bool blank = false;
    std::unique_ptr<zRecord> post(getSocialPostFromQueue(blank));
    if (post) {
        pushSocialPostToTitleShot(*post);
        if (!blank) {
            enqueueSocialPost(*post);
            updateDisplayButtonOnSocialMediaWindow(*post);
        }
    }
    fNextRotation = nowMs + (long long)fRotationPeriod * 1000;
}

int gxmWindowGlass::open_social_timeline_window() {
    gxAppFunctions* app = Basket().AppFunctions();
    if (!app) return -1;
    if (bring_to_front(app->Windows(), fTimelineWindowID)) return 0;
    fTimelineWindowID = -1;
    fTimelineGlass = nullptr;
    eWindow* window =
        app->NewAppWindow(gxSocialMediaGlass::kWindowName, gxSocialMediaGlass::kGuiName, WindowID(), false);
    if (!window) return -1;
    auto* glass = new gxSocialMediaGlass(Basket());
    fTimelineGlass = glass;
    glass->setParentWindowGlass(this);
    glass->setAggregator(fAggregator.get());
    if (fRotationOn) glass->setQueuedPosts(&fSocialQueue);
    window->EmbedGlass(glass);
    if (eWindowManager* manager = app->Windows())
        manager->SetWindowInfoForClass(window, gxSocialMediaGlass::kWindowClass);
    glass->setSocialMediaSetting(&fSocialSettings);
    glass->checkRotateMessagesButton(fRotationOn);
    glass->populatePostsListInitially();
    window->Show(true);
    fTimelineWindowID = window->WindowID();
    return 0;
}

int gxmWindowGlass::OpenSocialMediaTimelinevWindow() {
    return open_social_timeline_window();
}

int gxmWindowGlass::open_twitter_settings_dialog() {
    std::unique_ptr<zRecord> gui(
        bOrimUtils::LoadXMLFileFromResources(Purse(), gxTwitterSettingsGlass::kGuiFile));
    if (!gui) return -1;
    // The dialog's description must be there; the framework takes the whole file.
    if (!holds_named(*gui, gxTwitterSettingsGlass::kGuiName)) return -1;
    auto* glass = new gxTwitterSettingsGlass(*Purse(), SashObserverID(), this);
    if (WindowModalCustom_Request(int(kTwitterSettingsDialog), gxTwitterSettingsGlass::kWindowName,
                                  gxTwitterSettingsGlass::kGuiName, glass, gui.get()) == 0)
        return 0;
    delete glass;
    return -1;
}

int gxmWindowGlass::OpenTwitterSettingsWindow() {
    return open_twitter_settings_dialog();
}

int gxmWindowGlass::createSocialShot() {
    gxDocument* d = doc();
    bTheaterShow* show = d ? d->LiveShow() : nullptr;
    bAssetManager* assets = d ? d->AssetManager() : nullptr;
    if (!show || !assets) return -1;
    gx_master_layer layer{};
    if (gxDocument::LayerByIndex(&layer, 0) != 0) return -1;
    const auto showLayer = static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(layer));
    const int title = assets->FindAssetForUniqueID(kSocialTitleID);
    if (title == 0) return -1;
    zRecord info;
    if (assets->GetAssetInformation(title, info) != 0 ||
        bAssetAccessorRO(&info).MediaType() != kBeMediaTitleTemplate)
        return -1;
    int empty = 0;
    if (bAssetUtils::AddEmptyVeilAsset(assets, bAssetAccessorRO(&info).Name(), nullptr, &empty) != 0 ||
        empty == 0)
        return -1;
    int shotAsset = 0;
    show->LockWrite();
    int result = bShotUtils::CreateShotForAssetWithDefaults(empty, *assets, *show, d->GetDefaultSceneID(),
                                                            showLayer, nullptr, &shotAsset);
    bShot shot;
    bShot::Layer first;
    bShot::Channel channel;
    zRecord veil;
    if (result == 0 && shotAsset != 0 && bShotUtils::GetShotForShotAssetID(*show, shotAsset, shot) == 0 &&
        shot.GetFirstLayer(first, false) == 0 && first.ChannelA(channel, false) == 0 &&
        assets->GetAssetSourceRecord(title, veil, false, 0) == 0 && channel.SetVeilRecord(veil) == 0) {
        d->SetDirty(true);
        gxAppFunctions* app = Basket().AppFunctions();
        if (app && app->TemplateManager())
            bShotUtils::ResetPosition(*show, *app->TemplateManager(), shot, first);
        result = 0;
    } else {
        result = -1;
    }
    show->UnlockWrite();
    return result;
}
