// The undoable accessor, the event accessor and the layer settings
// accessors: defaults, lock modes, tagged data, and undo and redo of every
// change restoring the theater exactly.
#include "ckParameters.h"
#include "roAudioSettings.h"
#include "roChromaKeyAccessor.h"
#include "roEventAccessor.h"
#include "roEventKeys.h"
#include "roFilterAccessor.h"
#include "roMotionSettings.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "roUndoableAccessor.h"
#include "zFloatPoint.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"
#include "zUndo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The record as text with its variables sorted, so the order in which
// variables were put back does not count.
std::string Dump(const zRecord& r) {
    std::vector<std::string> vars;
    for (int i = 0; i < r.VariableCount(); ++i) {
        const unsigned id = r.VariableID(static_cast<unsigned>(i));
        char buffer[64];
        char idText[16];
        std::snprintf(idText, sizeof idText, "%08x", id);
        vars.push_back(std::string(idText) + ":" + std::to_string(r.VariableTypeByID(id)) + "=" +
                       r.AsCString(id, "", &buffer));
    }
    std::sort(vars.begin(), vars.end());
    std::string out = "{#" + std::to_string(r.RecordID());
    for (const std::string& v : vars)
        out += " " + v;
    for (auto* e = r.ChildList().Head(); e; e = e->Next())
        out += " " + Dump(*e->Value());
    return out + "}";
}

// A theater with a shot, a layer (the event under test) holding a channel
// with two media events, and an undo list.
struct Show {
    roTheater theater{1000000};
    zUndo undo;
    int shot = 0, layer = 0, channel = 0, first = 0, second = 0;

    Show() {
        theater.LockWrite();
        theater.AddEvent(kRoEventGroup, theater.LiveContainer(), &shot);
        theater.AddEvent(kRoEventLayer, shot, &layer);
        theater.AddEvent(kRoEventGroup, layer, &channel);
        theater.AddEvent(kRoEventMedia, channel, &first, 1);
        theater.AddEvent(kRoEventMedia, channel, &second, 2);
        theater.GetRecord(layer)->SetInt32(kRoZOrder, 4);
        theater.UnlockWrite();
    }
    std::string dump() {
        theater.LockRead();
        const std::string text = Dump(*theater.GetRoot());
        theater.UnlockRead();
        return text;
    }
};

TEST(TiskUndoableAccessor, OneStepKeepsTheValueFromBeforeItsFirstChange) {
    Show show;
    roUndoableAccessor undoable(&show.theater, &show.undo);
    show.theater.LockWrite();
    zRecord& layer = *show.theater.GetRecord(show.layer);
    show.undo.Mark(1);
    undoable.SetUndoableInt32(layer, kRoZOrder, 5);
    undoable.SetUndoableInt32(layer, kRoZOrder, 6);
    undoable.SetUndoableInt32(layer, kRoZOrder, 6);
    EXPECT_EQ(show.undo.UndoStack()->Count(), 2u) << "the mark and one entry";
    undoable.SetUndoableCString(layer, kRoUniqueID, "new");
    undoable.UndoToMark(&layer, 1, true);
    EXPECT_EQ(layer.AsInt32(kRoZOrder, 0), 4);
    EXPECT_FALSE(layer.ExistsID(kRoUniqueID)) << "a variable that did not exist is removed";
    undoable.RedoToMark(&layer, 1, true);
    EXPECT_EQ(layer.AsInt32(kRoZOrder, 0), 6);
    EXPECT_STREQ(layer.AsCString(kRoUniqueID, ""), "new");
    show.theater.UnlockWrite();
}

TEST(TiskUndoableAccessor, TaggedChildrenComeAndGo) {
    Show show;
    roUndoableAccessor undoable(&show.theater, &show.undo);
    show.theater.LockWrite();
    zRecord& layer = *show.theater.GetRecord(show.layer);
    zRecord value;
    value.SetInt32("size", 3);
    show.undo.Mark(1);
    undoable.SetUndoableChildRecord(layer, "transition_data", value);
    ASSERT_EQ(layer.ChildCount(), 2);
    EXPECT_STREQ(layer.Child(1)->AsCString(zRecord::kXMLTagID, ""), "transition_data");
    undoable.UndoToMark(&layer, 1, true);
    EXPECT_EQ(layer.ChildCount(), 1);
    undoable.RedoToMark(&layer, 1, true);
    ASSERT_EQ(layer.ChildCount(), 2);
    EXPECT_EQ(layer.Child(1)->AsInt32("size", 0), 3);
    show.theater.UnlockWrite();
}

