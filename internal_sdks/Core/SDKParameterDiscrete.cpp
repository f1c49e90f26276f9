#include "SDKParameterDiscrete.h"

SDKParameterDiscrete::SDKParameterDiscrete()
    : SDKParameter(SDKCore::kKindDiscrete, SDKCore::kValueInt, true) {}

int SDKParameterDiscrete::Read(const zRecord& record, unsigned int index) {
    const int result = SDKParameter::Read(record, index);
    if (result != 0) return result;
    if (!record.ExistsName("value")) return -1;
    fCurrentIndex = record.AsInt32("value", 0);
    return 0;
}

int SDKParameterDiscrete::Write(zRecord& record, bool asChild) {
    if (!asChild) {
        if (fNamed) record.SetCString("name", fName.Str(), 2);
        record.SetInt32("value", fCurrentIndex, 2);
        return 0;
    }
    SDKParameter::Write(record, asChild);
    record.Child(static_cast<unsigned>(record.ChildCount() - 1))->SetInt32("value", fCurrentIndex, 2);
    return 0;
}

int SDKParameterDiscrete::ReadDescription(const zRecord& record, bool fromPlugin) {
    int result = SDKParameter::ReadDescription(record, fromPlugin);
    if (result != 0) return result;
    if (fValueType != SDKCore::kValueInt) {
        fMessage = "roSourceSDKParameterDiscrete> Incorrect Value Type";
        return -1;
    }
    fKind = SDKCore::kKindDiscrete;

    // Children other than character data (a reply from the plug-in is parsed with it).
    std::vector<const zRecord*> children;
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        if (!SDKCore::HasTag(*child, "_xml_text")) children.push_back(child);
    }
    bool onlyTitles = true;
    for (const zRecord* child : children)
        if (!SDKCore::HasTag(*child, "title")) onlyTitles = false;
    if (!fromPlugin) {
        fDynamic = onlyTitles;
        if (fDynamic) {
            if (!children.empty()) SDKCore::ReadTitles(record, fTitles);
            return 0;
        }
    }
    if (children.empty()) {
        fMessage = "roSourceSDKParameterDiscrete> Missing Values";
        SDKCore::PrintRecord(record);
        return -1;
    }
    fOptions.clear();
    bool sawTitle = false;
    for (const zRecord* child : children) {
        if (SDKCore::HasTag(*child, "title")) {
            sawTitle = true;
            continue;
        }
        if (!child->HasChildren()) {
            fMessage.sprintf("roSourceSDKParameterDiscrete> %s has no Titles", SDKCore::Tag(*child));
            SDKCore::PrintRecord(record);
            return -1;
        }
        SDKTitleMap option;
        SDKCore::ReadTitles(*child, option);
        fOptions.push_back(std::move(option));
    }
    if (sawTitle) SDKCore::ReadTitles(record, fTitles);
    return 0;
}

const char* SDKParameterDiscrete::GetTitle(const char* language) {
    if (const char* title = SDKCore::FindTitle(fTitles, language)) return title;
    return fName.Str();
}

int SDKParameterDiscrete::SetCurrentIndex(int index) {
    const int count = Count();
    if (index >= 0 && index < count) fCurrentIndex = index;
    return count;
}

const char* SDKParameterDiscrete::GetTitle(int option, const char* language) {
    if (option < 0 || option >= Count()) return nullptr;
    if (const char* title = SDKCore::FindTitle(fOptions[static_cast<size_t>(option)], language)) return title;
    SDKCore::LogErr("roSourceSDKParameterDiscrete", "GetTitle", "%s",
                    "roSourceSDKParameterDiscrete> Missing title in ENGLISH");
    return "roSourceSDKParameterDiscrete> Missing title in ENGLISH";
}
