#include "eAEClass.h"

#include <cstdlib>
#include <cstring>

#include "eAEClass_Orim.h"
#include "eRPC.h"
#include "eView.h"
#include "eWindow.h"
#include "zString.h"
#include "zThread.h"

namespace {

constexpr unsigned kCore = aeCode("core");
constexpr unsigned kFramework = aeCode("Quor");
constexpr unsigned kClassKey = aeCode("kocl");
constexpr unsigned kCommandKey = aeCode("cmd.");
constexpr unsigned kFrameKey = aeCode("Bord");
constexpr unsigned kPathKey = aeCode("Toto");

eAEClassManager* gManager = nullptr;

// A handler's result goes into the reply, unless the sender wants none.
int AddResultToReply(AEDesc* result, AEDesc* reply) {
    if (!reply || reply->descriptorType == typeNull || result->descriptorType == typeNull) return 0;
    return AEPutParamDesc(reply, keyDirectObject, result);
}

// The direct object resolved into a token: 0 with the token, 1 when the
// direct object is no specifier (nothing to do), else the error.
int direct_object_token(const AppleEvent* event, eAEDesc& specifier, eAEDesc& token) {
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &specifier) != 0) return errAENoSuchObject;
    if (specifier.descriptorType == typeNull) return errAENoSuchObject;
    if (specifier.descriptorType != typeObjectSpecifier) return 1;
    return AEResolve(&specifier, kAEIDoMinimum, &token);
}

template <class Call> OSErr data_event(const AppleEvent* event, Call call) {
    eAEDesc data, specifier, token;
    AEGetParamDesc(event, keyAEData, typeWildCard, &data);
    int err = direct_object_token(event, specifier, token);
    if (err == 1) return 0;
    if (err != 0) return OSErr(err);
    return OSErr(call(token, data));
}

// A parameter of the framework's events as text: errAEParamMissed when missing.
int text_param(const AppleEvent* event, unsigned key, zString& out) {
    eAEDesc desc;
    if (AEGetParamDesc(event, key, typeWildCard, &desc) != 0 || desc.descriptorType == typeNull)
        return errAEParamMissed;
    return eAEDesc::GetString(desc, out);
}

// The framework events' direct object: it must be a specifier.
int framework_token(const AppleEvent* event, eAEDesc& token) {
    eAEDesc specifier;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &specifier) != 0 ||
        specifier.descriptorType != typeObjectSpecifier)
        return errAEParamMissed;
    return AEResolve(&specifier, kAEIDoMinimum, &token);
}

} // namespace

// ---- eAEClass

int eAEClass::Count(eAEDesc&, int, long*) {
    return errAENoSuchObject;
}

int eAEClass::PositionFromSelectionData(const AEDesc& keyData, int count, int& index, bool* all) {
    if (all) *all = false;
    index = 0;
    if (keyData.descriptorType == typeAbsoluteOrdinal) {
        uint32_t code = 0;
        int actual = 0;
        int err = eAEDesc::GetRawData(&keyData, &code, 4, &actual);
        if (err != 0) return err;
        switch (code) {
        case aeCode("firs"):
            index = 0;
            return 0;
        case aeCode("last"):
            index = count - 1;
            return 0;
        case aeCode("midd"):
            index = count / 2;
            return 0;
        case aeCode("any "):
            // No element to pick among none.
            if (count <= 0) return errAENoSuchObject;
            index = int(random() % count);
            return 0;
        case aeCode("all "):
            index = 0;
            if (all) *all = true;
            return 0;
        default:
            return errAETypeError;
        }
    }
    int value = 0;
    int err = eAEDesc::GetInt32(keyData, value);
    if (err != 0) return err;
    if (value >= 1 && value <= count) {
        index = value - 1;
    } else if (value == 0) {
        index = 0;
    } else if (value == -1) {
        index = count > 0 ? count - 1 : 0;
    } else {
        return errAENoSuchObject;
    }
    return 0;
}

// ---- eAEClassManager

eAEClassManager* eAEClassManager::Default(bool destroy) {
    if (destroy) {
        delete gManager;
        gManager = nullptr;
        return nullptr;
    }
    if (!gManager) gManager = new eAEClassManager;
    return gManager;
}

eAEClassManager::~eAEClassManager() {
    for (eAEClass* c : fClasses)
        delete c;
    fClasses.clear();
    delete fProxy;
}

eAEClass_OrimProxy* eAEClassManager::GetOrimProxy(eRiroz_OrimApp* app, eRPC* rpc) {
    if (!fProxy && app && rpc) fProxy = new eAEClass_OrimProxy(app, rpc);
    return fProxy;
}