TEST(TiskUndoableAccessor, UndoStopsAtAnEntryWhoseRecordIsGone) {
    Show show;
    roUndoableAccessor undoable(&show.theater, &show.undo);
    show.theater.LockWrite();
    show.undo.Mark(1);
    undoable.SetUndoableInt32(*show.theater.GetRecord(show.first), kRoZOrder, 1);
    undoable.SetUndoableInt32(*show.theater.GetRecord(show.second), kRoZOrder, 2);
    show.theater.DeleteEvent(show.second);
    undoable.UndoToMark(show.theater.GetRoot(), 1, true);
    EXPECT_EQ(show.theater.GetRecord(show.first)->AsInt32(kRoZOrder, 0), 1) << "not reached";
    EXPECT_EQ(show.undo.UndoStack()->Count(), 2u) << "the first entry and the mark stay";
    show.theater.UnlockWrite();
}

TEST(TiskUndoableAccessor, UndoIncrementsTimestampsUpTheTree) {
    Show show;
    roUndoableAccessor undoable(&show.theater, &show.undo);
    show.theater.LockWrite();
    show.theater.GetRecord(show.layer)->SetInt32(kRoTimestamp, 10);
    show.theater.GetRecord(show.shot)->SetInt32(kRoTimestamp, 0);
    show.undo.Mark(1);
    undoable.SetUndoableFloat(*show.theater.GetRecord(show.layer), kRoVolume, 0.5f);
    undoable.UndoToMark(show.theater.GetRecord(show.layer), 1, true);
    EXPECT_EQ(show.theater.GetRecord(show.layer)->AsInt32(kRoTimestamp, 0), 11);
    EXPECT_EQ(show.theater.GetRecord(show.shot)->AsInt32(kRoTimestamp, 0), 1);
    EXPECT_FALSE(show.theater.GetRecord(show.theater.LiveContainer())->ExistsID(kRoTimestamp));
    show.theater.UnlockWrite();
    // Without an undo list the change is made and nothing recorded.
    roUndoableAccessor plain;
    zRecord loose;
    plain.SetUndoableInt32(loose, kRoZOrder, 3);
    EXPECT_EQ(loose.AsInt32(kRoZOrder, 0), 3);
}

