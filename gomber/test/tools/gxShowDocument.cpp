// Writes a show document as the program saves it, with its outputs set as a
// producer sets them in Output Settings: a recording to a file and a stream to
// an RTMP server, both at 720p30 H.264/AAC. The end-to-end show runs it to make
// the documents it opens, so that it needs nothing of the application's code.
//
//   gomber_show_document PATH RECORDING RTMP-URL STREAM-NAME
//
// Exits 0 once the document is saved; otherwise prints what failed and exits 1.
#include "eAppInfo.h"
#include "ePatois.h"
#include "gxDocument.h"
#include "gxmState.h"
#include "moOutputAccessor.h"
#include "moPlim.h"
#include "roBufferGroup.h"
#include "roRendererFactory.h"
#include "zFSPath.h"
#include "zRecord.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// The program's own English texts, as the program loads them at start: the document names its
// special transitions (Cut, Smooth) by them. False when the tables are not there.
bool LoadLocalisation(const eAppInfo& info) {
    const std::string table = std::string(HALVANE_RESOURCES_DIR) + "/patois_common_en.xml";
    struct stat found {};
    if (stat(table.c_str(), &found) != 0) return false;
    zFSPath base(table.c_str());
    base.StripFileExtension();
    ePatois* tables = ePatois::Default();
    tables->Initialize(info.Record(), base);
    tables->LoadLanguage("en");
    return true;
}

int WriteShowDocument(const std::string& path, const std::string& recording, const std::string& rtmpURL,
                      const std::string& streamName) {
    // The file names its keys as the program's libraries register them (an
    // output's type is "output_type", not its four characters).
    gxDocument::RegisterKeyNames();
    moPlim::string_defines();
    eAppInfo* info = new eAppInfo;
    info->Record().SetCString("documentExtension", "hlvd");
    if (!LoadLocalisation(*info)) {
        std::fprintf(stderr, "the program's localisation is not in %s\n", HALVANE_RESOURCES_DIR);
        info->Release();
        return -1;
    }
    gxDocument doc(info);
    info->Release();
    roRendererFactory factory;
    roBufferGroup* group = new roBufferGroup;
    int result = doc.Initialize(group, &factory, nullptr);
    group->Release();
    if (result != 0) return result;

    // Saved from a window that showed its programme meters.
    gxmState state;
    doc.GetGxmState(state);
    state.SetShowMasterAudio(true);

    // As Output Settings saves them: a list of outputs, each complete.
    zRecord outputs("output_list");
    auto* file = new zRecord("output");
    file->SetBool("output_settings_complete", true);
    file->SetCString("output_id", "liveshow-file");
    moOutputAccessor disk(file);
    disk.SetOutputEnabled(true);
    disk.SetOutputType(moOutputAccessor::kFileRecording);
    disk.SetURL(recording.c_str());
    disk.SetPresetName("720p 30 fps");
    disk.SetOutputUniqueID(11);
    disk.SetOutputGUID("liveshow-file");
    outputs.AddChild(file);
    auto* stream = new zRecord("output");
    stream->SetBool("output_settings_complete", true);
    stream->SetCString("output_id", "liveshow-rtmp");
    moOutputAccessor rtmp(stream);
    rtmp.SetOutputEnabled(true);
    rtmp.SetOutputType(moOutputAccessor::kNetworkStream);
    rtmp.SetStreamingTransport(7);
    rtmp.SetURL(rtmpURL.c_str());
    rtmp.SetLocationOnServer(streamName.c_str());
    rtmp.SetPresetName("720p 30 fps");
    rtmp.SetOutputUniqueID(22);
    rtmp.SetOutputGUID("liveshow-rtmp");
    outputs.AddChild(stream);
    doc.SetUserAdvancedOutputSettings(outputs);
    return doc.SaveAs(path.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PATH RECORDING RTMP-URL STREAM-NAME\n", argv[0]);
        return 1;
    }
    const int result = WriteShowDocument(argv[1], argv[2], argv[3], argv[4]);
    if (result != 0) {
        std::fprintf(stderr, "%s: the document was not saved (%d)\n", argv[1], result);
        return 1;
    }
    return 0;
}
