#pragma once

class zRecord;

// Small helpers over a document's output list (one child record per output).
class gxOutputUtils {
public:
    // Command prefixes of the encoded-preview menu.
    static constexpr const char* kEncodedPreviewPrefix = "cmd_encodedpreview_";
    static constexpr const char* kEncodedPreviewStop = "cmd_encodedpreview_stop";

    // Fills the menu with one item per output (its preset name, the command
    // naming the preset) and, when there is any, a separator and "Stop".
    // The menu is made not dimmed.
    static void CreateUIMenuForEncodedDisplay(const zRecord& outputs, zRecord& menu);
    // The number of enabled outputs of the output type ('mOyp').
    static int GetActiveOutputCount(const zRecord& outputs, int type);
};
