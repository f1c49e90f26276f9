#pragma once

namespace Orvelle::Kiv {

class CCodecInventory;

// The registration lists: each program calls one at start-up to choose which
// codecs, converters and containers it can find. A list registers its
// components again on every call; entries that this build of the library
// does not carry are passed over and named in one system-log warning per
// call. The inventory argument is not used.

// The main application's list.
void AddHalvaneComponentDependancies(CCodecInventory* inventory);
// The companion program's and the screen-capture source's list.
void AddGlimmerpostComponentDependancies(CCodecInventory* inventory);
void AddMirelightComponentDependencies();
void AddRozuzaComponentDependancies(CCodecInventory* inventory);

} // namespace Orvelle::Kiv