TEST(TiskEventAccessor, EveryChangeIsUndoneAndRedoneExactly) {
    Show show;
    roEventAccessor acc(show.layer, &show.theater, roEventAccessor::kLockPerCall, &show.undo);
    roPositionSettings position;
    roMotionSettings motion;
    roAudioSettings audio;
    ASSERT_EQ(acc.AssignToPositionSettings(position), 0);
    ASSERT_EQ(acc.AssignToMotionSettings(motion), 0);
    ASSERT_EQ(acc.AssignToAudioSettings(audio), 0);
    auto locked = [&](std::function<void()> f) {
        return [&show, f] {
            show.theater.LockWrite();
            f();
            show.theater.UnlockWrite();
        };
    };
    zRecord veil, otherVeil, filters, transition, child;
    veil.SetInt32("layers", 2);
    otherVeil.SetCString("text", "score");
    otherVeil.AddChild(new zRecord("line"));
    filters.AddChild(new zRecord("filter"));
    transition.SetInt32("kind", 4);
    child.SetInt32(kRoEventType, kRoEventMedia);
    int added = 0;
    int keyID = 0;
    show.theater.LockWrite();
    ASSERT_TRUE(show.theater.GetNamedSharedConfiguratonRecord(keyID, "chroma_key_data", true));
    roChromaKeyAccessor key(show.theater.GetRecord(keyID));
    key.SetUndoAble(&show.theater, &show.undo);
    show.theater.UnlockWrite();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"channel", [&] { acc.SetChannelID(3, true); }},
        {"z-order to its default", [&] { acc.SetZOrder(0, true); }},
        {"source", [&] { acc.SetSourceID(12); }},
        {"scene", [&] { acc.SetSceneID(7); }},
        {"invisible", [&] { acc.SetInvisible(true); }},
        {"visible again", [&] { acc.SetInvisible(false); }},
        {"media in", [&] { acc.SetMediaInOffset(500); }},
        {"media out", [&] { acc.SetMediaOutOffset(-200); }},
        {"speed", [&] { acc.SetPlaySpeed(2.0f); }},
        {"speed back to its default", [&] { acc.SetPlaySpeed(1.0f); }},
        {"default action", [&] { acc.SetDefaultActionFlags(8); }},
        {"play flags", [&] { acc.SetPlayFlags(6); }},
        {"any int", [&] { acc.SetInt32(kRoTemplateTag, 9); }},
        {"any float", [&] { acc.SetFloat(kRoVolume, 0.25f); }},
        {"any point", [&] { acc.SetFloatPoint(kRoUserScale, zFloatPoint(2, 3)); }},
        {"removal", [&] { acc.RemoveID(kRoTemplateTag); }},
        {"veil added", [&] { acc.SetVeilRecord(veil); }},
        {"veil replaced", [&] { acc.SetVeilRecord(otherVeil); }},
        {"filter list", [&] { acc.SetFilterListRecord(filters); }},
        {"transition data", [&] { acc.SetTransitionRecord(transition); }},
        {"child added", [&] { acc.AddChildRecord(child, &added); }},
        {"child deleted", [&] { acc.DeleteChildRecord(show.channel); }},
        {"position", locked([&] { position.SetPosition(zFloatPoint(1, 2)); })},
        {"crop", locked([&] { position.SetCropRect(zRect(1, 2, 3, 4)); })},
        {"drawing mode", locked([&] { position.SetDrawingMode(1); })},
        {"transparency", locked([&] { position.SetTransparency(0.5f); })},
        {"aspect", locked([&] { position.SetRespectAspectRatio(true); })},
        {"aspect off", locked([&] { position.SetRespectAspectRatio(false); })},
        {"nudged", locked([&] { position.NudgePositionTo(0x110, 720, 480, 1.5f, nullptr); })},
        {"scaled to fit", locked([&] { position.ScaleToFit(720, 480, 1.5f, nullptr); })},
        {"recalculated", locked([&] { position.RecalculateActualFromUser(1920, 1080, 1.5f, nullptr); })},
        {"build in and out", locked([&] { motion.SetBuildInOut(zRect(1, 2, 3, 4)); })},
        {"volume", locked([&] { audio.SetVolume(0.5f); })},
        {"mute", locked([&] { audio.SetMute(true); })},
        {"volume back to its default", locked([&] { audio.SetVolume(1.0f); })},
        {"key configured", locked([&] { key.SetConfigured(true); })},
        {"key colour", locked([&] {
             key.SetKeyColorCb(0.25f);
             key.SetKeyColorCr(-0.25f);
             key.SetIsUserGeneratedKeyColor(true);
         })},
        {"key source", locked([&] {
             key.SetSourceEncoding(2);
             key.SetSourceEncodingWidth(720);
             key.SetAssetUniqueID("cam-1");
         })},
        {"key unconfigured", locked([&] { key.SetConfigured(false); })},
    };
    const std::string initial = show.dump();
    std::vector<std::string> states{initial};
    int mark = 0;
    for (const auto& [what, change] : changes) {
        const std::string before = show.dump();
        show.undo.Mark(++mark);
        change();
        const std::string after = show.dump();
        EXPECT_NE(after, before) << what << " changed nothing";
        acc.UndoToMark(mark, true);
        EXPECT_EQ(show.dump(), before) << "undo of " << what;
        acc.RedoToMark(mark, true);
        EXPECT_EQ(show.dump(), after) << "redo of " << what;
        states.push_back(after);
    }
    for (; mark > 0; --mark) {
        acc.UndoToMark(mark, true);
        EXPECT_EQ(show.dump(), states[static_cast<size_t>(mark - 1)]) << "undoing step " << mark;
    }
    EXPECT_EQ(show.dump(), initial);
    show.theater.LockRead();
    EXPECT_EQ(show.theater.Table()->Validate(), 0);
    show.theater.UnlockRead();
}

