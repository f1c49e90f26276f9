// The application's scripting object model: documents, their master layers
// and their shots, reached by other programs through the event layer.
#include "gxScripting.h"

#include "gxApp.h"
#include "gxBasket.h"
#include "gxScriptedShow.h"

#include "eAEDesc.h"
#include "eRPC.h"
#include "eWindowManager.h"
#include "zString.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kEventClass = aeCode("Hlvd");
constexpr unsigned kApplication = aeCode("null");
constexpr unsigned kApplicationContainer = aeCode("app ");
constexpr unsigned kDocument = aeCode("docu");
constexpr unsigned kWindow = aeCode("cwin");
constexpr unsigned kDocToken = aeCode("hDoc");
constexpr unsigned kDocProperty = aeCode("hDPr");
constexpr unsigned kLayerToken = aeCode("hLay");
constexpr unsigned kLayerProperty = aeCode("hLPr");
constexpr unsigned kShotToken = aeCode("hSht");
constexpr unsigned kShotProperty = aeCode("hSPr");
constexpr unsigned kObject = aeCode("cobj");
constexpr unsigned kItem = aeCode("citm");
constexpr unsigned kFormUniqueID = aeCode("ID  ");
constexpr unsigned kID = aeCode("ID  ");
constexpr unsigned kName = aeCode("pnam");
constexpr unsigned kShotKey = aeCode("Shot");
constexpr unsigned kPathKey = aeCode("Path");
constexpr unsigned kFileKey = aeCode("Toto");
constexpr unsigned kHRefKey = aeCode("HREF");
constexpr OSErr kEventFailed = -10000;

// Master layers a shot may be live or active on.
constexpr unsigned kMasterLayers[] = {aeCode("mst0"), aeCode("mst1"), aeCode("mst2"),
                                      aeCode("mst3"), aeCode("mst4"), aeCode("mst5")};

struct DocToken {
    int32_t basket;
    uint32_t property;
};
struct LayerToken {
    int32_t basket;
    uint32_t layer;
    uint32_t property;
};
struct ShotToken {
    int32_t basket;
    int32_t shot;
    uint32_t property;
};
static_assert(sizeof(DocToken) == 8 && sizeof(LayerToken) == 12 && sizeof(ShotToken) == 12);

// A token of either of its two types with exactly its size.
template <class T> bool read_token(const AEDesc& desc, unsigned plain, unsigned property, T& out) {
    AEDesc coerced;
    int err = AECoerceDesc(&desc, plain, &coerced);
    if (err != 0) err = AECoerceDesc(&desc, property, &coerced);
    if (err != 0) return false;
    const bool ok =
        AEGetDescDataSize(&coerced) == long(sizeof(T)) && AEGetDescData(&coerced, &out, sizeof(T)) == 0;
    AEDisposeDesc(&coerced);
    return ok;
}

template <class T>
OSErr make_token(unsigned plain, unsigned property, const T& t, uint32_t code, AEDesc* out) {
    return AECreateDesc(code ? property : plain, &t, sizeof(T), out);
}

bool key_present(const AEDesc* keyData) {
    return keyData && keyData->descriptorType != typeNull;
}

// Text of a key or parameter, whole.
int text_of(const AEDesc& desc, std::string& out) {
    zString text;
    int err = eAEDesc::GetString(desc, text);
    if (err == 0) out.assign(text.Str() ? text.Str() : "");
    return err;
}

// A text parameter of an event: -1715 when missing.
int text_param(const AppleEvent* event, unsigned key, std::string& out) {
    eAEDesc desc;
    if (AEGetParamDesc(event, key, typeWildCard, &desc) != 0 || desc.descriptorType == typeNull)
        return errAEParamMissed;
    return text_of(desc, out);
}

// An object specifier resolved into a token: -1715 when it is missing or no specifier.
int resolve_param(const AppleEvent* event, unsigned key, eAEDesc& token) {
    eAEDesc specifier;
    if (AEGetParamDesc(event, key, typeWildCard, &specifier) != 0 ||
        specifier.descriptorType != typeObjectSpecifier)
        return errAEParamMissed;
    return AEResolve(&specifier, kAEIDoMinimum, &token);
}

unsigned event_id(const AppleEvent* event) {
    AEEventClass eventClass = 0;
    AEEventID id = 0;
    AEGetEventClassAndID(event, &eventClass, &id);
    return id;
}

// A window command, as if the user had chosen it.
void window_command(gxApp& app, gxBasket& basket, const char* command) {
    if (app.Windows() && basket.WindowID()) app.Windows()->Cmd_Execute(basket.WindowID(), command);
}

gxBasket* basket_by_id(gxApp& app, int id) {
    gxBasket* basket = nullptr;
    return app.BasketByID(id, &basket) == 0 ? basket : nullptr;
}

