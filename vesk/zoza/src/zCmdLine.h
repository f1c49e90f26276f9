#pragma once

class zRecord;

// A program's arguments kept as the text variables 1, 2, 3 ... of a record,
// and the questions start-up code asks of them. Dropped on the way in: the
// "-psn_" argument the desktop launcher may add, arguments that are empty or
// only white space, and (when asked) the first kept one, the program's path.
class zCmdLine {
public:
    // Empties the record, then adds the arguments in order. -1 without a vector.
    static int Parse(zRecord& record, int count, const char* const* arguments, bool skipFirst);
    // The same from one command-line text: blanks, tabs and line feeds
    // separate arguments except inside double quotes. -1 without a text.
    static int Parse(zRecord& record, const char* line, bool skipFirst);

    // Adds one argument by the rules above (the length form stores exactly
    // `length` bytes). The first argument that `skip` drops clears it.
    static void add_arg(zRecord& record, const char* text, bool& skip);
    static void add_arg(zRecord& record, const char* text, int length, bool& skip);
    static void make_empty(zRecord& record);
    static bool ignore_argument(const char* text);
    // True when the first `length` bytes (all of them for a negative length)
    // are only tab, line feed, carriage return or blank, or end before that.
    static bool is_only_whitespace(const char* text, int length);

    // The argument at `index`, counting from 0, or the default.
    static const char* Arg_IdxAsCString(const zRecord& record, int index, const char* def);
    // The argument numbered `id`, counting from 1, or null.
    static const char* get_arg1(const zRecord& record, int id);
    // The number of the argument after the first one equal to `name` (the
    // option's value; it may be past the last), or -1 when there is none.
    static int find_arg(const zRecord& record, const char* name);
    // The value that follows option `name`, or the default when the option is
    // absent or given last.
    static const char* Arg_AsCString(const zRecord& record, const char* name, const char* def);
    static int Arg_AsInt32(const zRecord& record, const char* name, int def);
    // Whether `letter` was given in a group of one-letter switches ("-xv"): an
    // argument beginning with "-" that is last or followed by another such
    // argument. One followed by a plain argument is an option with a value and
    // is not searched. The last argument has no effect.
    static bool SwitchExists(const zRecord& record, char letter, bool);
};