TEST(TiskEventAccessor, DefaultsWithoutValuesOrRecord) {
    Show show;
    roEventAccessor acc(show.first, &show.theater, roEventAccessor::kLockPerCall, nullptr);
    EXPECT_EQ(acc.ZOrder(), 0);
    EXPECT_FALSE(show.theater.Table()->IsReadLocked()) << "per call: unlocked after the call";
    EXPECT_EQ(acc.ActionFlags(), 2);
    EXPECT_EQ(acc.DefaultActionFlags(), 2);
    EXPECT_EQ(acc.PlaySpeed(), 1.0f);
    EXPECT_EQ(acc.PlayFlags(17), 17);
    EXPECT_EQ(acc.SourceID(), 1);
    EXPECT_EQ(acc.UniqueID(), nullptr);
    acc.SetAction(0, 10, 2);
    EXPECT_EQ(acc.ActionDuration(), 10);
    EXPECT_EQ(acc.ActionFlags(), 2);
    show.theater.LockRead();
    EXPECT_TRUE(show.theater.GetRecord(show.first)->ExistsID(kRoActionFlags))
        << "an action is stored as given";
    show.theater.UnlockRead();

    roEventAccessor empty;
    EXPECT_EQ(empty.PlaySpeed(), 0.0f);
    EXPECT_EQ(empty.ActionFlags(), 2);
    empty.SetZOrder(3, true);
    roPositionSettings unbound;
    EXPECT_EQ(empty.AssignToPositionSettings(unbound), -2021);
    roMotionSettings unboundMotion;
    EXPECT_EQ(empty.AssignToMotionSettings(unboundMotion), -2022);
    roAudioSettings unboundAudio;
    EXPECT_EQ(empty.AssignToAudioSettings(unboundAudio), -2023);
    EXPECT_EQ(unboundAudio.Volume(), 1.0f) << "an unbound audio settings object reads the defaults";
    zRecord* made = empty();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(empty(), made);
    EXPECT_EQ(made->VariableCount(), 0);
}

TEST(TiskEventAccessor, RecordAccessorNeedsNoTheater) {
    zRecord record;
    roEventAccessor acc(&record);
    acc.SetZOrder(5, true);
    acc.SetPlaySpeed(0.5f);
    EXPECT_EQ(acc.ZOrder(), 5);
    EXPECT_EQ(record.AsFloat(kRoPlaySpeed, 0.0f), 0.5f);
    EXPECT_EQ(acc.Undo(), nullptr);
    acc.SetZOrder(0, false);
    EXPECT_FALSE(record.ExistsID(kRoZOrder)) << "the default is not stored";

    acc.RestorePlayFlagFromCache();
    EXPECT_EQ(record.AsInt32(kRoPlayFlags, 0), 6);
    acc.SetPlayFlags(3);
    acc.CachePlayFlags();
    acc.SetPlayFlags(9);
    acc.RestorePlayFlagFromCache();
    EXPECT_EQ(acc.PlayFlags(0), 3);
    acc.SetDefaultActionFlags(8);
    acc.CacheDefaultActionFlags();
    acc.SetDefaultActionFlags(4);
    acc.RestoreDefaultActionFlagFromCache();
    EXPECT_EQ(acc.DefaultActionFlags(), 8);
    acc.IncrementTimestamp();
    acc.IncrementTimestamp();
    EXPECT_EQ(acc.Timestamp(), 2);

    zRecord* veil = nullptr;
    EXPECT_EQ(acc.GetVeilRecordPtr(nullptr, true), -22);
    EXPECT_EQ(acc.GetVeilRecordPtr(&veil, false), -2024);
    ASSERT_EQ(acc.GetVeilRecordPtr(&veil, true), 0);
    ASSERT_NE(veil, nullptr);
    zRecord* again = nullptr;
    EXPECT_EQ(acc.GetVeilRecordPtr(&again, false), 0);
    EXPECT_EQ(again, veil);
    zRecord out;
    out.SetInt32("stale", 1);
    EXPECT_EQ(acc.GetFilterListRecord(out), -2027);
    EXPECT_EQ(out.VariableCount(), 0);
    EXPECT_EQ(acc.GetTransitionRecord(out), -2029);
    zRecord copy;
    EXPECT_EQ(acc.GetVeilRecord(copy), 0);
    EXPECT_EQ(acc.DeleteChildRecord(12345), -2154);
}

