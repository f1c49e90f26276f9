#include "SDKCore.h"

#include "SDKParameterTemplate.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstring>

int SDKCore::ParamTypeNameToConst(const char* name) {
    zString upper(name ? name : "");
    upper.ToUpper();
    if (upper == "INT") return kValueInt;
    if (upper == "BOOL") return kValueBool;
    if (upper == "FLOAT") return kValueFloat;
    if (upper == "STRING") return kValueString;
    return -1;
}

int SDKCore::ReadTitles(const zRecord& record, SDKTitleMap& titles) {
    for (int i = 0; i < record.ChildCount(); ++i) {
        const zRecord* child = record.Child(static_cast<unsigned>(i));
        // Character data of a reply parsed with text records is not a title.
        if (HasTag(*child, "option") || HasTag(*child, "_xml_text")) continue;
        zString language(child->AsCString("lang", ""));
        language.ToUpper();
        titles[language] = child->AsCString("value", "");
    }
    return 0;
}

const char* SDKCore::FindTitle(const SDKTitleMap& titles, const char* language) {
    zString wanted(language ? language : "");
    wanted.ToUpper();
    auto it = titles.find(wanted);
    if (it == titles.end()) it = titles.find(zString("EN"));
    return it == titles.end() ? nullptr : it->second.Str();
}

void SDKCore::Log(int, const char* label, const char* function, const char* format, va_list args) {
    if (!label || !function || !format) return;
    // The label and function may come from a plug-in (a device id): their "%" must not be taken
    // for conversions of the format.
    zString line(label);
    line.ReplaceString("%", "%%");
    zString name(function);
    name.ReplaceString("%", "%%");
    line += "\t";
    line += name;
    line += "\t";
    line += format;
    const size_t length = std::strlen(format);
    if (length == 0 || format[length - 1] != '\n') line += "\n";
    zTrace::Default()->TraceNoteWArgs(line.Str(), args);
}

void SDKCore::LogErr(const char* label, const char* function, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log(0, label, function, format, args);
    va_end(args);
}

void SDKCore::LogMsg(const char*, const char*, const char*, ...) {}

void SDKCore::PrintRecord(const zRecord& record) {
    zBuffer text;
    if (zXML::RecordToBuffer(text, record, zXML::kAttributes | zXML::kText, true) != 0) return;
    zTrace::Default()->TraceNote("%s\n", reinterpret_cast<const char*>(text.GetData()));
}

const char* SDKCore::Tag(const zRecord& record) {
    return record.AsCString(zXML::kTagID, "");
}

bool SDKCore::HasTag(const zRecord& record, const char* tag) {
    return std::strcmp(Tag(record), tag) == 0;
}

void SDKCore::SetTag(zRecord& record, const char* tag) {
    record.SetCString(zXML::kTagID, tag, 2);
}

void SDKCore::LogLoadFailure(const char* label, const char* path, const char* problem) {
    if (problem != nullptr && *problem)
        LogErr(label, "InitFunctions", "Failed to Load: %s: %s\n", path, problem);
    else
        LogErr(label, "InitFunctions", "Failed to Load: %s\n", path);
}

int SDKCore::ReadDescriptionFile(const char* label, const char* path, SDKParameterTemplate& description) {
    const char* const function = "InitFunctions";
    zRecord record;
    {
        zFileStream file(path, 5);
        if (file.Open() != 0) {
            LogErr(label, function, "Failed to open file: %s\n", path);
            return -1;
        }
        if (zXML::ParseStream(zXML::kAttributes, &record, file) != 0) {
            LogErr(label, function, "Failed to parse description file\n");
            return -1;
        }
    }
    const int read = description.ReadDescription(record);
    if (read != 0) {
        zBuffer text;
        zXML::RecordToBuffer(text, record, zXML::kAttributes, true);
        LogErr(label, function, "Failed to Read Description: \n%s\n",
               text.GetData() ? reinterpret_cast<const char*>(text.GetData()) : "");
    }
    return read;
}
