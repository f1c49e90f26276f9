#include "SDKCoreGui.h"

#include "SDKCore.h"
#include "SDKParameter.h"
#include "SDKParameterRangeBool.h"
#include "SDKParameterValidValues.h"
#include "SDKParameterValues.h"
#include "ePatois.h"
#include "zObserverHandler.h"
#include "zThread.h"
#include "zXML.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kLabel = "roSourceSDKGui";

std::string format(const char* pattern, const char* text, double number) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, text, number);
    return buffer;
}

std::string format_int(const char* pattern, const char* text, int number) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, text, number);
    return buffer;
}

const zRecord* child_named(const zRecord& parent, const char* tag) {
    for (auto* entry = parent.ChildList().Head(); entry; entry = entry->Next())
        if (entry->Value() && SDKCore::HasTag(*entry->Value(), tag)) return entry->Value();
    return nullptr;
}

const zRecord* find_section(SDKParameterValues& values, const char* section) {
    const zRecord& root = values.GetDescriptionRecord();
    if (!section || !*section) return &root;
    return child_named(root, section);
}

// The "gui" names of one table: global or specific ones, in "gui" order.
void name_list(SDKParameterValues& values, const zRecord& gui, bool global, SDKCoreGui::NameList& names) {
    for (auto* entry = gui.ChildList().Head(); entry; entry = entry->Next()) {
        const zRecord* child = entry->Value();
        if (!child || SDKCore::HasTag(*child, "_xml_text") || SDKCore::HasTag(*child, "external_settings")) continue;
        const char* name = child->AsCString("name", "");
        if (!SDKCore::HasTag(*child, "parameter") || !values.HaveParameter(name)) {
            SDKCore::LogErr(kLabel, "GenerateNameList", "Not a declared parameter: <%s name=\"%s\">\n",
                            SDKCore::Tag(*child), name);
            continue;
        }
        if (values.ParameterIsGlobal(name) == global) names.emplace_back(name);
    }
}

// The label of a parameter: its title in the language, looked up as a localisation key.
zString label_for(SDKParameter& parameter, const char* language) {
    const char* title = parameter.GetTitle(language);
    if (!title || !*title) return zString("");
    const char* localised = ePatois::Lookup(title);
    return zString(localised ? localised : title);
}

int generate_table(SDKParameterValues& values, zRecord& guiRecord, SDKCoreGui::NameList& names,
                   SDKCoreGui::KindMap& kinds, int& count, const char* section, bool global) {
    count = 0;
    const zRecord* gui = SDKCoreGui::FindGui(values, section);
    if (!gui) return -1;
    SDKCoreGui::NameList listed;
    name_list(values, *gui, global, listed);
    const zString language = SDKCoreGui::Language();
    std::string xml = "<eFlow direction=\"h\"><eTable row_gap=\"10f\" col_gap=\"6\" weight=\"0\">";
    for (const zString& name : listed) {
        int kind = -1;
        zString row;
        SDKCoreGui::GeneratePhoenixXmlForParameter(values, name.Str(), language.Str(), kind, row);
        names.push_back(name);
        kinds[name] = kind;
        xml += row.Str();
    }
    xml += "<eView/></eTable></eFlow>";
    count = static_cast<int>(listed.size());
    if (global && listed.empty()) xml = "<eView/>";
    return SDKCoreGui::ReplaceStubWithRecord(global ? SDKCoreGui::kStubGlobal : SDKCoreGui::kStubSpecific, guiRecord,
                                             xml.c_str());
}

// Attributes every label carries.
constexpr const char* kLabelAttributes =
    "weight=\"0\" pin=\"v\" justification=\"r\" size=\"small\" font_id=\"small\"";

std::string label_xml(const std::string& title, const char* extra = "") {
    return std::string("<eStaticText ") + kLabelAttributes + extra + " title=\"" + SDKCoreGui::Escape(title.c_str()).Str() +
           "\" />";
}

} // namespace

