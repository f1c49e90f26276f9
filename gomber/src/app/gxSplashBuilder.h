#pragma once

class bAssetManager;
class bShot;
class bTheaterShow;
class eResources;
class gxBasket;
class gxDocument;
class zRecord;

// The splash every new or opened document shows in its live show: a title
// from the private title asset scaled to the document's picture size, over
// a background picture, with the application icon. Operations without
// state, on the main thread; the show's write lock is held while the
// splash shot's layers change.
class gxSplashBuilder {
public:
    static constexpr const char* kSplashTitle = "gx_private_splash";
    static constexpr const char* kSplashBackground = "gx_private_splash_demo_bg";

    // Builds (or refits) the basket's splash shot; nothing without the
    // private splash title. The resources may be null (no icon is looked up).
    static void BuildSplash(gxBasket& basket, eResources* resources);
    // Takes the basket's splash shot live on 'mst2' with the smooth transition.
    static void SendSplashLive(gxBasket& basket);
    // Rebuilds a live splash: true when it was put live again.
    static bool UpdateSplashScreenInLive(gxBasket& basket, eResources* resources);

    // Steps of BuildSplash.
    static void set_bg(bTheaterShow& show, bShot& shot, bAssetManager& assets, gxDocument& document);
    static void load_resources(gxBasket& basket, eResources* resources, bTheaterShow& show, bShot& splash,
                               bAssetManager& assets, gxDocument& document, int titleAsset);
    // Font ids ('fnID', anywhere in the tree) lose a trailing "_hd", then a
    // trailing "_small"; or gain "_small" / "_hd".
    static void remove_hd_small(zRecord& title);
    static void configure_for_small(zRecord& title);
    static void configure_for_hd(zRecord& title);
};
