#pragma once

class zString;
struct so_surface;

namespace soUtils {

// Appends the scene file's folder, '/' and the last component of the object path.
void MakeLWPathSameDir(zString& out, const char* scenePath, const char* objectPath);
// For a path "Volume:rel/dirs/file", appends the scene-side folder whose name
// matches one of the relative folders, '/' and the rest; nothing without ':'.
void MakeAlternateLWPath(zString& out, const char* scenePath, const char* objectPath);
// "C:/a/b" becomes "C:\a\b"; other paths leave out unchanged.
void RebuildLWPath(zString& out, const char* path);
// Texture coordinates of a surface's vertices for a picture of w by h (scale su,
// sv; sv below 0 flips), cropped and optionally pushed one texel outward.
void CreateUV(so_surface& surface, float su, float sv, float w, float h, float left, float top, float right,
              float bottom, bool outset);

} // namespace soUtils
