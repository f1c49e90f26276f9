#pragma once

// The settings panel of QuickTime presets comes from the bundle in the
// QuickTime writer's own plug-ins folder; the writer hands out its
// "moXIExportGUI" interface.
namespace mwExportPanel {

// 0 with the panel's interface (one reference) in *out, or an error with
// *out null when the panel's bundle cannot be loaded.
int QueryExportGUI(void** out);

} // namespace mwExportPanel
