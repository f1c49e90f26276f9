#include "NetwellDevice.h"

#include "CSDK.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "WSAlertPanel.h"
#include "WSAuthenticationDialog.h"
#include "WSPlayDispatcher.h"
#include "WSPlayer.h"
#include "WSPreferences.h"
#include "WSSettings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>

#include <libxml/tree.h>

namespace {
constexpr const char* kPreferencesKey = "Netwell_Preferences";

std::string dumpDocument(xmlDocPtr document) {
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &dumped, &size, "utf-8", 1);
    std::string text =
        dumped ? std::string(reinterpret_cast<const char*>(dumped), static_cast<size_t>(size)) : "";
    xmlFree(dumped);
    return text;
}

xmlNodePtr addParameter(xmlNodePtr root, const char* name) {
    xmlNodePtr parameter = xmlNewChild(root, nullptr, BAD_CAST "parameter", nullptr);
    xmlNewProp(parameter, BAD_CAST "name", BAD_CAST name);
    return parameter;
}

void addOption(xmlNodePtr parameter, int value) {
    xmlNodePtr option = xmlNewChild(parameter, nullptr, BAD_CAST "option", nullptr);
    xmlNewProp(option, BAD_CAST "value", BAD_CAST std::to_string(value).c_str());
}
} // namespace

NetwellDevice::NetwellDevice(CSDK::ThreadManager* threads) : fThreads(threads) {}

namespace {
void authCallback(WSAuthenticationDialog* dialog, int response, const std::string& user,
                  const std::string& password, bool remember, void* context) {
    auto* data = static_cast<NetwellDevice::AuthUserData*>(context);
    if (!data) return;
    data->user = user;
    data->password = password;
    data->remember = remember;
    data->response = response;
    data->dialog = dialog;
    data->device->authenticationDialogHandler(data);
}

std::string localised(const char* key) {
    const char* text = CSDK::TranslateString(key);
    return text ? text : key;
}
} // namespace

void NetwellDevice::showUserAuthentication(const std::string& id, const std::string& message, int failures) {
    if (!isDeviceConnected()) return;
    WSPlayer* player = getSource(id);
    if (!player) return;
    if (player->inPlay()) {
        WSAlertPanel::showAlertPanel(localised("netwell_connect_in_progress"),
                                     localised("netwell_connect_in_progress_msg"));
        return;
    }
    WSAuthenticationDialog::Texts texts;
    texts.window = localised("netwell_onvif_auth") + id + localised("netwell_onvif_camera");
    texts.box = localised("netwell_onvif_req_auth");
    texts.userLabel = localised("netwell_onvif_username");
    texts.passwordLabel = localised("netwell_onvif_password");
    texts.rememberLabel = localised("netwell_onvif_remember");
    texts.ok = localised("netwell_onvif_ok");
    texts.cancel = localised("netwell_onvif_cancel");
    auto* context = new AuthUserData;
    context->device = this;
    context->sourceId = id;
    context->failures = failures;
    auto dialog = std::make_unique<WSAuthenticationDialog>(texts, nullptr, authCallback, context);
    WSAuthenticationDialog* shown = dialog.get();
    {
        std::lock_guard<std::recursive_mutex> hold(fDialogLock);
        fDialogs.push_back(std::move(dialog));
    }
    shown->show(player->username(), player->password(), message, true);
}