// The shots of a document as its producer sees them: those of its layers' bins, layer by layer.
// The asset manager also holds transitions, layouts, filters and the media the shots play, which
// are no shots of the document.
std::vector<int> document_shots(gxScriptedShow& show) {
    std::vector<int> shots;
    for (int l = 0; l < show.LayerCount(); ++l) {
        const unsigned layer = show.LayerByIndex(l);
        const int count = layer ? show.ShotOnLayerCount(layer) : 0;
        for (int i = 0; i < count; ++i)
            if (const int shot = show.ShotOnLayerByIndex(layer, i);
                shot > 0 && std::find(shots.begin(), shots.end(), shot) == shots.end())
                shots.push_back(shot);
    }
    return shots;
}

// The first of the document's shots with that name; 0 for none.
int document_shot_named(gxScriptedShow& show, const char* name) {
    for (int l = 0; l < show.LayerCount(); ++l)
        if (const unsigned layer = show.LayerByIndex(l))
            if (const int shot = show.ShotOnLayerByName(layer, name); shot > 0) return shot;
    return 0;
}

// Appends one token per element (or makes the one asked for) from a position.
template <class Make> OSErr tokens_at(const AEDesc& keyData, int count, AEDesc* out, Make make) {
    int index = 0;
    bool all = false;
    int err = eAEClass::PositionFromSelectionData(keyData, count, index, &all);
    if (err != 0) return OSErr(err);
    if (!all) {
        if (index < 0 || index >= count) return errAENoSuchObject;
        return OSErr(make(index, out));
    }
    err = AECreateList(nullptr, 0, false, out);
    for (int i = 0; err == 0 && i < count; ++i) {
        AEDesc item;
        err = make(i, &item);
        if (err == 0) err = AEPutDesc(out, 0, &item);
        AEDisposeDesc(&item);
    }
    return OSErr(err);
}

int int_of(const AEDesc& desc, int& out) {
    return eAEDesc::GetInt32(desc, out);
}

} // namespace

// ---- the proxy and the common base

int gxAEClass_Proxy::Layer_SetActiveShot(gxBasket& basket, unsigned layer, int shot) {
    gxScriptedShow* show = basket.ScriptedShow();
    if (!show) return 0;
    show->SetShotOnLayer(layer, shot);
    show->GoPreview();
    if (show->AutoLive()) show->Go(layer, false);
    return 0;
}

int gxAEClass_Proxy::Document_OpenTutorial() {
    if (fWindows) fWindows->Riroz_ExecuteAppCommand("cmd_open_tutorial_document");
    return 0;
}

void gxAEClass_Base::install_accessor(unsigned desiredClass, unsigned containerType,
                                      OSLAccessorProcPtr accessor) {
    fAccessors.push_back(std::make_unique<eAEAccessor>());
    fAccessors.back()->Install(desiredClass, containerType, accessor, this, false);
}

void gxAEClass_Base::install_handler(unsigned eventClass, unsigned eventID, AEEventHandlerProcPtr handler) {
    fHandlers.push_back(std::make_unique<eAEEventHandler>());
    fHandlers.back()->Install(eventClass, eventID, handler, this, false);
}

// ---- the application

gxAEClass_Application::gxAEClass_Application(gxApp& app, gxAEClass_Proxy* proxy)
    : gxAEClass_Base(app, proxy) {
    install_handler(aeCode("aevt"), aeCode("odoc"), ae_OpenDocuments);
}

// The direct object is a list of files (paths or file URLs), or one file.
OSErr gxAEClass_Application::ae_OpenDocuments(const AppleEvent* event, AppleEvent*, void* refcon) {
    auto* self = static_cast<gxAEClass_Application*>(refcon);
    eAEDesc direct;
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct) != 0 ||
        direct.descriptorType == typeNull)
        return errAEParamMissed;
    auto open = [&](const AEDesc& item) -> int {
        std::string path;
        if (text_of(item, path) != 0 || path.empty()) return errAEParamMissed;
        if (path.rfind("file://", 0) == 0) {
            std::string decoded;
            for (size_t i = 7; i < path.size(); ++i) {
                if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(uint8_t(path[i + 1])) &&
                    std::isxdigit(uint8_t(path[i + 2]))) {
                    decoded += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    decoded += path[i];
                }
            }
            path = decoded;
        }
        // A file that does not open is no success.
        return self->App().OpenDocument(path.c_str(), false) == 0 ? 0 : errAENoSuchObject;
    };
    if (direct.descriptorType != typeAEList) return OSErr(open(direct));
    long count = 0;
    int err = AECountItems(&direct, &count);
    for (long i = 1; err == 0 && i <= count; ++i) {
        eAEDesc item;
        AEKeyword keyword = 0;
        err = AEGetNthDesc(&direct, i, typeWildCard, &keyword, &item);
        if (err == 0) err = open(item);
    }
    return OSErr(err);
}

bool gxAEClass_Application::HandlesClassID(int tokenType) {
    return unsigned(tokenType) == kApplication;
}

int gxAEClass_Application::GetData(const eAEDesc&, const eAEDesc&, eAEDesc&) {
    return errAENoSuchObject;
}

