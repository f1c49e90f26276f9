#pragma once

// Makes the plug-in's own bundle known under its identifier, so its
// resource files ("Contents/Resources") are found by name: the bundle is the
// folder two levels above the library that holds `addressInside`
// ("Name.bundle/Contents/Linux/Name.so"). False when it cannot be told.
bool roRegisterOwnBundle(const char* identifier, const void* addressInside);