zString SDKCoreGui::Language() {
    zString code(ePatois::Default() ? ePatois::Default()->CurrentLanguage() : "en");
    code.ToUpper();
    return code;
}

zString SDKCoreGui::Escape(const char* text) {
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        switch (*c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *c;
        }
    }
    return zString(out.c_str());
}

const zRecord* SDKCoreGui::FindGui(SDKParameterValues& values, const char* section) {
    const zRecord* found = find_section(values, section);
    return found ? child_named(*found, "gui") : nullptr;
}

bool SDKCoreGui::DescriptionHasGui(SDKParameterValues& values, const char* section) {
    return FindGui(values, section) != nullptr;
}

int SDKCoreGui::GlobalParameterCount(SDKParameterValues& values, const char* section) {
    const zRecord* gui = FindGui(values, section);
    if (!gui) return 0;
    NameList names;
    name_list(values, *gui, true, names);
    return static_cast<int>(names.size());
}

void SDKCoreGui::GenerateGobalNameList(SDKParameterValues& values, const zRecord& gui, NameList& names) {
    name_list(values, gui, true, names);
}

void SDKCoreGui::GenerateSourceSpecificNameList(SDKParameterValues& values, const zRecord& gui, NameList& names) {
    name_list(values, gui, false, names);
}

int SDKCoreGui::GenerateGlobalPhoenixXmlAndNameList(SDKParameterValues& values, zRecord& guiRecord, NameList& names,
                                                    KindMap& kinds, int& count, const char* section) {
    return generate_table(values, guiRecord, names, kinds, count, section, true);
}

int SDKCoreGui::GenerateSpecificPhoenixXmlAndNameList(SDKParameterValues& values, zRecord& guiRecord, NameList& names,
                                                      KindMap& kinds, int& count, const char* section) {
    return generate_table(values, guiRecord, names, kinds, count, section, false);
}

int SDKCoreGui::GeneratePhoenixXmlForParameter(SDKParameterValues& values, const char* name, const char* language,
                                               int& kind, zString& xml) {
    kind = -1;
    xml = "";
    SDKParameter* parameter = values.GetParameter(name);
    if (!parameter) return -1;
    const std::string label = label_for(*parameter, language).Str();
    const std::string escapedName = Escape(name).Str();
    std::string row;
    if (parameter->IsDisplayOnly()) {
        kind = kDisplay;
        row = "<eRow>" + label_xml(label + ":") + "<eStaticText pin=\"v\" name=\"" + escapedName +
              "\" justification=\"l\" size=\"small\" font_id=\"small\" title=\"xxxxxxxxx\" /></eRow>";
    } else if (parameter->GetKind() == SDKCore::kKindBool) {
        kind = kCheckBox;
        row = "<eRow><eView weight=\"0\">" + label_xml(label + ":") +
              "</eView><eCheckBox weight=\"0\" size=\"small\" font_id=\"small\" name=\"" + escapedName + "\" /></eRow>";
    } else if (parameter->GetKind() == SDKCore::kKindDiscrete) {
        kind = kPopup;
        std::string title = label;
        if (!title.empty() && title.back() != ':') title += ":";
        row = "<eRow>" + label_xml(title) + "<ePopup pin=\"v\" min_width=\"200\" size=\"small\" name=\"" + escapedName +
              "\" weight=\"0\" /></eRow>";
    } else if (parameter->GetKind() == SDKCore::kKindRange &&
               (parameter->GetValueType() == SDKCore::kValueFloat || parameter->GetValueType() == SDKCore::kValueInt)) {
        auto* range = static_cast<SDKParameterRangeBool*>(parameter);
        const bool isFloat = parameter->GetValueType() == SDKCore::kValueFloat;
        kind = isFloat ? kFloatSlider : kIntSlider;
        const std::string title = isFloat ? format("%s [%f]", label.c_str(), range->GetMinimum())
                                          : format_int("%s [%d]", label.c_str(), static_cast<int>(range->GetMinimum()));
        const std::string maximum = isFloat ? format("%s[%f]", "", range->GetMaximum())
                                            : format_int("%s[%d]", "", static_cast<int>(range->GetMaximum()));
        row = "<eRow>" + label_xml(title) +
              "<eFlow direction=\"h\"><eSlider size=\"small\" direction=\"v\" range_min=\"0\" range_max=\"100\" "
              "range_ticks=\"1\" value=\"50\" name=\"" +
              escapedName + "\" /><eStaticText title=\"" + Escape(maximum.c_str()).Str() + "\" /></eFlow></eRow>";
    } else if (parameter->GetKind() == SDKCore::kKindString) {
        kind = kText;
        row = "<eRow><eView weight=\"0\">" + label_xml(label + ":", "") +
              "</eView><eFlow direction=\"h\"><eTextField pin=\"v\" name=\"" + escapedName +
              "\" size=\"small\" font_id=\"small\" />";
        if (parameter->UpdateManually()) {
            const char* button = parameter->GetAttributeTitle(language, "update_manually");
            row += "<eView weight=\"0\" min_width=\"8\" /><eButton title=\"" + std::string(Escape(button).Str()) +
                   "\" command=\"" + kUpdateCommand + escapedName +
                   "\" size=\"small\" font_id=\"small\" weight=\"0\" />";
        }
        row += "</eFlow></eRow>";
    } else {
        return -1;
    }
    xml = row.c_str();
    SDKCore::LogMsg(kLabel, "GeneratePhoenixXmlForParameter", "Component XML:\n %s / %s\n", name, row.c_str());
    return 0;
}

