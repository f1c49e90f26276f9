#include "eWindow_desktop.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "appkit/akApplication.h"
#include "appkit/akScreen.h"
#include "appkit/akView.h"
#include "eChooseFont.h"
#include "eCocoa.h"
#include "eMacUtils.h"
#include "eOSMenuBar.h"
#include "eWindowBar_desktop.h"
#include "eRootView.h"
#include "eSash.h"
#include "eWindowManager_desktop.h"
#include "eWindowMgrData.h"
#include "foundation/fdRunLoop.h"
#include "orimNSView.h"
#include "orimNSWindow.h"
#include "zRecord.h"

namespace {

eWindowProperties_cocoa* properties_of(akWindow* window) {
    return window ? static_cast<eWindowProperties_cocoa*>(window->WindowProperties()) : nullptr;
}

double clamp_limit(int v) {
    // The platform takes sizes up to its own largest; "unlimited" stays unlimited.
    return v >= 16777215 ? 16777215.0 : double(std::max(0, v));
}

} // namespace

eWindow_cocoa::eWindow_cocoa(eWindowManager* manager, const zRecord& menuRecord, zRect& rect,
                             const zString& title, int style, eWindow* parent)
    : eWindow(manager, menuRecord, rect, title, style, parent) {
    if (rect.right + 1 - rect.left < 1) rect.right = rect.left + 1;
    if (rect.bottom + 1 - rect.top < 1) rect.bottom = rect.top + 1;
    fCreationRect = rect;
    // Each window carries its own menu bar here: no application menu bar above the screen.
    akRect content;
    eMacUtils::ConvertRect(&content, rect);
    unsigned mask = 0;
    if (style & kStyleTitled) mask |= akWindow::kTitled;
    if (style & kStyleTextured) mask |= akWindow::kTextured;
    bool fullScreen = manager && manager->IsFullScreen();
    if (!fullScreen) {
        mask |= akWindow::kClosable | akWindow::kMiniaturizable | akWindow::kResizable;
        if ((style & kStyleSheet) && parent) fSheet = true;
    }
    fNSWindow = new orimNSWindow(content, mask);
    if (style & kStylePopupWindow) fNSWindow->SetPopupLook();
    // The rectangle was a top-left one: flip the frame onto the screen.
    akRect frame = content;
    FlipCoordinate(&frame);
    // The rectangle is the content's: a window manager's decorations go around it.
    fNSWindow->SetFrameAroundContent(frame);
    fNSWindow->SetContentView(new orimNSView(akRect{0, 0, content.width, content.height}));
    if (style & kStyleFloating) fNSWindow->SetLevel(akWindow::kFloatingLevel);
    if (fullScreen) setFullScreen(true);
    fOSData.window = fNSWindow;
    fOSData.view = fNSWindow->ContentView();
    fContentRect = rect;
    fProperties.window = this;
    fNSWindow->SetWindowProperties(&fProperties);
    SetWindowTitle(title);
}

eWindow_cocoa::~eWindow_cocoa() {
    // The toolbar goes while its window still lives.
    delete fWindowBar;
    fWindowBar = nullptr;
    if (fNSWindow) dispose_window();
}

int eWindow_cocoa::AttachWindowBar(zRecord& bar) {
    if (!fWindowBar) fWindowBar = new eWindowBar_cocoa;
    fWindowBar->AttachToWindow(this, bar);
    hand_window_bar_to_sash();
    return 0;
}

void eWindow_cocoa::hand_window_bar_to_sash() {
    eWindowBar_XI* xi = nullptr;
    if (!fWindowBar || !Sash() ||
        fWindowBar->QueryInterface("eWindowBar_XI", reinterpret_cast<void**>(&xi)) != 0 || !xi)
        return;
    Sash()->SetWindowBar(xi);
    xi->Release();
}

void eWindow_cocoa::FlipCoordinate(akRect* rect) {
    if (!rect) return;
    akScreen::Info info;
    double height = fNSWindow && akScreen::ForWindow(fNSWindow, &info) ? info.frame.height
                                                                       : akScreen::FirstScreenHeight();
    rect->y = height - (rect->y + rect->height);
}

