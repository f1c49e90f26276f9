#include "zRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zCriticalRW.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecordSortByVarID.h"
#include "zStringID.h"
#include "zTable.h"

namespace {

constexpr unsigned kA = z4CC("aaaa");
constexpr unsigned kB = z4CC("bbbb");
constexpr unsigned kC = z4CC("cccc");
constexpr unsigned kKey = z4CC("key ");
constexpr unsigned kSize = z4CC("size");

// The core module starts these before anything uses records.
class Env : public testing::Environment {
public:
    void SetUp() override {
        zVariable::Startup();
        zCriticalRW::Startup();
        zObserverHandler::Startup();
    }
    void TearDown() override {
        zObserverHandler::Shutdown();
        zCriticalRW::Shutdown();
        zVariable::Shutdown();
    }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Env);

std::vector<unsigned> Ids(const zRecord& r) {
    std::vector<unsigned> ids;
    for (int i = 0; i < r.VariableCount(); ++i)
        ids.push_back(r.VariableID(static_cast<unsigned>(i)));
    return ids;
}

// Names of a record's children (their "key" text), in order.
std::string Keys(const zRecord& r) {
    std::string out;
    for (const zRecord* c : r.ChildList()) {
        if (!out.empty()) out += ' ';
        out += c->AsCString(kKey, "-");
    }
    return out;
}

zRecord* Keyed(const char* key) {
    zRecord* r = new zRecord;
    r->SetCString(kKey, key);
    return r;
}

// ---------------------------------------------------------------------------
// Values

TEST(zRecordValues, EverySetterStoresItsTypeAndReadsBackByIdAndByName) {
    zRecord r;
    struct Case {
        const char* name;
        std::function<bool(zRecord&, unsigned)> set;
        int type;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"b", [](zRecord& x, unsigned id) { return x.SetBool(id, true); }, 1, "1"},
        {"i8", [](zRecord& x, unsigned id) { return x.SetInt8(id, char(-5)); }, 2, "-5"},
        {"u8", [](zRecord& x, unsigned id) { return x.SetUInt8(id, 200); }, 3, "200"},
        {"i16", [](zRecord& x, unsigned id) { return x.SetInt16(id, -300); }, 4, "-300"},
        {"u16", [](zRecord& x, unsigned id) { return x.SetUInt16(id, 60000); }, 5, "60000"},
        {"i32", [](zRecord& x, unsigned id) { return x.SetInt32(id, -70000); }, 6, "-70000"},
        {"u32", [](zRecord& x, unsigned id) { return x.SetUInt32(id, 4000000000u); }, 7, "4000000000"},
        {"i64", [](zRecord& x, unsigned id) { return x.SetInt64(id, -5000000000LL); }, 8, "-5000000000"},
        {"u64", [](zRecord& x, unsigned id) { return x.SetUInt64(id, 10000000000ULL); }, 9, "10000000000"},
        {"f", [](zRecord& x, unsigned id) { return x.SetFloat(id, 1.5f); }, 10, nullptr},
        {"d", [](zRecord& x, unsigned id) { return x.SetDouble(id, 2.25); }, 11, nullptr},
        {"s", [](zRecord& x, unsigned id) { return x.SetCString(id, "hello"); }, 12, "hello"},
        {"t", [](zRecord& x, unsigned id) { return x.SetText(id, "abcdef", 3); }, 12, "abc"},
        {"4c", [](zRecord& x, unsigned id) { return x.Set4CCCC(id, z4CC("moov")); }, 12, "moov"},
        {"auto", [](zRecord& x, unsigned id) { return x.SetAuto(id, "12"); }, 6, "12"},
        {"rect", [](zRecord& x, unsigned id) { return x.SetRect(id, zRect(1, 2, 3, 4)); }, 13, nullptr},
        {"pt", [](zRecord& x, unsigned id) { return x.SetPoint(id, zPoint(5, 6)); }, 14, nullptr},
        {"col", [](zRecord& x, unsigned id) { return x.SetColor(id, zColor(1, 2, 3, 4)); }, 15, nullptr},
        {"fpt", [](zRecord& x, unsigned id) { return x.SetFloatPoint(id, zFloatPoint(0.5f, 1.5f)); }, 16,
         nullptr},
    };
    unsigned id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.set(r, id)) << "a new variable is a change";
        EXPECT_FALSE(c.set(r, id)) << "the same value again is none";
        EXPECT_EQ(r.VariableTypeByID(id), c.type);
        if (c.text) {
            EXPECT_STREQ(r.AsCString(id, nullptr), c.text);
        }
        ++id;
    }
    EXPECT_EQ(r.VariableCount(), int(cases.size()));
    EXPECT_EQ(r.AsInt32(6u, 0), -70000);
    EXPECT_EQ(r.AsUInt64(9u, 0), 10000000000ULL);
    EXPECT_FLOAT_EQ(r.AsFloat(10u, 0), 1.5f);
    EXPECT_DOUBLE_EQ(r.AsDouble(11u, 0), 2.25);
    EXPECT_EQ(r.As4CCCC(14u, 0), z4CC("moov"));
    EXPECT_EQ(r.AsRect(16u, zRect()), zRect(1, 2, 3, 4));
    EXPECT_EQ(r.AsPoint(17u, zPoint()).x, 5);
    EXPECT_EQ(r.AsColor(18u, zColor()).RGBA(), zColor(1, 2, 3, 4).RGBA());
    EXPECT_FLOAT_EQ(r.AsFloatPoint(19u, zFloatPoint()).y, 1.5f);
    // Conversions on read.
    EXPECT_EQ(r.AsInt32(12u, 0), 0) << "text that is no number";
    EXPECT_DOUBLE_EQ(r.AsDouble(6u, 0), -70000.0);
    EXPECT_TRUE(r.SetInt32(6u, 1)) << "a new value is a change";
}

