#include "eAEClass_Orim.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "eRiroz_OrimApp.h"
#include "eRootView.h"
#include "eView.h"
#include "eWindow.h"
#include "zRect.h"
#include "zString.h"

namespace {

constexpr unsigned kWindowClass = aeCode("cwin");
constexpr unsigned kDocumentClass = aeCode("docu");
constexpr unsigned kApplicationClass = aeCode("capp");
constexpr unsigned kApplicationContainer = aeCode("app ");
constexpr unsigned kItemClass = aeCode("citm");
constexpr unsigned kObjectClass = aeCode("cobj");
constexpr unsigned kSettingClass = aeCode("rdat");
constexpr unsigned kNameProperty = aeCode("pnam");

unsigned gDocumentClass = 0;

struct MyWindowToken {
    eWindow* window;
    int32_t windowID;
    uint32_t property;
};
static_assert(sizeof(MyWindowToken) == eAEClass_Window::kTokenSize);

struct MyViewToken {
    eWindow* window;
    eView* view;
    uint32_t property;
    char name[64];
    uint32_t unused;
};
static_assert(sizeof(MyViewToken) == eAEClass_View::kTokenSize);

// A token of either of the class's two types, exactly `size` bytes.
int get_token(const AEDesc& desc, unsigned plain, unsigned property, void* out, int size) {
    AEDesc coerced;
    int err = AECoerceDesc(&desc, plain, &coerced);
    if (err != 0) err = AECoerceDesc(&desc, property, &coerced);
    if (err != 0) return err;
    int actual = 0;
    eAEDesc::GetRawData(&coerced, nullptr, 0, &actual);
    if (actual == size) eAEDesc::GetRawData(&coerced, out, size, &actual);
    AEDisposeDesc(&coerced);
    return actual == size ? 0 : errAENoSuchObject;
}

bool key_data_present(const AEDesc* keyData) {
    return keyData && keyData->descriptorType != typeNull;
}

// A property code and its text from a property accessor's key data.
int property_code(const AEDesc* keyData, uint32_t& code) {
    int actual = 0;
    int err = eAEDesc::CoerceRawData(keyData, typeType, &code, 4, &actual);
    if (err != 0) return err;
    zString text;
    return eAEDesc::GetString(*keyData, text);
}

int text_result(eAEDesc& result, const zString& text) {
    return result.CreateString(text);
}

} // namespace

// ---- the proxy

int eAEClass_OrimProxy::Window_Count(int& count) {
    return fApp->Riroz_WindowCount(count);
}

int eAEClass_OrimProxy::Window_ByIndex(eWindow** window, int index) {
    return fApp->Riroz_WindowByIndex(window, index);
}

int eAEClass_OrimProxy::Window_GetTitle(eWindow& window, zString& title) {
    window.WindowTitle(&title);
    return 0;
}

int eAEClass_OrimProxy::Window_SetTitle(eWindow& window, const zString& title) {
    window.SetWindowTitle(title);
    return 0;
}

int eAEClass_OrimProxy::WindowIndex(eWindow& window, zString& index) {
    int i = 0;
    int err = fApp->Riroz_IndexForWindow(window, i);
    if (err == 0) index = std::to_string(i).c_str();
    return err;
}

int eAEClass_OrimProxy::Window_Execute(eWindow& window, const char* command) {
    window.Cmd_Execute(command);
    return 0;
}

int eAEClass_OrimProxy::View_GetProperty(eView& view, const char* name, zString& value) {
    return view.Riroz_Get(&value, name);
}

int eAEClass_OrimProxy::View_SetProperty(eWindow&, eView& view, const char* name, const char* value) {
    if (!name || !value) return -1;
    zString scratch;
    return view.Riroz_Set(&scratch, name, value);
}

void eAEClass_OrimProxy::SnapshotOutset(const char* frame, int outset[4], bool& isWindow) {
    outset[0] = outset[1] = outset[2] = outset[3] = 0;
    isWindow = false;
    const std::string f = frame ? frame : "";
    if (f.find(',') != std::string::npos) {
        sscanf(f.c_str(), "%d,%d,%d,%d", &outset[0], &outset[1], &outset[2], &outset[3]);
    } else if (f == "kWindowMenuBarRect" || f == "kJustToolbarRect") {
        outset[1] = 77;
        isWindow = true;
    } else if (f == "kWindowRect") {
        outset[1] = 22;
        isWindow = true;
    } else if (f == "kToolWindowRect") {
        outset[1] = 16;
        isWindow = true;
    } else {
        int n = 0;
        if (sscanf(f.c_str(), "%d", &n) == 1) outset[0] = outset[1] = outset[2] = outset[3] = n;
    }
}

