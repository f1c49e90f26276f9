#include "gxMethodsForSourcePlugin.h"

#include "gxApp.h"
#include "gxMediaSystem.h"
#include "gxSourcesManager.h"
#include "moSystemClock.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <unistd.h>

namespace {

zRecord* new_message(int factoryID) {
    auto* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(gxMethodsForSourcePlugin::kSourceMessage));
    message->SetInt32("sourceUID", factoryID);
    return message;
}

} // namespace

gxMethodsForSourcePlugin::gxMethodsForSourcePlugin(int factoryID, int observerID, gxSourcesManager* manager)
    : m_factoryID(factoryID), m_observerID(observerID), m_manager(manager) {}

gxMethodsForSourcePlugin::~gxMethodsForSourcePlugin() = default;

bool gxMethodsForSourcePlugin::OnMainThread() {
    return gettid() == getpid();
}

void gxMethodsForSourcePlugin::SourceAvailable(const ro_source_description& source,
                                               const zRecord& configuration) {
    zRecord* message = new_message(m_factoryID);
    auto* child = new zRecord;
    gxSourcesManager::DescriptionToRecord(source, *child);
    auto* copy = new zRecord;
    copy->Copy(configuration, true, false);
    child->AddChild(copy);
    message->AddChild(child);
    deliver(message);
}

// Sources stay registered once announced.
void gxMethodsForSourcePlugin::SourcesUnavailable(const ro_source_description*, int) {}

void gxMethodsForSourcePlugin::SourceFlowChanged(const char* uniqueID, ro_flow_state state) {
    zRecord* message = new_message(m_factoryID);
    message->SetInt32("state", state);
    message->SetInt32("action", kActionFlow);
    message->SetCString("uniqueID", uniqueID ? uniqueID : "");
    deliver(message);
}

void gxMethodsForSourcePlugin::RequestThumbnailUpdate(const char* uniqueID) {
    zRecord* message = new_message(m_factoryID);
    message->SetInt32("action", kActionThumbnail);
    message->SetCString("uniqueID", uniqueID ? uniqueID : "");
    deliver(message);
}

moClock* gxMethodsForSourcePlugin::GetMasterClock() {
    gxApp* app = m_manager ? m_manager->App() : nullptr;
    gxMediaSystem* media = app ? app->GetMediaSystem() : nullptr;
    return media ? media->MasterClock() : nullptr;
}

void gxMethodsForSourcePlugin::deliver(zRecord* message) {
    if (OnMainThread() && m_manager) {
        m_manager->ObserverEventReceived(*message);
        delete message;
        return;
    }
    // Without a handler for the observer the record is deleted there.
    zObserverHandler::PostNotification(m_observerID, message, 0);
}
