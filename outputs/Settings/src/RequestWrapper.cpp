#include "RequestWrapper.h"

#include "gxDynamicDestination.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zThread.h"

RequestWrapper::~RequestWrapper() {
    Stop();
    delete fMessage;
}

void RequestWrapper::Start(int type, gxDynamicDestination* destination, int observerID, unsigned what) {
    if (fThread) {
        fThread->WaitForExit();
        delete fThread;
        fThread = nullptr;
    }
    fType = type;
    fDestination = destination;
    delete fMessage;
    fMessage = new zRecord();
    fMessage->SetUInt32(zRecord::kWhatID, what);
    AddObserver(observerID);
    fRunning = true;
    // A self-deleting wrapper may be gone as soon as the thread is made.
    const bool selfDeleting = fSelfDeleting;
    const char flags = selfDeleting ? char(zThread::kDeleteMain | zThread::kSelfDelete) : char(0);
    zThread* thread = zThread::Factory(kThreadName, this, flags, 6);
    if (!selfDeleting) fThread = thread;
}

void RequestWrapper::Stop() {
    if (!fRunning) return;
    fRunning = false;
    if (!fSelfDeleting && fThread) {
        fThread->WaitForExit();
        delete fThread;
        fThread = nullptr;
    }
}

void RequestWrapper::ResetState() {
    fStatus = 0;
    fError = "";
}

void RequestWrapper::AddObserver(int observerID) {
    for (int id : fObservers)
        if (id == observerID) return;
    fObservers.push_back(observerID);
}

int RequestWrapper::Main(int, const char**) {
    if (fType == kBrandingPictures && fDestination) {
        fStatus = fDestination->RequestBrandingResources();
    } else if (fType == kChannelDiscovery && fDestination) {
        fStatus = fDestination->RequestUserData();
    } else {
        fStatus = 1;
        fError = "Request Wrapper - Missing request type";
    }
    if (fStatus != 0 && fDestination && (fType == kBrandingPictures || fType == kChannelDiscovery))
        fError = fDestination->GetErrorMessage();
    zRecord* message = fMessage;
    fMessage = nullptr;
    if (message) {
        message->AddChild(new zRecord());
        for (int id : fObservers)
            zObserverHandler::PostNotification(id, new zRecord(*message), 0);
        delete message;
    }
    return fStatus;
}