void NetwellDevice::authenticationDialogHandler(AuthUserData* context) {
    if (context->response == 1) {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        auto it = fCameras.find(context->sourceId);
        if (fPreferences && it != fCameras.end() && it->second) {
            if (ONVIF::Device* camera = it->second->onvif.get())
                fPreferences->setONVIFServiceInfo(camera->serviceURL(), it->second->mac, camera->name(),
                                                  ONVIF::Device::TypeName, context->user, context->password);
            else if (Bonjour::Device* found = it->second->bonjour)
                fPreferences->setONVIFServiceInfo(found->url, it->second->mac, found->name,
                                                  Bonjour::Device::TypeName, context->user,
                                                  context->password);
        }
        savePreferences();
    } else {
        const int result =
            authenticate(context->sourceId, context->user, context->password, context->remember);
        if (result != 1) {
            // The failures of one camera are counted across its dialogs: the second message from the second
            // on.
            const int failures = context->failures + 1;
            const std::string message =
                localised(failures > 1 ? "netwell_auth_fail_msg2" : "netwell_auth_fail_msg1");
            fflog_e("%s\n", message.c_str());
            showUserAuthentication(context->sourceId, message, failures);
        }
    }
    std::lock_guard<std::recursive_mutex> hold(fDialogLock);
    for (auto it = fDialogs.begin(); it != fDialogs.end(); ++it)
        if (it->get() == context->dialog) {
            fDialogs.erase(it);
            break;
        }
    delete context;
}

std::vector<WSAuthenticationDialog*> NetwellDevice::openDialogs() const {
    std::lock_guard<std::recursive_mutex> hold(fDialogLock);
    std::vector<WSAuthenticationDialog*> out;
    for (const auto& dialog : fDialogs)
        if (dialog->isOpen()) out.push_back(dialog.get());
    return out;
}

NetwellDevice::~NetwellDevice() {
    ONVIF::registerDiscoveryNotification(nullptr);
    if (Bonjour::isRunning() && fDevice.isDeviceConnected()) Bonjour::stopBonjour();
    // The loader queues cameras on the dispatcher: it ends first.
    stop_loader();
    fDispatcher.reset();
    fDevice.removeAllSource();
    {
        std::lock_guard<std::recursive_mutex> dialogs(fDialogLock);
        for (auto& dialog : fDialogs)
            delete static_cast<AuthUserData*>(dialog->context());
        fDialogs.clear();
    }
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    fCameras.clear();
}

void NetwellDevice::stop_loader() {
    // The camera being checked is finished; the remembered ones after it are left.
    fLoading = false;
    if (fLoader && fLoader->joinable()) fLoader->join();
    fLoader.reset();
}

void NetwellDevice::start_discovery() {
    if (fPreferences && fPreferences->isONVIFEnabled() && !ONVIF::isRunning()) ONVIF::startDiscovery();
    if (fPreferences && fPreferences->isBonjourEnabled() && !Bonjour::isRunning())
        Bonjour::startBonjour(this, Bonjour::WSBonjour::kRTSPServiceType);
}

void NetwellDevice::stop_discovery() {
    if (ONVIF::isRunning()) ONVIF::stopDiscovery();
    if (Bonjour::isRunning()) Bonjour::stopBonjour();
}

std::string NetwellDevice::deviceID() {
    const char* name = CSDK::TranslateString("netwell_name");
    return name ? name : "netwell_name";
}

std::string NetwellDevice::legacyPreferencesPath() {
    // The user's Preferences folder is the configuration folder here.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && *config) {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.config";
    }
    return folder + "/net.orvelle.halvane.netwell.xml";
}

void NetwellDevice::setDeviceConnected(bool connected) {
    if (connected) {
        // An earlier loader still reads the preferences replaced here.
        stop_loader();
        fDevice.setDeviceConnected(true);
        fPreferences = std::make_unique<WSPreferences>();
        const std::string legacy = legacyPreferencesPath();
        if (fPreferences->loadPreferencesFile(legacy)) {
            savePreferences();
            std::error_code ignored;
            std::filesystem::remove(legacy, ignored);
        } else {
            loadPreferences();
        }
        fDispatcher.reset();
        fDispatcher = std::make_unique<WSPlayDispatcher>(this, fThreads);
        fLoading = true;
        fLoader = std::make_unique<std::thread>([this] { loadCachedDevices(); });
        savePreferences();
        ONVIF::registerDiscoveryNotification(this);
        start_discovery();
        return;
    }
    fDevice.setDeviceConnected(false);
    stop_discovery();
    savePreferences();
    stop_loader();
    for (int i = 0; i < fDevice.getSourceCount(); ++i)
        fDevice.getSource(i)->stop();
    fDispatcher.reset();
    // An attempt that was under way may have started its stream meanwhile.
    for (int i = 0; i < fDevice.getSourceCount(); ++i)
        fDevice.getSource(i)->stop();
    fPreferences.reset();
}