TEST(zRecordValues, MissingVariablesAnswerTheDefaults) {
    zRecord r;
    r.SetInt32(kA, 1);
    EXPECT_EQ(r.AsInt32(kB, 77), 77);
    EXPECT_EQ(r.AsUInt8(kB, 9), 9);
    EXPECT_EQ(r.AsRect(kB, zRect(1, 1, 2, 2)), zRect(1, 1, 2, 2));
    const char* def = "default";
    EXPECT_EQ(r.AsCString(kB, def), def) << "the very pointer given";
    EXPECT_EQ(r.AsCString(kB, nullptr), nullptr);
    zVariable out;
    EXPECT_EQ(r.VariableGet(out, kB), -1);
    ASSERT_EQ(r.VariableGet(out, kA), 0);
    EXPECT_EQ(out.AsInt32(0), 1);
    EXPECT_EQ(r.Find(kB), nullptr);
    EXPECT_FALSE(r.ExistsID(kB));
}

TEST(zRecordValues, NamedAccessRegistersTheNameEvenWhenOnlyReading) {
    zRecord r;
    const std::string fresh = "records_test_" + std::to_string(reinterpret_cast<uintptr_t>(&r));
    ASSERT_EQ(zStringID::Default()->IDForString(fresh.c_str(), true), 0);
    EXPECT_EQ(r.AsInt32(fresh.c_str(), 3), 3);
    const int id = zStringID::Default()->IDForString(fresh.c_str(), true);
    EXPECT_NE(id, 0);

    r.SetInt32(fresh.c_str(), 8);
    EXPECT_EQ(r.AsInt32(unsigned(id), 0), 8);
    EXPECT_TRUE(r.ExistsName(fresh.c_str()));
    EXPECT_STREQ(r.VariableName(0), fresh.c_str());
    EXPECT_EQ(r.VariableName(5), nullptr);
    EXPECT_EQ(r.MoveVariable(fresh.c_str(), (fresh + "_moved").c_str()),
              unsigned(zStringID::ID((fresh + "_moved").c_str())));
    EXPECT_FALSE(r.ExistsName(fresh.c_str()));
    EXPECT_EQ(r.AsInt32((fresh + "_moved").c_str(), 0), 8);
    r.RemoveVariable((fresh + "_moved").c_str());
    EXPECT_EQ(r.VariableCount(), 0);
}

TEST(zRecordValues, TextFormsUseTheCallersBufferWhenGiven) {
    zRecord r;
    r.SetInt32(kA, 42);
    r.SetCString(kB, "own");
    char buffer[64] = {};
    const char* t = r.AsCString(kA, nullptr, &buffer);
    EXPECT_EQ(t, buffer);
    EXPECT_STREQ(buffer, "42");
    EXPECT_STREQ(r.AsCString(kA, nullptr), "42");
    EXPECT_EQ(r.AsCString(kB, nullptr, &buffer), r.Find(kB)->AsCString(nullptr, nullptr))
        << "text variables answer their own storage";
}

// ---------------------------------------------------------------------------
// Variable order and housekeeping

TEST(zRecordVariables, RemovalMovesTheLastVariableIntoTheFreedSlot) {
    zRecord r;
    r.SetInt32(kA, 1);
    r.SetInt32(kB, 2);
    r.SetInt32(kC, 3);
    r.RemoveID(kA);
    EXPECT_EQ(Ids(r), (std::vector<unsigned>{kC, kB}));
    r.RemoveID(kA); // missing: nothing
    EXPECT_EQ(r.VariableCount(), 2);
}

TEST(zRecordVariables, PutOneReplacesAndMovesTheVariableToTheEnd) {
    zRecord r, src;
    r.SetInt32(kA, 1);
    r.SetInt32(kB, 2);
    r.SetInt32(kC, 3);
    src.SetCString(kA, "new");
    EXPECT_EQ(r.VariablePutOne(src, kA), 0);
    EXPECT_EQ(Ids(r), (std::vector<unsigned>{kC, kB, kA}));
    EXPECT_STREQ(r.AsCString(kA, nullptr), "new");
    EXPECT_EQ(r.VariablePutOne(src, kSize), -1);
    EXPECT_EQ(r.VariableCount(), 3);

    // A variable of the record itself can be put back into it.
    EXPECT_EQ(r.VariablePutOne(*r.Find(kC)), 0);
    EXPECT_EQ(Ids(r), (std::vector<unsigned>{kA, kB, kC}));
    EXPECT_EQ(r.AsInt32(kC, 0), 3);

    zRecord many;
    many.SetInt32(kB, 20);
    many.SetInt32(kSize, 5);
    EXPECT_EQ(r.VariablePut(many), 0);
    EXPECT_EQ(Ids(r), (std::vector<unsigned>{kA, kC, kB, kSize}));
    EXPECT_EQ(r.AsInt32(kB, 0), 20);
    EXPECT_EQ(r.VariablePut(r), 0) << "putting a record into itself keeps its values";
    EXPECT_EQ(r.AsInt32(kSize, 0), 5);
    EXPECT_EQ(r.VariableCount(), 4);
}