TEST(TiskEventAccessor, HeldLocksLastUntilLetGo) {
    Show show;
    zTable* table = show.theater.Table();
    {
        roEventAccessor reader(show.layer, &show.theater, roEventAccessor::kLockHoldRead, nullptr);
        EXPECT_TRUE(table->IsReadLocked());
        EXPECT_EQ(reader.ZOrder(), 4);
        EXPECT_EQ(reader.Event_ChildCount(), 1);
        EXPECT_EQ(reader.LockMode(), roEventAccessor::kLockNone) << "asking to lock let go of the held lock";
        EXPECT_FALSE(table->IsReadLocked());
    }
    {
        roEventAccessor writer(show.layer, &show.theater, roEventAccessor::kLockHoldWrite, &show.undo);
        EXPECT_TRUE(table->IsWriteLocked());
        writer.SetZOrder(8, true);
        // Rebinding takes no lock and gives back the one held.
        writer.Set(show.first, &show.theater, roEventAccessor::kLockHoldWrite, nullptr);
        EXPECT_FALSE(table->IsWriteLocked());
    }
    EXPECT_FALSE(table->IsWriteLocked()) << "a lock it never took is never given back";
    roEventAccessor manual(show.layer, &show.theater, roEventAccessor::kLockNone, nullptr);
    EXPECT_EQ(manual.ZOrder(), 0) << "no record outside the caller's lock";
    ASSERT_NE(manual.LockRead(), nullptr);
    EXPECT_EQ(manual.ZOrder(), 8);
    manual.UnlockRead();
    EXPECT_FALSE(table->IsReadLocked());
}

TEST(TiskLayerSettings, DefaultsAreRemovedAndGeometryFollowsTheFrame) {
    zRecord record;
    roPositionSettings position(record, nullptr);
    position.SetScale(zFloatPoint(2, 2));
    EXPECT_TRUE(record.ExistsID(kSoScale));
    position.SetScale(zFloatPoint(1, 1));
    EXPECT_FALSE(record.ExistsID(kSoScale));
    EXPECT_EQ(position.GetScale(), zFloatPoint(1, 1));
    EXPECT_EQ(position.GetDrawingMode(), 3);
    EXPECT_EQ(position.GetTransparency(), 1.0f);

    position.SetPosition(zFloatPoint(1, 1));
    position.NudgePositionTo(0x154, 720, 480, 1.5f, nullptr);
    EXPECT_FALSE(record.ExistsID(kSoPos)) << "centred is the origin, the default";
    position.NudgePositionTo(0x10 | 0x100, 720, 480, 1.5f, nullptr);
    EXPECT_EQ(position.GetPosition(), zFloatPoint(0, 0));
    position.SetUserScale(zFloatPoint(0.5f, 0.5f));
    position.NudgePositionTo(0x10 | 0x100, 720, 480, 1.5f, nullptr);
    EXPECT_NEAR(position.GetPosition().x, -1.8f, 1e-5);
    EXPECT_NEAR(position.GetPosition().y, 1.2f, 1e-5);
    so_vectors shifted;
    shifted.x = 1.0f;
    position.NudgePositionTo(0x40 | 0x004, 720, 480, 1.5f, &shifted);
    EXPECT_NEAR(position.GetPosition().x, 1.8f - 1.0f, 1e-5);
    EXPECT_NEAR(position.GetPosition().y, -1.2f, 1e-5);

    const zFloatPoint f = roPositionSettings::AspectFactors(1920, 1080, 1.5f);
    EXPECT_FLOAT_EQ(f.x, 1.0f);
    EXPECT_FLOAT_EQ(f.y, 0.84375f);
    EXPECT_EQ(roPositionSettings::AspectFactors(0, 1080, 1.5f), zFloatPoint(1, 1));

    position.ScaleToFit(720, 480, 1.5f, nullptr);
    EXPECT_EQ(position.GetUserScale(), zFloatPoint(1, 1));
    EXPECT_FALSE(record.ExistsID(kRoUserScale));
    position.SetCropRect(zRect(72, 0, 72, 0));
    position.ScaleToFit(720, 480, 1.5f, nullptr);
    EXPECT_NEAR(position.GetUserScale().x, 1.25f, 1e-5);
    position.SetCropRect(zRect(400, 0, 400, 0));
    position.ScaleToFit(720, 480, 1.5f, nullptr);
    EXPECT_NEAR(position.GetUserScale().x, 1.25f, 1e-5) << "a crop wider than the picture changes nothing";

    position.SetCropRect(zRect(72, 0, 0, 0));
    position.SetUserScale(zFloatPoint(1, 1));
    position.RecalculateActualFromUser(720, 480, 1.5f, nullptr);
    EXPECT_NEAR(position.GetScale().x, 0.9f, 1e-5);
    EXPECT_NEAR(position.GetRotationOffset().x, 72 * 0.01f / 2, 1e-5);

    position.SetRespectAspectRatio(true);
    EXPECT_TRUE(position.RespectAspectRatio());
    position.SetRespectAspectRatio(false);
    EXPECT_TRUE(record.ExistsID(kRoRespectAspectRatio));
    EXPECT_FALSE(position.RespectAspectRatio());

    zRecord motionRecord;
    roMotionSettings motion;
    motion.SetRecordPtr(&motionRecord);
    motion.SetBuildInOut(zRect(340, 340, 2, 2));
    EXPECT_FALSE(motionRecord.ExistsID(kSoBuildInOut));
    EXPECT_EQ(motion.GetBuildInOut(), zRect(340, 340, 2, 2));
}