void NetwellDevice::registerDeviceStateChange(HVP_DeviceStateChangedCallback callback, void* context) {
    fDevice.registerDeviceStateChange(callback, context);
    if (!callback || !context) return;
    std::map<int, bool> pending;
    {
        std::lock_guard<std::mutex> hold(fPendingLock);
        pending.swap(fPendingStates);
    }
    for (const auto& [state, set] : pending)
        if (set) fDevice.notifyDeviceStateChange(state);
}

void NetwellDevice::notifySourcesAdded() {
    if (fDevice.notifyDeviceStateChange(kHVP_DeviceSourcesAdded)) return;
    std::lock_guard<std::mutex> hold(fPendingLock);
    fPendingStates[kHVP_DeviceSourcesAdded] = true;
}

int NetwellDevice::getSourceCount() const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    return fDevice.getSourceCount();
}

WSPlayer* NetwellDevice::getSource(int index) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    return static_cast<WSPlayer*>(fDevice.getSource(index));
}

WSPlayer* NetwellDevice::getSource(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    return static_cast<WSPlayer*>(fDevice.getSource(id));
}

std::string NetwellDevice::sourceID(int index) const {
    if (WSPlayer* player = getSource(index)) return player->id();
    return FFUtils::format("%s Source %u", 32, deviceID().c_str(), static_cast<unsigned>(index));
}

std::string NetwellDevice::getNewSourceID() {
    const std::string name = deviceID();
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    while (true) {
        const std::string id = FFUtils::format("%s Source %u", 32, name.c_str(), fSourceCounter++);
        if (!fDevice.getSource(id)) return id;
    }
}

int NetwellDevice::appendSource(std::string& id) {
    id = getNewSourceID();
    return addSource(new WSPlayer(id.c_str()), id);
}

int NetwellDevice::addSource(WSPlayer* player, const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    player->setId(id.c_str());
    fStreamPlayingTaken[id] = false;
    player->setTuning(5880);
    // The player it replaces may wait in the play queue or be playing there.
    if (getSource(id) != player) {
        retirePlayer(static_cast<WSPlayer*>(fDevice.takeSource(id)));
        auto camera = fCameras.find(id);
        if (camera != fCameras.end() && camera->second) camera->second->player = player;
    }
    return fDevice.addSource(player, id);
}

void NetwellDevice::retirePlayer(WSPlayer* player) {
    if (!player) return;
    if (fDispatcher && !fDispatcher->retire(player)) return;
    if (player->isOpen() || player->isPlaying()) player->stop();
    delete player;
}

int NetwellDevice::removeSource(const std::string& id) {
    WSAuthenticationDialog* open = nullptr;
    {
        std::lock_guard<std::recursive_mutex> dialogs(fDialogLock);
        for (auto& dialog : fDialogs) {
            auto* context = static_cast<AuthUserData*>(dialog->context());
            if (context && context->sourceId == id && dialog->isOpen()) {
                open = dialog.get();
                break;
            }
        }
    }
    // Closed as if the operator pressed Cancel: the handler stores the camera without credentials.
    if (open) open->close();
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    // The camera's record goes with its source: the camera is offered again at its next discovery.
    fCameras.erase(id);
    WSPlayer* player = static_cast<WSPlayer*>(fDevice.takeSource(id));
    if (!player) return 4;
    retirePlayer(player);
    return 1;
}

bool NetwellDevice::playSource(const std::string& id) {
    WSPlayer* player = getSource(id);
    if (!player || !fDispatcher) return false;
    return fDispatcher->addSourceToPlaybackQueue(player);
}

bool NetwellDevice::isAutoConfigured(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    return fCameras.count(id) > 0;
}