void eAEClassManager::AddClass(eAEClass* aeClass) {
    if (aeClass) fClasses.push_back(aeClass);
}

eAEClass* eAEClassManager::class_for_id(int tokenType) const {
    for (eAEClass* c : fClasses)
        if (c->HandlesClassID(tokenType)) return c;
    return nullptr;
}

template <class Call> int eAEClassManager::for_list(const eAEDesc& tokens, eAEDesc& result, Call call) {
    AECreateList(nullptr, 0, false, &result);
    long count = 0;
    int err = AECountItems(&tokens, &count);
    if (err != 0) return err;
    int status = 0;
    for (long i = 1; i <= count; ++i) {
        eAEDesc item, itemResult;
        status = AEGetNthDesc(&tokens, i, typeWildCard, nullptr, &item);
        if (status != 0) continue;
        eAEClass* c = class_for_id(int(item.descriptorType));
        status = c ? call(*c, item, itemResult) : errAENoSuchObject;
        if (status == 0) AEPutDesc(&result, 0, &itemResult);
    }
    return status;
}

int eAEClassManager::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) {
    if (token.descriptorType == typeAEList)
        return for_list(token, result, [&](eAEClass& c, const eAEDesc& item, eAEDesc& out) {
            return c.GetData(specifier, item, out);
        });
    eAEClass* c = class_for_id(int(token.descriptorType));
    return c ? c->GetData(specifier, token, result) : errAENoSuchObject;
}

int eAEClassManager::SetData(eAEDesc& token, const eAEDesc& data) {
    eAEClass* c = class_for_id(int(token.descriptorType));
    return c ? c->SetData(token, data) : errAENoSuchObject;
}

int eAEClassManager::Save(eAEDesc& token, const eAEDesc& data) {
    eAEClass* c = class_for_id(int(token.descriptorType));
    return c ? c->Save(token, data) : errAENoSuchObject;
}

int eAEClassManager::Close(eAEDesc& token, const eAEDesc& data) {
    eAEClass* c = class_for_id(int(token.descriptorType));
    return c ? c->Close(token, data) : errAENoSuchObject;
}

int eAEClassManager::Count(eAEDesc& container, int desiredClass, long* count) {
    eAEClass* c = class_for_id(int(container.descriptorType));
    return c ? c->Count(container, desiredClass, count) : errAENoSuchObject;
}

int eAEClassManager::Exists(const eAEDesc& token, eAEDesc& result) {
    if (token.descriptorType == typeAEList)
        return for_list(token, result,
                        [](eAEClass& c, const eAEDesc& item, eAEDesc& out) { return c.Exists(item, out); });
    eAEClass* c = class_for_id(int(token.descriptorType));
    return c ? c->Exists(token, result) : errAENoSuchObject;
}

// ---- eRiroz_RemoteAccess_ae

eRiroz_RemoteAccess_ae::eRiroz_RemoteAccess_ae() {
    const struct {
        unsigned eventClass;
        unsigned eventID;
        AEEventHandlerProcPtr handler;
    } table[8] = {
        {kCore, aeCode("getd"), ae_GetData},      {kCore, aeCode("setd"), ae_SetData},
        {kCore, aeCode("save"), ae_Save},         {kCore, aeCode("clos"), ae_Close},
        {kCore, aeCode("cnte"), ae_Count},        {kCore, aeCode("doex"), ae_Exists},
        {kFramework, aeCode("Send"), ae_Command}, {kFramework, aeCode("Snap"), ae_Snapshot},
    };
    for (int i = 0; i < 8; ++i)
        fHandlers[i].Install(table[i].eventClass, table[i].eventID, table[i].handler, this, false);
}

eRiroz_RemoteAccess_ae::~eRiroz_RemoteAccess_ae() {
    eAEClassManager::Default(true);
    // The handlers go with their holders.
}

int eRiroz_RemoteAccess_ae::Run(eRiroz_OrimApp* app, eRPC* rpc) {
    if (rpc) {
        eAEClassManager* manager = eAEClassManager::Default();
        if (eAEClass_OrimProxy* proxy = manager->GetOrimProxy(app, rpc)) {
            manager->AddClass(new eAEClass_Window(proxy));
            manager->AddClass(new eAEClass_View(proxy));
        }
    }
    fApp = app;
    return 0;
}

