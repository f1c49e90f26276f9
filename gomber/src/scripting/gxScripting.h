#pragma once

#include "eAEClass.h"

#include <memory>
#include <vector>

class eWindowManager;
class gxApp;
class gxBasket;

// What the scripting classes ask of the application beyond its documents.
class gxAEClass_Proxy {
public:
    explicit gxAEClass_Proxy(eWindowManager* windows) : fWindows(windows) {}
    // The shot becomes the layer's active shot: the preview follows, and with
    // auto-live on the layer goes live.
    static int Layer_SetActiveShot(gxBasket& basket, unsigned layer, int shot);
    // Opens the tutorial document as the menu command does.
    int Document_OpenTutorial();

private:
    eWindowManager* fWindows;
};

// The accessors and handlers a class installed, removed with it.
class gxAEClass_Base : public eAEClass {
public:
    gxAEClass_Base(gxApp& app, gxAEClass_Proxy* proxy) : fApp(app), fProxy(proxy) {}
    gxApp& App() const { return fApp; }
    gxAEClass_Proxy* Proxy() const { return fProxy; }

protected:
    void install_accessor(unsigned desiredClass, unsigned containerType, OSLAccessorProcPtr accessor);
    void install_handler(unsigned eventClass, unsigned eventID, AEEventHandlerProcPtr handler);

private:
    gxApp& fApp;
    gxAEClass_Proxy* fProxy;
    std::vector<std::unique_ptr<eAEAccessor>> fAccessors;
    std::vector<std::unique_ptr<eAEEventHandler>> fHandlers;
};

// The application ('null'): counts its windows and documents, and opens
// the documents the desktop hands it (the open-documents event).
class gxAEClass_Application : public gxAEClass_Base {
public:
    gxAEClass_Application(gxApp& app, gxAEClass_Proxy* proxy);
    bool HandlesClassID(int tokenType) override;
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
    int SetData(eAEDesc& token, const eAEDesc& data) override;
    int Save(eAEDesc& token, const eAEDesc& data) override;
    int Close(eAEDesc& token, const eAEDesc& data) override;
    int Count(eAEDesc& container, int desiredClass, long* count) override;
    int Exists(const eAEDesc& token, eAEDesc& result) override;

private:
    static OSErr ae_OpenDocuments(const AppleEvent* event, AppleEvent* reply, void* refcon);
};

// Open documents: by ID (basket id), name or index; their properties and commands.
class gxAEClass_Document : public gxAEClass_Base {
public:
    gxAEClass_Document(gxApp& app, gxAEClass_Proxy* proxy);
    bool HandlesClassID(int tokenType) override;
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
    int SetData(eAEDesc& token, const eAEDesc& data) override;
    int Save(eAEDesc& token, const eAEDesc& data) override;
    int Close(eAEDesc& token, const eAEDesc& data) override;
    int Count(eAEDesc& container, int desiredClass, long* count) override;
    int Exists(const eAEDesc& token, eAEDesc& result) override;

    // The open document a token names, or null.
    gxBasket* BasketForToken(const AEDesc& token) const;
    int BasketByPosition(gxBasket** basket, const AEDesc& keyData, bool* all) const;
    // The event's direct object resolved to a document (or, with layers
    // allowed, a layer of one).
    int BasketForDirectObject(const AppleEvent* event, gxBasket** basket, bool layers = false) const;
    static int CreateObjectSpecifier(int basketID, AEDesc& out);

private:
    static OSErr ae_Access(DescType desiredClass, const AEDesc* container, DescType containerClass,
                           DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_AccessProperty(DescType desiredClass, const AEDesc* container, DescType containerClass,
                                   DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_Command(const AppleEvent* event, AppleEvent* reply, void* refcon);
};

// The master layers of a document, by name or index.
class gxAEClass_Layer : public gxAEClass_Base {
public:
    gxAEClass_Layer(gxApp& app, gxAEClass_Proxy* proxy);
    bool HandlesClassID(int tokenType) override;
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
    int SetData(eAEDesc& token, const eAEDesc& data) override;
    int Save(eAEDesc& token, const eAEDesc& data) override;
    int Close(eAEDesc& token, const eAEDesc& data) override;
    int Count(eAEDesc& container, int desiredClass, long* count) override;
    int Exists(const eAEDesc& token, eAEDesc& result) override;

    // The document and layer code a token names (null when invalid).
    gxBasket* LayerForToken(const AEDesc& token, unsigned& layer) const;

private:
    static OSErr ae_Access(DescType desiredClass, const AEDesc* container, DescType containerClass,
                           DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_AccessProperty(DescType desiredClass, const AEDesc* container, DescType containerClass,
                                   DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_Command(const AppleEvent* event, AppleEvent* reply, void* refcon);
};

// Shots of a layer or a document, by ID (shot id), name or index.
class gxAEClass_Shot : public gxAEClass_Base {
public:
    gxAEClass_Shot(gxApp& app, gxAEClass_Proxy* proxy);
    bool HandlesClassID(int tokenType) override;
    int GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) override;
    int SetData(eAEDesc& token, const eAEDesc& data) override;
    int Save(eAEDesc& token, const eAEDesc& data) override;
    int Close(eAEDesc& token, const eAEDesc& data) override;
    int Exists(const eAEDesc& token, eAEDesc& result) override;
    virtual bool IconsAreLive() { return false; }

    // The document and shot id a token names (null when invalid; the shot is not looked up).
    gxBasket* ShotForToken(const AEDesc& token, int& shot) const;
    // A shot of the document by ID; -1728 for shot 0 or one the document lacks.
    static int CreateObjectSpecifier(gxBasket& basket, int shot, AEDesc& out);

private:
    static OSErr ae_Access(DescType desiredClass, const AEDesc* container, DescType containerClass,
                           DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_AccessProperty(DescType desiredClass, const AEDesc* container, DescType containerClass,
                                   DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon);
    static OSErr ae_Command(const AppleEvent* event, AppleEvent* reply, void* refcon);
};

// Installs the application's classes with the framework's class manager.
class gxScripting {
public:
    explicit gxScripting(gxApp&) {}
    ~gxScripting();
    gxScripting(const gxScripting&) = delete;
    gxScripting& operator=(const gxScripting&) = delete;
    void Install(gxApp& app, eWindowManager& windows);

private:
    gxAEClass_Proxy* fProxy = nullptr;
};