int gxAEClass_Application::SetData(eAEDesc&, const eAEDesc&) {
    return errAENoSuchObject;
}

int gxAEClass_Application::Save(eAEDesc&, const eAEDesc&) {
    return errAENoSuchObject;
}

int gxAEClass_Application::Close(eAEDesc&, const eAEDesc&) {
    return errAENoSuchObject;
}

int gxAEClass_Application::Exists(const eAEDesc&, eAEDesc&) {
    return errAENoSuchObject;
}

int gxAEClass_Application::Count(eAEDesc&, int desiredClass, long* count) {
    const unsigned wanted = unsigned(desiredClass);
    if (wanted == kWindow) {
        int windows = 0;
        if (!App().Windows() || App().Windows()->Riroz_WindowCount(windows) != 0) return errAENoSuchObject;
        *count = windows;
        return 0;
    }
    if (wanted == kDocument || wanted == kDocToken) {
        *count = App().BasketCount();
        return 0;
    }
    return errAENoSuchObject;
}

// ---- documents

gxAEClass_Document::gxAEClass_Document(gxApp& app, gxAEClass_Proxy* proxy) : gxAEClass_Base(app, proxy) {
    install_accessor(kDocument, typeNull, ae_Access);
    install_accessor(kDocToken, typeNull, ae_Access);
    install_accessor(typeProperty, kDocToken, ae_AccessProperty);
    install_accessor(typeProperty, kDocument, ae_AccessProperty);
    for (unsigned id : {aeCode("BrN+"), aeCode("BrN-"), aeCode("BrD+"), aeCode("BrD-"), aeCode("Tuto"),
                        aeCode("ERef"), aeCode("SSnp"), aeCode("Med-")})
        install_handler(kEventClass, id, ae_Command);
}

bool gxAEClass_Document::HandlesClassID(int tokenType) {
    return unsigned(tokenType) == kDocToken || unsigned(tokenType) == kDocProperty;
}

gxBasket* gxAEClass_Document::BasketForToken(const AEDesc& token) const {
    DocToken t{};
    return read_token(token, kDocToken, kDocProperty, t) ? basket_by_id(App(), t.basket) : nullptr;
}

int gxAEClass_Document::BasketByPosition(gxBasket** basket, const AEDesc& keyData, bool* all) const {
    int index = 0;
    int err = PositionFromSelectionData(keyData, App().BasketCount(), index, all);
    if (err != 0) return err;
    if (all && *all) return 0;
    return App().BasketByIndex(index, basket) == 0 ? 0 : errAENoSuchObject;
}

int gxAEClass_Document::CreateObjectSpecifier(int basketID, AEDesc& out) {
    AEDesc application, key;
    AECreateDesc(typeNull, nullptr, 0, &application);
    const int32_t id = basketID;
    AECreateDesc(typeSInt32, &id, sizeof(id), &key);
    return CreateObjSpecifier(kDocument, &application, kFormUniqueID, &key, true, &out);
}

int gxAEClass_Document::BasketForDirectObject(const AppleEvent* event, gxBasket** basket, bool layers) const {
    *basket = nullptr;
    eAEDesc token;
    int err = resolve_param(event, keyDirectObject, token);
    if (err != 0) return err;
    if (token.descriptorType == kDocToken) {
        *basket = BasketForToken(token);
    } else if (layers && token.descriptorType == kLayerToken) {
        LayerToken t{};
        if (read_token(token, kLayerToken, kLayerToken, t)) *basket = basket_by_id(App(), t.basket);
    } else {
        return errAEParamMissed;
    }
    return *basket ? 0 : errAENoSuchObject;
}

OSErr gxAEClass_Document::ae_Access(DescType desiredClass, const AEDesc*, DescType containerClass,
                                    DescType keyForm, const AEDesc* keyData, AEDesc* token, void* refcon) {
    auto* self = static_cast<gxAEClass_Document*>(refcon);
    if (desiredClass != kDocument && desiredClass != kDocToken) return errAEWrongDataType;
    if ((containerClass != typeNull && containerClass != kApplicationContainer) || !key_present(keyData))
        return errAENoSuchObject;
    auto make = [](gxBasket* basket, AEDesc* out) {
        DocToken t{basket->BasketID(), 0};
        return make_token(kDocToken, kDocProperty, t, 0, out);
    };
    if (keyForm == kFormUniqueID) {
        int id = 0;
        if (int_of(*keyData, id) != 0) return errAENoSuchObject;
        gxBasket* basket = basket_by_id(self->App(), id);
        return basket ? OSErr(make(basket, token)) : OSErr(errAENoSuchObject);
    }
    if (keyForm == formName) {
        std::string name;
        gxBasket* basket = nullptr;
        if (text_of(*keyData, name) != 0 ||
            self->App().BasketByName(name.c_str(), int(name.size()), &basket) != 0 || !basket)
            return errAENoSuchObject;
        return make(basket, token);
    }
    if (keyForm == formAbsolutePosition) {
        return tokens_at(*keyData, self->App().BasketCount(), token, [&](int index, AEDesc* out) -> int {
            gxBasket* basket = nullptr;
            if (self->App().BasketByIndex(index, &basket) != 0 || !basket) return errAENoSuchObject;
            return make(basket, out);
        });
    }
    return errAEBadTestKey;
}

