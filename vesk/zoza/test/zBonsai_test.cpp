#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zBonsai.h"

namespace {

typedef zOki_idt_keyval<int, int> KeyVal; // {key, value}, both signed
typedef KeyVal::Entry Pair;               // key first, then value
typedef zOki_idt<int, int> KeyOnlyOki;    // ordered by key alone
typedef KeyOnlyOki::Entry KeyOnly;

std::vector<Pair> AllPairs(zBonsai& tree) {
    std::vector<Pair> out;
    tree.InOrderWalk(
        [](void* entry, void* context) {
            Pair p;
            memcpy(&p, entry, sizeof p);
            static_cast<std::vector<Pair>*>(context)->push_back(p);
            return 0;
        },
        &out);
    return out;
}

std::vector<int> Keys(zBonsai& tree) {
    std::vector<int> keys;
    for (const Pair& p : AllPairs(tree))
        keys.push_back(p.key);
    return keys;
}

TEST(zBonsai, ThirtyThirdIncreasingKeySplitsTheRootInHalves) {
    zBonsai tree(new zOki_idt<int, int>, 32);
    for (int k = 1; k <= 32; ++k) {
        KeyOnly e{k, k * 10};
        ASSERT_EQ(tree.Add(&e, false), 0);
    }
    EXPECT_EQ(tree.Root()->fCount, 32);
    EXPECT_EQ(tree.Root()->fChildren[0], nullptr);

    KeyOnly e{33, 330};
    ASSERT_EQ(tree.Add(&e, false), 0);
    zBonsaiNode* root = tree.Root();
    ASSERT_EQ(root->fCount, 1);
    EXPECT_EQ(KeyOnlyOki::KeyOf(root->Entry(0)), 17);
    ASSERT_NE(root->fChildren[0], nullptr);
    ASSERT_NE(root->fChildren[1], nullptr);
    EXPECT_EQ(root->fChildren[0]->fCount, 16);
    EXPECT_EQ(root->fChildren[1]->fCount, 16);
    EXPECT_EQ(root->fChildren[0]->fParent, root);
    EXPECT_EQ(tree.Count(), 33);
    EXPECT_EQ(tree.Validate(), 0);
}

TEST(zBonsai, AddOfAnEqualEntryInsertsNothing) {
    for (bool accept : {false, true}) {
        zBonsai tree(new zOki_idt<int, int>);
        KeyOnly first{7, 1};
        ASSERT_EQ(tree.Add(&first, accept), 0);
        KeyOnly again{7, 2};
        EXPECT_EQ(tree.Add(&again, accept), accept ? 0 : -1);
        EXPECT_EQ(tree.Count(), 1);
        KeyOnly found{};
        int key = 7;
        ASSERT_EQ(tree.Find(&key, &found), 0);
        EXPECT_EQ(found.item, 1) << "the stored entry is not replaced";
    }
}

TEST(zBonsai, FindAndDeleteHandTheEntryBackOrFail) {
    zBonsai tree(new zOki_idt<int, int>);
    int key = 1;
    EXPECT_NE(tree.Find(&key), 0);
    EXPECT_EQ(tree.Delete(&key), -1) << "empty tree";

    KeyOnly e{1, 11};
    tree.Add(&e);
    KeyOnly out{};
    key = 2;
    EXPECT_EQ(tree.Delete(&key, &out), -1);
    key = 1;
    EXPECT_EQ(tree.Delete(&key, &out), 0);
    EXPECT_EQ(out.item, 11);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Root(), nullptr) << "deleting the only entry empties the tree";
    EXPECT_EQ(tree.Validate(), 0);
    EXPECT_EQ(tree.Add(&e), 0);
    EXPECT_EQ(tree.Count(), 1);
}