void eWindow_cocoa::ConvertForScreen(zRect* out, const akRect& in) {
    eMacUtils::ConvertRect(out, in, float(akScreen::FirstScreenHeight()));
}

void eWindow_cocoa::ConvertForScreen(akRect* out, const zRect& in) {
    eMacUtils::ConvertRect(out, in, float(akScreen::FirstScreenHeight()));
}

// ---- showing and sizing ---------------------------------------------------------

int eWindow_cocoa::Show(bool visible) {
    if (!fNSWindow) return -1;
    akView* content = fNSWindow->ContentView();
    int width = content ? int(content->Frame().width + 1.0) : 1;
    int height = content ? int(content->Frame().height + 1.0) : 1;
    eSash* sash = Sash();
    if (sash) {
        sash->Resize(width, height);
        sash->SetVisibility(visible);
    }
    bool grow = false;
    zRect wanted = fContentRect;
    if (sash) {
        GUI_LockRead();
        zRect minMax = sash->GetMinMax();
        GUI_UnlockRead();
        if (minMax.left > width || minMax.top > height) {
            wanted.right = wanted.left + minMax.left;
            wanted.bottom = wanted.top + minMax.top;
            grow = true;
        }
    }
    if (grow) ResizeWindow(wanted);
    auto* parent = dynamic_cast<eWindow_cocoa*>(Parent());
    if (fSheet && parent && parent->NativeWindow()) {
        if (visible)
            fNSWindow->BeginSheet(parent->NativeWindow());
        else
            fNSWindow->EndSheet();
    } else if (visible) {
        fNSWindow->MakeKeyAndOrderFront();
    } else {
        fNSWindow->Close();
    }
    if (sash) sash->WindowShown(visible);
    return 0;
}

int eWindow_cocoa::MakeWindowForemost() {
    if (!fNSWindow) return -1;
    fNSWindow->MakeKeyAndOrderFront();
    return 0;
}

bool eWindow_cocoa::IsWindowForemost() {
    return fNSWindow && fNSWindow->IsKeyWindow();
}

void eWindow_cocoa::DisableResizing(bool disable) {
    eWindow::DisableResizing(disable);
    if (!fNSWindow) return;
    unsigned mask = fNSWindow->StyleMask();
    fNSWindow->SetStyleMask(disable ? (mask & ~akWindow::kResizable) : (mask | akWindow::kResizable));
}

void eWindow_cocoa::ResizeWindow(const zRect& rect) {
    if (!fNSWindow || (WindowManager() && WindowManager()->IsFullScreen())) return;
    fContentRect = rect;
    zRect r = rect;
    int w = r.right + 1 - r.left;
    if (fMinMax.left > w)
        r.right += fMinMax.left - w;
    else if (fMinMax.right < w)
        r.right -= w - fMinMax.right;
    int h = r.bottom + 1 - r.top;
    if (fMinMax.top > h)
        r.bottom += fMinMax.top - h;
    else if (fMinMax.bottom < h)
        r.bottom -= h - fMinMax.bottom;
    double contentWidth = r.right + 1 - r.left;
    double contentHeight = r.bottom + 1 - r.top;
    akRect old = fNSWindow->Frame();
    double titleBar = fNSWindow->TitleBarHeight();
    akRect frame;
    frame.x = old.x;
    // A window manager may also put borders at the sides.
    frame.width = contentWidth + side_borders();
    frame.height = contentHeight + titleBar;
    // The top edge stays where it is (screen y grows upwards).
    frame.y = old.y - int(frame.height - old.height);
    fNSWindow->SetFrame(frame, true, (GetWindowStyle() & kStyleAnimate) != 0);
}

double eWindow_cocoa::side_borders() const {
    akView* content = fNSWindow ? fNSWindow->ContentView() : nullptr;
    return content ? std::max(0.0, fNSWindow->Frame().width - content->Frame().width) : 0;
}

void eWindow_cocoa::SetWindowTitle(const zString& title) {
    eWindow::SetWindowTitle(title);
    if (!fNSWindow) return;
    ++fTitleDepth;
    fNSWindow->SetTitle(title.Str());
    --fTitleDepth;
}