OSErr gxAEClass_Document::ae_AccessProperty(DescType, const AEDesc* container, DescType, DescType,
                                            const AEDesc* keyData, AEDesc* token, void*) {
    DocToken t{};
    if (!container || !read_token(*container, kDocToken, kDocToken, t)) return errAENoSuchObject;
    int code = 0;
    if (!keyData || eAEDesc::GetProperty(*keyData, code) != 0) return errAENoSuchObject;
    t.property = uint32_t(code);
    return make_token(kDocToken, kDocProperty, t, t.property, token);
}

int gxAEClass_Document::GetData(const eAEDesc&, const eAEDesc& token, eAEDesc& result) {
    DocToken t{};
    if (!read_token(token, kDocToken, kDocProperty, t)) return errAENoSuchObject;
    gxBasket* basket = basket_by_id(App(), t.basket);
    if (!basket) return errAENoSuchObject;
    gxScriptedShow* show = basket->ScriptedShow();
    switch (t.property) {
    case 0:
        return CreateObjectSpecifier(basket->BasketID(), result);
    case kID:
        return result.SetInt32(basket->BasketID());
    case kName:
        return result.CreateString(basket->PrettyName(), -1);
    case aeCode("hALv"):
        return show ? result.SetBoolean(show->AutoLive()) : errAENoSuchObject;
    case aeCode("hHBs"):
        return show ? result.SetBoolean(show->HasExportOrAdvancedOutputSettings()) : errAENoSuchObject;
    case aeCode("hHMu"):
        return show ? result.SetBoolean(show->IsMutedToSpeakers()) : errAENoSuchObject;
    case aeCode("hTPp"):
        return show ? result.SetInt32(show->ActiveTransition()) : errAENoSuchObject;
    case aeCode("hTSn"):
        return 0;
    default:
        return errAENoSuchObject;
    }
}

int gxAEClass_Document::SetData(eAEDesc& token, const eAEDesc& data) {
    DocToken t{};
    if (!read_token(token, kDocToken, kDocProperty, t)) return errAENoSuchObject;
    gxBasket* basket = basket_by_id(App(), t.basket);
    if (!basket) return errAENoSuchObject;
    switch (t.property) {
    case kName: {
        std::string name;
        int err = text_of(data, name);
        if (err == 0) basket->SetPrettyName(name.c_str());
        return err;
    }
    case aeCode("hALv"): {
        bool on = false;
        int err = data.GetBoolean(on);
        if (err != 0) return err;
        if (!basket->ScriptedShow()) return errAENoSuchObject;
        basket->ScriptedShow()->AutoLive_UserClickedCheckbox(on);
        return 0;
    }
    case aeCode("hHMu"): {
        bool on = false;
        int err = data.GetBoolean(on);
        if (err != 0) return err;
        char command[64];
        std::snprintf(command, sizeof(command), "cmd_gxm_master_out_mute_%d", on ? 1 : 0);
        window_command(App(), *basket, command);
        return 0;
    }
    case aeCode("hTPp"): {
        int which = 0;
        int err = data.GetInt32(which);
        if (err != 0) return err;
        if (which == 1) window_command(App(), *basket, "cmd_switch_1");
        if (which == 2) window_command(App(), *basket, "cmd_switch_2");
        return 0;
    }
    case aeCode("hTSn"): {
        std::string speed;
        int err = text_of(data, speed);
        if (err != 0) return err;
        for (const char* known : {"slowest", "slow", "normal", "fast", "fastest"})
            if (speed == known) window_command(App(), *basket, ("cmd_main_go_" + speed).c_str());
        return 0;
    }
    default:
        return errAENoSuchObject;
    }
}

int gxAEClass_Document::Save(eAEDesc& token, const eAEDesc&) {
    gxBasket* basket = BasketForToken(token);
    if (!basket) return errAENoSuchObject;
    window_command(App(), *basket, "cmd_save");
    return 0;
}

int gxAEClass_Document::Close(eAEDesc& token, const eAEDesc&) {
    gxBasket* basket = BasketForToken(token);
    if (!basket) return errAENoSuchObject;
    // A script's close discards unsaved changes without a question.
    if (eWindowManager* windows = App().Windows(); windows && basket->WindowID()) {
        windows->SetWindowAsDirty(basket->WindowID(), false);
        windows->AttemptCloseWindow(basket->WindowID());
    }
    return 0;
}

