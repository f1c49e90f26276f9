#pragma once

#include "roUndoableAccessor.h"
#include "soObjectSettings.h"
#include "zFloatPoint.h"
#include "zRect.h"

// Where and how large a layer's picture is drawn in its 3-D scene, with crop
// and aspect handling, and the conversion of older documents. A setter given
// the key's default removes the key (undoably); getters answer the default
// without a record or value. No lock: callers hold the theater's write lock.
class roPositionSettings : public soObjectSettings, public roUndoableAccessor {
public:
    // Layer object frame: 7.2 x 4.8 units around the origin.
    static constexpr float kFrameWidth = 7.2f;
    static constexpr float kFrameHeight = 4.8f;
    static constexpr unsigned kCentred = 0x154;

    roPositionSettings() = default;
    roPositionSettings(zRecord& record, zUndo* undo);

    zFloatPoint GetPosition();
    void SetPosition(const zFloatPoint& p);
    zFloatPoint GetRotation();
    void SetRotation(const zFloatPoint& r);
    zFloatPoint GetScale();
    void SetScale(const zFloatPoint& s);
    zFloatPoint GetRotationOffset();
    void SetRotationOffset(const zFloatPoint& o);
    zRect GetCropRect();
    void SetCropRect(const zRect& crop);
    int GetDrawingMode();
    void SetDrawingMode(int mode);
    float GetTransparency();
    void SetTransparency(float t);
    zFloatPoint GetUserScale();
    void SetUserScale(const zFloatPoint& s);
    bool RespectAspectRatio();
    void SetRespectAspectRatio(bool respect);

    // (min(1, r / base), min(1, base / r)) for r = w / h; (1, 1) without a size.
    static zFloatPoint AspectFactors(int w, int h, float base);
    void NudgePositionTo(unsigned align, int w, int h, float base, const so_vectors* vectors);
    void RecalculateActualFromUser(int w, int h, float base, const so_vectors* vectors);
    void ScaleToFit(int w, int h, float base, const so_vectors* vectors);

    static void Convert_XML_1_to_2(zRecord& record);
    static void Convert_XML_2_to_3(zRecord& record);
    void Convert_PostRendererCreation(int version, int w, int h, const so_vectors* vectors, bool large);

private:
    void set_point(unsigned key, const zFloatPoint& value, const zFloatPoint& def);
    zFloatPoint point(unsigned key, const zFloatPoint& def);
};

// How a layer builds in and out: build-in and build-out position and options
// in one rect, default (340, 340, 2, 2).
class roMotionSettings : public soObjectSettings, public roUndoableAccessor {
public:
    roMotionSettings() = default;
    zRect GetBuildInOut();
    void SetBuildInOut(const zRect& value);
    static void Convert_XML_2_to_3(zRecord& record);
};
