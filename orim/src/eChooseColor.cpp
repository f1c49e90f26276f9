#include "eChooseColor.h"

#include "appkit/akPanels.h"
#include "zColor.h"
#include "zObserverHandler.h"
#include "zRecord.h"

int eChooseColor::AskUser(int observerID, eOSData_Provider*, zColor& result, zColor* initial) {
    const zColor& start = initial ? *initial : result;
    akRGB chosen = akRunColorPanel(akRGB{start.red / 255.0, start.green / 255.0, start.blue / 255.0});
    auto* message = new zRecord;
    message->SetUInt32(z4CC("what"), z4CC("CClr"));
    zObserverHandler::PostNotification(observerID, message, 0);
    result.red = static_cast<unsigned char>(int(chosen.red * 255));
    result.green = static_cast<unsigned char>(int(chosen.green * 255));
    result.blue = static_cast<unsigned char>(int(chosen.blue * 255));
    return 0;
}