ONVIF::Device* NetwellDevice::getONVIFDevice(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    auto it = fCameras.find(id);
    if (it == fCameras.end()) return nullptr;
    if (!it->second) {
        fflog_w("ONVIF IP Device with Source ID %s is invalid\n", id.c_str());
        return nullptr;
    }
    return it->second->onvif.get();
}

Bonjour::Device* NetwellDevice::getBonjourDevice(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    auto it = fCameras.find(id);
    if (it == fCameras.end()) return nullptr;
    if (!it->second) {
        fflog_w("Bonjour IP Device with Source ID %s is invalid\n", id.c_str());
        return nullptr;
    }
    return it->second->bonjour;
}

bool NetwellDevice::getServiceURL(const std::string& id, std::string& out) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    if (ONVIF::Device* camera = getONVIFDevice(id)) {
        out = camera->serviceURL();
        return true;
    }
    if (Bonjour::Device* camera = getBonjourDevice(id)) {
        out = camera->url;
        return true;
    }
    return false;
}

void NetwellDevice::add_camera_record(const std::string& id, const std::string& mac, WSPlayer* player,
                                      ONVIF::Device* onvif, Bonjour::Device* bonjour) {
    auto record = std::make_unique<IPDevice>();
    record->sourceId = id;
    record->mac = mac;
    record->player = player;
    record->onvif.reset(onvif);
    record->bonjour = bonjour;
    fCameras[id] = std::move(record);
}

std::string NetwellDevice::camera_source_id(const std::string& name) const {
    std::string id = name;
    for (int n = 1; fDevice.getSource(id); ++n)
        id = name + " " + std::to_string(n);
    return id;
}

int NetwellDevice::authenticate(const std::string& id, const std::string& user, const std::string& password,
                                bool remember) {
    std::shared_ptr<ONVIF::Device> camera;
    std::shared_ptr<std::mutex> requests;
    {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        WSPlayer* player = getSource(id);
        if (!player) return 2;
        player->setCredentials(user, password);
        auto it = fCameras.find(id);
        if (it == fCameras.end()) return 1;
        if (!it->second) return 2;
        if (Bonjour::Device* found = it->second->bonjour) {
            player->initializeSource(WSPlayer::kRTSP, found->url.c_str(), nullptr);
            player->setLive(true);
            player->setStreamOption(WSPlayer::kStreamAuto);
            if (fDispatcher) fDispatcher->addSourceToPlaybackQueue(player);
            if (fPreferences) {
                fPreferences->setONVIFServiceInfo(found->url, it->second->mac, found->name,
                                                  Bonjour::Device::TypeName, user, remember ? password : "");
                savePreferences();
            }
            return 1;
        }
        if (!it->second->onvif) {
            fCameras.erase(it);
            return 2;
        }
        camera = it->second->onvif;
        requests = it->second->requests;
    }
    // The camera is asked without the device lock; the answer is applied
    // only while the source still has this camera.
    int answer = 0;
    std::string address;
    {
        std::lock_guard<std::mutex> one(*requests);
        if (camera->username(user) == 3) return 23;
        camera->password(password);
        answer = camera->getMediaURL(address);
    }
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    auto it = fCameras.find(id);
    WSPlayer* player = getSource(id);
    if (it == fCameras.end() || !it->second || it->second->onvif != camera || !player) return 2;
    IPDevice& record = *it->second;
    int result = 23;
    if (answer == 0) {
        std::string scheme;
        CSDK::getURLString(address, &scheme, nullptr, nullptr, nullptr, nullptr, nullptr);
        player->initializeSource(WSPlayer::getProtocolFromString(scheme.c_str()), address.c_str(), nullptr);
        player->setLive(true);
        player->setStreamOption(WSPlayer::kStreamAuto);
        if (fDispatcher) fDispatcher->addSourceToPlaybackQueue(player);
        result = 1;
    } else if (answer == 1) {
        fflog_w("Failed to authenticate Camera '%s' at '%s' using username '%s'\n", camera->name().c_str(),
                camera->serviceURL().c_str(), user.c_str());
        result = 22;
    }
    if (fPreferences) {
        fPreferences->setONVIFServiceInfo(camera->serviceURL(), record.mac, camera->name(),
                                          ONVIF::Device::TypeName, user, remember ? password : "");
        savePreferences();
    }
    return result;
}

