#include "roTickmereRenderersGlass.h"

#include "eDialog.h"
#include "roSourcesPluginMethods.h"
#include "roXISourceGUI.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"

#include <cstring>

namespace {
constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kValue = z4CC("valu");
} // namespace

roTickmereRenderersGlass::roTickmereRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions,
                                                   zRecord& configuration, const char* sourceID,
                                                   roSourcesPluginMethods* methods)
    : eDynamicGlass(purse), m_configuration(configuration), m_functions(functions), m_sourceID(sourceID),
      m_methods(methods) {
    if (m_methods) m_methods->AddRef();
}

roTickmereRenderersGlass::~roTickmereRenderersGlass() {
    if (m_methods) m_methods->Release();
}

void roTickmereRenderersGlass::InstallHandlers() {
    using Handler = zObserverRouterFunctor<roTickmereRenderersGlass>;
    AddViewHandler(new Handler(this, &roTickmereRenderersGlass::handle_GenericChangeGUI), "tickmere_name",
                   kText);
    AddViewHandler(new Handler(this, &roTickmereRenderersGlass::handle_GenericChangeGUI), "tickmere_password",
                   kText);
    AddViewHandler(new Handler(this, &roTickmereRenderersGlass::handle_GenericChangeGUI), "tickmere_popup",
                   kSelected);
    AddViewHandler(new Handler(this, &roTickmereRenderersGlass::handle_GenericChangeCBValue),
                   "useaudio_checkbox", kValue);
    DataToScreen();
}

void roTickmereRenderersGlass::RemoveHandlers() {
    ScreenToData();
}

bool roTickmereRenderersGlass::handle_GenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

// The box is read on "cmd_checkbox".
bool roTickmereRenderersGlass::handle_GenericChangeCBValue(unsigned, zRecord*, zRecord*, zRecord*) {
    return true;
}

bool roTickmereRenderersGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_update_thumbnail") == 0) {
        if (m_methods) m_methods->RequestThumbnailUpdate(m_sourceID.Str());
        return true;
    }
    if (std::strcmp(command, "cmd_test_button") == 0) {
        eDialogOptions options(z4CC("TstB"), "Test Button threw this dialog", "A second line of text", true);
        options.button2 = "Cancel";
        WindowModalAlert(options);
        return true;
    }
    if (std::strcmp(command, "cmd_checkbox") == 0) {
        ScreenToData();
        return true;
    }
    if (std::strcmp(command, "cmd_interrupt_dataflow") == 0) {
        const int id = ViewIDByName("useinterrupt_checkbox");
        if (id != 0) {
            LockRead();
            const bool checked = ScreenToData_Checkbox(id, false);
            UnlockRead();
            if (m_methods) m_methods->SourceFlowChanged(m_sourceID.Str(), checked ? 1 : 0);
        }
        return true;
    }
    return false;
}

void roTickmereRenderersGlass::DataToScreen() {
    LockWrite();
    DataToScreen_Checkbox(ViewIDByName("useaudio_checkbox"), m_configuration.AsBool("audioActive", false));
    UnlockWrite();
}

void roTickmereRenderersGlass::ScreenToData() {
    LockRead();
    const bool active = ScreenToData_Checkbox(ViewIDByName("useaudio_checkbox"), false);
    UnlockRead();
    m_configuration.SetBool("audioActive", active);
    if (m_functions) m_functions->CommitSettings();
}