TEST(zRecordVariables, AdoptedVariablesJoinTheEndAndBelongToTheRecord) {
    zRecord r;
    r.SetInt32(kA, 1);
    zVariable* adopted[] = {new zVariable(kB), nullptr, new zVariable(kC)};
    adopted[0]->SetCString(kB, "a text longer than fits inline");
    adopted[2]->SetInt64(kC, 1LL << 40);
    r.AdoptVariables(adopted, 3);
    EXPECT_EQ(Ids(r), (std::vector<unsigned>{kA, kB, kC})) << "a null entry is passed over";
    EXPECT_EQ(r.Find(kB), adopted[0]) << "taken over, not copied";
    EXPECT_STREQ(r.AsCString(kB, nullptr), "a text longer than fits inline");
    EXPECT_EQ(r.AsInt64(kC, 0), 1LL << 40);
    // The record goes on growing as before, and setting an adopted variable changes it in place.
    for (unsigned id = 1; id <= 20; ++id)
        r.SetInt32(id, int(id));
    r.SetCString(kB, "b");
    EXPECT_EQ(r.VariableCount(), 23);
    EXPECT_EQ(r.VariableID(1), kB);
    EXPECT_STREQ(r.AsCString(kB, nullptr), "b");
    EXPECT_EQ(r.AsInt32(20u, 0), 20);
    zRecord empty;
    empty.AdoptVariables(nullptr, 2);
    empty.AdoptVariables(adopted, 0);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(zRecordVariables, MoveConvertTouchAndCompare) {
    zRecord r, other;
    r.SetInt32(kA, 5);
    r.SetInt32(kB, 6);
    r.MoveVariable(kA, kC);
    EXPECT_FALSE(r.ExistsID(kA));
    EXPECT_EQ(r.AsInt32(kC, 0), 5);
    // Moving onto an id in use replaces that variable: ids stay unique.
    r.MoveVariable(kC, kB);
    EXPECT_EQ(r.VariableCount(), 1);
    EXPECT_EQ(r.AsInt32(kB, 0), 5);
    r.MoveVariable(kSize, kA); // missing: nothing
    EXPECT_EQ(r.VariableCount(), 1);

    r.VariableConvert(kB, zVariable::kText);
    EXPECT_EQ(r.VariableTypeByID(kB), zVariable::kText);
    EXPECT_STREQ(r.AsCString(kB, nullptr), "5");

    r.TouchVariable(kSize, false);
    EXPECT_FALSE(r.ExistsID(kSize));
    r.TouchVariable(kSize, true);
    EXPECT_EQ(r.VariableTypeByID(kSize), zVariable::kInt32);
    EXPECT_EQ(r.AsInt32(kSize, 9), 0);

    struct Case {
        bool mine, theirs;
        int a, b, expect;
    };
    const Case cases[] = {
        {false, false, 0, 0, 0}, {true, false, 1, 0, -1}, {false, true, 0, 1, 1},
        {true, true, 3, 3, 0},   {true, true, 2, 3, -1},  {true, true, 4, 3, 1},
    };
    for (const Case& c : cases) {
        zRecord x, y;
        if (c.mine) x.SetInt32(kA, c.a);
        if (c.theirs) y.SetInt32(kA, c.b);
        const int got = x.VariableCompare(y, kA);
        EXPECT_EQ((got > 0) - (got < 0), c.expect) << c.mine << c.theirs << c.a << c.b;
    }
}

TEST(zRecordVariables, GetListFillsMissingSlotsWithTheFallback) {
    zRecord r;
    r.SetInt32(kA, 1);
    r.SetInt32(kC, 3);
    zVariable fallback;
    const unsigned ids[3] = {kC, kB, kA};
    const zVariable* out[3] = {};
    r.VariableGetList(ids, out, 3, &fallback);
    EXPECT_EQ(out[0], r.Find(kC));
    EXPECT_EQ(out[1], &fallback);
    EXPECT_EQ(out[2], r.Find(kA));
}

// A record with two variables of its own registered, as a subclass would.
class Layout : public zRecord {
public:
    explicit Layout(unsigned key = 7) {
        zVariable* vars[3] = {&width, nullptr, &height};
        width.SetInt32(kA, 0);
        height.SetInt32(kB, 0);
        RegisterVariables(key, vars, 3);
    }
    ~Layout() override { MakeEmpty(); }
    zVariable width;
    zVariable height;
};

TEST(zRecordRegistered, RegisteredVariablesKeepTheirSlotsAndAreNeverDeleted) {
    Layout r;
    EXPECT_EQ(r.RegisteredCount(), 2);
    EXPECT_EQ(r.LayoutKey(), 7u);
    EXPECT_EQ(r.VariableCount(), 2);
    r.SetInt32(kA, 640);
    EXPECT_EQ(r.width.AsInt32(0), 640) << "the setter writes into the registered variable";
    r.SetInt32(kC, 1);
    r.MakeEmpty();
    EXPECT_EQ(r.VariableCount(), 0) << "cleared registered variables are not counted";
    EXPECT_FALSE(r.IsEmpty()) << "but they still occupy the array";
    EXPECT_TRUE(r.width.IsRegistered());
    EXPECT_EQ(r.width.Type(), zVariable::kUntyped);
    EXPECT_EQ(r.width.ID(), kA);

    r.SetInt32(kB, 480);
    EXPECT_EQ(r.VariableCount(), 1);
    EXPECT_EQ(r.VariableID(0), kB) << "positions count typed variables only";
    EXPECT_EQ(r.registered_var_by_idx(0), &r.height);
    EXPECT_EQ(r.VariableID(1), 0u);
    EXPECT_EQ(r.VariableType(1), 0);

    // Removal clears in place; the variable stays where it was.
    r.RemoveID(kB);
    EXPECT_EQ(r.Find(kB), &r.height);
    EXPECT_FALSE(r.ExistsID(kB));
    // Putting a value keeps it in the registered variable.
    zRecord src;
    src.SetInt32(kB, 9);
    r.VariablePutOne(src, kB);
    EXPECT_EQ(r.height.AsInt32(0), 9);

    zRecord plain;
    EXPECT_TRUE(plain.IsEmpty());
}

TEST(zRecordRegistered, CopyBetweenDifferentLayoutsKeepsSlotsAndAppendsTheRest) {
    Layout dst(7);
    dst.SetInt32(kA, 1);
    dst.SetInt32(kC, 100); // own variable: replaced or dropped by the copy
    dst.SetInt32(kSize, 200);

    zRecord src; // no registered layout
    src.SetInt32(kKey, 11);
    src.SetInt32(kB, 22);
    src.SetCString(kC, "c");

    dst.Copy(src, false, false);
    EXPECT_EQ(dst.RegisteredCount(), 2);
    EXPECT_EQ(dst.Find(kA), &dst.width);
    EXPECT_EQ(dst.width.Type(), zVariable::kUntyped) << "a registered variable the source lacks is cleared";
    EXPECT_EQ(dst.height.AsInt32(0), 22) << "the source's value lands in the registered slot";
    EXPECT_EQ(dst.AsInt32(kKey, 0), 11);
    EXPECT_STREQ(dst.AsCString(kC, nullptr), "c");
    EXPECT_FALSE(dst.ExistsID(kSize));
    EXPECT_EQ(Ids(dst), (std::vector<unsigned>{kB, kKey, kC}));

    // And back again into a plain record: only typed values travel.
    zRecord back;
    back.SetInt32(kSize, 1);
    back.Copy(dst, false, false);
    EXPECT_EQ(Ids(back), (std::vector<unsigned>{kB, kKey, kC}));

    // Same layout key: pairwise.
    Layout twin(7);
    twin.Copy(dst, false, false);
    EXPECT_EQ(twin.height.AsInt32(0), 22);
    EXPECT_EQ(twin.AsInt32(kKey, 0), 11);
    EXPECT_TRUE(twin.height.IsRegistered());
}

// ---------------------------------------------------------------------------
// Copy and children

TEST(zRecordCopy, DeepCopyAndCopyWithoutChildren) {
    zRecord src;
    src.set_id(55);
    src.SetCString(kKey, "root");
    zRecord* child = Keyed("c1");
    child->set_id(56);
    child->AddChild(Keyed("g1"));
    src.AddChild(child);
    src.AddChild(Keyed("c2"));

    zRecord deep(src);
    EXPECT_EQ(deep.RecordID(), 55);
    EXPECT_EQ(Keys(deep), "c1 c2");
    EXPECT_EQ(Keys(*deep.Child(0)), "g1");
    EXPECT_EQ(deep.Child(0)->RecordID(), 56);
    EXPECT_EQ(deep.Child(0)->Parent(), &deep);
    EXPECT_NE(deep.Child(0), src.Child(0));

    zRecord dst;
    dst.SetInt32(kSize, 1);
    dst.AddChild(Keyed("old"));
    dst.Copy(src, false, false);
    EXPECT_EQ(dst.ChildCount(), 0) << "children are deleted even without the children flag";
    EXPECT_EQ(dst.RecordID(), 0);
    EXPECT_STREQ(dst.AsCString(kKey, nullptr), "root");
    EXPECT_FALSE(dst.ExistsID(kSize));

    dst.Copy(src, true, false);
    EXPECT_EQ(Keys(dst), "c1 c2");
    EXPECT_EQ(dst.Child(0)->RecordID(), 0) << "ids travel only with the id flag";
}

TEST(zRecordCopy, CopyingADescendantIntoItsAncestorIsSafe) {
    zRecord root;
    root.SetCString(kKey, "root");
    zRecord* child = Keyed("child");
    child->AddChild(Keyed("grandchild"));
    root.AddChild(child);
    root.Copy(*child, true, false);
    EXPECT_STREQ(root.AsCString(kKey, nullptr), "child");
    EXPECT_EQ(Keys(root), "grandchild");
}

TEST(zRecordChildren, AddChildPositionsAndOwnership) {
    zRecord r;
    r.AddChild(Keyed("a"));
    r.AddChild(Keyed("b"));
    r.AddChild(Keyed("end"), 99);
    r.AddChild(Keyed("first"), 0);
    r.AddChild(Keyed("mid"), 2);
    EXPECT_EQ(Keys(r), "first a mid b end");
    EXPECT_EQ(r.ChildCount(), 5);
    EXPECT_EQ(r.AddChild(nullptr), 0);
    EXPECT_EQ(r.ChildCount(), 5);

    zRecord* mid = r.Child(2);
    EXPECT_EQ(r.FindIndexOfChild(mid), 2);
    EXPECT_EQ(r.Child(5), nullptr);
    EXPECT_EQ(r.RemoveChild(5), nullptr);
    zRecord stranger;
    EXPECT_EQ(r.RemoveChildPtr(&stranger), nullptr);
    EXPECT_EQ(r.FindIndexOfChild(&stranger), -1);

    std::unique_ptr<zRecord> taken(r.RemoveChildPtr(mid));
    EXPECT_EQ(taken.get(), mid);
    EXPECT_EQ(taken->Parent(), nullptr);
    EXPECT_EQ(Keys(r), "first a b end");
    EXPECT_EQ(r.ChildCount(), 4);

    // A record cannot become its own descendant; one with a parent moves.
    zRecord* a = r.Child(1);
    EXPECT_EQ(a->AddChild(&r), 0);
    EXPECT_EQ(a->ChildCount(), 0);
    a->AddChild(r.Child(2)); // "b" moves below "a"
    EXPECT_EQ(Keys(r), "first a end");
    EXPECT_EQ(Keys(*a), "b");
    EXPECT_EQ(r.ChildCount(), 3);

    r.RemoveAndDeleteAllChildren();
    EXPECT_FALSE(r.HasChildren());
    EXPECT_TRUE(r.IsEmpty());
}

// A record that notes its key, and whether it still has a parent, as it
// begins to go (before the record deletes its own children).
class Noted : public zRecord {
public:
    Noted(const char* key, std::string& log) : fLog(log) { SetCString(kKey, key); }
    ~Noted() override {
        fLog += AsCString(kKey, "?");
        fLog += Parent() ? "^ " : " ";
    }

private:
    std::string& fLog;
};

// Every way a record lets go of its children deletes each of them once, the
// last first and each one's own children (last first) before the next, none
// of them still linked to its parent, and leaves a record that takes new
// children.
TEST(zRecordChildren, DeletedChildrenGoLastFirstAndTheRecordTakesNewOnes) {
    const std::function<void(zRecord&)> ways[] = {
        [](zRecord& r) { r.RemoveAndDeleteAllChildren(); },
        [](zRecord& r) { r.MakeEmpty(); },
        [](zRecord& r) {
            // A copy without children deletes the record's own first.
            zRecord source;
            r.Copy(source, false, false);
        },
    };
    for (const auto& letGo : ways) {
        std::string log;
        zRecord r;
        for (const char* key : {"a", "b", "c"}) {
            auto* child = new Noted(key, log);
            child->AddChild(new Noted((std::string(key) + "1").c_str(), log));
            child->AddChild(new Noted((std::string(key) + "2").c_str(), log));
            r.AddChild(child);
        }
        r.AddChild(new Noted("d", log), 0);
        letGo(r);
        EXPECT_EQ(log, "c c2 c1 b b2 b1 a a2 a1 d ");
        EXPECT_EQ(r.ChildCount(), 0);
        EXPECT_EQ(r.ChildList().Head(), nullptr);
        EXPECT_EQ(r.ChildList().Tail(), nullptr);
        // The list links new children from nothing, not to the freed ones.
        r.AddChild(Keyed("x"));
        r.AddChild(Keyed("y"));
        r.AddChild(Keyed("w"), 0);
        EXPECT_EQ(Keys(r), "w x y");
        EXPECT_EQ(r.ChildCount(), 3);
        EXPECT_EQ(r.Child(2)->Parent(), &r);
        log.clear();
    }
    // A record deleted whole does the same for its subtree.
    std::string log;
    {
        auto* r = new Noted("r", log);
        auto* a = new Noted("a", log);
        a->AddChild(new Noted("a1", log));
        r->AddChild(a);
        r->AddChild(new Noted("b", log));
        delete r;
    }
    EXPECT_EQ(log, "r b a a1 ");
}

// r: key "r" > [a (size 3) > [a1 (size 1) > [deep (size 0)]], b (size 2), c]
std::unique_ptr<zRecord> Tree() {
    auto r = std::make_unique<zRecord>();
    r->SetCString(kKey, "r");
    zRecord* a = Keyed("a");
    a->SetInt32(kSize, 3);
    zRecord* a1 = Keyed("a1");
    a1->SetInt32(kSize, 1);
    zRecord* deep = Keyed("deep");
    deep->SetInt32(kSize, 0);
    a1->AddChild(deep);
    a->AddChild(a1);
    r->AddChild(a);
    zRecord* b = Keyed("b");
    b->SetInt32(kSize, 2);
    r->AddChild(b);
    r->AddChild(Keyed("c"));
    return r;
}

const char* KeyOf(const zRecord* r) {
    return r ? r->AsCString(kKey, "?") : "none";
}

TEST(zRecordSearch, StringSearchDepthAndMethods) {
    auto r = Tree();
    typedef zRecord::z_match_method M;
    struct Case {
        const char* pattern;
        bool self;
        unsigned depth;
        int method;
        const char* expect;
    };
    const Case cases[] = {
        {"r", true, 0, 1, "r"},        {"r", false, 5, 1, "none"},    {"a", false, 0, 1, "none"},
        {"a", false, 1, 1, "a"},       {"a1", false, 1, 1, "none"},   {"a1", false, 2, 1, "a1"},
        {"deep", false, 2, 1, "none"}, {"deep", false, 3, 3, "deep"}, {"ee", false, 9, 2, "deep"},
        {"1", false, 9, 2, "a1"},      {"a", false, 9, 4, "none"},    {"a", false, 9, 0, "none"},
        {"A", false, 9, 1, "none"},    {"", false, 9, 2, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " depth " + std::to_string(c.depth));
        zRecord* hit = r->FindChildByStrVariable(kKey, c.pattern, c.self, c.depth, M(c.method));
        EXPECT_STREQ(KeyOf(hit), c.expect);
    }
    EXPECT_EQ(r->FindChildByStrVariable(kKey, nullptr, true, 9, zRecord::kMatchContains), nullptr);
    EXPECT_EQ(r->FindChildByStrVariable(kSize, "2", false, 9, zRecord::kMatchWhole), r->Child(1))
        << "numbers are compared by their text form";
    EXPECT_EQ(r->FindChildByStrVariable(kA, "", true, 9, zRecord::kMatchContains), nullptr)
        << "a record lacking the variable never matches";

    zList<zRecord*> hits;
    EXPECT_EQ(r->FindChildByStrVariable(hits, kKey, "a", false, 9, zRecord::kMatchContains), 2);
    EXPECT_STREQ(KeyOf(hits.Index(0)), "a");
    EXPECT_STREQ(KeyOf(hits.Index(1)), "a1");
    hits.RemoveAll();
    // The record itself is tested by whole text whatever the method.
    EXPECT_EQ(r->FindChildByStrVariable(hits, kKey, "", true, 0, zRecord::kMatchContains), 0);
    EXPECT_EQ(r->FindChildByStrVariable(hits, kKey, "r", true, 1, zRecord::kMatchWhole), 1);
    EXPECT_EQ(hits.First(), r.get());
}

TEST(zRecordSearch, Int32SearchTreatsAMissingVariableAsZero) {
    auto r = Tree();
    EXPECT_STREQ(KeyOf(r->FindChildByInt32Variable(kSize, 0, true, 9)), "r");
    EXPECT_STREQ(KeyOf(r->FindChildByInt32Variable(kSize, 0, false, 9)), "deep")
        << "a's subtree is searched before b and c";
    EXPECT_STREQ(KeyOf(r->FindChildByInt32Variable(kSize, 0, false, 1)), "c");
    EXPECT_STREQ(KeyOf(r->FindChildByInt32Variable(kSize, 2, false, 1)), "b");
    EXPECT_EQ(r->FindChildByInt32Variable(kSize, 1, false, 1), nullptr);
}

struct Visit {
    std::vector<std::string> seen;
    std::string stopAt;
};
bool Visitor(zRecord& r, void* context) {
    Visit* v = static_cast<Visit*>(context);
    v->seen.push_back(r.AsCString(kKey, "?"));
    return v->seen.back() != v->stopAt;
}

TEST(zRecordSearch, WalksInBothOrdersAndStopAtTheFirstFalse) {
    auto r = Tree();
    Visit pre;
    EXPECT_TRUE(r->DoForEach(Visitor, &pre, zRecord::kPreOrder));
    EXPECT_EQ(pre.seen, (std::vector<std::string>{"r", "a", "a1", "deep", "b", "c"}));
    Visit post;
    EXPECT_TRUE(r->DoForEach(Visitor, &post, zRecord::kPostOrder));
    EXPECT_EQ(post.seen, (std::vector<std::string>{"deep", "a1", "a", "b", "c", "r"}));
    Visit stop{{}, "deep"};
    EXPECT_FALSE(r->DoForEach(Visitor, &stop, zRecord::kPostOrder));
    EXPECT_EQ(stop.seen, (std::vector<std::string>{"deep"}));
    Visit stopMid{{}, "a"};
    EXPECT_FALSE(r->DoForEach(Visitor, &stopMid, zRecord::kPreOrder));
    EXPECT_EQ(stopMid.seen, (std::vector<std::string>{"r", "a"}));
}

TEST(zRecordSearch, SortPutsRecordsLackingTheVariableLastAndTiesByAddress) {
    zRecord r;
    const int sizes[] = {5, -1, 2, 9, -1, 2, 0};
    for (int s : sizes) {
        zRecord* c = new zRecord;
        if (s >= 0) c->SetInt32(kSize, s);
        r.AddChild(c);
    }
    r.SortByVariableID(kSize);
    std::vector<int> got;
    for (const zRecord* c : r.ChildList())
        got.push_back(c->AsInt32(kSize, -1));
    EXPECT_EQ(got, (std::vector<int>{0, 2, 2, 5, 9, -1, -1}));
    const zRecord* tie0 = r.Child(1);
    const zRecord* tie1 = r.Child(2);
    EXPECT_LT(reinterpret_cast<uintptr_t>(tie0), reinterpret_cast<uintptr_t>(tie1));
    EXPECT_LT(reinterpret_cast<uintptr_t>(r.Child(5)), reinterpret_cast<uintptr_t>(r.Child(6)));
    zList<zRecord*> list;
    zRecordSortByVarID cmp(list, kSize);
    EXPECT_EQ(cmp.compare(r.Child(0), r.Child(0)), 0);
}

// ---------------------------------------------------------------------------
// Subclass hook

class Watched : public zRecord {
public:
    std::vector<std::string> calls;

protected:
    void variable_changing(unsigned int id, bool before, bool changed) override {
        calls.push_back(std::to_string(id == kA) + (before ? "b" : "a") + (changed ? "c" : "-"));
    }
};

TEST(zRecordHook, VariableChangingRunsBeforeAndAfterEverySetter) {
    Watched w;
    w.SetInt32(kA, 1);
    w.SetInt32(kA, 1);
    w.TouchVariable(kA, false);
    w.RemoveID(kA); // not a setter
    w.Copy(zRecord(), false, false);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"1b-", "1ac", "1b-", "1a-", "1b-", "1a-"}));
}