int gxAEClass_Document::Count(eAEDesc& container, int desiredClass, long* count) {
    gxBasket* basket = BasketForToken(container);
    if (!basket) return errAENoSuchObject;
    if (unsigned(desiredClass) == kLayerToken) {
        *count = 5;
        return 0;
    }
    if (unsigned(desiredClass) == kShotToken) {
        *count = basket->ScriptedShow() ? long(document_shots(*basket->ScriptedShow()).size()) : 0;
        return 0;
    }
    return errAENoSuchObject;
}

int gxAEClass_Document::Exists(const eAEDesc& token, eAEDesc& result) {
    return result.SetBoolean(BasketForToken(token) != nullptr);
}

OSErr gxAEClass_Document::ae_Command(const AppleEvent* event, AppleEvent*, void* refcon) {
    auto* self = static_cast<gxAEClass_Document*>(refcon);
    const unsigned id = event_id(event);
    if (id == aeCode("Tuto")) return OSErr(self->Proxy() ? self->Proxy()->Document_OpenTutorial() : 0);
    gxBasket* basket = nullptr;
    int err = self->BasketForDirectObject(event, &basket);
    if (err != 0) return OSErr(err);
    gxScriptedShow* show = basket->ScriptedShow();
    auto outputting = [&](int type) { return show && show->IsOutputting(type); };
    // Without an output to start, the window's command would open Output Settings and wait
    // there for a producer: a script gets the failure instead.
    auto startable = [&](int type) { return show && show->OutputsToStart(type) > 0; };
    switch (id) {
    case aeCode("BrN+"):
        if (outputting(1)) return 0;
        if (!startable(1)) return kEventFailed;
        window_command(self->App(), *basket, "cmd_broadcast_toggle");
        return 0;
    case aeCode("BrN-"):
        if (outputting(1)) window_command(self->App(), *basket, "cmd_broadcast_toggle");
        return 0;
    case aeCode("BrD+"):
        if (outputting(0)) return 0;
        if (!startable(0)) return kEventFailed;
        window_command(self->App(), *basket, "cmd_save_to_disk_toggle");
        return 0;
    case aeCode("BrD-"):
        if (outputting(0)) window_command(self->App(), *basket, "cmd_save_to_disk_toggle");
        return 0;
    case aeCode("ERef"): {
        std::string href;
        if (text_param(event, kHRefKey, href) == 0 && show) show->EmbedHRef(href.c_str());
        return 0;
    }
    case aeCode("SSnp"): {
        std::string path;
        if (text_param(event, kFileKey, path) != 0 || !show) return 0;
        // A picture that could not be written is no success.
        return show->SaveSnapshotOfStreamToFile(path.c_str()) == 0 ? 0 : kEventFailed;
    }
    case aeCode("Med-"): {
        std::string path;
        err = text_param(event, kPathKey, path);
        if (err != 0) return OSErr(err);
        const int asset = show ? show->AssetByPath(path.c_str()) : 0;
        if (asset > 0) show->RemoveAssetAndReferences(asset);
        return 0;
    }
    default:
        return errAEEventNotHandled;
    }
}

// ---- layers

gxAEClass_Layer::gxAEClass_Layer(gxApp& app, gxAEClass_Proxy* proxy) : gxAEClass_Base(app, proxy) {
    for (unsigned wanted : {kLayerToken, kObject, kItem}) {
        install_accessor(wanted, kDocToken, ae_Access);
        install_accessor(wanted, kDocument, ae_Access);
    }
    install_accessor(typeProperty, kLayerToken, ae_AccessProperty);
    for (unsigned id : {aeCode("Gogo"), aeCode("ShM+"), aeCode("Sht-")})
        install_handler(kEventClass, id, ae_Command);
}

bool gxAEClass_Layer::HandlesClassID(int tokenType) {
    return unsigned(tokenType) == kLayerToken || unsigned(tokenType) == kLayerProperty;
}

gxBasket* gxAEClass_Layer::LayerForToken(const AEDesc& token, unsigned& layer) const {
    LayerToken t{};
    if (!read_token(token, kLayerToken, kLayerProperty, t)) return nullptr;
    layer = t.layer;
    return basket_by_id(App(), t.basket);
}

OSErr gxAEClass_Layer::ae_Access(DescType, const AEDesc* container, DescType, DescType keyForm,
                                 const AEDesc* keyData, AEDesc* token, void* refcon) {
    auto* self = static_cast<gxAEClass_Layer*>(refcon);
    DocToken d{};
    if (!container || !read_token(*container, kDocToken, kDocToken, d) || !key_present(keyData))
        return errAENoSuchObject;
    gxBasket* basket = basket_by_id(self->App(), d.basket);
    gxScriptedShow* show = basket ? basket->ScriptedShow() : nullptr;
    if (!show) return errAENoSuchObject;
    auto make = [&](unsigned layer, AEDesc* out) -> int {
        if (!layer) return errAENoSuchObject;
        LayerToken t{d.basket, layer, 0};
        return make_token(kLayerToken, kLayerProperty, t, 0, out);
    };
    if (keyForm == formName) {
        std::string name;
        if (text_of(*keyData, name) != 0) return errAENoSuchObject;
        return OSErr(make(show->LayerByName(name.c_str()), token));
    }
    if (keyForm == formAbsolutePosition)
        return tokens_at(*keyData, show->LayerCount(), token,
                         [&](int index, AEDesc* out) { return make(show->LayerByIndex(index), out); });
    return errAEBadTestKey;
}