void eWindow_cocoa::SetWindowMinMax(const zRect& minMax) {
    eWindow::SetWindowMinMax(minMax);
    if (!fNSWindow) return;
    akView* content = fNSWindow->ContentView();
    int width = content ? int(content->Frame().width) : 0;
    int height = content ? int(content->Frame().height) : 0;
    if (width < minMax.left || height < minMax.top) {
        zRect r = fContentRect;
        r.right = r.left + std::max(width, minMax.left) - 1;
        r.bottom = r.top + std::max(height, minMax.top) - 1;
        ResizeWindow(r);
    }
    double titleBar = fNSWindow->TitleBarHeight();
    double side = side_borders();
    fNSWindow->SetMinSize(akSize{clamp_limit(minMax.left) + side, clamp_limit(minMax.top) + titleBar});
    fNSWindow->SetMaxSize(akSize{clamp_limit(minMax.right) + side, clamp_limit(minMax.bottom) + titleBar});
}

void eWindow_cocoa::RequestResizeBy(const zRect& delta) {
    zRect r = WindowRect();
    r.right += delta.right + 1 - delta.left;
    r.bottom += delta.bottom + 1 - delta.top;
    ResizeWindow(r);
}

void eWindow_cocoa::SetWindowDocumentInfo(const char* path) {
    if (fNSWindow && path) fNSWindow->SetRepresentedFilename(path);
}

bool eWindow_cocoa::GetWindowCurrentDocumentLocation(zString& path) {
    path.Clear();
    return false;
}

int eWindow_cocoa::ConvertToScreen(zRect* out, const zRect& in) {
    if (!out) return -1;
    if (!fNSWindow) {
        *out = in;
        return 0;
    }
    akRect frame = fNSWindow->Frame();
    akRect local;
    eMacUtils::ConvertRect(&local, in, float(frame.height));
    akRect screen{local.x + frame.x, local.y + frame.y, local.width, local.height};
    eMacUtils::ConvertRect(out, screen, float(akScreen::FirstScreenHeight()));
    if (GetWindowStyle() & kStyleTitled) {
        int titleBar = int(fNSWindow->TitleBarHeight());
        out->top += titleBar;
        out->bottom += titleBar;
    }
    return 0;
}

void eWindow_cocoa::MoveWindowTo(int x, int y) {
    if (!fNSWindow) return;
    akRect frame = fNSWindow->Frame();
    frame.x = x;
    frame.y = akScreen::FirstScreenHeight() - y - frame.height;
    fNSWindow->SetFrame(frame, true, true);
}

void eWindow_cocoa::PositionWindow(unsigned how, eWindow* relativeTo) {
    if (!fNSWindow) return;
    akRect frame = fNSWindow->Frame();
    // Centred on the owner: over the middle of its frame.
    auto* owner = dynamic_cast<eWindow_cocoa*>(relativeTo);
    if (how == z4CC("cpar") && owner && owner->fNSWindow) {
        akRect o = owner->fNSWindow->Frame();
        frame.x = int(o.x + (o.width - frame.width) / 2);
        frame.y = int(o.y + (o.height - frame.height) / 2);
        fNSWindow->SetFrame(frame, true);
        return;
    }
    akScreen::Info info;
    if (!akScreen::Main(&info)) return;
    frame.x = int(info.visibleFrame.x + (info.visibleFrame.width - frame.width) / 2);
    frame.y = int(info.visibleFrame.y + (info.visibleFrame.height - frame.height) / 2);
    fNSWindow->SetFrame(frame, true);
}

void eWindow_cocoa::setFullScreen(bool fullScreen) {
    if (!fNSWindow) return;
    akApplication* app = akApplication::Shared();
    if (fullScreen) {
        if (app) app->SetPresentationOptions(app->PresentationOptions() | 10);
        fNSWindow->SetLevel(akWindow::kMainMenuLevel + 1);
        // The window manager's full-screen state covers the main display
        // without decorations and gives the old frame back afterwards.
        fNSWindow->SetFullScreen(true);
    } else {
        if (app) app->SetPresentationOptions(app->PresentationOptions() & ~10u);
        fNSWindow->SetLevel(akWindow::kNormalLevel);
        fNSWindow->SetFullScreen(false);
    }
}

