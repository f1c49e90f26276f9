#pragma once

class moMediaRecord;
struct ro_render_plug;

// Engine utilities that a plug-in's own build of the render-engine classes
// carries besides the application's.
class roPluginUtils {
public:
    // False for no plugs; every plug needs a buffer and a format, and a
    // video buffer must be at least as large as its format says.
    static bool ValidatePlugs(const ro_render_plug* plugs, int count);
    // False without a type; video needs a size and a colour space, sound
    // channels and a sample size; other kinds pass.
    static bool ValidateFormat(const moMediaRecord& format);
    // time x toScale / fromScale to the nearest whole number; 0 for a zero scale.
    static long long ConvertRenderTimeToTheater(long long time, long long fromScale, long long toScale);
};