void NetwellDevice::checkAuthentication(const std::string& id, std::recursive_mutex& entry) {
    std::string user, password;
    {
        std::lock_guard<std::recursive_mutex> hold(entry);
        if (!isDeviceConnected() || !isAutoConfigured(id) || isAuthenticated(id)) return;
        WSPlayer* player = getSource(id);
        if (!player || player->username().empty() || player->password().empty()) {
            showUserAuthentication(id, "");
            return;
        }
        user = player->username();
        password = player->password();
    }
    authenticate(id, user, password, false);
}

bool NetwellDevice::isAuthenticated(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    auto it = fCameras.find(id);
    if (it == fCameras.end()) return true;
    if (!it->second) return false;
    if (it->second->bonjour) {
        WSPlayer* player = it->second->player;
        if (player && !player->isPlaying() && fDispatcher) fDispatcher->addSourceToPlaybackQueue(player);
        return true;
    }
    if (!it->second->onvif) return false;
    return !it->second->onvif->requiresAuthentication();
}

bool NetwellDevice::discoveredDevice(ONVIF::Device* camera) {
    if (!camera || !isDeviceConnected()) return false;
    const std::string mac = CSDK::getMacAddress(camera->serviceURL());
    if (!CSDK::isURLReachable(camera->serviceURL(), 80, 10) || mac.empty()) return false;
    return addONVIFCamera(camera, mac);
}

bool NetwellDevice::addONVIFCamera(ONVIF::Device* camera, const std::string& mac) {
    bool report = false;
    {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        for (auto& [id, record] : fCameras) {
            if (!record || !record->onvif || record->mac != mac) continue;
            if (!record->answered && record->player) {
                const std::string user = record->player->username(), password = record->player->password();
                record->answered = authenticate(id, user, password, false) != 23;
            }
            return false;
        }
        const std::string id = camera_source_id(camera->name());
        auto* player = new WSPlayer(id.c_str());
        addSource(player, id);
        add_camera_record(id, mac, player, camera, nullptr);
        std::string user, password;
        if (fPreferences) fPreferences->getAuthenticationWithService(camera->serviceURL(), user, password);
        if (authenticate(id, user, password, false) != 23) {
            auto it = fCameras.find(id);
            if (it != fCameras.end()) it->second->answered = true;
            report = true;
        }
    }
    // Told outside the device lock: the host answers by reading the source list.
    if (report) notifySourcesAdded();
    return true;
}

bool NetwellDevice::discoveredDevice(Bonjour::Device* camera) {
    if (!camera || !isDeviceConnected()) return false;
    const std::string mac = CSDK::getMacAddress(camera->url);
    if (!CSDK::isURLReachable(camera->url, 80, 10) || mac.empty()) return false;
    return addBonjourCamera(camera, mac);
}

bool NetwellDevice::addBonjourCamera(Bonjour::Device* camera, const std::string& mac) {
    {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        for (auto& [id, record] : fCameras)
            if (record && record->bonjour && record->mac == mac) return false;
        const std::string id = camera_source_id(camera->name);
        auto* player = new WSPlayer(id.c_str());
        addSource(player, id);
        add_camera_record(id, mac, player, nullptr, camera);
        std::string user, password;
        if (fPreferences) fPreferences->getAuthenticationWithService(camera->url, user, password);
        player->setCredentials(user, password);
        player->initializeSource(WSPlayer::kRTSP, camera->url.c_str(), nullptr);
        player->setLive(true);
        player->setStreamOption(WSPlayer::kStreamAuto);
        fCameras[id]->answered = true;
        if (!user.empty() && fPreferences) {
            fPreferences->setONVIFServiceInfo(camera->url, mac, camera->name, Bonjour::Device::TypeName, user,
                                              password);
            savePreferences();
        }
    }
    notifySourcesAdded();
    return true;
}