bool eWindow_cocoa::IsFullScreenWindow() const {
    return fNSWindow && fNSWindow->IsFullScreen();
}

void eWindow_cocoa::pin_to_screen(akRect& rect, bool& changed) {
    changed = false;
    if (WindowManager() && WindowManager()->IsFullScreen()) return;
    zRect usable;
    eCocoa::UsableScreenRectForWindow(usable);
    zRect r;
    ConvertForScreen(&r, rect);
    int height = r.bottom - r.top;
    if (r.top < usable.top) {
        r.top = usable.top;
        r.bottom = r.top + height;
        changed = true;
    } else if (r.bottom > usable.bottom) {
        r.bottom = usable.bottom;
        r.top = r.bottom - height;
        changed = true;
    }
    if (changed) {
        rect.y = akScreen::FirstScreenHeight() - (r.top + rect.height);
    }
}

// ---- window information --------------------------------------------------------

void eWindow_cocoa::GetWindowInformation(zRecord& out) {
    eWindow::GetWindowInformation(out);
    if (!fNSWindow) return;
    // Full screen is a state, not a place: keep the frame the window returns to.
    zRect frame;
    ConvertForScreen(&frame, IsFullScreenWindow() ? fNSWindow->NormalFrame() : fNSWindow->Frame());
    if (WindowPositionIsPointInPrefs() && !(fRestoredFrame == zRect())) {
        frame.right = frame.left + (fRestoredFrame.right - fRestoredFrame.left);
        frame.bottom = frame.top + (fRestoredFrame.bottom - fRestoredFrame.top);
    }
    out.SetRect("fram", frame);
}

void eWindow_cocoa::SetWindowInformation(const zRecord& info) {
    eWindow::SetWindowInformation(info);
    if (!fNSWindow) return;
    if (WindowManager() && WindowManager()->IsFullScreen()) {
        HandleCommand("cmd_window_zoom");
        return;
    }
    if (!info.ExistsName("fram")) return;
    // The saved rectangle is the whole frame, right and bottom exclusive
    // (as GetWindowInformation writes it): it comes back as it was saved.
    zRect creation;
    ConvertForScreen(&creation, fNSWindow->Frame());
    zRect frame = info.AsRect("fram", creation);
    if (WindowPositionIsPointInPrefs()) {
        frame.right = frame.left + (creation.right - creation.left);
        frame.bottom = frame.top + (creation.bottom - creation.top);
    }
    fRestoredFrame = frame;
    double titleBar = fNSWindow->TitleBarHeight();
    int minWidth = fMinMax.left, minHeight = fMinMax.top + int(titleBar);
    if (frame.right - frame.left < minWidth) frame.right = frame.left + minWidth;
    if (frame.bottom - frame.top < minHeight) frame.bottom = frame.top + minHeight;
    akRect r{double(frame.left), 0, double(frame.right - frame.left), double(frame.bottom - frame.top)};
    r.y = akScreen::FirstScreenHeight() - (frame.top + r.height);
    bool moved = false;
    pin_to_screen(r, moved);
    fNSWindow->SetFrame(r, true, true);
    fContentRect.right = fContentRect.left + int(r.width) - 1;
    fContentRect.bottom = fContentRect.top + int(r.height - titleBar) - 1;
}

// ---- sash, activation, commands ---------------------------------------------------

void eWindow_cocoa::Activate(bool active) {
    eWindow::Activate(active);
    // The font panel belongs to the active window: it goes with it and comes back with it.
    eChooseFont::WindowActivating(active, &fFontPanelShown);
    if (eRootView* root = Sash() ? Sash()->RootView() : nullptr) root->NeedsRedraw();
    // The active window's menu bar is the one shown.
    if (active && MenuBar()) MenuBar()->Install(nullptr);
}

void eWindow_cocoa::Menu_Rebuild(int menuID) {
    if (!Sash() || fUpdatingPreferences || fTitleDepth != 0) return;
    eWindow::Menu_Rebuild(menuID);
    fUpdatingPreferences = true;
    zRecord item;
    Menu_RebuildItem(item, nullptr, "cmd_orim_preferences");
    fPreferencesEnabled = !item.AsBool(z4CC("dim."), false);
    fUpdatingPreferences = false;
}

