#pragma once

#include "zRecord.h"
#include "zString.h"

#include <cstdarg>
#include <map>

class SDKParameterTemplate;

// Titles of a parameter, an option or an attribute: upper-cased language code to text.
using SDKTitleMap = std::map<zString, zString>;

// What the plug-in SDK hosts share: the codes of the parameter model, the description helpers
// and the SDK's logging into the trace log.
class SDKCore {
public:
    // Value types; -1 for a type name that is none of them.
    static constexpr int kValueInt = static_cast<int>(z4CC("kint"));
    static constexpr int kValueBool = static_cast<int>(z4CC("kbol"));
    static constexpr int kValueFloat = static_cast<int>(z4CC("kflt"));
    static constexpr int kValueString = static_cast<int>(z4CC("kstr"));
    // Parameter kinds (the string kind carries the string value-type code).
    static constexpr int kKindRange = static_cast<int>(z4CC("kptr"));
    static constexpr int kKindBool = static_cast<int>(z4CC("kptb"));
    static constexpr int kKindDiscrete = static_cast<int>(z4CC("kptd"));
    static constexpr int kKindString = kValueString;
    static constexpr int kKindUnknown = static_cast<int>(z4CC("kptu"));
    // A description read with some children passed over.
    static constexpr int kSkippedChildren = static_cast<int>(z4CC("scuT"));

    // "INT", "BOOL", "FLOAT", "STRING" in any case to their value type; -1 otherwise.
    static int ParamTypeNameToConst(const char* name);
    // Every child element except "option" elements and character data: "lang" (upper-cased) to
    // "value"; a later language replaces an earlier one. 0.
    static int ReadTitles(const zRecord& record, SDKTitleMap& titles);
    // The title in the language (upper-cased), else in "EN"; null when neither is there.
    static const char* FindTitle(const SDKTitleMap& titles, const char* language);

    // One trace line: label, tab, function, tab, the formatted text, a newline when the format
    // has none. The level is not used.
    static void Log(int level, const char* label, const char* function, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));
    static void LogErr(const char* label, const char* function, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Information messages of the SDK hosts are silent.
    static void LogMsg(const char* label, const char* function, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The record as XML text into the trace log.
    static void PrintRecord(const zRecord& record);

    // Reads a plug-in's description file into the template, each failure logged under the label
    // and the function "InitFunctions": 0, -1 for a file that does not open or parse, or the
    // template's own failure.
    static int ReadDescriptionFile(const char* label, const char* path, SDKParameterTemplate& description);
    // That a plug-in's code at the path did not load, with the loader's reason when it gave one
    // ("" otherwise), under the function "InitFunctions".
    static void LogLoadFailure(const char* label, const char* path, const char* problem);

    // The element name of a record ("" for none) and whether it is the given one.
    static const char* Tag(const zRecord& record);
    static bool HasTag(const zRecord& record, const char* tag);
    // Sets the element name.
    static void SetTag(zRecord& record, const char* tag);
};