void NetwellDevice::loadCachedDevices() {
    if (!fPreferences || fPreferences->getPreferencesFileVersion() <= 1.0f) return;
    for (int i = 0; fLoading && i < fPreferences->getSavedServiceCount(); ++i) {
        const std::string service = fPreferences->getServiceWithIndex(i);
        const std::string name = fPreferences->getNameWithService(service);
        const std::string kind = fPreferences->getTypeWithService(service);
        if ((kind.empty() || kind == ONVIF::Device::TypeName) && fPreferences->isONVIFEnabled() &&
            !name.empty()) {
            auto* camera = new ONVIF::Device(name, service);
            if (!discoveredDevice(camera)) delete camera;
        }
        if (kind == Bonjour::Device::TypeName && fPreferences->isBonjourEnabled() && !name.empty()) {
            Bonjour::Device* camera = Bonjour::newDevice();
            camera->name = name;
            camera->service = "_rtsp._tcp.";
            camera->url = service;
            int port = -1;
            CSDK::getURLString(service, nullptr, &camera->host, nullptr, &port, nullptr, nullptr);
            camera->port = port > 0 ? std::to_string(port) : "";
            if (!discoveredDevice(camera)) Bonjour::freeDevice(camera);
        }
    }
}

void NetwellDevice::setConnecting(const std::string& id, bool connecting) {
    std::lock_guard<std::mutex> hold(fStateLock);
    fStates[id].connecting = connecting;
    fStateChanged.notify_all();
}

bool NetwellDevice::isRemovingSource(const std::string& id) {
    std::lock_guard<std::mutex> hold(fStateLock);
    return fStates[id].removing;
}

void NetwellDevice::waitRemoveSource(const std::string& id) {
    std::unique_lock<std::mutex> hold(fStateLock);
    fStates[id].removing = true;
    while (fStates[id].connecting && fStates[id].removing)
        fStateChanged.wait_for(hold, std::chrono::milliseconds(500));
}

void NetwellDevice::signalRemoveSource(const std::string& id) {
    std::lock_guard<std::mutex> hold(fStateLock);
    SourceState& state = fStates[id];
    if (!state.removing) return;
    state.removing = false;
    fStateChanged.notify_all();
}

bool NetwellDevice::savePreferences() {
    if (!fPreferences) return false;
    int size = 0;
    char* text = fPreferences->serializeData(size);
    bool saved = false;
    if (text && size > 0) saved = CSDK::setPreferences(kPreferencesKey, std::string(text, size).c_str());
    xmlFree(text);
    return saved;
}

bool NetwellDevice::loadPreferences() {
    if (!fPreferences) return false;
    char* value = nullptr;
    int length = 0;
    if (!CSDK::getPreferences(kPreferencesKey, value, &length)) return false;
    const bool loaded = fPreferences->loadPreferencesData(value, static_cast<int>(std::strlen(value)));
    std::free(value);
    return loaded;
}

void NetwellDevice::prefsChanged(const char* key, const char* value) {
    if (!key || std::string(key) != kPreferencesKey || !fPreferences || !value) return;
    fPreferences->resetPrefData();
    fPreferences->loadPreferencesData(value, static_cast<int>(std::strlen(value)));
    if (!fPreferences->isONVIFEnabled() && ONVIF::isRunning()) ONVIF::stopDiscovery();
    if (!fPreferences->isBonjourEnabled() && Bonjour::isRunning()) Bonjour::stopBonjour();
    if (isDeviceConnected()) start_discovery();
}

void NetwellDevice::setLocalizationCode(const char* code) {
    if (!code) return;
    std::string lower = code;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fLanguage = lower;
}

const char* NetwellDevice::getErrorString(int code, int formatOption) {
    if (code == 12 && formatOption != 0) return "netwell_bad_format_err";
    if (code == 21) return "netwell_prot_uri_err";
    if (code == 22) return "netwell_auth_refused_err";
    if (code == 23) return "netwell_auth_no_answer_err";
    return FFMpegDevice::getErrorString(code, nullptr);
}