// ---------------------------------------------------------------------------
// Records in a table

// Collects the messages one observer receives.
class Collector : public zObserver {
public:
    void HandleMessage(unsigned int, zRecord* message, zRecord*, zRecord*) override {
        messages.emplace_back(new zRecord(*message));
    }
    std::vector<std::unique_ptr<zRecord>> messages;
};

// A table whose messages are delivered on the test's own thread.
class InTable : public testing::Test {
protected:
    void SetUp() override {
        handler.AddObserver(&observer);
        table.reset(new zTable("records", zTable::kUndoAble, nullptr));
        table->LockWrite();
        record = new zRecord;
        id = table->InsertRecord(record);
    }
    void TearDown() override {
        table->UnlockWrite();
        table.reset();
        handler.RemoveObserver(observer.ObserverID());
    }
    void Drain() {
        while (handler.ObserveOneMessage() == 0) {
        }
    }
    std::vector<std::unique_ptr<zRecord>>& Messages() {
        Drain();
        return observer.messages;
    }

    zObserverHandler handler{"records test"};
    Collector observer;
    std::unique_ptr<zTable> table;
    zRecord* record = nullptr;
    int id = 0;
};

TEST_F(InTable, NotifyModesDecideTheMessageButUndoRecordsEveryCall) {
    record->SetInt32(kSize, 5, 0);
    table->Observe(observer.ObserverID(), id, 0xFFFFFFFF);

    record->SetInt32(kSize, 5, 0);
    EXPECT_TRUE(Messages().empty()) << "an unchanged value under mode 0 is not reported";
    record->SetInt32(kSize, 5, 2);
    record->SetInt32(kSize, 6, 2);
    EXPECT_TRUE(Messages().empty()) << "mode 2 is never reported";
    record->SetInt32(kSize, 6, 1);
    ASSERT_EQ(Messages().size(), 1u);
    const zRecord& m = *Messages()[0];
    EXPECT_EQ(m.AsInt32(zRecord::kWhatID, 0), int(zTable::kModified));
    EXPECT_EQ(m.AsInt32(zRecord::kTableIDVar, 0), table->TableID());
    EXPECT_EQ(zTable::Msg_RecordID(&m), id);
    ASSERT_EQ(m.ChildCount(), 2);
    EXPECT_EQ(m.Child(0)->AsInt32(kSize, 0), 6);
    EXPECT_EQ(m.Child(1)->AsInt32(kSize, 0), 6) << "mode 1 reports the unchanged value as old and new";

    // Four calls after the first: each one is undone on its own.
    for (int value : {6, 5, 5, 5}) {
        table->Undo(0);
        EXPECT_EQ(record->AsInt32(kSize, -1), value);
    }
    table->Undo(0);
    EXPECT_FALSE(record->ExistsID(kSize)) << "the first call added the variable";
    table->Redo(0);
    EXPECT_EQ(record->AsInt32(kSize, -1), 5);
}