int SDKCoreGui::GenerateExternalDialogList(const zRecord& gui, const char* language, std::vector<ExternalDialog>& out) {
    out.clear();
    const zRecord* settings = child_named(gui, "external_settings");
    if (!settings) return 0;
    zString wanted(language ? language : "");
    wanted.ToUpper();
    std::vector<ExternalDialog> dialogs;
    for (auto* entry = settings->ChildList().Head(); entry; entry = entry->Next()) {
        const zRecord* child = entry->Value();
        if (!child || SDKCore::HasTag(*child, "_xml_text")) continue;
        ExternalDialog dialog;
        dialog.modal = child->AsBool("modal", false);
        dialog.global = child->AsBool("global", true);
        const char* matching = nullptr;
        const char* english = nullptr;
        for (auto* t = child->ChildList().Head(); t; t = t->Next()) {
            const zRecord* title = t->Value();
            if (!title || SDKCore::HasTag(*title, "_xml_text")) continue;
            const char* lang = title->AsCString("lang", nullptr);
            if (!lang) return -1;
            zString code(lang);
            code.ToUpper();
            if (!matching && code == wanted) matching = title->AsCString("value", "");
            if (code == "EN") english = title->AsCString("value", "");
        }
        dialog.title = matching ? matching : english ? english : "missing";
        dialog.command = format_int("%s%d", kExternalCommand, static_cast<int>(dialogs.size())).c_str();
        dialogs.push_back(dialog);
    }
    out = std::move(dialogs);
    return 0;
}

