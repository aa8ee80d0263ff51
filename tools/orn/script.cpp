/*
 * Runs a small command language against the patch of a session. run_stream reads lines and hands
 * each to run_line, which splits it into words, takes a new patch snapshot and lets execute pick a
 * handler from the command table. Handlers resolve paths through that snapshot, act on the host,
 * and put what they want printed in the context's output. Console text, output and queued host
 * work are then flushed in a fixed order, and failures go to the error stream with the line's
 * origin. A failed line does not stop a stream, but it changes the stream's outcome.
 */
#include "script.hpp"

#include "atom_text.hpp"
#include "patch_index.hpp"
#include "views.hpp"

#include <orn/runtime.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace orn::cli {

// Lives for one line. The snapshot is taken when the context is made, before the command runs, so
// its pointers describe the patch as it was then. line and where are references and must outlive
// the context.
struct Interpreter::Context {
    const std::string &line;
    const std::string &where;
    std::vector<Word> words;
    PatchIndex index;
    std::vector<std::string> output; // printed after the command's console lines

    Context(const std::string &l, const std::string &w, void *top) : line(l), where(w), index(top) {}

    // The boxes the path of word i names; none, with the reason, when it names none.
    std::vector<int> boxes(size_t i, std::string *why) const { return index.find_boxes(words[i].text, why); }

    // The raw text from word i to the last word, as typed.
    std::string rest(size_t i) const {
        // Without a word i there is no column to start from; a bare "echo" comes here and prints
        // an empty line.
        if (i >= words.size()) return "";
        // Cuts from the line itself rather than joining the words, so the spacing between them
        // survives: in "echo a  b" both blanks are kept.
        return line.substr(words[i].column, words.back().end - words[i].column);
    }
};

namespace {

using Status = Interpreter::Status;

// An outlet or inlet number: a plain non-negative integer.
bool port_number(const Word &w, long *n) {
    // The atom must be an integer and not negative, so "-1" is refused here and never reaches the
    // host as a port. *n is written only on success.
    orn_atom a{};
    if (!orn::word_atom(w, &a, nullptr) || a.a_type != ORN_ATOM_LONG || a.a_w.w_long < 0) return false;
    *n = static_cast<long>(a.a_w.w_long);
    return true;
}

// The object whose attribute `name` a command reads or writes: the box's
// object first, then the box itself; none when neither has it.
void *attribute_owner(void *box, orn_symbol *name) {
    // The order matters when both have an attribute of the same name: the object's one hides the
    // box's.
    void *obj = jbox_get_object(box);
    if (obj && object_attr_get(obj, name)) return obj;
    if (object_attr_get(box, name)) return box;
    return nullptr;
}

} // namespace

std::span<const Interpreter::Command> Interpreter::commands() {
    // The table is static, so the span and the pointers find_command returns stay valid for the
    // whole run. The two numbers in a row count the words after the name, and the flag says
    // whether a patch must be open.
    static const Command table[] = {
        {"new", "new PATCHER NAME TEXT...", "make a box from a box text in PATCHER, named NAME (- for none)",
         3, -1, true, &Interpreter::run_new},
        {"send", "send BOX SELECTOR [ATOMS...]", "send a message to the box's object", 2, -1, true,
         &Interpreter::run_send},
        {"attr", "attr BOX NAME [ATOMS...]", "set an attribute of the box's object (or of the box)", 2, -1,
         true, &Interpreter::run_attribute},
        {"get", "get BOX NAME", "print an attribute of the box's object (or of the box)", 2, 2, true,
         &Interpreter::run_attribute},
        {"value", "value BOX", "print the value the box's object gives", 1, 1, true, &Interpreter::run_value},
        {"rename", "rename BOX NAME", "change the box's scripting name (- removes it)", 2, 2, true,
         &Interpreter::run_rename},
        {"connect", "connect BOX OUTLET BOX INLET", "draw a cord from an outlet to an inlet", 4, 4, true,
         &Interpreter::run_cord},
        {"disconnect", "disconnect BOX OUTLET BOX INLET", "remove that cord", 4, 4, true,
         &Interpreter::run_cord},
        {"free", "free BOX", "delete the box", 1, 1, true, &Interpreter::run_free},
        {"save", "save [FILE]", "write the patch to its file, or to FILE (which becomes its file)", 0, 1,
         true, &Interpreter::run_save},
        {"reopen", "reopen",
         "save the patch into memory and open it again in a fresh host (its file is not written)", 0, 0, true,
         &Interpreter::run_reopen},
        {"tree", "tree", "print the namespace tree", 0, 0, true, &Interpreter::run_tree},
        {"echo", "echo TEXT", "print TEXT as it stands", 0, -1, false, &Interpreter::run_echo},
        {"help", "help [COMMAND]", "list the commands, or show one", 0, 1, false, &Interpreter::run_help},
        {"quit", "quit", "end the run; the rest is not read", 0, 0, false, &Interpreter::run_quit},
    };
    return table;
}