int NetwellDevice::configureSource(const char* settings, int length, const std::string& id,
                                   bool& startPlayback) {
    WSSettings record;
    if (!record.deserialize(settings, length)) return 6;
    WSPlayer* player = getSource(id);
    if (!player) {
        fflog_w("Invalid Source ID %s\n", id.c_str());
        return 4;
    }
    int formatOption = player->getFormatOption();
    if (record.hasFormatOptions()) formatOption = record.formatOptions();
    const int protocol = record.hasProtocolSet() ? record.protocol() : player->getProtocol();
    if (record.hasURI()) {
        if (record.hasFormatOptions()) player->setFormatOption(formatOption);
        player->initializeSource(protocol, record.uri().c_str(),
                                 WSPlayer::getFormatOptionString(formatOption));
    } else {
        player->initializeSource(protocol, nullptr, nullptr);
        player->setFormatOption(formatOption);
    }
    if (record.hasStreamOptions()) player->setStreamOption(record.streamOptions());
    if (record.hasDisableTimeStamps()) player->setDisableTimestamps(record.disableTimeStamps());
    if (record.hasLiveStream()) player->setLive(record.liveStream());
    if (record.hasProfile() && isAutoConfigured(id)) {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        auto it = fCameras.find(id);
        std::shared_ptr<std::mutex> requests =
            it != fCameras.end() && it->second ? it->second->requests : nullptr;
        if (ONVIF::Device* camera = requests ? getONVIFDevice(id) : nullptr) {
            std::lock_guard<std::mutex> one(*requests);
            camera->setProfile(record.profile());
            std::string address, scheme;
            if (camera->getMediaURL(address) == 0) {
                CSDK::getURLString(address, &scheme, nullptr, nullptr, nullptr, nullptr, nullptr);
                player->initializeSource(WSPlayer::getProtocolFromString(scheme.c_str()), address.c_str(),
                                         nullptr);
                player->setLive(true);
                player->setStreamOption(WSPlayer::kStreamAuto);
            }
        }
        return 1;
    }
    if (record.hasStreamPlaying() && !fStreamPlayingTaken[id]) {
        fStreamPlayingTaken[id] = true;
        startPlayback = record.streamPlaying();
    }
    return 1;
}

void NetwellDevice::getSourceSettings(const std::string& id, char* buffer, int* length) {
    if (!length) return;
    WSSettings record;
    if (WSPlayer* player = getSource(id)) {
        record.protocol(player->getProtocol());
        if (player->getStreamOption() != WSPlayer::kStreamNone)
            record.streamOptions(player->getStreamOption());
        record.formatOptions(player->getFormatOption());
        record.disableTimeStamps(player->disableTimestamps());
        record.liveStream(player->getLive());
        record.username(player->username());
        std::string service;
        if (ONVIF::Device* camera = getONVIFDevice(id)) {
            if (isAuthenticated(id)) record.profile(camera->getProfile());
            record.discoveryTitle("ONVIF (Open Network Video Interface Forum)");
            service = camera->serviceURL();
        } else if (Bonjour::Device* found = getBonjourDevice(id)) {
            record.discoveryTitle("Bonjour");
            service = found->url;
        } else {
            const char* notApplicable = CSDK::TranslateString("netwell_not_applicable");
            record.discoveryTitle(notApplicable ? notApplicable : "");
        }
        record.uri(player->getPath());
        record.serviceURL(service);
        record.streamPlaying(player->isPlaying());
        if (player->isPlaying()) {
            FFMediaAttributes media = player->mediaAttributes();
            for (int wait = 0; wait < 2 && media.totalBitRate == 0 && media.videoBitRate == 0; ++wait) {
                FFUtils::sleep(1);
                media = player->mediaAttributes();
            }
            int horizontal = 0, vertical = 0;
            FFMediaAttributes::getVideoAspectRatio(media.width, media.height, horizontal, vertical);
            char text[512];
            std::snprintf(text, sizeof(text), "%s - %dx%d (%d:%d) @ %0.3f fps",
                          FFMediaAttributes::getCodecString(media.videoCodec).c_str(), media.width,
                          media.height, horizontal, vertical, media.frameRate);
            record.videoAttributes(text);
            std::snprintf(text, sizeof(text), "%s - %dhz %s %s",
                          FFMediaAttributes::getCodecString(media.audioCodec).c_str(), media.sampleRate,
                          media.getBitDepthString().c_str(), media.getChannelString().c_str());
            record.audioAttributes(text);
            record.dataRateAttributes(media.getTotalBitRateString());
            record.videoDataRateAttributes(media.getVideoBitRateString());
            record.audioDataRateAttributes(media.getAudioBitRateString());
        }
    }
    record.serialize(buffer, *length);
}