OSErr gxAEClass_Layer::ae_AccessProperty(DescType, const AEDesc* container, DescType, DescType,
                                         const AEDesc* keyData, AEDesc* token, void*) {
    LayerToken t{};
    if (!container || !read_token(*container, kLayerToken, kLayerToken, t)) return errAENoSuchObject;
    int code = 0;
    if (!keyData || eAEDesc::GetProperty(*keyData, code) != 0) return errAENoSuchObject;
    t.property = uint32_t(code);
    return make_token(kLayerToken, kLayerProperty, t, t.property, token);
}

int gxAEClass_Layer::GetData(const eAEDesc& specifier, const eAEDesc& token, eAEDesc& result) {
    LayerToken t{};
    if (!read_token(token, kLayerToken, kLayerProperty, t)) return errAENoSuchObject;
    gxBasket* basket = basket_by_id(App(), t.basket);
    gxScriptedShow* show = basket ? basket->ScriptedShow() : nullptr;
    if (!show) return errAENoSuchObject;
    switch (t.property) {
    case 0:
        return result.Copy(specifier);
    case kID:
        return result.SetInt32(int(t.layer));
    case kName: {
        std::string name;
        if (!show->GetLayerName(t.layer, name)) return errAENoSuchObject;
        return result.CreateString(name.c_str(), int(name.size()));
    }
    case aeCode("lSht"):
        return gxAEClass_Shot::CreateObjectSpecifier(*basket, show->LiveShotOnLayer(t.layer), result);
    case aeCode("pSht"):
    case aeCode("vSht"):
        return gxAEClass_Shot::CreateObjectSpecifier(*basket, show->ActiveShotOnLayer(t.layer), result);
    case aeCode("pVis"):
        return result.SetBoolean(show->IsLayerVisible(t.layer));
    default:
        return errAENoSuchObject;
    }
}

int gxAEClass_Layer::SetData(eAEDesc& token, const eAEDesc& data) {
    LayerToken t{};
    if (!read_token(token, kLayerToken, kLayerProperty, t)) return errAENoSuchObject;
    gxBasket* basket = basket_by_id(App(), t.basket);
    gxScriptedShow* show = basket ? basket->ScriptedShow() : nullptr;
    if (!show) return errAENoSuchObject;
    switch (t.property) {
    case kName:
        return 0;
    case aeCode("pSht"): {
        // The new active shot: a shot specifier (or its token) of the same document.
        eAEDesc resolved;
        const AEDesc* shotDesc = &data;
        if (data.descriptorType == typeObjectSpecifier) {
            int err = AEResolve(&data, kAEIDoMinimum, &resolved);
            if (err != 0) return err;
            shotDesc = &resolved;
        }
        ShotToken s{};
        if (!read_token(*shotDesc, kShotToken, kShotToken, s)) return errAENoSuchObject;
        if (s.basket == t.basket) gxAEClass_Proxy::Layer_SetActiveShot(*basket, t.layer, s.shot);
        return 0;
    }
    case aeCode("pVis"): {
        bool visible = false;
        int err = data.GetBoolean(visible);
        if (err == 0) show->SetLayerVisible(t.layer, visible);
        return err;
    }
    default:
        return errAENoSuchObject;
    }
}

int gxAEClass_Layer::Save(eAEDesc&, const eAEDesc&) {
    return 0;
}

int gxAEClass_Layer::Close(eAEDesc&, const eAEDesc&) {
    return 0;
}

int gxAEClass_Layer::Count(eAEDesc& container, int desiredClass, long* count) {
    unsigned layer = 0;
    gxBasket* basket = LayerForToken(container, layer);
    if (!basket || !basket->ScriptedShow() || unsigned(desiredClass) != kShotToken) return errAENoSuchObject;
    *count = basket->ScriptedShow()->ShotOnLayerCount(layer);
    return 0;
}

int gxAEClass_Layer::Exists(const eAEDesc& token, eAEDesc& result) {
    unsigned layer = 0;
    return result.SetBoolean(LayerForToken(token, layer) != nullptr);
}

