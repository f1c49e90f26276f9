#include "SDKBaseGlass.h"

#include "SDKCore.h"
#include "SDKParameter.h"
#include "SDKParameterRangeBool.h"
#include "SDKParameterValidValues.h"
#include "eDialog.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "zObserverRouterFunctor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTextVariable = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kDisabled = z4CC("dsbl");
constexpr int kAlertID = static_cast<int>(0x47426964); // 'GBid'

unsigned watched_variable(int kind) {
    switch (kind) {
    case SDKCoreGui::kCheckBox:
    case SDKCoreGui::kFloatSlider:
    case SDKCoreGui::kIntSlider: return kValue;
    case SDKCoreGui::kPopup: return kSelected;
    case SDKCoreGui::kText: return kTextVariable;
    default: return 0;
    }
}

// Every "eTable" view below the view, by type name without case.
void find_tables(eView& view, std::vector<eView*>& out) {
    for (int i = 0; eView* child = view.Child(i); ++i) {
        if (strcasecmp(child->TypeName(), "eTable") == 0) out.push_back(child);
        find_tables(*child, out);
    }
}

eView* first_view_of_first_row(eView& table) {
    eView* row = table.Child(0);
    return row ? row->Child(0) : nullptr;
}

} // namespace

SDKBaseGlass::SDKBaseGlass(ePurse& purse, SDKParameterValidValues& values, const char* id)
    : SDKBaseGlass(purse, values, id, "") {}

SDKBaseGlass::SDKBaseGlass(ePurse& purse, SDKParameterValidValues& values, const char* id, const char* section)
    : eDynamicGlass(purse), fValues(std::make_unique<SDKParameterValidValues>(values.Library(), values.ID())),
      fID(id ? id : ""), fSection(section ? section : "") {
    fValues->Copy(values);
}

SDKBaseGlass::~SDKBaseGlass() {
    // The dialog threads use the values: they end first.
    fRunners.clear();
}

int SDKBaseGlass::KindOf(const char* name) const {
    auto found = fKinds.find(zString(name));
    return found == fKinds.end() ? -1 : found->second;
}