TEST_F(InTable, SuspendedChangesMakeOneMessageWithFirstOldAndLastNewValues) {
    record->SetInt32(kA, 1);
    table->Observe(observer.ObserverID(), id, 0xFFFFFFFF);

    record->SuspendNotifications();
    record->SetInt32(kA, 2);
    record->SetInt32(kB, 10);
    record->SetInt32(kA, 3);
    record->SetInt32(kC, 7, 2); // never reported, but its absence is remembered
    EXPECT_TRUE(Messages().empty()) << "nothing goes out while suspended";
    record->ResumeNotifications();

    ASSERT_EQ(Messages().size(), 1u);
    const zRecord& m = *Messages()[0];
    EXPECT_EQ(Ids(*m.Child(0)), (std::vector<unsigned>{kA, kB}));
    EXPECT_EQ(m.Child(0)->AsInt32(kA, 0), 3);
    EXPECT_EQ(m.Child(0)->AsInt32(kB, 0), 10);
    EXPECT_EQ(Ids(*m.Child(1)), (std::vector<unsigned>{kA})) << "new variables have no old value";
    EXPECT_EQ(m.Child(1)->AsInt32(kA, 0), 1);

    // A pending message whose new values stay empty is dropped.
    record->SuspendNotifications();
    record->SetInt32(kA, 3);
    record->SetInt32(kB, 11, 2);
    record->ResumeNotifications();
    EXPECT_EQ(Messages().size(), 1u);

    // Touching reports the current value without changing it.
    record->TouchVariable(kB, false);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1]->Child(0)->AsInt32(kB, 0), 11);
}