OSErr gxAEClass_Layer::ae_Command(const AppleEvent* event, AppleEvent*, void* refcon) {
    auto* self = static_cast<gxAEClass_Layer*>(refcon);
    const unsigned id = event_id(event);
    eAEDesc token;
    int err = resolve_param(event, keyDirectObject, token);
    if (err != 0) return OSErr(err);
    unsigned layer = 0;
    gxBasket* basket = nullptr;
    if (token.descriptorType == kLayerToken) {
        basket = self->LayerForToken(token, layer);
    } else if (token.descriptorType == kDocToken && id != aeCode("ShM+")) {
        DocToken d{};
        if (read_token(token, kDocToken, kDocToken, d)) basket = basket_by_id(self->App(), d.basket);
    } else {
        return errAEParamMissed;
    }
    if (!basket) return errAENoSuchObject;
    gxScriptedShow* show = basket->ScriptedShow();
    switch (id) {
    case aeCode("Gogo"):
        window_command(self->App(), *basket, "cmd_switch_go");
        return 0;
    case aeCode("ShM+"): {
        std::string path;
        err = text_param(event, kPathKey, path);
        if (err != 0) return OSErr(err);
        if (!show) return errAENoSuchObject;
        show->Go(layer, true);
        show->AddShotWithMedia(layer, path.c_str());
        return 0;
    }
    case aeCode("Sht-"): {
        eAEDesc shot;
        err = resolve_param(event, kShotKey, shot);
        if (err != 0) return OSErr(err);
        ShotToken s{};
        if (!read_token(shot, kShotToken, kShotToken, s)) return errAEParamMissed;
        if (s.basket == basket->BasketID() && show) show->RemoveShotByID(s.shot);
        return 0;
    }
    default:
        return errAEEventNotHandled;
    }
}

// ---- shots

gxAEClass_Shot::gxAEClass_Shot(gxApp& app, gxAEClass_Proxy* proxy) : gxAEClass_Base(app, proxy) {
    install_accessor(kShotToken, kLayerToken, ae_Access);
    install_accessor(kShotToken, kDocToken, ae_Access);
    install_accessor(kShotToken, kDocument, ae_Access);
    install_accessor(typeProperty, kShotToken, ae_AccessProperty);
    for (unsigned id : {aeCode("PNxt"), aeCode("PPrv")})
        install_handler(kEventClass, id, ae_Command);
}

bool gxAEClass_Shot::HandlesClassID(int tokenType) {
    return unsigned(tokenType) == kShotToken || unsigned(tokenType) == kShotProperty;
}

gxBasket* gxAEClass_Shot::ShotForToken(const AEDesc& token, int& shot) const {
    ShotToken t{};
    if (!read_token(token, kShotToken, kShotProperty, t)) return nullptr;
    shot = t.shot;
    return basket_by_id(App(), t.basket);
}

int gxAEClass_Shot::CreateObjectSpecifier(gxBasket& basket, int shot, AEDesc& out) {
    gxScriptedShow* show = basket.ScriptedShow();
    if (shot == 0 || !show || !show->AssetExists(shot)) return errAENoSuchObject;
    AEDesc document, key;
    int err = gxAEClass_Document::CreateObjectSpecifier(basket.BasketID(), document);
    if (err != 0) return err;
    const int32_t id = shot;
    AECreateDesc(typeSInt32, &id, sizeof(id), &key);
    return CreateObjSpecifier(kShotToken, &document, kFormUniqueID, &key, true, &out);
}

OSErr gxAEClass_Shot::ae_Access(DescType, const AEDesc* container, DescType, DescType keyForm,
                                const AEDesc* keyData, AEDesc* token, void* refcon) {
    auto* self = static_cast<gxAEClass_Shot*>(refcon);
    if (!container || !key_present(keyData)) return errAENoSuchObject;
    int32_t basketID = 0;
    unsigned layer = 0;
    if (container->descriptorType == kLayerToken) {
        LayerToken l{};
        if (!read_token(*container, kLayerToken, kLayerToken, l)) return errAENoSuchObject;
        basketID = l.basket;
        layer = l.layer;
    } else {
        DocToken d{};
        if (!read_token(*container, kDocToken, kDocToken, d)) return errAENoSuchObject;
        basketID = d.basket;
    }
    gxBasket* basket = basket_by_id(self->App(), basketID);
    if (!basket) return errAENoSuchObject;
    gxScriptedShow* show = basket->ScriptedShow();
    auto make = [&](int shot, AEDesc* out) -> int {
        ShotToken t{basketID, shot, 0};
        return make_token(kShotToken, kShotProperty, t, 0, out);
    };
    if (keyForm == kFormUniqueID) {
        int shot = 0;
        if (int_of(*keyData, shot) != 0) return errAENoSuchObject;
        return OSErr(make(shot, token));
    }
    if (!show) return errAENoSuchObject;
    if (keyForm == formName) {
        std::string name;
        if (text_of(*keyData, name) != 0) return errAENoSuchObject;
        const int shot =
            layer ? show->ShotOnLayerByName(layer, name.c_str()) : document_shot_named(*show, name.c_str());
        return shot ? OSErr(make(shot, token)) : OSErr(errAENoSuchObject);
    }
    if (keyForm == formAbsolutePosition) {
        const std::vector<int> shots = layer ? std::vector<int>() : document_shots(*show);
        const int count = layer ? show->ShotOnLayerCount(layer) : int(shots.size());
        return tokens_at(*keyData, count, token, [&](int index, AEDesc* out) {
            const int shot = layer ? show->ShotOnLayerByIndex(layer, index) : shots[size_t(index)];
            return shot ? make(shot, out) : int(errAENoSuchObject);
        });
    }
    return errAEBadTestKey;
}

