#pragma once

#include "eAEClass.h"

class eRPC;
class eRiroz_OrimApp;
class eView;
class eWindow;
class zString;

// How the window and view classes reach the application's windows and views.
class eAEClass_OrimProxy {
public:
    eAEClass_OrimProxy(eRiroz_OrimApp* app, eRPC* rpc) : fApp(app), fRPC(rpc) {}
    virtual ~eAEClass_OrimProxy() = default;

    int Window_Count(int& count);
    int Window_ByIndex(eWindow** window, int index);
    int Window_GetTitle(eWindow& window, zString& title);
    int Window_SetTitle(eWindow& window, const zString& title);
    int WindowIndex(eWindow& window, zString& index);
    int Window_Execute(eWindow& window, const char* command);
    int View_GetProperty(eView& view, const char* name, zString& value);
    int View_SetProperty(eWindow& window, eView& view, const char* name, const char* value);
    // The view's frame grown by the outset the frame text names, into the file.
    int View_Snapshot(eWindow& window, eView& view, const char* frame, const char* path);
    // The outset and the is-window flag a frame text names.
    static void SnapshotOutset(const char* frame, int outset[4], bool& isWindow);

private:
    eRiroz_OrimApp* fApp;
    eRPC* fRPC;
};

// Windows: element 'cwin' of the application, by index; property 'pnam' (the title).
class eAEClass_Window : public eAEClass {
public:
    static constexpr unsigned kToken = aeCode("eWin");
    static constexpr unsigned kPropertyToken = aeCode("eWPr");
    static constexpr int kTokenSize = 16;

    explicit eAEClass_Window(eAEClass_OrimProxy* proxy);
    bool HandlesClassID(int tokenType) override;
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
    int SetData(eAEDesc& token, const eAEDesc& data) override;
    int Save(eAEDesc& token, const eAEDesc& data) override;
    int Close(eAEDesc& token, const eAEDesc& data) override;
    int Exists(const eAEDesc& token, eAEDesc& result) override;

    static int WindowForToken(eWindow** window, const AEDesc& token);
    int WindowByPosition(eWindow** window, const AEDesc& keyData);
    static int MakeToken(AEDesc& out, eWindow* window, int property);
    // The application's own document class, served as windows are (0: none).
    static void SetDocumentClass(unsigned documentClass);

    static OSErr ae_AccessWindow(DescType desiredClass, const AEDesc* container, DescType containerClass,
                                 DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_AccessWindowProperty(DescType desiredClass, const AEDesc* container,
                                         DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                         AEDesc* token, void* refcon);

private:
    eAEClass_OrimProxy* fProxy;
    eAEAccessor fAccessors[2];
};

// Views: element 'cobj' of a window or view, by name (at any depth) or
// index; properties 'pnam' (the "name" setting) and any named setting.
class eAEClass_View : public eAEClass {
public:
    static constexpr unsigned kToken = aeCode("eVie");
    static constexpr unsigned kPropertyToken = aeCode("eVPr");
    static constexpr unsigned kSettingProperty = aeCode("ormP");
    static constexpr int kTokenSize = 88;
    static constexpr int kMaxSettingName = 63;

    explicit eAEClass_View(eAEClass_OrimProxy* proxy);
    bool HandlesClassID(int tokenType) override;
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
    int SetData(eAEDesc& token, const eAEDesc& data) override;
    int Save(eAEDesc& token, const eAEDesc& data) override;
    int Close(eAEDesc& token, const eAEDesc& data) override;
    int Exists(const eAEDesc& token, eAEDesc& result) override;

    // The token's window (when asked), view, property and setting name.
    static int ViewForToken(eWindow** window, eView** view, const AEDesc& token, int* property = nullptr,
                            char (*name)[64] = nullptr);
    static int ViewByPosition(eView** view, eView& parent, const AEDesc& keyData);
    static int ViewByName(eView** view, eView& parent, const AEDesc& keyData);
    static int ViewFromContainer(eWindow** window, eView** view, int containerClass, const AEDesc& container);
    static int MakeToken(AEDesc& out, eWindow* window, eView* view, int property, const char* name);

    static OSErr ae_AccessWindowView(DescType desiredClass, const AEDesc* container, DescType containerClass,
                                     DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_AccessViewProperty(DescType desiredClass, const AEDesc* container,
                                       DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                       AEDesc* token, void* refcon);
    static OSErr ae_AccessViewOrimData(DescType desiredClass, const AEDesc* container,
                                       DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                       AEDesc* token, void* refcon);

private:
    eAEClass_OrimProxy* fProxy;
    eAEAccessor fAccessors[4];
};