TEST(TiskLayerSettings, OlderDocumentsAreConverted) {
    zRecord doc;
    zRecord* shot = new zRecord("shot");
    shot->SetInt32(kRoEventType, 2);
    zRecord* layer = new zRecord("event");
    layer->SetInt32(kRoEventType, 4);
    zRecord* object = new zRecord("object");
    object->SetFloat("obj_offset_pos_x", 1.5f);
    object->SetFloat("obj_still_scale_x", 2.0f);
    object->SetFloat("obj_aspect_ratio", 1.0f);
    object->SetFloat("obj_fixed_x", 4.0f);
    object->SetFloat("obj_fixed_y", 0.0f);
    object->SetFloatPoint(kSoRot, zFloatPoint(1, 2));
    object->SetInt32("obj_still_scrolling", 1);
    object->SetFloat("obj_still_trans", 0.5f);
    object->SetInt32("obj_buildin_pos", 7);
    layer->AddChild(object);
    shot->AddChild(layer);
    doc.AddChild(shot);
    zRecord* old = new zRecord("old");
    old->SetFloat("obj_still_scale", 3.0f);
    doc.AddChild(old);

    roPositionSettings::Convert_XML_1_to_2(doc);
    EXPECT_EQ(old->AsFloatPoint(kSoScale, zFloatPoint()), zFloatPoint(3, 3));
    EXPECT_FALSE(old->ExistsName("obj_still_scale"));

    roPositionSettings::Convert_XML_2_to_3(doc);
    EXPECT_EQ(object->AsFloatPoint(kSoPos, zFloatPoint(9, 9)), zFloatPoint(1.5f, 0));
    EXPECT_EQ(object->AsFloatPoint(kSoScale, zFloatPoint()), zFloatPoint(2, 1));
    EXPECT_EQ(object->AsFloatPoint(kSoRot, zFloatPoint()), zFloatPoint(2, 1));
    EXPECT_EQ(object->AsFloat(kSoTrans, 0.0f), 0.5f);
    EXPECT_FALSE(object->ExistsName("obj_still_scrolling"));
    EXPECT_TRUE(object->AsBool("tmp_doc_convert_is_overlay", false));
    EXPECT_TRUE(object->AsBool(kRoRespectAspectRatio, false));
    EXPECT_EQ(object->AsFloatPoint(kRoUserScale, zFloatPoint()), zFloatPoint(0.5f, 1));
    EXPECT_FALSE(object->ExistsName("obj_fixed_x"));

    roMotionSettings::Convert_XML_2_to_3(doc);
    EXPECT_EQ(object->AsRect(kSoBuildInOut, zRect()), zRect(7, 0, 0, 0));
    EXPECT_FALSE(object->ExistsName("obj_buildin_pos"));

    roPositionSettings position(*object, nullptr);
    object->SetInt32("obj_still_pos", 0x110);
    position.Convert_PostRendererCreation(2, 1920, 1080, nullptr, false);
    EXPECT_FALSE(object->ExistsName("tmp_doc_convert_is_overlay"));
    EXPECT_FALSE(object->ExistsName("obj_still_pos"));
    // (0.5, 1) grows to the picture's size over 720 x 480, 1920 x 1080 is
    // large so it is halved, then both take the larger.
    EXPECT_FLOAT_EQ(position.GetUserScale().x, 1.0f * 1080 / 480 / 2);
    EXPECT_FLOAT_EQ(position.GetUserScale().y, position.GetUserScale().x);
}

