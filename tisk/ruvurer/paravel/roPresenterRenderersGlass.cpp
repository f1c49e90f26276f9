#include "roPresenterRenderersGlass.h"

#include "eDialog.h"
#include "ePatois.h"
#include "eView.h"
#include "roPresenter.h"
#include "roPresenterRenderersFactory.h"
#include "roRenderManager.h"
#include "roXISourceGUI.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kCommand = z4CC("cmd.");

// The message's first child: the one handed along, else the message's own.
zRecord* FirstChild(zRecord* message, zRecord* child0) {
    if (child0) return child0;
    return message && message->HasChildren() ? message->Child(0) : nullptr;
}

const char* FirstChildCommand(zRecord* message, zRecord* child0) {
    zRecord* child = FirstChild(message, child0);
    return child ? child->AsCString(kCommand, nullptr) : nullptr;
}
} // namespace

roPresenterRenderersGlass::roPresenterRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions,
                                                     zRecord& configuration, roPresenter* presenter,
                                                     roPresenterRenderersFactory* factory)
    : eDynamicGlass(purse), m_configuration(configuration), m_functions(functions), m_presenter(presenter),
      m_factory(factory) {}

void roPresenterRenderersGlass::InstallHandlers() {
    using Handler = zObserverRouterFunctor<roPresenterRenderersGlass>;
    for (const char* name : {"presenter_ip", "video_frame_width", "video_frame_height"})
        AddViewHandler(new Handler(this, &roPresenterRenderersGlass::handle_GenericChangeGUI), name, kText);
    AddViewHandler(new Handler(this, &roPresenterRenderersGlass::handle_GenericChangeCBValue), "use_audio", kValue);
    DataToScreen();
}

void roPresenterRenderersGlass::RemoveHandlers() {
    if (m_factory) m_factory->ForgetGlass(this);
    eDynamicGlass::RemoveHandlers();
}

bool roPresenterRenderersGlass::handle_GenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

bool roPresenterRenderersGlass::handle_GenericChangeCBValue(unsigned what, zRecord* message, zRecord* child0,
                                                            zRecord*) {
    zRecord* changed = FirstChild(message, child0);
    if (what == kUpdateWhat || !changed) return true;
    // A click changes only the box's value: its command is the box's own.
    zString command(changed->AsCString(kCommand, ""));
    if (command.Length() == 0) {
        LockRead();
        if (eView* box = ViewByID(ViewIDByName("use_audio"))) command = box->AsCString(kCommand, "");
        UnlockRead();
    }
    if (std::strcmp(command.Str(), "cmd_checkbox") == 0)
        m_configuration.SetBool("use_audio", changed->AsBool(kValue, false));
    return true;
}

void roPresenterRenderersGlass::DataToScreen() {
    LockWrite();
    const char* ip = m_configuration.AsCString("ip", "");
    const int ipView = ViewIDByName("presenter_ip");
    if (m_configuration.AsBool("autoDiscovered", false) || !*ip || !m_presenter ||
        m_presenter->Address().Length() == 0)
        DataToScreen_Ghost(ipView, false);
    DataToScreen_Text(ipView, ip);
    if (m_presenter) {
        char text[64];
        std::snprintf(text, sizeof text, "%d x %d", m_presenter->GetRendererOutputWidth(),
                      m_presenter->GetRendererOutputHeight());
        DataToScreen_Title(ViewIDByName("frame_dimensions"), text);
        const int audioView = ViewIDByName("use_audio");
        bool withAudio = false;
        if (m_presenter->GetPresenterMethodWithAudio(&withAudio, nullptr)) {
            DataToScreen_Checkbox(audioView, withAudio);
            m_configuration.SetBool("use_audio", withAudio);
        }
        DataToScreen_Ghost(audioView, m_presenter->SenderVersion() <= 1);
    }
    if (!*m_configuration.AsCString("ip", "")) GhostSizeFields(true);
    UnlockWrite();
}

void roPresenterRenderersGlass::ScreenToData() {
    LockRead();
    // The view's own text: an address may be longer than a scratch buffer.
    eView* ipView = ViewByID(ViewIDByName("presenter_ip"));
    const zString ip(ipView ? ipView->AsCString(kText, "") : "");
    const bool withAudio = ScreenToData_Checkbox(ViewIDByName("use_audio"), false);
    UnlockRead();
    m_configuration.SetCString("ip", ip.Str());
    m_configuration.SetBool("use_audio", withAudio);
    m_configuration.SetBool("use_video", true);
}

void roPresenterRenderersGlass::UpdateFramesDims(int width, int height) {
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", width, height);
    LockWrite();
    DataToScreen_Title(ViewIDByName("frame_dimensions"), text);
    UnlockWrite();
}

void roPresenterRenderersGlass::GhostSizeFields(bool ghosted) {
    DataToScreen_Ghost(ViewIDByName("video_frame_width"), ghosted);
    DataToScreen_Ghost(ViewIDByName("video_frame_height"), ghosted);
}

void roPresenterRenderersGlass::Apply() {
    const zString ip(m_configuration.AsCString("ip", ""));
    if (ip.Length() > 0 && m_presenter) m_presenter->SetAddress(ip.Str());
    if (m_functions) m_functions->CommitSettings();
    if (ip.Length() == 0) return;
    if (m_presenter && m_presenter->IsConnected()) {
        m_presenter->SetAddressMissing(false);
        LockWrite();
        GhostSizeFields(false);
        UnlockWrite();
        DataToScreen();
        return;
    }
    LockWrite();
    GhostSizeFields(true);
    UnlockWrite();
    if (m_presenter) m_presenter->SetAddressMissing(true);
    eDialogOptions options(0, ePatois::Lookup("p_presenter_client_alert_notconnected"), "", true);
    options.button1 = "OK";
    WindowModalAlert(options);
}

bool roPresenterRenderersGlass::HandleCommand(const char* command) {
    if (command && std::strcmp(command, "cmd_apply") == 0) {
        Apply();
        return true;
    }
    return false;
}

bool roPresenterRenderersGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord*) {
    if (what == kUpdateWhat && message) {
        UpdateFramesDims(message->AsInt32("video_frame_width", 0), message->AsInt32("video_frame_height", 0));
        return true;
    }
    const char* command = FirstChildCommand(message, child0);
    if (!command) return false;
    if (std::strcmp(command, "cmd_apply") == 0) {
        Apply();
        return true;
    }
    if (std::strcmp(command, "OnResetOffsets") == 0 && m_presenter && m_presenter->RenderManager())
        m_presenter->RenderManager()->ResetPresentationOffsets();
    return false;
}
