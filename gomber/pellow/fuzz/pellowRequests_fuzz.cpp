// Reads any bytes as a receiver's call, as the sender's XML-RPC handler does,
// and hands it to the executor that implements its method, with a grabber
// that has no display to grab. Nothing may crash, and every attachment of a
// reply must be released whole.
#include "gnConfigurableSnapshot.h"
#include "gnEngine.h"
#include "gnRPC_Snapshot.h"
#include "gnRPC_SnapshotByDiffs.h"
#include "gnRPC_SnapshotMouse.h"
#include "gnRemoteControlInterface.h"

#include "cBuffer.h"
#include "cMultipartRecord.h"
#include "zBoot.h"
#include "zList.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The source menu of a computer with one display; a chosen item is only kept.
class Menus : public gnRemoteControlInterface {
public:
    void GetMenus(zRecord& menu) override {
        auto* display = new zRecord;
        display->SetCString("title", "Display #1");
        display->SetInt32("device_index", 0);
        menu.AddChild(display);
    }
    void SetSourceFromMenuItem(zRecord& item) override { fChosen.Copy(item, true, false); }

private:
    zRecord fChosen;
};

struct Sender {
    gnEngine engine;
    gnRPC_SnapshotMouse* mouse;
    cRPCExecutor* executors[3];
    Sender() {
        mouse = new gnRPC_SnapshotMouse(engine.Grabber(), engine.CaptureLock(), 1);
        auto* menus = new Menus;
        executors[0] = new gnRPC_Snapshot(engine.Grabber(), engine.CaptureLock(), mouse, menus);
        executors[1] = new gnRPC_SnapshotByDiffs(engine.Grabber(), engine.CaptureLock(), mouse);
        executors[2] = mouse;
        menus->Release();
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    // One sender for the process, as one program serves every receiver.
    static Sender* const sender = new Sender;
    const std::string text(reinterpret_cast<const char*>(data), size);
    zRecord request;
    zXML::ParseBuffer(255, &request, text.c_str());
    const char* method = zXMLRPC(static_cast<const zRecord&>(request)).GetMethod();
    if (!method) return 0;
    for (cRPCExecutor* executor : sender->executors) {
        if (!executor->RPC_ImplementsMethod(method)) continue;
        zRecord response, multipart;
        cMultipartRecord parts(&multipart);
        parts.AddSection(0, "text/xml; charset=UTF-8");
        zList<cBuffer*> attachments;
        executor->RPC_ExecuteMethod(method, request, response, multipart, attachments);
        while (!attachments.IsEmpty()) {
            cBuffer* buffer = attachments.RemoveFirst();
            if (buffer->Size() > 0 && !buffer->Data()) abort();
            buffer->Release();
        }
        break;
    }
    return 0;
}