void eWindow_cocoa::InstallSash(eSash* sash) {
    eWindow::InstallSash(sash);
    fProperties.observerID = sash ? sash->ObserverID() : 0;
    if (fNSWindow && !fNSWindow->WindowProperties()) fNSWindow->SetWindowProperties(&fProperties);
    hand_window_bar_to_sash();
}

bool eWindow_cocoa::HandleCommand(const char* command) {
    if (command && fNSWindow) {
        zString c(command);
        if (c == "cmd_window_minimize" && !fSheet) {
            if (fNSWindow->IsMiniaturized())
                fNSWindow->Deminiaturize();
            else
                fNSWindow->Miniaturize();
            return true;
        }
        if (c == "cmd_window_zoom") {
            fNSWindow->Zoom();
            return true;
        }
    }
    return eWindow::HandleCommand(command);
}

void eWindow_cocoa::SetAsDirty(bool dirty) {
    if (dirty && fNSWindow) fNSWindow->DisplayIfNeeded();
}

int eWindow_cocoa::Close() {
    if (GUILockDepth() != 0) return -1;
    Mac_StopTicker();
    Mac_StopOneShot();
    if (fNSWindow) dispose_window();
    return eWindow::Close();
}

void eWindow_cocoa::dispose_window() {
    Mac_StopTicker();
    Mac_StopOneShot();
    akWindow* window = fNSWindow;
    fNSWindow = nullptr;
    fOSData.window = nullptr;
    fOSData.view = nullptr;
    if (!window) return;
    window->SetWindowProperties(nullptr);
    // A font panel left open for this window closes with it.
    eChooseFont::WindowClosing();
    if (window->SheetParent())
        window->EndSheet();
    else
        window->Close();
    auto* manager = dynamic_cast<eWindowManager_cocoa*>(WindowManager());
    if (manager)
        manager->Mac_AddWindowToRelease(window);
    else
        delete window;
}

// ---- timers ---------------------------------------------------------------------

void eWindow_cocoa::Mac_StartTicker(TimerCallback callback, int intervalMs) {
    Mac_StopTicker();
    if (!callback) return;
    double seconds = intervalMs > 0 ? intervalMs / 1000.0 : 0;
    fTicker = new fdTimer([this, callback] { callback(this); });
    fTicker->Schedule(fdRunLoop::Main(), seconds, seconds);
}

void eWindow_cocoa::Mac_StopTicker() {
    // Safe from the ticker's own callback: the timer finishes its call first.
    delete fTicker;
    fTicker = nullptr;
}

void eWindow_cocoa::Mac_StartOneShot(TimerCallback callback, int delayMs) {
    Mac_StopOneShot();
    if (!callback) return;
    fOneShot = new fdTimer([this, callback] { callback(this); });
    fOneShot->Schedule(fdRunLoop::Main(), delayMs > 0 ? delayMs / 1000.0 : 0);
}

void eWindow_cocoa::Mac_StopOneShot() {
    delete fOneShot;
    fOneShot = nullptr;
}

bool eWindow_cocoa::HasTicker() const {
    return fTicker && fTicker->IsValid();
}

bool eWindow_cocoa::HasOneShot() const {
    return fOneShot && fOneShot->IsValid();
}

// ---- platform window properties ---------------------------------------------------

int eWindow_cocoa::ObserverID(akWindow* window) {
    eWindowProperties_cocoa* p = properties_of(window);
    return p ? p->observerID : 0;
}

eWindowMgrData* eWindow_cocoa::WindowMgrData(akWindow* window) {
    eWindowProperties_cocoa* p = properties_of(window);
    return p ? p->mgrData : nullptr;
}

void eWindow_cocoa::SetWindowMgrData(akWindow* window, eWindowMgrData* data) {
    if (!window) return;
    // A window without properties gets a fresh record of its own, which it keeps.
    if (!properties_of(window)) window->AdoptWindowProperties(std::make_shared<eWindowProperties_cocoa>());
    properties_of(window)->mgrData = data;
}