// Random adds and deletes against a model, with the tree's own validation
// after every change. Small orders reach splits, borrowing, merging and the
// missing-children paths quickly.
TEST(zBonsai, StaysSoundAndOrderedThroughRandomChanges) {
    for (unsigned short order : {3, 4, 5, 8, 32}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " seed " << seed);
            std::mt19937 rng(seed * 977 + order);
            zBonsai tree(new zOki_idt<int, int>, order);
            std::map<int, int> model;
            for (int step = 0; step < 3000; ++step) {
                int key = static_cast<int>(rng() % 400) - 200;
                bool add = (rng() % 100) < (step < 1500 ? 65u : 35u);
                if (add) {
                    KeyOnly e{key, step};
                    int r = tree.Add(&e, false);
                    ASSERT_EQ(r, model.count(key) ? -1 : 0);
                    model.emplace(key, step);
                } else {
                    KeyOnly out{};
                    int r = tree.Delete(&key, &out);
                    auto it = model.find(key);
                    ASSERT_EQ(r, it == model.end() ? -1 : 0);
                    if (it != model.end()) {
                        EXPECT_EQ(out.item, it->second);
                        model.erase(it);
                    }
                }
                ASSERT_EQ(tree.Validate(), 0) << "after step " << step;
                ASSERT_EQ(tree.Count(), static_cast<int>(model.size()));
            }
            std::vector<int> expected;
            for (auto& kv : model)
                expected.push_back(kv.first);
            std::vector<int> keys;
            tree.InOrderWalk(
                [](void* entry, void* context) {
                    static_cast<std::vector<int>*>(context)->push_back(KeyOnlyOki::KeyOf(entry));
                    return 0;
                },
                &keys);
            EXPECT_EQ(keys, expected);
            for (size_t i = 0; i < expected.size(); ++i) {
                KeyOnly e{};
                ASSERT_EQ(tree.EntryByIndex(static_cast<int>(i), &e), 0);
                EXPECT_EQ(e.key, expected[i]);
            }
            // Drain it completely, in key order from both ends.
            bool front = true;
            while (!model.empty()) {
                int key = front ? model.begin()->first : model.rbegin()->first;
                front = !front;
                ASSERT_EQ(tree.Delete(&key), 0);
                model.erase(key);
                ASSERT_EQ(tree.Validate(), 0);
            }
            EXPECT_EQ(tree.Root(), nullptr);
        }
    }
}

TEST(zBonsai, BulkInsertAndDeleteInEveryDirection) {
    const int n = 5000;
    for (int pattern = 0; pattern < 3; ++pattern) {
        zBonsai tree(new zOki_idt<int, int>, 32);
        for (int i = 0; i < n; ++i) {
            KeyOnly e{pattern == 1 ? n - i : i, i};
            ASSERT_EQ(tree.Add(&e), 0);
        }
        ASSERT_EQ(tree.Validate(), 0);
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i)
            order[static_cast<size_t>(i)] = pattern == 1 ? n - i : i;
        if (pattern == 2) std::shuffle(order.begin(), order.end(), std::mt19937(5));
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(tree.Delete(&order[static_cast<size_t>(i)]), 0);
            if (i % 97 == 0) {
                ASSERT_EQ(tree.Validate(), 0);
            }
        }
        EXPECT_EQ(tree.Count(), 0);
        EXPECT_EQ(tree.Root(), nullptr);
    }
}

TEST(zBonsai, PartialKeyIterationReturnsOneRecordsObserversInOrder) {
    zBonsai tree(new KeyVal, 32);
    // Record 5 has 80 observers spread over several nodes, between others.
    for (int rec : {4, 5, 6})
        for (int obs = 200; obs > 0; obs -= (rec == 5 ? 2 : 3)) {
            Pair p{rec, obs};
            ASSERT_EQ(tree.Add(&p), 0);
        }
    ASSERT_EQ(tree.Validate(), 0);

    void* it = nullptr;
    int key = 5; // only the leading key is read in mode 'part'
    ASSERT_EQ(tree.FindByPartialKey_Start(&it, &key, kzOkiModePart), 0);
    ASSERT_NE(it, nullptr);
    std::vector<int> observers;
    Pair p{};
    while (tree.FindByPartialKey_Next(it, &p) == 0) {
        EXPECT_EQ(p.key, 5);
        observers.push_back(p.item);
    }
    EXPECT_EQ(tree.FindByPartialKey_Next(it, &p), -1);
    tree.FindByPartialKey_End(it);
    std::vector<int> expected;
    for (int obs = 2; obs <= 200; obs += 2)
        expected.push_back(obs);
    EXPECT_EQ(observers, expected);

    key = 9;
    it = &key;
    EXPECT_EQ(tree.FindByPartialKey_Start(&it, &key, kzOkiModePart), -1);
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(tree.FindByPartialKey_Next(nullptr, &p), -1);
}