TEST_F(InTable, OnlyObserversOfTheVariableAreAskedAndPayloadsTravelAsChildTwo) {
    Collector sizeWatcher;
    handler.AddObserver(&sizeWatcher);
    table->Observe(sizeWatcher.ObserverID(), id, kSize);

    record->SetInt32(kA, 1);
    Drain();
    EXPECT_TRUE(sizeWatcher.messages.empty());
    record->SetInt32(kSize, 1);
    Drain();
    ASSERT_EQ(sizeWatcher.messages.size(), 1u);

    zRecord payload;
    payload.SetCString(kKey, "payload");
    payload.AddChild(Keyed("inner"));
    record->SendNotification(kSize, payload);
    Drain();
    ASSERT_EQ(sizeWatcher.messages.size(), 2u);
    const zRecord& m = *sizeWatcher.messages[1];
    ASSERT_EQ(m.ChildCount(), 3);
    EXPECT_EQ(m.Child(0)->VariableID(0), kSize);
    EXPECT_EQ(m.Child(0)->AsInt32(kSize, -1), 0);
    EXPECT_TRUE(m.Child(1)->IsEmpty());
    EXPECT_STREQ(m.Child(2)->AsCString(kKey, nullptr), "payload");
    EXPECT_EQ(Keys(*m.Child(2)), "inner");

    zRecord loose;
    loose.SendNotification(kSize, payload); // outside a table: nothing
    handler.RemoveObserver(sizeWatcher.ObserverID());
}

