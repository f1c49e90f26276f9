// Program arguments into a record, and the questions asked of them.
#include "zCmdLine.h"
#include "zCriticalRW.h"
#include "zRecord.h"
#include "zStringID.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Env : public testing::Environment {
public:
    void SetUp() override {
        zCriticalRW::Startup();
        zVariable::Startup();
        zStringID::Startup();
    }
    void TearDown() override {
        zStringID::Shutdown();
        zVariable::Shutdown();
        zCriticalRW::Shutdown();
    }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new Env);

typedef std::vector<std::string> Args;

// The arguments kept, in id order; every id from 1 up must be a text.
Args Kept(const zRecord& record) {
    Args args;
    for (int id = 1; id <= record.VariableCount(); ++id) {
        EXPECT_EQ(record.VariableTypeByID(static_cast<unsigned>(id)), zVariable::kText) << id;
        const char* arg = zCmdLine::get_arg1(record, id);
        args.push_back(arg ? arg : "<missing>");
    }
    return args;
}

zRecord Parsed(const Args& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    const int count = static_cast<int>(argv.size());
    argv.push_back(nullptr); // as a program's own vector ends
    zRecord record;
    EXPECT_EQ(zCmdLine::Parse(record, count, argv.data(), false), 0);
    return record;
}

TEST(CmdLine, ParsesAnArgumentVectorByTheRules) {
    struct Case {
        Args in;
        bool skipFirst;
        Args kept;
    };
    const Case cases[] = {
        {{"/app/Halvane", "-psn_0_12345", "-v", "file"}, true, {"-v", "file"}},
        // Dropped arguments do not count as the first one.
        {{"-psn_0_1", "", " \t\r\n", "/app/Halvane", "a"}, true, {"a"}},
        {{"prog", " x ", "-psn"}, false, {"prog", " x ", "-psn"}},
        {{"only"}, true, {}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv;
        for (const std::string& a : c.in)
            argv.push_back(a.c_str());
        const int count = static_cast<int>(argv.size());
        argv.push_back(nullptr);
        zRecord record;
        record.SetCString(7u, "stale");
        record.SetInt32(1u, 99);
        EXPECT_EQ(zCmdLine::Parse(record, count, argv.data(), c.skipFirst), 0);
        EXPECT_EQ(Kept(record), c.kept) << testing::PrintToString(c.in);
        EXPECT_FALSE(record.ExistsID(7u));
    }

    zRecord record;
    record.SetCString(1u, "stale");
    EXPECT_EQ(zCmdLine::Parse(record, 3, nullptr, false), -1);
    EXPECT_EQ(record.VariableCount(), 0);
    // Null entries in a vector are passed over.
    const char* withHole[] = {"a", nullptr, "b"};
    EXPECT_EQ(zCmdLine::Parse(record, 3, withHole, false), 0);
    EXPECT_EQ(Kept(record), (Args{"a", "b"}));
}

TEST(CmdLine, SplitsACommandLineText) {
    struct Case {
        const char* line;
        bool skipFirst;
        Args kept;
    };
    const Case cases[] = {
        {" prog  -x \"a b\"", true, {"-x", "a b"}},
        {"ab\"cd\"", false, {"cd"}},
        {"a\"b c\"d e", false, {"b c", "d", "e"}},
        // A carriage return does not separate.
        {"a\tb\nc\rd", false, {"a", "b", "c\rd"}},
        {"x \"unterminated rest", false, {"x", "unterminated rest"}},
        {"\"\" \"  \" -psn_0_1 y", false, {"y"}},
        {"\"quoted first\" second", true, {"second"}},
        {"", false, {}},
        {"   ", false, {}},
    };
    for (const Case& c : cases) {
        zRecord record;
        record.SetCString(9u, "stale");
        EXPECT_EQ(zCmdLine::Parse(record, c.line, c.skipFirst), 0);
        EXPECT_EQ(Kept(record), c.kept) << c.line;
    }
    zRecord record;
    EXPECT_EQ(zCmdLine::Parse(record, static_cast<const char*>(nullptr), false), -1);
}

TEST(CmdLine, AddsSingleArgumentsAndRecognisesWhatItDrops) {
    zRecord record;
    bool skip = true;
    zCmdLine::add_arg(record, "-psn_0_9", skip);
    EXPECT_TRUE(skip);
    zCmdLine::add_arg(record, "program", skip);
    EXPECT_FALSE(skip);
    zCmdLine::add_arg(record, "abcdef", 3, skip);
    // The length form looks only at its bytes.
    zCmdLine::add_arg(record, "-psn_0", 4, skip);
    zCmdLine::add_arg(record, "  x", 2, skip);
    zCmdLine::add_arg(record, static_cast<const char*>(nullptr), skip);
    EXPECT_EQ(Kept(record), (Args{"abc", "-psn"}));

    EXPECT_TRUE(zCmdLine::ignore_argument("-psn_0_1"));
    EXPECT_FALSE(zCmdLine::ignore_argument("-psn"));
    EXPECT_FALSE(zCmdLine::ignore_argument("x-psn_"));
    EXPECT_FALSE(zCmdLine::ignore_argument(nullptr));

    struct Blank {
        const char* text;
        int length;
        bool blank;
    };
    const Blank blanks[] = {
        {" \t\r\n", -1, true}, {"", -1, true},   {nullptr, 3, true}, {" a", -1, false},
        {" a", 1, true},       {"\0a", 2, true}, {"a", 0, true},     {"\v", -1, false},
    };
    for (const Blank& b : blanks)
        EXPECT_EQ(zCmdLine::is_only_whitespace(b.text, b.length), b.blank)
            << (b.text ? b.text : "null") << " " << b.length;
}

TEST(CmdLine, FindsOptionsAndTheirValues) {
    zRecord record = Parsed({"-port", "8080", "-name", "cam 1", "-count", "abc", "-last"});
    EXPECT_EQ(zCmdLine::find_arg(record, "-port"), 2);
    EXPECT_EQ(zCmdLine::find_arg(record, "-last"), 8);
    EXPECT_EQ(zCmdLine::find_arg(record, "-PORT"), -1);
    EXPECT_EQ(zCmdLine::find_arg(record, nullptr), -1);
    EXPECT_EQ(zCmdLine::Arg_AsInt32(record, "-port", -1), 8080);
    EXPECT_EQ(zCmdLine::Arg_AsInt32(record, "-last", 7), 7);
    EXPECT_EQ(zCmdLine::Arg_AsInt32(record, "-missing", 5), 5);
    EXPECT_STREQ(zCmdLine::Arg_AsCString(record, "-name", "def"), "cam 1");
    EXPECT_STREQ(zCmdLine::Arg_AsCString(record, "-last", "def"), "def");
    EXPECT_STREQ(zCmdLine::Arg_AsCString(record, "-missing", "def"), "def");
    // The value of one option can be the name of another.
    EXPECT_STREQ(zCmdLine::Arg_AsCString(record, "8080", "def"), "-name");

    EXPECT_STREQ(zCmdLine::Arg_IdxAsCString(record, 0, "def"), "-port");
    EXPECT_STREQ(zCmdLine::Arg_IdxAsCString(record, 6, "def"), "-last");
    EXPECT_STREQ(zCmdLine::Arg_IdxAsCString(record, 7, "def"), "def");
    EXPECT_STREQ(zCmdLine::Arg_IdxAsCString(record, -1, "def"), "def");
    EXPECT_EQ(zCmdLine::get_arg1(record, 0), nullptr);
    EXPECT_EQ(zCmdLine::get_arg1(record, 8), nullptr);
}

TEST(CmdLine, SwitchesCountOnlyInGroupsWithoutAValue) {
    struct Case {
        Args args;
        char letter;
        bool exists;
    };
    const Case cases[] = {
        {{"-xv", "file"}, 'v', false}, // -xv takes file as its value
        {{"-xv", "-y"}, 'v', true},
        {{"file", "-xv"}, 'v', true},
        {{"-xv", "-y"}, 'y', true},
        {{"-xv", "-y"}, 'z', false},
        {{"-a", "b", "-c"}, 'a', false},
        {{"-a", "b", "-c"}, 'c', true},
        {{"-a", "b", "-c"}, 'b', false},
        {{"v", "-x"}, 'v', false}, // plain arguments are not switches
        {{"-v"}, '-', false},
        {{"--v"}, '-', true},
        {{"-v"}, '\0', false},
        {{}, 'v', false},
    };
    for (const Case& c : cases) {
        zRecord record = Parsed(c.args);
        EXPECT_EQ(zCmdLine::SwitchExists(record, c.letter, false), c.exists)
            << testing::PrintToString(c.args) << " " << c.letter;
        EXPECT_EQ(zCmdLine::SwitchExists(record, c.letter, true), c.exists);
    }
}

} // namespace