TEST(zBonsai, PartialIterationEndsWhenTheTreeChanges) {
    zBonsai tree(new KeyVal);
    for (int obs = 1; obs <= 5; ++obs) {
        Pair p{1, obs};
        tree.Add(&p);
    }
    void* it = nullptr;
    int key = 1;
    ASSERT_EQ(tree.FindByPartialKey_Start(&it, &key, kzOkiModePart), 0);
    Pair p{};
    ASSERT_EQ(tree.FindByPartialKey_Next(it, &p), 0);
    Pair gone{1, 2};
    ASSERT_EQ(tree.Delete(&gone), 0);
    EXPECT_EQ(tree.FindByPartialKey_Next(it, &p), -1);
    tree.FindByPartialKey_End(it);
    tree.FindByPartialKey_End(nullptr);
}

TEST(zBonsai, EntryByIndexAndInOrderWalk) {
    zBonsai tree(new KeyVal);
    for (int k : {30, 10, 50, 20, 40}) {
        Pair p{k, -k};
        tree.Add(&p);
    }
    Pair p{};
    EXPECT_EQ(tree.EntryByIndex(0, &p), 0);
    EXPECT_EQ(p.key, 10);
    EXPECT_EQ(tree.EntryByIndex(4, &p), 0);
    EXPECT_EQ(p.key, 50);
    EXPECT_EQ(tree.EntryByIndex(5, &p), -1);
    EXPECT_EQ(tree.EntryByIndex(-1, &p), -1);

    struct Walk {
        int calls = 0;
        std::vector<int> keys;
    } walk;
    int r = tree.InOrderWalk(
        [](void* entry, void* context) {
            Walk* w = static_cast<Walk*>(context);
            w->keys.push_back(KeyOnlyOki::KeyOf(entry));
            return ++w->calls == 3 ? 5 : 0;
        },
        &walk);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(walk.keys, (std::vector<int>{10, 20, 30}));

    // A callback that changes the tree stops the walk before it trips over it.
    struct Change {
        zBonsai* tree;
        int calls = 0;
    } change{&tree};
    r = tree.InOrderWalk(
        [](void* entry, void* context) {
            Change* c = static_cast<Change*>(context);
            ++c->calls;
            Pair victim;
            memcpy(&victim, entry, sizeof victim);
            return c->tree->Delete(&victim);
        },
        &change);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(change.calls, 1);
    EXPECT_EQ(Keys(tree), (std::vector<int>{20, 30, 40, 50}));
}

TEST(zBonsai, CopyingOutHonoursTheCallersSize) {
    zBonsai tree(new KeyVal);
    Pair p{1, 0x11223344};
    tree.Add(&p);
    Pair key = p;
    struct Case {
        unsigned short given;
        bool sizePointer;
        size_t copied;
    } cases[] = {{8, true, 8}, {4, true, 4}, {0, true, 0}, {100, true, 8}, {0, false, 8}};
    for (const Case& c : cases) {
        unsigned char out[16];
        memset(out, 0xEE, sizeof out);
        unsigned short size = c.given;
        ASSERT_EQ(tree.Find(&key, out, c.sizePointer ? &size : nullptr), 0);
        unsigned char expected[16];
        memset(expected, 0xEE, sizeof expected);
        memcpy(expected, &p, c.copied);
        EXPECT_EQ(memcmp(out, expected, sizeof out), 0) << "given " << c.given;
        if (c.sizePointer) {
            EXPECT_EQ(size, 8);
        }
    }
    unsigned short size = 3;
    EXPECT_EQ(tree.Find(&key.key, nullptr, &size, kzOkiModePart), 0);
    EXPECT_EQ(size, 8) << "the size is reported even without a destination";
}

// Length-prefixed text entries of varying size, ordered by the text.
class TextOki : public zOki {
public:
    int Compare(void const* a, void const* b, int) override { return Text(a).compare(Text(b)); }
    bool IsStaticSize() override { return false; }
    unsigned int EntrySize(void const* e) override { return 1u + *static_cast<const unsigned char*>(e); }
    bool Search(int mode, void const* data, void const* entry) override {
        return mode == 'l' && Text(entry).size() == *static_cast<const size_t*>(data);
    }
    static std::string Text(void const* e) {
        const unsigned char* p = static_cast<const unsigned char*>(e);
        return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
    }
};

std::vector<unsigned char> TextEntry(const std::string& s) {
    std::vector<unsigned char> e(1 + s.size());
    e[0] = static_cast<unsigned char>(s.size());
    memcpy(e.data() + 1, s.data(), s.size());
    return e;
}