TEST_F(InTable, ChildrenEnterAndLeaveTheTableWithTheirSubtree) {
    zRecord* parent = Keyed("parent");
    parent->AddChild(Keyed("k1"));
    parent->AddChild(Keyed("k2"));
    const int before = table->TotalRecordCount();
    const int parentID = record->AddChild(parent);
    EXPECT_NE(parentID, 0);
    EXPECT_EQ(table->TotalRecordCount(), before + 3);
    EXPECT_EQ(parent->Child(1)->Table(), table.get());
    EXPECT_EQ(table->GetRecord(parent->Child(1)->RecordID()), parent->Child(1));
    EXPECT_EQ(table->Validate(), 0);

    // A variable removed in a table is undoable.
    parent->SetInt32(kSize, 4);
    parent->RemoveID(kSize);
    table->Undo(0);
    EXPECT_EQ(parent->AsInt32(kSize, 0), 4);

    const int k2 = parent->Child(1)->RecordID();
    std::unique_ptr<zRecord> out(record->RemoveChildPtr(parent));
    EXPECT_EQ(out->Table(), nullptr);
    EXPECT_EQ(out->Child(0)->Table(), nullptr);
    EXPECT_EQ(table->GetRecord(k2), nullptr);
    EXPECT_EQ(table->TotalRecordCount(), before);
    EXPECT_EQ(out->RecordID(), parentID) << "ids stay on removed records";
    EXPECT_EQ(table->Validate(), 0);
}