OSErr gxAEClass_Shot::ae_AccessProperty(DescType, const AEDesc* container, DescType, DescType,
                                        const AEDesc* keyData, AEDesc* token, void*) {
    ShotToken t{};
    if (!container || !read_token(*container, kShotToken, kShotToken, t)) return errAENoSuchObject;
    int code = 0;
    if (!keyData || eAEDesc::GetProperty(*keyData, code) != 0) return errAENoSuchObject;
    t.property = uint32_t(code);
    return make_token(kShotToken, kShotProperty, t, t.property, token);
}

int gxAEClass_Shot::GetData(const eAEDesc&, const eAEDesc& token, eAEDesc& result) {
    ShotToken t{};
    if (!read_token(token, kShotToken, kShotProperty, t)) return errAENoSuchObject;
    gxBasket* basket = basket_by_id(App(), t.basket);
    if (!basket) return errAENoSuchObject;
    if (t.property == 0) return CreateObjectSpecifier(*basket, t.shot, result);
    if (t.property == kID) return result.SetInt32(t.shot);
    gxScriptedShow* show = basket->ScriptedShow();
    if (!show) return errAENoSuchObject;
    switch (t.property) {
    case kName: {
        std::string name;
        if (!show->AssetName(t.shot, name)) return errAENoSuchObject;
        return result.CreateString(name.c_str(), int(name.size()));
    }
    case aeCode("live"):
    case aeCode("prev"): {
        const bool live = t.property == aeCode("live");
        bool on = false;
        if (show->IsPlaylist(t.shot)) {
            on = live ? show->PlaylistMemberLive(t.shot) : show->PlaylistMemberInPreview(t.shot);
        } else {
            for (unsigned layer : kMasterLayers)
                on = on || (live ? show->LiveShotOnLayer(layer) : show->ActiveShotOnLayer(layer)) == t.shot;
        }
        return result.SetBoolean(on);
    }
    case aeCode("plyL"):
        return result.SetBoolean(show->IsPlaylist(t.shot));
    default:
        return errAENoSuchObject;
    }
}

int gxAEClass_Shot::SetData(eAEDesc& token, const eAEDesc& data) {
    ShotToken t{};
    if (!read_token(token, kShotToken, kShotProperty, t)) return errAENoSuchObject;
    gxBasket* basket = basket_by_id(App(), t.basket);
    if (!basket || !basket->ScriptedShow() || t.property != kName) return errAENoSuchObject;
    std::string name;
    int err = text_of(data, name);
    if (err == 0) basket->ScriptedShow()->SetAssetPrettyName(t.shot, name.c_str());
    return err;
}

int gxAEClass_Shot::Save(eAEDesc&, const eAEDesc&) {
    return 0;
}

int gxAEClass_Shot::Close(eAEDesc&, const eAEDesc&) {
    return 0;
}

int gxAEClass_Shot::Exists(const eAEDesc& token, eAEDesc& result) {
    int shot = 0;
    return result.SetBoolean(ShotForToken(token, shot) != nullptr);
}

OSErr gxAEClass_Shot::ae_Command(const AppleEvent* event, AppleEvent*, void* refcon) {
    auto* self = static_cast<gxAEClass_Shot*>(refcon);
    eAEDesc token;
    int err = resolve_param(event, keyDirectObject, token);
    if (err != 0) return OSErr(err);
    if (token.descriptorType != kShotToken) return errAEParamMissed;
    int shot = 0;
    gxBasket* basket = self->ShotForToken(token, shot);
    if (!basket) return errAENoSuchObject;
    gxScriptedShow* show = basket->ScriptedShow();
    if (show && show->IsPlaylist(shot)) show->PlaylistStep(shot, event_id(event) == aeCode("PNxt"));
    return 0;
}

// ---- installing

void gxScripting::Install(gxApp& app, eWindowManager& windows) {
    if (!fProxy) fProxy = new gxAEClass_Proxy(&windows);
    eAEClassManager* manager = eAEClassManager::Default();
    manager->AddClass(new gxAEClass_Application(app, fProxy));
    manager->AddClass(new gxAEClass_Document(app, fProxy));
    manager->AddClass(new gxAEClass_Layer(app, fProxy));
    manager->AddClass(new gxAEClass_Shot(app, fProxy));
}

gxScripting::~gxScripting() {
    delete fProxy;
}

void gxApp::Scripting_Startup() {
    if (fScripting || !Windows()) return;
    fScripting = new gxScripting(*this);
    fScripting->Install(*this, *Windows());
    // With a remote-procedure object the framework serves the windows and
    // their views to scripts too.
    if (!Windows()->GetRPC()) Windows()->SetRPC(new eRPC);
}

void gxApp::Scripting_Shutdown() {
    delete fScripting;
    fScripting = nullptr;
}