TEST(zBonsai, EntriesOfVaryingSize) {
    zBonsai tree(new TextOki, 8);
    EXPECT_EQ(tree.StaticSize(), 0);
    std::mt19937 rng(11);
    std::set<std::string> model;
    for (int step = 0; step < 2000; ++step) {
        std::string s(rng() % 40, 'a');
        for (char& ch : s)
            ch = static_cast<char>('a' + rng() % 3);
        std::vector<unsigned char> e = TextEntry(s);
        if (rng() % 3) {
            ASSERT_EQ(tree.Add(e.data()), model.insert(s).second ? 0 : -1);
        } else {
            unsigned char out[64];
            unsigned short size = sizeof out;
            int r = tree.Delete(e.data(), out, &size);
            ASSERT_EQ(r, model.erase(s) ? 0 : -1);
            if (r == 0) {
                EXPECT_EQ(size, e.size());
                EXPECT_EQ(TextOki::Text(out), s);
            }
        }
        ASSERT_EQ(tree.Validate(), 0) << "step " << step;
    }
    std::vector<std::string> texts;
    tree.InOrderWalk(
        [](void* entry, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(TextOki::Text(entry));
            return 0;
        },
        &texts);
    EXPECT_EQ(texts, std::vector<std::string>(model.begin(), model.end()));

    // Without a size pointer nothing is copied out of a tree of varying sizes.
    ASSERT_FALSE(model.empty());
    std::vector<unsigned char> key = TextEntry(*model.begin());
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(tree.Find(key.data(), out), 0);
    EXPECT_EQ(out[0], 0xEE);

    // An entry that could overflow a node's 16-bit buffer is refused.
    std::vector<unsigned char> huge(tree.MaxEntrySize() + 1);
    huge[0] = 255;
    zBonsai small(new TextOki, 300);
    EXPECT_EQ(small.Add(huge.data()), -1);
    EXPECT_EQ(small.Count(), 0);

    // Search walks the key order with the key operations' own test.
    size_t length = model.begin()->size();
    int position = -1;
    unsigned short size = sizeof out;
    EXPECT_EQ(tree.Search(0, 'l', &length, nullptr, &size, &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(size, length + 1);

    void* copy = tree.DuplicateEntry(key.data());
    EXPECT_EQ(memcmp(copy, key.data(), key.size()), 0);
    delete[] static_cast<unsigned char*>(copy);
}

TEST(zBonsai, SearchFromAStartPosition) {
    zBonsai tree(new zRecordIDVarIDObserverOki);
    typedef zRecordIDVarIDObserverOki::Entry E;
    // (record, variable, observer) in key order: positions 0..5.
    E entries[] = {{1, 7, 1}, {1, 7, 2}, {1, 9, 1}, {2, 7, 5}, {2, 7, 6}, {3, 1, 1}};
    for (E& e : entries)
        ASSERT_EQ(tree.Add(&e), 0);
    struct Case {
        int start;
        E data;
        int result, position, observer;
    } cases[] = {
        {0, {2, 7, 0}, 0, 3, 5},  {4, {2, 7, 0}, 0, 4, 6},  {5, {2, 7, 0}, -1, 1, 0},
        {0, {9, 9, 0}, -1, 6, 0}, {-3, {1, 7, 0}, 0, 0, 1}, {6, {1, 7, 0}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        E out{};
        int position = -99;
        EXPECT_EQ(tree.Search(c.start, 0, &c.data, &out, nullptr, &position), c.result) << c.start;
        EXPECT_EQ(position, c.position) << c.start;
        if (c.result == 0) {
            EXPECT_EQ(out.observerID, c.observer);
        }
    }

    // Mode 'part' deletes any one observer of a (record, variable) pair.
    E key{1, 7, 0};
    E out{};
    EXPECT_EQ(tree.Delete(&key, &out, nullptr, kzOkiModePart), 0);
    EXPECT_EQ(out.recordID, 1);
    EXPECT_EQ(out.variableID, 7u);
    EXPECT_EQ(tree.Count(), 5);
}

TEST(zOki, KeyOperationsOrderEntriesAsTheirLayoutsSay) {
    {
        zOki_idt_keyval<int, unsigned int> unsignedKeys;
        zOki_idt_keyval<int, unsigned int>::Entry big{0x80000000u, 1}, small{1u, 2}, smallOther{1u, 3};
        EXPECT_GT(unsignedKeys.Compare(&big, &small, 0), 0) << "variable ids compare unsigned";
        EXPECT_LT(unsignedKeys.Compare(&small, &smallOther, 0), 0);
        EXPECT_EQ(unsignedKeys.Compare(&small, &smallOther, kzOkiModePart), 0);
        EXPECT_LT(unsignedKeys.Compare(&small, &smallOther, kzOkiModeBoth), 0);
        EXPECT_TRUE(unsignedKeys.SupportsPartialKey());
        EXPECT_EQ(unsignedKeys.EntrySize(nullptr), 8u);

        KeyVal signedKeys;
        Pair negative{-5, 0}, positive{3, 0};
        EXPECT_LT(signedKeys.Compare(&negative, &positive, 0), 0) << "record ids compare signed";
    }
    {
        zOki_idt<void*, int> records;
        EXPECT_EQ(records.EntrySize(nullptr), 16u);
        EXPECT_FALSE(records.SupportsPartialKey());
        zOki_idt<void*, int>::Entry e{42, nullptr};
        EXPECT_TRUE(records.Search(kzOkiSearchByKey, 42, &e));
        EXPECT_FALSE(records.Search(kzOkiSearchByKey, 41, &e));
        EXPECT_FALSE(records.Search(0, 42, &e));
        int key = 42;
        zOki& base = records;
        EXPECT_TRUE(base.Search(kzOkiSearchByKey, &key, &e));
    }
    {
        zRecordIDVarIDObserverOki oki;
        zRecordIDVarIDObserverOki::Entry a{1, 2, 3}, b{1, 2, 4}, c{1, 3, 0};
        EXPECT_LT(oki.Compare(&a, &b, 0), 0);
        EXPECT_EQ(oki.Compare(&a, &b, kzOkiModePart), 0);
        EXPECT_EQ(oki.Compare(&a, &b, kzOkiModeBoth), 0);
        EXPECT_LT(oki.Compare(&b, &c, kzOkiModePart), 0);
        EXPECT_EQ(oki.EntrySize(nullptr), 12u);
        EXPECT_TRUE(oki.Search(0, &a, &b));
        EXPECT_FALSE(oki.Search(0, &a, &c));
    }
    {
        zStringID_zOki byName(kzOkiStringKey), byID(kzOkiIDKey);
        zStringID_zOki::Entry apple{2, "apple"}, pear{1, "pear"}, none{3, nullptr};
        EXPECT_LT(byName.Compare(&apple, &pear, 0), 0);
        EXPECT_GT(byID.Compare(&apple, &pear, 0), 0);
        EXPECT_LT(byName.Compare(&none, &apple, 0), 0) << "a missing name orders as the empty name";
        EXPECT_EQ(byName.EntrySize(nullptr), 16u);

        zStrStr_zOki dict;
        char k1[] = "key", k2[] = "keys", v[] = "v";
        zStrStr_zOki::Entry x{k1, v}, y{k2, nullptr};
        EXPECT_LT(dict.Compare(&x, &y, 0), 0);
        EXPECT_EQ(dict.Compare(&x, &x, 0), 0);
        EXPECT_EQ(dict.EntrySize(nullptr), 16u);
    }
}

TEST(zBonsai, StringIDTreesFindByNameOrByID) {
    zBonsai byName(new zStringID_zOki(kzOkiStringKey));
    zBonsai byID(new zStringID_zOki(kzOkiIDKey));
    const char* names[] = {"width", "height", "colour", "alpha"};
    for (int i = 0; i < 4; ++i) {
        zStringID_zOki::Entry e{100 + i, names[i]};
        ASSERT_EQ(byName.Add(&e), 0);
        ASSERT_EQ(byID.Add(&e), 0);
    }
    zStringID_zOki::Entry key{0, "colour"}, out{};
    ASSERT_EQ(byName.Find(&key, &out), 0);
    EXPECT_EQ(out.id, 102);
    key = {103, nullptr};
    ASSERT_EQ(byID.Find(&key, &out), 0);
    EXPECT_STREQ(out.name, "alpha");
    byName.EntryByIndex(0, &out);
    EXPECT_STREQ(out.name, "alpha");
}

TEST(zBonsai, ValidateCatchesDamagedNodes) {
    zBonsai tree(new KeyVal, 4);
    for (int k = 0; k < 40; ++k) {
        Pair p{k, 0};
        tree.Add(&p);
    }
    ASSERT_EQ(tree.Validate(), 0);
    zBonsaiNode* root = tree.Root();
    zBonsaiNode* leaf = root;
    while (leaf->fChildren[0])
        leaf = leaf->fChildren[0];
    ASSERT_GE(leaf->fCount, 2);

    std::swap(leaf->fOffsets[0], leaf->fOffsets[1]);
    EXPECT_EQ(tree.Validate(), -1) << "entries out of order";
    std::swap(leaf->fOffsets[0], leaf->fOffsets[1]);

    uint16_t offset = leaf->fOffsets[0];
    leaf->fOffsets[0] = leaf->fDataUsed;
    EXPECT_EQ(tree.Validate(), -1) << "offset outside the data";
    leaf->fOffsets[0] = offset;

    leaf->fMagic = 0;
    EXPECT_EQ(tree.Validate(), -1) << "bad magic";
    leaf->fMagic = zBonsaiNode::kMagic;

    zBonsaiNode* parent = leaf->fParent;
    leaf->fParent = root == parent ? nullptr : root;
    EXPECT_EQ(tree.Validate(), -1) << "broken parent link";
    leaf->fParent = parent;

    leaf->fChildren[leaf->fCount + 1] = root;
    EXPECT_EQ(tree.Validate(), -1) << "child beyond the entry count";
    leaf->fChildren[leaf->fCount + 1] = nullptr;

    EXPECT_EQ(tree.Validate(), 0);
}

TEST(zBonsai, HandBuiltRootIsCountedAndSearched) {
    zBonsai tree(new KeyVal, 32);
    Pair old{99, 0};
    tree.Add(&old);
    zBonsaiNode* node = new zBonsaiNode(&tree);
    for (int k : {1, 2, 3}) {
        Pair p{k, k * 2};
        node->InsertEntry(node->fCount, &p, sizeof p, nullptr);
    }
    tree.DEBUG_SetRoot(node);
    EXPECT_EQ(tree.Count(), 3);
    EXPECT_EQ(tree.Validate(), 0);
    Pair out{};
    int key = 2;
    EXPECT_EQ(tree.Find(&key, &out, nullptr, kzOkiModePart), 0);
    EXPECT_EQ(out.item, 4);
    key = 99;
    EXPECT_NE(tree.Find(&key, nullptr, nullptr, kzOkiModePart), 0);
    tree.DEBUG_SetRoot(nullptr);
    EXPECT_EQ(tree.Count(), 0);
}

// A node of the given keys whose children are given in order (none for a
// missing child); InsertEntry links each child's parent.
zBonsaiNode* MakeNode(zBonsai& tree, std::vector<int> keys, std::vector<zBonsaiNode*> children = {}) {
    zBonsaiNode* node = new zBonsaiNode(&tree);
    children.resize(keys.size() + 1);
    node->fChildren[0] = children[0];
    if (children[0]) children[0]->fParent = node;
    for (size_t i = 0; i < keys.size(); ++i) {
        KeyOnly e{keys[i], 0};
        node->InsertEntry(node->fCount, &e, sizeof e, children[i + 1]);
    }
    return node;
}

// Where a delete leaves an inner node empty and it has no sibling to merge
// with, the subtree under it moves up instead of being dropped.
TEST(zBonsai, EmptiedInnerNodeWithoutSiblingsKeepsItsSubtree) {
    zBonsai tree(new KeyOnlyOki, 4);
    zBonsaiNode* lower = MakeNode(tree, {20}, {MakeNode(tree, {5, 10}), MakeNode(tree, {30, 40})});
    tree.DEBUG_SetRoot(MakeNode(tree, {50}, {lower, nullptr}));
    ASSERT_EQ(tree.Count(), 6);
    ASSERT_EQ(tree.Validate(), 0);

    int key = 5;
    ASSERT_EQ(tree.Delete(&key), 0);
    EXPECT_EQ(tree.Validate(), 0);
    EXPECT_EQ(tree.Count(), 5);
    std::vector<int> keys;
    for (int i = 0; i < tree.Count(); ++i) {
        KeyOnly e{};
        ASSERT_EQ(tree.EntryByIndex(i, &e), 0);
        keys.push_back(e.key);
    }
    EXPECT_EQ(keys, (std::vector<int>{10, 20, 30, 40, 50}));
}

} // namespace
