#include "moDestination.h"

moDestination::~moDestination() = default;

void moDestination::SendChangeNotification() {
    Notify(kChangedWhat, kMessageName, kSettingsChanged, nullptr);
}