int eAEClass_OrimProxy::View_Snapshot(eWindow&, eView& view, const char* frame, const char* path) {
    int outset[4];
    bool isWindow = false;
    SnapshotOutset(frame, outset, isWindow);
    const zRect& f = view.Frame();
    zRect r(eView::SatInt((long long)f.left - outset[0]), eView::SatInt((long long)f.top - outset[1]),
            eView::SatInt((long long)f.right + outset[2]), eView::SatInt((long long)f.bottom + outset[3]));
    view.Snapshot(r, path, isWindow);
    return 0;
}

// ---- windows

eAEClass_Window::eAEClass_Window(eAEClass_OrimProxy* proxy) : fProxy(proxy) {
    fAccessors[0].Install(kWindowClass, typeNull, ae_AccessWindow, this, false);
    fAccessors[1].Install(typeProperty, kToken, ae_AccessWindowProperty, this, false);
}

void eAEClass_Window::SetDocumentClass(unsigned documentClass) {
    gDocumentClass = documentClass;
}

bool eAEClass_Window::HandlesClassID(int tokenType) {
    return unsigned(tokenType) == kToken || unsigned(tokenType) == kPropertyToken;
}

int eAEClass_Window::WindowForToken(eWindow** window, const AEDesc& token) {
    if (window) *window = nullptr;
    MyWindowToken t{};
    int err = get_token(token, kToken, kPropertyToken, &t, kTokenSize);
    if (err == 0 && window) *window = t.window;
    return err;
}

int eAEClass_Window::MakeToken(AEDesc& out, eWindow* window, int property) {
    MyWindowToken t{};
    t.window = window;
    t.windowID = window ? window->WindowID() : 0;
    t.property = uint32_t(property);
    return AECreateDesc(property ? kPropertyToken : kToken, &t, kTokenSize, &out);
}

int eAEClass_Window::WindowByPosition(eWindow** window, const AEDesc& keyData) {
    *window = nullptr;
    int count = 0;
    if (fProxy->Window_Count(count) != 0) return errAENoSuchObject;
    int index = 0;
    int err = PositionFromSelectionData(keyData, count, index, nullptr);
    if (err != 0) return err;
    if (fProxy->Window_ByIndex(window, index) != 0) return errAENoSuchObject;
    return 0;
}

OSErr eAEClass_Window::ae_AccessWindow(DescType desiredClass, const AEDesc*, DescType containerClass,
                                       DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon) {
    if (desiredClass != kWindowClass && desiredClass != kDocumentClass &&
        !(gDocumentClass && desiredClass == gDocumentClass))
        return errAEWrongDataType;
    if ((containerClass != kApplicationContainer && containerClass != typeNull) || !key_data_present(keyData))
        return errAENoSuchObject;
    if (keyForm == formAbsolutePosition) {
        eWindow* window = nullptr;
        int err = static_cast<eAEClass_Window*>(refcon)->WindowByPosition(&window, *keyData);
        if (err == 0 && window) err = MakeToken(*token, window, 0);
        return OSErr(err);
    }
    if (keyForm == formName) return 0;
    return errAEBadTestKey;
}

OSErr eAEClass_Window::ae_AccessWindowProperty(DescType, const AEDesc* container, DescType, DescType,
                                               const AEDesc* keyData, AEDesc* token, void*) {
    MyWindowToken t{};
    int err = get_token(*container, kToken, kToken, &t, kTokenSize);
    if (err != 0) return OSErr(err);
    uint32_t code = 0;
    err = property_code(keyData, code);
    if (err != 0) return OSErr(err);
    return OSErr(MakeToken(*token, t.window, int(code)));
}