TEST(TiskChromaKeyAccessor, ParametersRoundTrip) {
    zRecord record;
    roChromaKeyAccessor key(&record);
    EXPECT_FALSE(key.Configured());
    key.SetConfigured(true);
    key.SetConfigured(false);
    EXPECT_FALSE(record.ExistsID(kRoCkConfigured));
    key.SetAssetUniqueID("cam");
    EXPECT_STREQ(key.AssetUniqueID(), "cam");
    ckParameters in;
    in.active = true;
    in.timestamp = 9;
    in.keyCb = 0.25f;
    in.keyCr = -0.5f;
    in.sourceEncoding = 3;
    in.blackClip = 16;
    key.FromCkParameters(in);
    ckParameters out;
    out.lumaClipHi = 1;
    key.ToCkParameters(out);
    EXPECT_TRUE(out.active);
    EXPECT_EQ(out.timestamp, 9);
    EXPECT_EQ(out.keyCb, 0.25f);
    EXPECT_EQ(out.keyCr, -0.5f);
    EXPECT_EQ(out.sourceEncoding, 3);
    EXPECT_EQ(out.blackClip, 16);
    EXPECT_EQ(out.lumaClipHi, 225);
}

TEST(TiskFilterAccessor, ParametersByKind) {
    zRecord filter;
    roFilterAccessor acc(filter);
    acc.SetFilterInfo("Blur", "gaussian");
    zString name, type;
    acc.GetFilterInfo(name, type);
    EXPECT_EQ(name, zString("Blur"));
    EXPECT_EQ(type, zString("gaussian"));
    acc.Param_AddFloat("radius", 2.5f);
    acc.Param_AddImageID("mask", 42);
    const float v[4] = {1, 2, 3, 4};
    acc.Param_AddVector4("tint", v);
    acc.Param_AddFloat("radius", 3.5f);
    EXPECT_EQ(acc.Param_Count(), 3);
    float f = 0;
    zString n("unset");
    EXPECT_EQ(acc.Param_GetFloat(0, n, f), 0);
    EXPECT_EQ(f, 3.5f);
    EXPECT_EQ(acc.Param_GetFloat(2, n, f), -2032);
    EXPECT_EQ(acc.Param_GetFloat(9, n, f), -2031);
    int id = 0;
    EXPECT_EQ(acc.Param_GetImageID(1, n, id), 0);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(acc.Param_GetImageID(0, n, id), -2034);
    float back[4] = {};
    EXPECT_EQ(acc.Param_GetVector4(2, n, back), 0);
    EXPECT_EQ(back[3], 4.0f);
    EXPECT_EQ(n, zString("tint"));
    int index = -5;
    EXPECT_EQ(acc.LocateParameterByName("mask", &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(acc.LocateParameterByName("none", &index), -1);
    EXPECT_EQ(acc.LocateParameterByName(nullptr, &index), -22);
    roFilterAccessor none(nullptr);
    EXPECT_EQ(none.Param_GetFloat(0, n, f), -22);

    zRecord list;
    zRecord* first = new zRecord;
    roFilterAccessor(first).SetFilterInfo("A", "sharpen");
    list.AddChild(first);
    list.AddChild(new zRecord(filter));
    zRecord* found = nullptr;
    EXPECT_EQ(roFilterAccessor::FindFilter(list, "gaussian", &found), 0);
    EXPECT_EQ(found, list.Child(1));
    EXPECT_EQ(roFilterAccessor::FindFilter(list, "none", &found), -2037);
    EXPECT_EQ(found, nullptr);
}

} // namespace