std::string NetwellDevice::getValidOptionParameters(const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
    xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "source");
    xmlDocSetRootElement(document, root);
    WSPlayer* player = getSource(id);
    if (ONVIF::Device* camera = player ? getONVIFDevice(id) : nullptr) {
        if (isAuthenticated(id)) {
            xmlNodePtr profile = addParameter(root, "ONVIF Profile");
            for (int value = 0; value < camera->getProfileCount(); ++value)
                addOption(profile, value);
            addParameter(root, "DisableTimestamps");
        }
    } else if (player && !isAutoConfigured(id)) {
        xmlNodePtr protocol = addParameter(root, "Protocol");
        for (int value = 0; value <= 3; ++value)
            addOption(protocol, value);
        xmlNodePtr format = addParameter(root, "Format Options");
        for (int value = 0; value < WSPlayer::kFormatCount; ++value)
            addOption(format, value);
        addParameter(root, "DisableTimestamps");
        addParameter(root, "LiveStream");
        addParameter(root, "URI");
        if (player->getProtocol() != WSPlayer::kHTTP) {
            xmlNodePtr stream = addParameter(root, "Stream Options");
            addOption(stream, 0);
            const int first = WSPlayer::getStreamOptionStart(player->getProtocol());
            const int last = WSPlayer::getStreamOptionLast(player->getProtocol());
            if (first != WSPlayer::kStreamNone)
                for (int value = first; value <= last; ++value)
                    if (value != 2 && value != 7 && value != 8) addOption(stream, value);
        }
    }
    const std::string text = dumpDocument(document);
    xmlFreeDoc(document);
    return text;
}

std::string NetwellDevice::getProfiles(const std::string& id, const std::string& parameter) {
    if (!getSource(id)) return std::string();
    xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "parameter");
    xmlDocSetRootElement(document, root);
    xmlNewProp(root, BAD_CAST "name", BAD_CAST parameter.c_str());
    xmlNewProp(root, BAD_CAST "type", BAD_CAST "int");
    xmlNewProp(root, BAD_CAST "global", BAD_CAST "true");
    {
        std::lock_guard<std::recursive_mutex> hold(fDeviceLock);
        ONVIF::Device* camera = parameter == "ONVIF Profile" ? getONVIFDevice(id) : nullptr;
        const int count = camera ? camera->getProfileCount() : 0;
        for (int i = 0; i < (count > 0 ? count : 1); ++i) {
            xmlNodePtr option = xmlNewChild(root, nullptr, BAD_CAST "option", nullptr);
            xmlNewProp(option, BAD_CAST "value", BAD_CAST std::to_string(i).c_str());
            xmlNodePtr title = xmlNewChild(option, nullptr, BAD_CAST "title", nullptr);
            const std::string name = count > 0 ? camera->getProfileName(i) : "No ONVIF Profiles Found";
            xmlNewProp(title, BAD_CAST "value", BAD_CAST name.c_str());
            xmlNewProp(title, BAD_CAST "lang", BAD_CAST fLanguage.c_str());
        }
    }
    const std::string text = dumpDocument(document);
    xmlFreeDoc(document);
    return text;
}
