#pragma once

// The camera authentication dialog: asks the operator for a camera's user name and password and
// answers through its callback (OK or Cancel). The window is a presenter's; without one the
// dialog stays open, unanswered, until it is answered or closed by the plug-in.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class WSAuthenticationDialog {
public:
    enum eUserResponse { kOK = 0, kCancel = 1 };
    typedef void (*Callback)(WSAuthenticationDialog* dialog, int response, const std::string& user,
                             const std::string& password, bool remember, void* context);
    struct Texts {
        std::string window, box, userLabel, passwordLabel, rememberLabel, ok, cancel;
    };
    // Shows a dialog's window on the main thread; the window answers through answer().
    typedef std::function<void(WSAuthenticationDialog*)> Presenter;

    WSAuthenticationDialog(const Texts& texts, void* parent, Callback callback, void* context);
    ~WSAuthenticationDialog();

    void show(const std::string& user, const std::string& password, const std::string& message,
              bool remember);
    // Answers as the operator did; a dialog answers once, also when its window's answer and a
    // close from a host thread come at the same time (either thread).
    void answer(int response, const std::string& user, const std::string& password, bool remember);
    // Answers Cancel when still open.
    void close();
    bool isOpen() const { return fShown.load() && !fAnswered.load(); }

    const Texts& texts() const { return fTexts; }
    const std::string& user() const { return fUser; }
    const std::string& password() const { return fPassword; }
    const std::string& message() const { return fMessage; }
    bool remember() const { return fRemember; }
    void* context() const { return fContext; }

    static void setPresenter(Presenter presenter);
    // False once the dialog is gone: a window outliving it must not answer.
    std::shared_ptr<const bool> alive() const { return fAlive; }

private:
    Texts fTexts;
    std::string fUser, fPassword, fMessage;
    bool fRemember = false;
    void* fParent;
    void* fContext;
    Callback fCallback;
    std::atomic<bool> fShown{false};
    std::atomic<bool> fAnswered{false};
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

// Camera passwords in the user's keychain: service "IP Camera @ " and the address's host part,
// account the service address, "::" and the user name.
class WSAuthStorage {
public:
    static bool getAuthenticationForService(const std::string& service, const std::string& user,
                                            std::string& password);
    static bool setAuthenticationForService(const std::string& service, const std::string& user,
                                            const std::string& password);
    static std::string targetName(const std::string& service);
    static std::string _concatServiceAndUsername(const std::string& service, const std::string& user);
};