SDKCoreGui::ExtGuiWrapper* SDKBaseGlass::Runner(int index) {
    return index >= 0 && index < static_cast<int>(fRunners.size()) ? fRunners[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

int SDKBaseGlass::loadGlobalParameterXml() {
    if (!SDKCoreGui::DescriptionHasGui(*fValues, fSection.Str())) return 0;
    int count = 0;
    return SDKCoreGui::GenerateGlobalPhoenixXmlAndNameList(*fValues, GuiRecord(), fNames, fKinds, count,
                                                           fSection.Str());
}

int SDKBaseGlass::loadSpecificParameterXml() {
    if (!SDKCoreGui::DescriptionHasGui(*fValues, fSection.Str())) return 0;
    int count = 0;
    return SDKCoreGui::GenerateSpecificPhoenixXmlAndNameList(*fValues, GuiRecord(), fNames, fKinds, count,
                                                             fSection.Str());
}

int SDKBaseGlass::loadExternalDialogXml() {
    if (!SDKCoreGui::DescriptionHasGui(*fValues, fSection.Str())) return 0;
    const int result = SDKCoreGui::GenerateExternalDialogPhoenixXml(*fValues, fDialogs, GuiRecord(), fSection.Str());
    if (result != 0) {
        fDialogs.clear();
        return result;
    }
    fRunners.clear();
    for (size_t i = 0; i < fDialogs.size(); ++i)
        fRunners.push_back(std::make_unique<SDKCoreGui::ExtGuiWrapper>(false));
    return 0;
}

void SDKBaseGlass::buildIDMap() {
    LockRead();
    fViewIDs.clear();
    for (const zString& name : fNames) {
        const int id = ViewIDByName(name.Str());
        if (id != 0) fViewIDs[name] = id;
    }
    UnlockRead();
}

void SDKBaseGlass::createHandler(const zString& name) {
    const unsigned variable = watched_variable(KindOf(name.Str()));
    auto id = fViewIDs.find(name);
    if (!variable || id == fViewIDs.end()) return;
    AddViewHandlerByID(new zObserverRouterFunctor<SDKBaseGlass>(this, &SDKBaseGlass::handleGenericChangeGUI),
                       id->second, variable);
}

bool SDKBaseGlass::handleGenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

void SDKBaseGlass::InstallHandlers() {
    buildIDMap();
    for (const zString& name : fNames)
        createHandler(name);
    fValues->SetFilterNameList(fNames);
    fValues->UpdateValues();
    DataToScreen();
    for (const zString& name : fNames)
        paramScreenToData(name);

    // The labels of every table line up with the widest.
    LockWrite();
    if (eView* container = ViewFindByName("settings_container")) {
        std::vector<eView*> tables;
        find_tables(*container, tables);
        int widest = 0;
        for (eView* table : tables)
            if (eView* first = first_view_of_first_row(*table)) widest = std::max(widest, first->Width());
        for (eView* table : tables)
            if (eView* first = first_view_of_first_row(*table)) {
                zRect frame = first->Frame();
                frame.right = frame.left + widest - 1;
                first->SetFrame(frame);
            }
    }
    UnlockWrite();
}

void SDKBaseGlass::RemoveHandlers() {
    for (const auto& [name, id] : fViewIDs)
        RemoveViewHandlerByID(id);
}

void SDKBaseGlass::updateGuiState() {
    if (fValues->UpdateValues() != 0) {
        SDKCore::LogErr("roSDKRenderersGlass", "updateGuiState", "UpdateValues Failed\n");
        return;
    }
    if (fValues->UpdateValidParameters() != 0) {
        SDKCore::LogErr("roSDKRenderersGlass", "updateGuiState", "UpdateValidParameters Failed\n");
        return;
    }
    for (const zString& name : fNames) {
        if (KindOf(name.Str()) == SDKCoreGui::kPopup) buildPopupMenu(name);
        auto id = fViewIDs.find(name);
        if (id == fViewIDs.end()) continue;
        // A popup with nothing to choose stays ghosted.
        const bool enabled = (fValues->IsEnabled(name.Str()) || fValues->ParameterDisplayOnly(name.Str())) &&
                             fEmptyPopups.count(name) == 0;
        SDKCore::LogMsg("roSourceSDKRenderersGlass", "updateGuiState", "name=%s enabled=%d\n", name.Str(), enabled);
        LockWrite();
        if (eView* view = ViewByID(id->second)) {
            view->SetGhosted(!enabled);
            view->GhostedChanged();
            view->ForceReLayout(0, 0);
        }
        UnlockWrite();
    }
}

void SDKBaseGlass::buildPopupMenu(const zString& name) {
    if (!fValues->GetDiscreteParameter(name.Str())) return;
    auto id = fViewIDs.find(name);
    LockWrite();
    int current = -1;
    fValues->GetInt(name.Str(), current);
    const int count = fValues->GetDiscreteItemCount(name.Str());
    zRecord items;
    const zString language = SDKCoreGui::Language();
    bool ghosted = false;
    int allowed = 0;
    if (count >= 1) {
        SDKDiscreteValueIterator titles(*fValues, name.Str(), language.Str());
        int position = 0;
        for (titles.Init(); titles.HasNext(); titles.Next(), ++position) {
            SDKCore::LogMsg("roSourceSDKRenderersGlass", "buildPopupMenu", "Adding Title %s\n", titles());
            auto* item = new zRecord;
            item->SetCString(kTitle, titles());
            item->SetBool(kChecked, position == current);
            items.AddChild(item);
        }
        allowed = position;
    }
    fEmptyPopups.erase(name);
    if (count < 1 || allowed == 0) {
        fEmptyPopups.insert(name);
        auto* item = new zRecord;
        item->SetCString(kTitle, "");
        item->SetBool(kChecked, true);
        item->SetBool(kDisabled, true);
        items.AddChild(item);
        ghosted = true;
    }
    if (id != fViewIDs.end())
        if (eView* view = ViewByID(id->second)) {
            void* iface = nullptr;
            if (view->QueryInterface(ePopup_XI::kName, &iface) == 0 && iface) {
                auto* popup = static_cast<ePopup_XI*>(iface);
                popup->SetItems(items);
                popup->Release();
            }
            view->SetGhosted(ghosted);
            view->GhostedChanged();
            view->SetInt32(kSelected, current, 0);
            view->ForceReLayout(0, 0);
        }
    UnlockWrite();
}

int SDKBaseGlass::paramDataToScreen(const zString& name) {
    auto id = fViewIDs.find(name);
    const int kind = KindOf(name.Str());
    if (id == fViewIDs.end() || kind == -1) return -1;
    LockWrite();
    const int view = id->second;
    switch (kind) {
    case SDKCoreGui::kCheckBox: {
        bool value = false;
        fValues->GetBool(name.Str(), value);
        DataToScreen_Checkbox(view, value);
        break;
    }
    case SDKCoreGui::kPopup: {
        int value = -1;
        fValues->GetInt(name.Str(), value);
        DataToScreen_Popup(view, value);
        break;
    }
    case SDKCoreGui::kFloatSlider:
    case SDKCoreGui::kIntSlider: {
        float minimum = 0, maximum = 0;
        fValues->GetFloatValueRange(name.Str(), minimum, maximum);
        double value = 0;
        if (kind == SDKCoreGui::kFloatSlider) {
            float v = 0;
            fValues->GetFloat(name.Str(), v);
            value = v;
        } else {
            int v = 0;
            fValues->GetInt(name.Str(), v);
            value = v;
        }
        // A range without a maximum has no position: the slider's start.
        const double position = maximum != 0 ? 1 + value * 99 / maximum : 0;
        SDKCore::LogMsg("roSourceSDKRenderersGlass", "paramDataToScreen", "Value=%f SliderV=%f\n", value, position);
        DataToScreen_Slider(view, static_cast<float>(position));
        break;
    }
    case SDKCoreGui::kText: {
        zString value;
        fValues->GetString(name.Str(), value);
        DataToScreen_Text(view, value.Str());
        break;
    }
    case SDKCoreGui::kDisplay: {
        char text[64] = "";
        const int type = fValues->GetValueType(name.Str());
        zString string;
        if (type == SDKCore::kValueBool) {
            bool v = false;
            fValues->GetBool(name.Str(), v);
            std::snprintf(text, sizeof text, "%s", v ? "true" : "false");
        } else if (type == SDKCore::kValueFloat) {
            float v = 0;
            fValues->GetFloat(name.Str(), v);
            std::snprintf(text, sizeof text, "%f", v);
        } else if (type == SDKCore::kValueInt) {
            int v = 0;
            fValues->GetInt(name.Str(), v);
            std::snprintf(text, sizeof text, "%d", v);
        } else {
            fValues->GetString(name.Str(), string);
        }
        DataToScreen_Title(view, type == SDKCore::kValueString ? string.Str() : text);
        break;
    }
    default: break;
    }
    UnlockWrite();
    return 0;
}

int SDKBaseGlass::paramScreenToData(const zString& name) {
    auto id = fViewIDs.find(name);
    const int kind = KindOf(name.Str());
    if (id == fViewIDs.end() || kind == -1) return -1;
    LockRead();
    const int view = id->second;
    switch (kind) {
    case SDKCoreGui::kCheckBox: fValues->SetBool(name.Str(), ScreenToData_Checkbox(view, false)); break;
    case SDKCoreGui::kPopup: fValues->SetInt(name.Str(), ScreenToData_Popup(view, -1)); break;
    case SDKCoreGui::kFloatSlider:
    case SDKCoreGui::kIntSlider: {
        float minimum = 0, maximum = 0;
        fValues->GetFloatValueRange(name.Str(), minimum, maximum);
        const float position = ScreenToData_Slider(view, 0);
        const float value = minimum + (maximum - minimum) / 100 * position;
        if (kind == SDKCoreGui::kFloatSlider) {
            SDKCore::LogMsg("roSourceSDKRenderersGlass", "paramScreenToData", "Value=%f SliderV=%f\n", value, position);
            fValues->SetFloat(name.Str(), value);
        } else {
            SDKCore::LogMsg("roSourceSDKRenderersGlass", "paramScreenToData", "Value=%f SliderV=%d\n", value,
                            static_cast<int>(position));
            fValues->SetInt(name.Str(), static_cast<int>(std::trunc(value)));
        }
        break;
    }
    case SDKCoreGui::kText: {
        eView* field = ViewByID(view);
        const zString text(field ? field->AsCString(kTextVariable, "") : "");
        SDKParameter* parameter = fValues->GetParameter(name.Str());
        if (parameter && parameter->UpdateManually())
            fPendingTexts[name] = text;
        else
            fValues->SetString(name.Str(), text.Str());
        break;
    }
    default: break;
    }
    UnlockRead();
    return 0;
}

void SDKBaseGlass::DataToScreen() {
    updateGuiState();
    for (const zString& name : fNames)
        paramDataToScreen(name);
}

void SDKBaseGlass::ScreenToData() {
    for (const zString& name : fNames)
        paramScreenToData(name);
    const int result = fValues->UpdateSource();
    if (result == 0) {
        updateGuiState();
        return;
    }
    show_error(result);
}

void SDKBaseGlass::show_error(int code) {
    zString text;
    fValues->GetErrorMessage(SDKCoreGui::Language().Str(), code, text);
    eDialogOptions options(kAlertID, text.Str(), "", true);
    WindowModalAlert(options);
}

bool SDKBaseGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (const char* update = std::strstr(command, SDKCoreGui::kUpdateCommand)) {
        const zString name(update + std::strlen(SDKCoreGui::kUpdateCommand));
        auto pending = fPendingTexts.find(name);
        if (pending != fPendingTexts.end()) {
            fValues->SetString(name.Str(), pending->second.Str());
            const int result = fValues->UpdateParameter(name.Str());
            if (result != 0) show_error(result);
        }
        updateGuiState();
        return true;
    }
    const int index = SDKCoreGui::IndexForCommand(command);
    if (index < 0 || index >= static_cast<int>(fDialogs.size())) return false;
    if (fDialogs[static_cast<size_t>(index)].modal) {
        fValues->OpenExternalGuiDialog(index);
        return true;
    }
    SDKCoreGui::ExtGuiWrapper* runner = Runner(index);
    if (!runner) return false;
    runner->Start(fValues.get(), SashObserverID(), kDialogEnded, index);
    return true;
}

bool SDKBaseGlass::handle_Default(unsigned, zRecord*, zRecord*, zRecord*) {
    return false;
}

void SDKBaseGlass::WindowModalAlert_Response(int id, int response, bool) {
    if (id != kAlertID) return;
    if (response == 1) SDKCore::LogMsg("roSourceSDKRenderersGlass", "WindowModalAlert_Response", "Test Button -> OK Pressed\n");
    if (response == 2)
        SDKCore::LogMsg("roSourceSDKRenderersGlass", "WindowModalAlert_Response", "Test Button -> Cancel Pressed\n");
}