const Interpreter::Command *Interpreter::find_command(const std::string &name) {
    for (const Command &c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

namespace {

// One line of the command list: the usage, padded to a column, then the description.
std::string command_line(const Interpreter::Command &c) {
    // The column is as wide as the longest usage in the table, plus two blanks. The longest now is
    // the one of disconnect with 31 characters, so "quit" gets 29 blanks. c must come from the
    // table: a longer usage would make the unsigned padding count wrap round.
    size_t width = 0;
    for (const Interpreter::Command &k : Interpreter::commands())
        width = std::max(width, std::strlen(k.usage));
    std::string line = c.usage;
    line.append(width + 2 - line.size(), ' ');
    return line + c.description;
}

} // namespace

std::string Interpreter::command_list() {
    std::string out;
    for (const Command &c : commands())
        out += command_line(c) + '\n';
    return out;
}

// Handlers return the result of this directly, so one call both reports the failure and gives the
// line its status. Flushing out_ before writing to err_ keeps the two in order when they end up on
// the same terminal or file.
Status Interpreter::fail(const Context &c, const std::string &message) {
    session_.print_console(out_); // what the host said about it comes first
    out_.flush();
    err_ << c.where << ": " << orn::escape_controls(message) << std::endl;
    return Status::Failed;
}

// Prints in this order: console lines of the command, the command's own output, then console lines
// from the queued work. Output gathered before a handler failed is still printed, after the
// failure message.
Status Interpreter::run_line(const std::string &line, const std::string &where) {
    // Made before execute checks for an open patch, so PatchIndex has to cope with a null top.
    Context c(line, where, session_.top());
    std::string why;
    Status status;
    // A line without words returns at once, and so neither prints console lines nor runs the
    // queues.
    if (!split_words(line, &c.words, &why))
        status = fail(c, why);
    else if (c.words.empty())
        return Status::Done;
    else
        status = execute(c);
    session_.print_console(out_);
    for (const std::string &o : c.output)
        out_ << orn::escape_controls(o) << '\n';
    // Queued work that does not end makes the line fail whatever the command returned, so even a
    // "quit" then gives Failed and not Quit.
    if (!session_.settle()) {
        session_.print_console(out_);
        fail(c, "queued work did not come to an end");
        return Status::Failed;
    }
    session_.print_console(out_);
    out_.flush();
    return status;
}

Interpreter::Status Interpreter::execute(Context &c) {
    const std::string &name = c.words[0].text;
    // A quoted first word is never a command, even when its text matches one.
    const Command *cmd = c.words[0].quoted ? nullptr : find_command(name);
    if (!cmd) return fail(c, "unknown command '" + name + "'");
    // The name is not counted: "connect a 0 b 1" has five words and four arguments. Handlers rely
    // on this check and index their required words without testing the size again.
    int args = static_cast<int>(c.words.size()) - 1;
    if (args < cmd->min_args || (cmd->max_args >= 0 && args > cmd->max_args))
        return fail(c, std::string("usage: ") + cmd->usage);
    if (cmd->needs_patch && !session_.top()) return fail(c, "no patch is open");
    // The handler gets the whole context, with the command name still in word 0; run_attribute and
    // run_cord read it there to tell their two commands apart.
    return (this->*cmd->run)(c);
}

// PATCHER may name several patchers, such as all voices of a hosting box, and each of them gets
// its own box.
Status Interpreter::run_new(Context &c) {
    const std::vector<Word> &w = c.words;
    std::string why;
    std::vector<int> targets = c.index.find_patchers(w[1].text, &why);
    if (targets.empty()) return fail(c, why);
    // A bare - means no name, while a quoted "-" is taken as the name itself.
    std::string varname = w[2].quoted || w[2].text != "-" ? w[2].text : "";
    std::string text = c.rest(3);
    for (int p : targets) {
        // The name is checked in all target patchers before any box is made, so a clash in the
        // last voice does not leave boxes in the earlier ones. Unnamed boxes skip the check.
        for (int id : c.index.patchers[p].boxes)
            if (!varname.empty() && c.index.boxes[id].name == varname)
                return fail(c, "there is a box '" + c.index.boxes[id].path + "' already");
    }
    // A failure here stops the loop, and the boxes already made in earlier patchers stay.
    for (int p : targets) {
        void *box = orn::patcher_newbox(c.index.patchers[p].patcher, text.c_str(),
                                        varname.empty() ? nullptr : varname.c_str());
        if (!box) return fail(c, "could not make a box from '" + text + "'");
        // The host keeps a box whose object refused to be made, as an editor does.
        if (!jbox_get_object(box)) return fail(c, "the box '" + text + "' has no object");
    }
    return Status::Done;
}

Status Interpreter::run_send(Context &c) {
    const std::vector<Word> &w = c.words;
    std::string why;
    std::vector<int> ids = c.boxes(1, &why);
    if (ids.empty()) return fail(c, why);
    std::vector<orn_atom> atoms;
    // The atoms are parsed once, before the first delivery, so a word that cannot be read fails
    // the command with nothing sent.
    if (!word_atoms(w, 2, &atoms, &why)) return fail(c, why);
    orn_symbol *selector = message_selector(&atoms);
    // Delivers to the boxes in turn and stops at the first refusal; boxes before it have had the
    // message.
    for (int id : ids) {
        void *box = c.index.boxes[id].box;
        if (!orn::object_is_live(box)) continue; // freed by an earlier delivery
        if (orn::box_send(box, selector, static_cast<long>(atoms.size()), atoms.data()) != ORN_ERR_NONE)
            return fail(c, c.index.describe(id) + " did not take the message '" + selector->s_name + "'");
    }
    return Status::Done;
}

// Serves attr and get. The owner is looked up for each box separately, so for one box it may be
// the object and for another the box itself.
Status Interpreter::run_attribute(Context &c) {
    const std::string &name = c.words[0].text;
    const std::vector<Word> &w = c.words;
    std::string why;
    std::vector<int> ids = c.boxes(1, &why);
    if (ids.empty()) return fail(c, why);
    orn_symbol *attr = gensym(w[2].text.c_str());
    for (int id : ids) {
        void *owner = attribute_owner(c.index.boxes[id].box, attr);
        // With one box, messages use the path as typed; with several they need each box's own path
        // to tell the voices apart.
        std::string who = ids.size() > 1 ? c.index.describe(id) : w[1].text;
        if (!owner) return fail(c, who + " has no attribute '" + w[2].text + "'");
        if (name == "attr") {
            std::vector<orn_atom> atoms;
            if (!word_atoms(w, 3, &atoms, &why)) return fail(c, why);
            if (object_attr_setvalueof(owner, attr, static_cast<long>(atoms.size()), atoms.data()) !=
                ORN_ERR_NONE)
                return fail(c, who + " refused the value of '" + w[2].text + "'");
            // The rest of the loop body is the reading half, for get.
            continue;
        }
        // Both start as an empty list, so that format_atoms has defined arguments even when the
        // getter fails without setting them.
        long argc = 0;
        orn_atom *argv = nullptr;
        orn_err err = object_attr_getvalueof(owner, attr, &argc, &argv);
        // The text has to be made before the memory is released, and the release comes before the
        // error check so that the failing path runs it too.
        std::string value = format_atoms(argc, argv);
        sysmem_freeptr(argv);
        if (err != ORN_ERR_NONE) return fail(c, "could not read '" + w[2].text + "' of " + who);
        c.output.push_back(who + " " + w[2].text + " = " + value);
    }
    return Status::Done;
}

// Like get, but asks the object for its value as a whole, with the same order of formatting,
// releasing and checking. The box itself is no substitute here: without an object the command
// fails.
Status Interpreter::run_value(Context &c) {
    const std::vector<Word> &w = c.words;
    std::string why;
    std::vector<int> ids = c.boxes(1, &why);
    if (ids.empty()) return fail(c, why);
    for (int id : ids) {
        std::string who = ids.size() > 1 ? c.index.describe(id) : w[1].text;
        void *obj = c.index.boxes[id].object;
        if (!obj) return fail(c, who + " has no object");
        long argc = 0;
        orn_atom *argv = nullptr;
        orn_err err = object_getvalueof(obj, &argc, &argv);
        std::string value = format_atoms(argc, argv);
        sysmem_freeptr(argv);
        if (err != ORN_ERR_NONE) return fail(c, who + " gives no value");
        c.output.push_back(who + " = " + value);
    }
    return Status::Done;
}

Status Interpreter::run_rename(Context &c) {
    const std::vector<Word> &w = c.words;
    std::string why;
    std::vector<int> ids = c.boxes(1, &why);
    if (ids.empty()) return fail(c, why);
    // The empty symbol stands for "no name". As in run_new, only an unquoted - asks for it.
    orn_symbol *to =
        w[2].quoted || w[2].text != "-" ? gensym(w[2].text.c_str()) : common_symbols_gettable()->s_empty;
    for (int id : ids)
        if (orn::box_rename(c.index.boxes[id].box, to) != ORN_ERR_NONE)
            return fail(c, "could not rename " + c.index.describe(id) + " to '" + w[2].text + "'");
    return Status::Done;
}

Status Interpreter::run_cord(Context &c) {
    const std::string &name = c.words[0].text;
    const std::vector<Word> &w = c.words;
    std::string why;
    long outlet = 0, inlet = 0;
    // The port numbers are checked first, so a mistyped number is reported before the paths are
    // looked up.
    if (!port_number(w[2], &outlet)) return fail(c, "'" + w[2].text + "' is not an outlet number");
    if (!port_number(w[4], &inlet)) return fail(c, "'" + w[4].text + "' is not an inlet number");
    std::vector<int> from = c.boxes(1, &why);
    if (from.empty()) return fail(c, why);
    std::vector<int> to = c.boxes(3, &why);
    // Each source box needs a destination in its own patcher. With two voices, poly:osc and
    // poly:gain give two boxes each, and the cord is drawn once inside voice 1 and once inside
    // voice 2. Destinations in a patcher without a source are left alone.
    if (to.empty()) return fail(c, why);
    // Paths through a hosting box name one box per voice: pair them by patcher.
    for (int a : from) {
        const BoxEntry &src = c.index.boxes[a];
        const BoxEntry *dst = nullptr;
        for (int b : to)
            if (c.index.boxes[b].patcher == src.patcher) dst = &c.index.boxes[b];
        if (!dst) return fail(c, w[1].text + " and " + w[3].text + " are not in one patcher");
        bool ok = name == "connect" ? orn::patcher_connect(src.box, outlet, dst->box, inlet)
                                    : orn::patcher_disconnect(src.box, outlet, dst->box, inlet);
        // Cords already changed in earlier voices stay as they are when a later one fails.
        if (!ok)
            return fail(c, "could not " + name + " " + w[1].text + " outlet " + w[2].text + " and " +
                               w[3].text + " inlet " + w[4].text);
    }
    return Status::Done;
}

Status Interpreter::run_free(Context &c) {
    std::string why;
    std::vector<int> ids = c.boxes(1, &why);
    if (ids.empty()) return fail(c, why);
    // The snapshot still holds the pointers of these boxes afterwards, so nothing may use them
    // through it; the next line takes a new one.
    for (int id : ids)
        orn::box_free(c.index.boxes[id].box);
    return Status::Done;
}

Status Interpreter::run_save(Context &c) {
    // Without an argument the file the session already has is written; a patch that never had one
    // needs the argument.
    std::string file = c.words.size() > 1 ? c.words[1].text : session_.file();
    if (file.empty()) return fail(c, "the patch has no file yet: save FILE");
    if (!session_.save_as(file)) return fail(c, "could not save '" + file + "'");
    return Status::Done;
}

// After this the snapshot in c belongs to the patch before the reopening. What run_line still does
// with c uses its output and where, not its index.
Status Interpreter::run_reopen(Context &c) {
    std::string why;
    if (!session_.reopen(&why)) return fail(c, why);
    return Status::Done;
}

Status Interpreter::run_tree(Context &c) {
    // The tree is written to a string and split, since run_line escapes each output entry and ends
    // it with its own newline. It also puts the tree after the console lines.
    std::ostringstream s;
    print_tree(session_.top(), s);
    std::istringstream lines(s.str());
    for (std::string l; std::getline(lines, l);)
        c.output.push_back(l);
    return Status::Done;
}

Status Interpreter::run_echo(Context &c) {
    c.output.push_back(c.rest(1));
    return Status::Done;
}

Status Interpreter::run_help(Context &c) {
    if (c.words.size() == 1) {
        // Split into lines for the same reason as the tree.
        std::istringstream lines(command_list());
        for (std::string l; std::getline(lines, l);)
            c.output.push_back(l);
        return Status::Done;
    }
    const Command *cmd = find_command(c.words[1].text);
    if (!cmd) return fail(c, "unknown command '" + c.words[1].text + "'");
    c.output.push_back(command_line(*cmd));
    return Status::Done;
}

// Only the status matters: run_stream stops reading when it sees Quit.
Status Interpreter::run_quit(Context &) { return Status::Quit; }

namespace {

enum class LineRead { Line, End, TooLong, Failed };

// Reads one line (without its newline) of at most max bytes. Failed: the
// stream stopped on a read error, not at its end; errno then tells why. The
// standard input stream reads through C's stdin, whose error flag tells.
LineRead read_line(std::istream &in, std::string &line, size_t max) {
    line.clear();
    // Cleared first, so that an older error is not taken for the reason of this one.
    errno = 0;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            if (in.bad() || (&in == &std::cin && std::ferror(stdin))) return LineRead::Failed;
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        if (c == '\n') return LineRead::Line;
        // Tested after the newline, so a line of exactly max bytes passes and the first byte
        // beyond it gives TooLong. This bounds the memory taken by input that has no newlines.
        if (line.size() == max) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

} // namespace

Interpreter::Outcome Interpreter::run_stream(std::istream &in, const std::string &name, bool prompt,
                                             std::string *why) {
    bool ok = true;
    long number = 0;
    std::string line;
    while (true) {
        if (prompt) out_ << "orn> " << std::flush;
        LineRead read = read_line(in, line, max_line_bytes);
        if (read == LineRead::Failed) {
            // Saved at once, before another call can change errno.
            int e = errno;
            *why = e ? std::strerror(e) : "a read failed";
            return Outcome::Unreadable;
        }
        if (read == LineRead::TooLong) {
            *why = "line " + std::to_string(number + 1) + " is longer than " +
                   std::to_string(max_line_bytes) + " bytes";
            return Outcome::Unreadable;
        }
        if (read == LineRead::End) {
            if (prompt) out_ << '\n'; // end the prompt line at the end of input
            break;
        }
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        ++number;
        Status s = run_line(line, name + ":" + std::to_string(number));
        if (s == Status::Failed) ok = false;
        if (s == Status::Quit) break;
    }
    return ok ? Outcome::AllRan : Outcome::SomeFailed;
}

} // namespace orn::cli