int SDKCoreGui::GenerateExternalDialogPhoenixXml(SDKParameterValues& values, std::vector<ExternalDialog>& out,
                                                 zRecord& guiRecord, const char* section) {
    const zRecord* gui = FindGui(values, section);
    if (!gui) return -1;
    if (GenerateExternalDialogList(*gui, Language().Str(), out) != 0) return -1;
    static constexpr const char* kHeader =
        "<eFlow direction=\"v\"><eView height=\"20\" /><eFlow direction=\"h\" weight=\"0\"><eFlow pin=\"l\" "
        "direction=\"h\" weight=\"0\">";
    static constexpr const char* kFooter = "</eFlow><eView /></eFlow></eFlow>";
    std::string xml = "<eView><eDivider weight=\"0\" direction=\"h\" />";
    xml += kHeader;
    for (const ExternalDialog& dialog : out) {
        if (std::strcmp(dialog.title.Str(), "-") == 0) {
            xml += kFooter;
            xml += kHeader;
            continue;
        }
        xml += std::string("<eButton title=\"") + Escape(dialog.title.Str()).Str() + "\" command=\"" +
               dialog.command.Str() + "\" /><eView weight=\"0\" min_width=\"10\" />";
    }
    xml += kFooter;
    xml += "</eView>";
    return ReplaceStubWithRecord(kStubDialog, guiRecord, xml.c_str());
}

int SDKCoreGui::ReplaceStubWithRecord(const char* stubName, zRecord& guiRecord, const char* xml) {
    auto generated = std::make_unique<zRecord>();
    if (!xml || zXML::ParseBuffer(zXML::kAttributes | zXML::kText | zXML::kTrim, generated.get(), xml) != 0) return -1;
    int at = -1;
    for (int i = 0; i < guiRecord.ChildCount(); ++i)
        if (guiRecord.Child(static_cast<unsigned>(i)) && SDKCore::HasTag(*guiRecord.Child(static_cast<unsigned>(i)), stubName)) {
            at = i;
            break;
        }
    if (at < 0) return -1;
    delete guiRecord.RemoveChild(static_cast<unsigned>(at));
    int position = at;
    while (generated->ChildCount() > 0) {
        zRecord* child = generated->RemoveChild(0);
        guiRecord.AddChild(child, position++);
    }
    return 0;
}

int SDKCoreGui::IndexForCommand(const char* command) {
    if (!command) return -1;
    const char* found = std::strstr(command, kExternalCommand);
    if (!found) return -1;
    const char* digits = found + std::strlen(kExternalCommand);
    if (*digits < '0' || *digits > '9') return -1;
    return std::atoi(digits);
}

// ---- the dialog runner

SDKCoreGui::ExtGuiWrapper::~ExtGuiWrapper() {
    Stop();
}

void SDKCoreGui::ExtGuiWrapper::Start(SDKParameterValidValues* values, int observerID, int what, int index) {
    if (fRunning.load() != 0) return;
    fValues = values;
    fIndex = index;
    fRunning.fetch_add(1);
    if (fThread) {
        fThread->WaitForExit();
        delete fThread;
        fThread = nullptr;
    }
    fNotification.SetInt32(zRecord::kWhatID, what);
    AddObserver(observerID);
    if (fDetached) {
        // The thread owns itself and ends on its own.
        zThread::Factory("Partner model request wrapper", this, 3, 6);
        return;
    }
    fThread = zThread::Factory("Partner model request wrapper", this, 0, 6);
    if (!fThread || !fThread->Started()) {
        delete fThread;
        fThread = nullptr;
        fRunning.fetch_sub(1);
    }
}

void SDKCoreGui::ExtGuiWrapper::Stop() {
    if (fThread && !fDetached) {
        fThread->WaitForExit();
        delete fThread;
    }
    if (fRunning.load() == 1) fRunning.fetch_sub(1);
    fThread = nullptr;
}

void SDKCoreGui::ExtGuiWrapper::AddObserver(int observerID) {
    for (int known : fObservers)
        if (known == observerID) return;
    fObservers.push_back(observerID);
}

int SDKCoreGui::ExtGuiWrapper::Main(int, char const**) {
    fResult = fValues ? fValues->OpenExternalGuiDialog(fIndex) : -1;
    fRunning.fetch_sub(1);
    notifyObservers();
    return fResult;
}

void SDKCoreGui::ExtGuiWrapper::notifyObservers() {
    for (int observer : fObservers)
        zObserverHandler::PostNotification(observer, new zRecord(fNotification), 0);
}
