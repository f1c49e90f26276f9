#pragma once

#include "zRecord.h"
#include "zString.h"
#include "zThreadMain.h"

#include <atomic>
#include <map>
#include <vector>

class SDKParameterValidValues;
class SDKParameterValues;
class zThread;

// Turns the "gui" section of a plug-in's description into GUI-description XML and splices it into
// a glass's GUI record in place of its stub elements "SDKSTUB_GLOBAL", "SDKSTUB_SPECIFIC" and
// "SDKSTUB_DIALOG". A section name of "" is the description's root; otherwise the root's direct
// child of that element name.
class SDKCoreGui {
public:
    // Widget kinds of the generated rows.
    static constexpr int kDisplay = static_cast<int>(0x6B646973);  // 'kdis'
    static constexpr int kCheckBox = static_cast<int>(0x6B676362); // 'kgcb'
    static constexpr int kPopup = static_cast<int>(0x6B676464);    // 'kgdd'
    static constexpr int kFloatSlider = static_cast<int>(0x6B676673); // 'kgfs'
    static constexpr int kIntSlider = static_cast<int>(0x6B676973);   // 'kgis'
    static constexpr int kText = static_cast<int>(0x6B747874);        // 'ktxt'

    static constexpr const char* kStubGlobal = "SDKSTUB_GLOBAL";
    static constexpr const char* kStubSpecific = "SDKSTUB_SPECIFIC";
    static constexpr const char* kStubDialog = "SDKSTUB_DIALOG";
    static constexpr const char* kExternalCommand = "cmd_configure_ext_gui_";
    static constexpr const char* kUpdateCommand = "cmd_update_";

    // One of the plug-in's own configuration dialogs.
    struct ExternalDialog {
        zString title;
        zString command;
        bool modal = false;
        bool global = true;
    };

    using NameList = std::vector<zString>;
    using KindMap = std::map<zString, int>;

    // The user's language as the descriptions key it: upper-case.
    static zString Language();

    static bool DescriptionHasGui(SDKParameterValues& values, const char* section);
    static int GlobalParameterCount(SDKParameterValues& values, const char* section);
    // Build the table, append the names and kinds, replace the stub: 0 or -1.
    static int GenerateGlobalPhoenixXmlAndNameList(SDKParameterValues& values, zRecord& guiRecord, NameList& names,
                                                   KindMap& kinds, int& count, const char* section);
    static int GenerateSpecificPhoenixXmlAndNameList(SDKParameterValues& values, zRecord& guiRecord, NameList& names,
                                                     KindMap& kinds, int& count, const char* section);
    static void GenerateGobalNameList(SDKParameterValues& values, const zRecord& gui, NameList& names);
    static void GenerateSourceSpecificNameList(SDKParameterValues& values, const zRecord& gui, NameList& names);
    // One row: 0, or -1 (kind -1, no XML) for a parameter type without a widget.
    static int GeneratePhoenixXmlForParameter(SDKParameterValues& values, const char* name, const char* language,
                                              int& kind, zString& xml);
    static int GenerateExternalDialogList(const zRecord& gui, const char* language, std::vector<ExternalDialog>& out);
    static int GenerateExternalDialogPhoenixXml(SDKParameterValues& values, std::vector<ExternalDialog>& out,
                                                zRecord& guiRecord, const char* section);
    // Puts the children of the XML's outermost element in place of the stub: 0, or -1.
    static int ReplaceStubWithRecord(const char* stubName, zRecord& guiRecord, const char* xml);
    // The dialog index of a "cmd_configure_ext_gui_<n>" command, or -1.
    static int IndexForCommand(const char* command);

    // The section's "gui" element, or null.
    static const zRecord* FindGui(SDKParameterValues& values, const char* section);
    // Text for an XML attribute value.
    static zString Escape(const char* text);

    // Runs one of the plug-in's own dialogs on a thread of its own and posts a notification to its
    // observers when the dialog ends.
    class ExtGuiWrapper : public zThreadMain {
    public:
        explicit ExtGuiWrapper(bool detached = false) : fDetached(detached) {}
        ~ExtGuiWrapper() override;
        ExtGuiWrapper(const ExtGuiWrapper&) = delete;
        ExtGuiWrapper& operator=(const ExtGuiWrapper&) = delete;

        // Ignored while a dialog of this runner is open.
        void Start(SDKParameterValidValues* values, int observerID, int what, int index);
        void Stop();
        void AddObserver(int observerID);
        int Main(int argc, char const** argv) override;
        void notifyObservers();
        bool Running() const { return fRunning.load() != 0; }
        int Result() const { return fResult; }

    private:
        zThread* fThread = nullptr;
        std::atomic<int32_t> fRunning{0};
        SDKParameterValidValues* fValues = nullptr;
        int fIndex = 0;
        zRecord fNotification;
        std::vector<int> fObservers;
        bool fDetached;
        int fResult = 0;
    };
};
