#include "roInlettaRenderersGlass.h"

#include "ePopup_XI.h"
#include "eRootView.h"
#include "eView.h"
#include "roBlackmagicDecklink.h"
#include "roInletta.h"
#include "roXISourceGUI.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");

bool Detects(roInletta* input) {
    return input && input->Decklink() && input->Decklink()->AutoDetectVideo();
}
} // namespace

roInlettaRenderersGlass::roInlettaRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions,
                                                 zRecord& configuration, roInletta* input)
    : eDynamicGlass(purse), m_configuration(configuration), m_functions(functions), m_input(input) {}

void roInlettaRenderersGlass::InstallHandlers() {
    // The popup lists every mode by its name.
    if (eView* view = ViewByID(ViewIDByName("frame_resolution"))) {
        void* found = nullptr;
        if (view->QueryInterface(ePopup_XI::kName, &found) == 0 && found) {
            auto* popup = static_cast<ePopup_XI*>(found);
            zRecord items;
            for (int i = 0; const roInlettaMode* mode = roInlettaModeAt(i); ++i) {
                auto* item = new zRecord;
                item->SetCString(kTitle, mode->name);
                item->SetCString(kCommand, "cmd_mode");
                items.AddChild(item);
            }
            popup->SetItems(items);
            popup->Release();
        }
    }
    using Handler = zObserverRouterFunctor<roInlettaRenderersGlass>;
    AddViewHandler(new Handler(this, &roInlettaRenderersGlass::handle_GenericChangeGUI),
                   "Decklink_frame_format_out", kText);
    AddViewHandler(new Handler(this, &roInlettaRenderersGlass::handle_GenericChangeGUI), "frame_resolution",
                   kSelected);
    AddViewHandler(new Handler(this, &roInlettaRenderersGlass::handle_GenericChangeCBValue), "use_deinterlacing",
                   kValue);
    if (Detects(m_input))
        Ticker_Start(100); // the panel is filled once the signal's format is known
    else
        DataToScreen();
}

void roInlettaRenderersGlass::RemoveHandlers() {
    ScreenToData();
    if (m_input) m_input->ClearFactoryGlassRef();
}

bool roInlettaRenderersGlass::handle_GenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

bool roInlettaRenderersGlass::handle_GenericChangeCBValue(unsigned, zRecord* message, zRecord*, zRecord*) {
    ScreenToData_InterlaceCheckBox(message && message->AsBool("value", false));
    return true;
}

void roInlettaRenderersGlass::ScreenToData_InterlaceCheckBox(bool checked) {
    if (!m_input) return;
    // 0 means "not decided": an unchecked box is the decision not to deinterlace.
    const int setting = checked ? 1 : 2;
    m_input->SetDeinterlaceSetting(setting);
    m_configuration.SetInt32("use_deinterlacing", setting);
}

bool roInlettaRenderersGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_apply") == 0) {
        if (m_functions) m_functions->CommitSettings();
        return true;
    }
    return std::strcmp(command, "cmd_checkbox") == 0;
}

bool roInlettaRenderersGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what == kUpdateWhat && message) {
        SetDisplayFormat(message->AsCString("format", ""));
        SetDeInterlaceOption(message->AsInt32("deinterlace", 0));
        return true;
    }
    if (message) {
        for (zRecord* child : message->ChildList()) {
            const char* command = child->AsCString(kCommand, nullptr);
            if (command && strncasecmp(command, "cmd_apply", std::strlen("cmd_apply")) == 0) {
                if (m_functions) m_functions->CommitSettings();
                return true;
            }
        }
    }
    return false;
}

void roInlettaRenderersGlass::Ticker_Tick(long long) {
    if (!m_input || !m_input->FormatSetUp()) return;
    DataToScreen();
    Ticker_Stop();
}

void roInlettaRenderersGlass::ShowModeName(const char* name) {
    if (Detects(m_input))
        DataToScreen_Title(ViewIDByName("Decklink_frame_format_out"), name);
    else
        DataToScreen_PopupTitle(ViewIDByName("frame_resolution"), name, false);
}

void roInlettaRenderersGlass::DataToScreen() {
    LockWrite();
    if (m_input) {
        std::string name;
        m_input->DisplayModeToString(name);
        if (!name.empty()) {
            const char* usn = m_configuration.AsCString("usn", "");
            if (!*usn) {
                UnlockWrite();
                return;
            }
            ShowModeName(Detects(m_input) ? name.c_str() : m_configuration.AsCString("format", name.c_str()));
            SetMoreDisplayInfo(false);
        }
    }
    if (eRootView* root = RootView()) root->ForceReLayout(0, 0);
    UnlockWrite();
    DataToScreen_InterlaceCheckBox();
}

void roInlettaRenderersGlass::SetDisplayFormat(const char* name) {
    if (!m_input || !*m_configuration.AsCString("usn", "")) return;
    LockWrite();
    ShowModeName(name ? name : "");
    SetMoreDisplayInfo(false);
    UnlockWrite();
}

void roInlettaRenderersGlass::SetDeInterlaceOption(int setting) {
    LockWrite();
    const int id = ViewIDByName("use_deinterlacing");
    if (setting != 0) {
        DataToScreen_Ghost(id, false);
        DataToScreen_Checkbox(id, setting == 1);
    } else {
        DataToScreen_Ghost(id, true);
    }
    UnlockWrite();
}

void roInlettaRenderersGlass::DataToScreen_InterlaceCheckBox() {
    SetDeInterlaceOption(m_input ? m_input->DeinterlaceSetting() : m_configuration.AsInt32("use_deinterlacing", 0));
}

void roInlettaRenderersGlass::SetInterlaceGhosting(bool ghosted, bool takeLock) {
    if (takeLock) LockWrite();
    DataToScreen_Ghost(ViewIDByName("use_deinterlacing"), ghosted);
    if (takeLock) UnlockWrite();
}

void roInlettaRenderersGlass::SetMoreDisplayInfo(bool takeLock) {
    if (!m_input) return;
    if (takeLock) LockWrite();
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", m_input->DisplayWidth(), m_input->DisplayHeight());
    const int dimensions = ViewIDByName("frame_dimensions");
    DataToScreen_Title(dimensions, text);
    DataToScreen_Ghost(dimensions, false);
    if (const int rate = ViewIDByName("frame_rate")) {
        std::snprintf(text, sizeof text, "%2.2f", m_input->Decklink() ? m_input->Decklink()->FrameRate() : 0.0);
        DataToScreen_Title(rate, text);
        DataToScreen_Ghost(rate, false);
    }
    if (takeLock) UnlockWrite();
}

void roInlettaRenderersGlass::ScreenToData() {
    char buffer[64];
    LockRead();
    const std::string title = ScreenToData_PopupTitle(ViewIDByName("frame_resolution"), "", kTitle, &buffer);
    UnlockRead();
    m_configuration.SetCString("format", title.c_str());
    bool switched = false;
    if (m_input && !title.empty()) switched = m_input->SetNewDisplayFormat(title.c_str());
    if (switched) {
        DataToScreen_InterlaceCheckBox();
        SetMoreDisplayInfo(true);
    }
}
