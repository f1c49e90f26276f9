#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appkit/akEvent.h"
#include "appkit/akTypes.h"

class QScreen;
class QWidget;
class akView;
class akWindow;
class akWindowWidget;
struct grImage;

// What a window tells its delegate. Every call comes on the main thread.
class akWindowDelegate {
public:
    virtual ~akWindowDelegate() = default;
    virtual void WindowDidResize(akWindow*) {}
    virtual void WindowWillMiniaturize(akWindow*) {}
    virtual void WindowDidMiniaturize(akWindow*) {}
    virtual void WindowDidDeminiaturize(akWindow*) {}
    // The close button only asks: true lets the window close.
    virtual bool WindowShouldClose(akWindow*) { return true; }
    virtual void WindowWillClose(akWindow*) {}
    virtual void WindowDidBecomeKey(akWindow*) {}
    virtual void WindowDidResignKey(akWindow*) {}
    virtual akSize WindowWillResizeToSize(akWindow*, akSize proposed) { return proposed; }
    virtual void WindowWillStartLiveResize(akWindow*) {}
    virtual void WindowDidEndLiveResize(akWindow*) {}
};

// A top-level window: a toolkit widget holding an optional menu bar and
// tool bar above a flipped content view. Frames are screen rectangles
// (origin at the bottom-left of the first screen) of the whole window; the
// content rectangle is the content view's. Windows start hidden. Main thread
// only; delete a window on the main thread.
class akWindow {
public:
    enum StyleMask : unsigned {
        kBorderless = 0,
        kTitled = 1u << 0,
        kClosable = 1u << 1,
        kMiniaturizable = 1u << 2,
        kResizable = 1u << 3,
        kTextured = 1u << 8,
    };
    enum Level : int { kNormalLevel = 0, kFloatingLevel = 3, kMainMenuLevel = 24 };

    akWindow(const akRect& contentRect, unsigned styleMask);
    virtual ~akWindow();

    akWindow(const akWindow&) = delete;
    // Every left or right mouse-down aimed at this window passes here first
    // (before any view of the window sees it).
    virtual void SendEvent(const akEvent& event) { (void)event; }

    akWindow& operator=(const akWindow&) = delete;

    void SetDelegate(akWindowDelegate* delegate) { fDelegate = delegate; }
    akWindowDelegate* Delegate() const { return fDelegate; }
    // A pointer the owner hangs on the window, so callbacks find its objects.
    void SetWindowProperties(void* properties) { fProperties = properties; }
    void* WindowProperties() const { return fProperties; }
    // The same for properties the window then keeps (and frees with itself).
    void AdoptWindowProperties(std::shared_ptr<void> properties) {
        fOwnedProperties = std::move(properties);
        fProperties = fOwnedProperties.get();
    }

    // The look of a popup window: no frame, the window manager's shadow,
    // fully opaque as a whole, kept out of the desktop's window lists.
    void SetPopupLook();
    bool IsPopupLook() const { return fPopupLook; }

    // The window takes ownership; the old content view is deleted.
    void SetContentView(akView* view);
    akView* ContentView() const { return fContentView; }
    // Widgets shown across the top of the window, above the content view
    // (the window takes ownership; null removes and deletes the old one).
    void SetMenuBarWidget(QWidget* widget);
    void SetToolBarWidget(QWidget* widget);

    akRect Frame() const;
    void SetFrame(const akRect& frame, bool display, bool animate = false);
    void SetFrameOrigin(const akPoint& origin);
    // Places the widget itself at the rectangle: decorations a window manager
    // adds go around it (the content keeps its size).
    void SetFrameAroundContent(const akRect& frame);
    // The content view's rectangle on the screen.
    akRect ContentRect() const;
    // Frame height less content height: the title bar and the bars above the content.
    double TitleBarHeight() const;

    void SetMinSize(const akSize& size);
    void SetMaxSize(const akSize& size);
    akSize MinSize() const { return fMinSize; }
    akSize MaxSize() const { return fMaxSize; }

    unsigned StyleMask() const { return fStyleMask; }
    void SetStyleMask(unsigned mask);
    void SetLevel(int level);
    int Level() const { return fLevel; }

    void SetTitle(const char* utf8);
    std::string Title() const;
    void SetRepresentedFilename(const char* path);
    std::string RepresentedFilename() const { return fRepresentedFilename; }

    void MakeKeyAndOrderFront();
    // Hides the window without closing it.
    void OrderOut();
    // Hides the window for good: WindowWillClose, then hidden. The object stays.
    void Close();
    // The close button: asks the delegate, then closes.
    void PerformClose();
    bool IsVisible() const;
    bool IsKeyWindow() const;
    bool CanBecomeKeyWindow() const;
    bool IsMiniaturized() const;
    void Miniaturize();
    void Deminiaturize();
    void Zoom();
    bool IsZoomed() const;
    // Shows the window as a sheet of the parent (window-modal: the parent
    // takes no input while it is up); EndSheet hides it and makes it a
    // window of its own again.
    void BeginSheet(akWindow* parent);
    void EndSheet();
    akWindow* SheetParent() const { return fSheetParent; }
    // Covers the whole screen without decorations (the window manager's full
    // screen state); false returns to the frame the window had before.
    void SetFullScreen(bool fullScreen);
    bool IsFullScreen() const;
    // The frame the window had before full screen (and returns to).
    akRect NormalFrame() const { return fNormalFrame; }

    // Draws what needs drawing now.
    void DisplayIfNeeded();
    void Display();

    // A picture of the window's content as it is drawn now (the caller
    // releases it); null when nothing can be had.
    grImage* CreateImage() const;
    // The window's pixels as the display server holds them now (what a
    // screenshot shows; the caller releases it); null when it is not shown.
    grImage* CreateScreenImage() const;

    QWidget* Widget() const;
    QScreen* NativeScreen() const;

    static akWindow* FromWidget(const QWidget* widget);
    static akWindow* KeyWindow();
    // Every window not yet deleted, in creation order.
    static std::vector<akWindow*> Windows();

private:
    friend class akWindowWidget;
    void layout_bars();
    void apply_size_limits();
    // The decorations a window manager puts around the window (left, top,
    // right, bottom): measured while shown, else the last ones measured.
    void frame_margins(int margins[4]) const;
    QWidget* content_parent() const;
    double bars_height() const;

    akWindowWidget* fWidget;
    akWindowDelegate* fDelegate = nullptr;
    void* fProperties = nullptr;
    std::shared_ptr<void> fOwnedProperties;
    bool fPopupLook = false;
    akView* fContentView = nullptr;
    QWidget* fMenuBar = nullptr;
    QWidget* fToolBar = nullptr;
    unsigned fStyleMask;
    int fLevel = kNormalLevel;
    akSize fMinSize{0, 0};
    akSize fMaxSize{16777215, 16777215};
    std::string fRepresentedFilename;
    bool fClosing = false;
    // A frame set while hidden before any window manager's decorations were
    // measured: applied again once they are known.
    akWindow* fSheetParent = nullptr;
    bool fFramePending = false;
    akRect fNormalFrame{};
    // Whether the window manager's decorations of this shown window are known.
    bool measured_margins() const;
    akRect fPendingFrame{};
    void apply_pending_frame();
};
