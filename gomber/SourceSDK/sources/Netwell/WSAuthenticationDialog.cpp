#include "WSAuthenticationDialog.h"

#include "keychain/Keychain.h"

#include <mutex>

namespace {
std::mutex gPresenterLock;
WSAuthenticationDialog::Presenter gPresenter;
} // namespace

WSAuthenticationDialog::WSAuthenticationDialog(const Texts& texts, void* parent, Callback callback,
                                               void* context)
    : fTexts(texts), fParent(parent), fContext(context), fCallback(callback) {}

WSAuthenticationDialog::~WSAuthenticationDialog() {
    *fAlive = false;
}

void WSAuthenticationDialog::setPresenter(Presenter presenter) {
    std::lock_guard<std::mutex> hold(gPresenterLock);
    gPresenter = std::move(presenter);
}

void WSAuthenticationDialog::show(const std::string& user, const std::string& password,
                                  const std::string& message, bool remember) {
    fUser = user;
    fPassword = password;
    fMessage = message;
    fRemember = remember;
    fShown = true;
    Presenter presenter;
    {
        std::lock_guard<std::mutex> hold(gPresenterLock);
        presenter = gPresenter;
    }
    if (presenter) presenter(this);
}

void WSAuthenticationDialog::answer(int response, const std::string& user, const std::string& password,
                                    bool remember) {
    // The first to set the flag answers.
    if (fAnswered.exchange(true)) return;
    if (!fCallback) return;
    if (response == kOK)
        fCallback(this, kOK, user, password, remember, fContext);
    else
        fCallback(this, kCancel, "", "", false, fContext);
}

void WSAuthenticationDialog::close() {
    if (fShown.load()) answer(kCancel, "", "", false);
}

std::string WSAuthStorage::targetName(const std::string& service) {
    const size_t start = service.find_first_not_of('/', service.find('/'));
    std::string host;
    if (service.find('/') != std::string::npos && start != std::string::npos)
        host = service.substr(start, service.find('/', start) - start);
    return "IP Camera @ " + host;
}

std::string WSAuthStorage::_concatServiceAndUsername(const std::string& service, const std::string& user) {
    return service + "::" + user;
}

bool WSAuthStorage::getAuthenticationForService(const std::string& service, const std::string& user,
                                                std::string& password) {
    return hkeychain::FindGenericPassword(targetName(service), _concatServiceAndUsername(service, user),
                                          password);
}

bool WSAuthStorage::setAuthenticationForService(const std::string& service, const std::string& user,
                                                const std::string& password) {
    return hkeychain::SetGenericPassword(targetName(service), _concatServiceAndUsername(service, user),
                                         password);
}