int eAEClass_Window::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) {
    MyWindowToken t{};
    if (get_token(token, kToken, kPropertyToken, &t, kTokenSize) != 0) return errAENoSuchObject;
    switch (t.property) {
    case kNameProperty: {
        zString title;
        if (t.window) fProxy->Window_GetTitle(*t.window, title);
        return text_result(result, title);
    }
    case kDocumentClass:
        return 0;
    case 0:
        return result.Copy(specifier);
    default:
        return errAENoSuchObject;
    }
}

int eAEClass_Window::SetData(eAEDesc& token, const eAEDesc& data) {
    MyWindowToken t{};
    if (get_token(token, kToken, kPropertyToken, &t, kTokenSize) != 0) return errAENoSuchObject;
    if (t.property != kNameProperty) return errAENoSuchObject;
    zString title;
    int err = data.GetString(title);
    if (err != 0) return err;
    if (t.window) fProxy->Window_SetTitle(*t.window, title);
    return 0;
}

int eAEClass_Window::Save(eAEDesc& token, const eAEDesc&) {
    eWindow* window = nullptr;
    WindowForToken(&window, token);
    if (!window) return errAENoSuchObject;
    window->HandleCommand("cmd_save");
    return 0;
}

int eAEClass_Window::Close(eAEDesc& token, const eAEDesc&) {
    eWindow* window = nullptr;
    WindowForToken(&window, token);
    if (!window) return errAENoSuchObject;
    window->HandleCommand("cmd_close");
    return 0;
}

int eAEClass_Window::Exists(const eAEDesc& token, eAEDesc& result) {
    eWindow* window = nullptr;
    return result.SetBoolean(WindowForToken(&window, token) == 0);
}

// ---- views

eAEClass_View::eAEClass_View(eAEClass_OrimProxy* proxy) : fProxy(proxy) {
    fAccessors[0].Install(kObjectClass, eAEClass_Window::kToken, ae_AccessWindowView, this, false);
    fAccessors[1].Install(kObjectClass, kToken, ae_AccessWindowView, this, false);
    fAccessors[2].Install(typeProperty, kToken, ae_AccessViewProperty, this, false);
    fAccessors[3].Install(kSettingClass, kToken, ae_AccessViewOrimData, this, false);
}

bool eAEClass_View::HandlesClassID(int tokenType) {
    return unsigned(tokenType) == kToken || unsigned(tokenType) == kPropertyToken;
}

int eAEClass_View::ViewForToken(eWindow** window, eView** view, const AEDesc& token, int* property,
                                char (*name)[64]) {
    if (window) *window = nullptr;
    if (view) *view = nullptr;
    MyViewToken t{};
    int err = get_token(token, kToken, kPropertyToken, &t, kTokenSize);
    if (err != 0) return err;
    t.name[sizeof(t.name) - 1] = '\0';
    if (window) *window = t.window;
    if (view) *view = t.view;
    if (property) *property = int(t.property);
    if (name) std::memcpy(*name, t.name, sizeof(t.name));
    return 0;
}

int eAEClass_View::MakeToken(AEDesc& out, eWindow* window, eView* view, int property, const char* name) {
    MyViewToken t{};
    t.window = window;
    t.view = view;
    t.property = uint32_t(property);
    if (name) std::strncpy(t.name, name, kMaxSettingName);
    t.name[kMaxSettingName] = '\0';
    return AECreateDesc(property ? kPropertyToken : kToken, &t, kTokenSize, &out);
}

int eAEClass_View::ViewByPosition(eView** view, eView& parent, const AEDesc& keyData) {
    *view = nullptr;
    int index = 0;
    int err = PositionFromSelectionData(keyData, parent.ChildCount(), index, nullptr);
    if (err != 0) return err;
    *view = parent.Child(index);
    return *view ? 0 : errAETypeError;
}

int eAEClass_View::ViewByName(eView** view, eView& parent, const AEDesc& keyData) {
    *view = nullptr;
    zString name;
    int err = eAEDesc::GetString(keyData, name);
    if (err != 0) return err;
    *view = parent.ChildByName(name.Str(), true);
    return *view ? 0 : errAETypeError;
}