OSErr eRiroz_RemoteAccess_ae::ae_GetData(const AppleEvent* event, AppleEvent* reply, void*) {
    eAEDesc specifier, token, result;
    int err = direct_object_token(event, specifier, token);
    if (err == 1) return 0;
    if (err != 0) return OSErr(err);
    err = eAEClassManager::Default()->GetData(specifier, token, result);
    if (err == 0) err = AddResultToReply(&result, reply);
    return OSErr(err);
}

OSErr eRiroz_RemoteAccess_ae::ae_SetData(const AppleEvent* event, AppleEvent*, void*) {
    return data_event(event, [](eAEDesc& token, eAEDesc& data) {
        return eAEClassManager::Default()->SetData(token, data);
    });
}

OSErr eRiroz_RemoteAccess_ae::ae_Save(const AppleEvent* event, AppleEvent*, void*) {
    return data_event(
        event, [](eAEDesc& token, eAEDesc& data) { return eAEClassManager::Default()->Save(token, data); });
}

OSErr eRiroz_RemoteAccess_ae::ae_Close(const AppleEvent* event, AppleEvent*, void*) {
    return data_event(
        event, [](eAEDesc& token, eAEDesc& data) { return eAEClassManager::Default()->Close(token, data); });
}

OSErr eRiroz_RemoteAccess_ae::ae_Count(const AppleEvent* event, AppleEvent* reply, void*) {
    eAEDesc direct, token;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) != 0) return errAENoSuchObject;
    eAEDesc* container = &direct;
    // The application itself ('null') is its own container; an unresolved
    // specifier is passed on as it is.
    if (direct.descriptorType != typeNull && direct.descriptorType == typeObjectSpecifier &&
        AEResolve(&direct, kAEIDoMinimum, &token) == 0)
        container = &token;
    uint32_t classCode = 0;
    DescType actualType = 0;
    long actual = 0;
    if (AEGetParamPtr(event, kClassKey, typeType, &actualType, &classCode, 4, &actual) != 0 ||
        actualType != typeType || actual != 4)
        return errAENoSuchObject;
    long count = 0;
    int err = eAEClassManager::Default()->Count(*container, int(classCode), &count);
    if (err != 0) return OSErr(err);
    eAEDesc result;
    result.SetInt32(int(int32_t(count)));
    AddResultToReply(&result, reply);
    return 0;
}

OSErr eRiroz_RemoteAccess_ae::ae_Exists(const AppleEvent* event, AppleEvent* reply, void*) {
    eAEDesc specifier, token, result;
    int err = direct_object_token(event, specifier, token);
    if (err == 1) return 0;
    if (err != 0) return OSErr(err);
    err = eAEClassManager::Default()->Exists(token, result);
    if (err == 0) err = AddResultToReply(&result, reply);
    return OSErr(err);
}

OSErr eRiroz_RemoteAccess_ae::ae_Command(const AppleEvent* event, AppleEvent*, void*) {
    zString command;
    int err = text_param(event, kCommandKey, command);
    if (err != 0) return OSErr(err);
    eAEDesc token;
    err = framework_token(event, token);
    if (err != 0) return OSErr(err);
    if (token.descriptorType != eAEClass_Window::kToken) return 0;
    eWindow* window = nullptr;
    err = eAEClass_Window::WindowForToken(&window, token);
    if (err != 0) return OSErr(err);
    eAEClass_OrimProxy* proxy = eAEClassManager::Default()->GetOrimProxy(nullptr, nullptr);
    if (window && proxy) proxy->Window_Execute(*window, command.Str());
    return 0;
}

OSErr eRiroz_RemoteAccess_ae::ae_Snapshot(const AppleEvent* event, AppleEvent*, void*) {
    zString frame, path;
    int err = text_param(event, kFrameKey, frame);
    if (err == 0) err = text_param(event, kPathKey, path);
    if (err != 0) return OSErr(err);
    eAEDesc token;
    err = framework_token(event, token);
    if (err != 0) return OSErr(err);
    if (token.descriptorType != eAEClass_View::kToken) return 0;
    eWindow* window = nullptr;
    eView* view = nullptr;
    err = eAEClass_View::ViewForToken(&window, &view, token);
    if (err != 0) return OSErr(err);
    if (!window || !view) return 0;
    // Lets a change the script just made reach the screen first.
    zThread::MicroSleep(333333);
    view->GUI_LockWrite();
    if (eAEClass_OrimProxy* proxy = eAEClassManager::Default()->GetOrimProxy(nullptr, nullptr))
        proxy->View_Snapshot(*window, *view, frame.Str(), path.Str());
    view->GUI_UnlockWrite();
    return 0;
}