TEST_F(InTable, UndoingTheRemovalOfARecordRestoresItAndItsChildrenInPlace) {
    record->AddChild(Keyed("first"));
    zRecord* parent = Keyed("parent");
    parent->AddChild(Keyed("k1"));
    parent->AddChild(Keyed("k2"));
    record->AddChild(parent);
    record->AddChild(Keyed("last"));
    const int parentID = parent->RecordID();

    table->Mark(1);
    ASSERT_EQ(table->RemoveRecord(parentID), 0);
    EXPECT_EQ(Keys(*record), "first last");
    table->Undo(1);
    zRecord* back = table->GetRecord(parentID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Keys(*record), "first parent last");
    EXPECT_EQ(Keys(*back), "k1 k2");
    EXPECT_EQ(table->Validate(), 0);
}

TEST_F(InTable, MakeEmptyAndCopyTakeChildrenOutOfTheTable) {
    zRecord* parent = Keyed("parent");
    parent->AddChild(Keyed("k1"));
    record->AddChild(parent);
    const int k1 = parent->Child(0)->RecordID();
    parent->MakeEmpty();
    EXPECT_EQ(table->GetRecord(k1), nullptr);
    EXPECT_EQ(table->Validate(), 0);

    zRecord src;
    src.AddChild(Keyed("n1"));
    parent->Copy(src, true, false);
    ASSERT_EQ(parent->ChildCount(), 1);
    EXPECT_NE(parent->Child(0)->RecordID(), 0) << "copied children enter the table";
    EXPECT_EQ(table->GetRecord(parent->Child(0)->RecordID()), parent->Child(0));
    EXPECT_EQ(table->Validate(), 0);
}

} // namespace