int eAEClass_View::ViewFromContainer(eWindow** window, eView** view, int containerClass,
                                     const AEDesc& container) {
    *window = nullptr;
    *view = nullptr;
    const unsigned c = unsigned(containerClass);
    if (c == kWindowClass || c == eAEClass_Window::kToken) {
        int err = eAEClass_Window::WindowForToken(window, container);
        if (err != 0) return err;
        if (*window) *view = (*window)->RootView();
        return 0;
    }
    if (c == kToken || c == kObjectClass) return ViewForToken(window, view, container);
    return errAENoSuchObject;
}

OSErr eAEClass_View::ae_AccessWindowView(DescType desiredClass, const AEDesc* container,
                                         DescType containerClass, DescType keyForm, const AEDesc* keyData,
                                         AEDesc* token, void*) {
    if (desiredClass != kItemClass && desiredClass != kObjectClass) return errAEWrongDataType;
    if (!key_data_present(keyData)) return errAENoSuchObject;
    eWindow* window = nullptr;
    eView* parent = nullptr;
    int err = ViewFromContainer(&window, &parent, int(containerClass), *container);
    if (err != 0) return OSErr(err);
    if (!parent) return 0;
    parent->GUI_LockWrite();
    eView* found = nullptr;
    if (keyForm == formName)
        err = ViewByName(&found, *parent, *keyData);
    else if (keyForm == formAbsolutePosition)
        err = ViewByPosition(&found, *parent, *keyData);
    else
        err = errAEBadTestKey;
    if (found) err = MakeToken(*token, window, found, 0, "");
    parent->GUI_UnlockWrite();
    return OSErr(err);
}

OSErr eAEClass_View::ae_AccessViewProperty(DescType, const AEDesc* container, DescType, DescType,
                                           const AEDesc* keyData, AEDesc* token, void*) {
    MyViewToken t{};
    int err = get_token(*container, kToken, kToken, &t, kTokenSize);
    if (err != 0) return OSErr(err);
    uint32_t code = 0;
    err = property_code(keyData, code);
    if (err != 0) return OSErr(err);
    return OSErr(MakeToken(*token, t.window, t.view, int(code), ""));
}

OSErr eAEClass_View::ae_AccessViewOrimData(DescType, const AEDesc* container, DescType, DescType,
                                           const AEDesc* keyData, AEDesc* token, void*) {
    MyViewToken t{};
    int err = get_token(*container, kToken, kToken, &t, kTokenSize);
    if (err != 0) return OSErr(err);
    zString name;
    err = eAEDesc::GetString(*keyData, name);
    if (err != 0) return OSErr(err);
    return OSErr(MakeToken(*token, t.window, t.view, int(kSettingProperty), name.Str()));
}

int eAEClass_View::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) {
    eView* view = nullptr;
    int property = 0;
    char name[64];
    if (ViewForToken(nullptr, &view, token, &property, &name) != 0) return errAENoSuchObject;
    zString value;
    switch (unsigned(property)) {
    case kNameProperty:
        if (view) fProxy->View_GetProperty(*view, "name", value);
        return text_result(result, value);
    case kSettingProperty:
        if (view) fProxy->View_GetProperty(*view, name, value);
        return text_result(result, value);
    case 0:
        return result.Copy(specifier);
    default:
        return errAENoSuchObject;
    }
}

int eAEClass_View::SetData(eAEDesc& token, const eAEDesc& data) {
    eWindow* window = nullptr;
    eView* view = nullptr;
    int property = 0;
    char name[64];
    if (ViewForToken(&window, &view, token, &property, &name) != 0) return errAENoSuchObject;
    const char* setting = nullptr;
    if (unsigned(property) == kSettingProperty)
        setting = name;
    else if (unsigned(property) == kNameProperty)
        setting = "name";
    else
        return errAENoSuchObject;
    zString value;
    int err = data.GetString(value);
    if (err != 0) return err;
    if (view && window) fProxy->View_SetProperty(*window, *view, setting, value.Str());
    return 0;
}

int eAEClass_View::Save(eAEDesc&, const eAEDesc&) {
    return 0;
}

int eAEClass_View::Close(eAEDesc&, const eAEDesc&) {
    return 0;
}

int eAEClass_View::Exists(const eAEDesc& token, eAEDesc& result) {
    eView* view = nullptr;
    return result.SetBoolean(ViewForToken(nullptr, &view, token) == 0);
}
