#pragma once

#include <vector>

#include "eAEDesc.h"

class eAEClass_OrimProxy;
class eRPC;
class eRiroz_OrimApp;

// A class of scriptable objects: it installs object accessors that make
// tokens of descriptor types of its own, and works on those tokens. Every
// result is an event status (0 success).
class eAEClass {
public:
    virtual ~eAEClass() = default;
    virtual bool HandlesClassID(int tokenType) = 0;
    virtual int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) = 0;
    virtual int SetData(eAEDesc& token, const eAEDesc& data) = 0;
    virtual int Save(eAEDesc& token, const eAEDesc& data) = 0;
    virtual int Close(eAEDesc& token, const eAEDesc& data) = 0;
    // Classes without elements: errAENoSuchObject.
    virtual int Count(eAEDesc& container, int desiredClass, long* count);
    virtual int Exists(const eAEDesc& token, eAEDesc& result) = 0;

    // An element's index among count from an absolute ordinal ('firs',
    // 'last', 'midd', 'any ', 'all ') or a number (1..count, 0, -1 the last).
    static int PositionFromSelectionData(const AEDesc& keyData, int count, int& index, bool* all);
};

// The registry of scriptable classes (one per process): a token goes to the
// first class, in registration order, that handles its type.
class eAEClassManager {
public:
    // The manager (made on first use); with destroy, deletes it with every
    // class and the proxy and answers null.
    static eAEClassManager* Default(bool destroy = false);

    // The window and view proxy; made over the application and the remote
    // procedure object when both are given and there is none yet.
    eAEClass_OrimProxy* GetOrimProxy(eRiroz_OrimApp* app, eRPC* rpc);
    // The manager owns the class from now on.
    void AddClass(eAEClass* aeClass);
    eAEClass* class_for_id(int tokenType) const;

    // Routed by the token's type; errAENoSuchObject when no class takes it.
    // GetData and Exists also take lists of tokens.
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result);
    int SetData(eAEDesc& token, const eAEDesc& data);
    int Save(eAEDesc& token, const eAEDesc& data);
    int Close(eAEDesc& token, const eAEDesc& data);
    int Count(eAEDesc& container, int desiredClass, long* count);
    int Exists(const eAEDesc& token, eAEDesc& result);

private:
    eAEClassManager() = default;
    ~eAEClassManager();
    template <class Call> int for_list(const eAEDesc& tokens, eAEDesc& result, Call call);

    eAEClass_OrimProxy* fProxy = nullptr;
    std::vector<eAEClass*> fClasses;
};

// The standard data events and the framework's two events, installed for
// as long as the set lives.
class eRiroz_RemoteAccess_ae {
public:
    eRiroz_RemoteAccess_ae();
    // Destroys the class manager, then removes the handlers.
    ~eRiroz_RemoteAccess_ae();
    eRiroz_RemoteAccess_ae(const eRiroz_RemoteAccess_ae&) = delete;
    eRiroz_RemoteAccess_ae& operator=(const eRiroz_RemoteAccess_ae&) = delete;

    // With a remote-procedure object, the window and view classes are registered.
    int Run(eRiroz_OrimApp* app, eRPC* rpc);

    static OSErr ae_GetData(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_SetData(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_Save(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_Close(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_Count(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_Exists(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_Command(const AppleEvent* event, AppleEvent* reply, void* refcon);
    static OSErr ae_Snapshot(const AppleEvent* event, AppleEvent* reply, void* refcon);

private:
    eRiroz_OrimApp* fApp = nullptr;
    eAEEventHandler fHandlers[8];
};
