/*
 * Reads the JSON case file into one CaseData and gives up at the first mistake it finds, with a
 * CaseDataError that names the path and a line. The text is parsed whole, then walked table by
 * table: each table's function takes the parsed value and a Place, and a Reader checks the values
 * and turns the Place into a line only when something fails. The order counts: keys are read
 * before the steps that are checked against them, and runs before the selections and exclusions
 * that refer to them. case_data() loads the file on first use, and key_named() searches that
 * shared result.
 */
#include "case_data.h"

#include "e2e.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using nlohmann::json;

// Where in the file a value is, for a message: the texts of the keys and values on the way to it
// (as JSON writes them: "quit", "Escape", "escpae"), each looked for after the one before it.
using Place = std::vector<std::string>;

// Takes the place by value, so a caller's own place stays as it was and can be extended again for
// the next member.
Place operator+(Place place, const std::string &value)
{
    // dump() adds the quotes and escapes, so the needle "quit" does not stop at a longer key such
    // as "quit_now".
    place.push_back(json(value).dump());
    return place;
}

// Checks parsed values and reports faults against the raw text, since the parsed values used here
// carry no line numbers. It holds no parsed data: member() hands back a reference into the object
// it was given, which has to outlive that reference.
class Reader {
public:
    Reader(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}

    [[noreturn]] void fail(const Place &place, const std::string &what) const
    {
        fail_at_line(line_of(place), what);
    }

    // For faults with a known line but no Place, such as a parse error, where there are no parsed
    // values to name.
    [[noreturn]] void fail_at_line(std::size_t line, const std::string &what) const
    {
        throw CaseDataError(path_ + ":" + std::to_string(line) + ": " + what);
    }

    // The line of the byte at offset, counted from 1.
    std::size_t line_at(std::size_t offset) const
    {
        // An offset past the end is clamped to it, so an error at the end of the input gets the
        // last line.
        const auto end = text_.begin() + static_cast<long>(std::min(offset, text_.size()));
        return 1 + static_cast<std::size_t>(std::count(text_.begin(), end, '\n'));
    }

    const json &member(const json &object, const std::string &key, const Place &place) const
    {
        // Tested first because find() on a value that is no object just finds nothing, which would
        // be reported as a missing member.
        if (!object.is_object()) {
            fail(place, "must be an object");
        }
        const auto found = object.find(key);
        if (found == object.end()) {
            // Points at the enclosing place, without the key, because a missing key has no text in
            // the file to look for.
            fail(place, "has no \"" + key + "\"");
        }
        return *found;
    }

    // Fails on a member that is not one of those allowed: a misspelt one would be ignored.
    void only_members(const json &object, const std::set<std::string> &allowed,
                      const Place &place) const
    {
        for (const auto &[key, value] : object.items()) {
            if (!allowed.contains(key)) {
                fail(place + key, "unknown member \"" + key + "\"");
            }
        }
    }

    std::string text(const json &object, const std::string &key, const Place &place,
                     bool may_be_empty = false) const
    {
        const json &value = member(object, key, place);
        // is_string() has to come before get(), which would otherwise throw the library's own type
        // error, with no path or line.
        if (!value.is_string() || (!may_be_empty && value.get<std::string>().empty())) {
            fail(place + key,
                 "\"" + key + "\" must be a text" + (may_be_empty ? "" : ", not empty"));
        }
        return value.get<std::string>();
    }

    // With optional set, both an absent member and an empty list give an empty result; without it,
    // both are failures. Callers rely on that when they take the first element of a required list.
    std::vector<std::string> texts(const json &object, const std::string &key, const Place &place,
                                   bool optional = false) const
    {
        if (optional && !object.contains(key)) {
            return {};
        }
        const json &value = member(object, key, place);
        if (!value.is_array() || (!optional && value.empty()) ||
            !std::ranges::all_of(value, [](const json &v) { return v.is_string(); })) {
            fail(place + key,
                 "\"" + key + "\" must be a list of texts" + (optional ? "" : ", not empty"));
        }
        return value.get<std::vector<std::string>>();
    }

    int number(const json &object, const std::string &key, const Place &place) const
    {
        const json &value = member(object, key, place);
        // Refuses 3.0 as well as "3": a number written with a fraction is parsed as floating
        // point, not as an integer.
        if (!value.is_number_integer()) {
            fail(place + key, "\"" + key + "\" must be a whole number");
        }
        return value.get<int>();
    }

    // An opaque colour, [red, green, blue, 255], as 0xRRGGBB.
    std::uint32_t colour(const json &object, const std::string &key, const Place &place) const
    {
        const json &value = member(object, key, place);
        const bool channels =
            value.is_array() && value.size() == 4 && std::ranges::all_of(value, [](const json &v) {
                // The type is tested before the range, so get() never meets a text or a null here.
                return v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 255;
            });
        // channels comes first so that value[3] is read only from a list known to have four whole
        // numbers.
        if (!channels || value[3].get<int>() != 255) {
            fail(place + key, "\"" + key + "\" must be [red, green, blue, 255], each 0 to 255");
        }
        // [255, 128, 0, 255] becomes 0xFF0000 | 0x8000 | 0, which is 0xFF8000; the 255 at the end
        // is checked above and dropped.
        return value[0].get<std::uint32_t>() << 16 | value[1].get<std::uint32_t>() << 8 |
               value[2].get<std::uint32_t>();
    }

private:
    // Searches for the needles in order, each from where the last was found. This is a text
    // search, not a walk of the structure, so the line is a guide to the fault: the same text
    // standing earlier, after the previous needle, is taken instead.
    std::size_t line_of(const Place &place) const
    {
        std::size_t at = 0;
        for (const std::string &needle : place) {
            const std::size_t found = text_.find(needle, at);
            if (found == std::string::npos) {
                break;
            }
            at = found;
        }
        return line_at(at);
    }

    std::string path_;
    std::string text_;
};

// Width and height of the window, and the rectangle's numbers, are checked only for being whole
// numbers, not for their range or for the rectangle lying inside the window.
ExpectedFrame read_frame(const Reader &r, const json &frame, const Place &place)
{
    r.only_members(frame, {"title", "window", "background", "rectangle"}, place);
    const json &window = r.member(frame, "window", place);
    const json &rectangle = r.member(frame, "rectangle", place);
    ExpectedFrame expected;
    expected.title = r.text(frame, "title", place);
    expected.window = {r.number(window, "width", place + "window"),
                       r.number(window, "height", place + "window")};
    expected.background = r.colour(frame, "background", place);
    const Place at = place + "rectangle";
    expected.rectangle_origin = {r.number(rectangle, "x", at), r.number(rectangle, "y", at)};
    expected.rectangle_size = {r.number(rectangle, "width", at), r.number(rectangle, "height", at)};
    expected.rectangle_colour = r.colour(rectangle, "colour", at);
    return expected;
}

std::vector<Key> read_keys(const Reader &r, const json &table, const Place &place)
{
    if (!table.is_array() || table.empty()) {
        r.fail(place, "\"keys\" must be a list of rows, not empty");
    }
    std::vector<Key> keys;
    std::set<std::string> names;
    for (const json &entry : table) {
        // Read against the table's place, as the row has no name to be found by yet; later faults
        // in the row use the name.
        const std::string name = r.text(entry, "name", place);
        const Place at = place + name;
        r.only_members(entry, {"name", "code", "keysym", "dom"}, at);
        const int code = r.number(entry, "code", at);
        // The insert stands last, so a name is recorded only once the other tests pass. Unique
        // names let key_named() stop at its first match, and a code above 0 keeps its value in the
        // cast to unsigned below.
        if (code <= 0 || name.find('+') != std::string::npos || !names.insert(name).second) {
            r.fail(at, "a key needs a name of its own without \"+\", and a code above 0");
        }
        keys.push_back({name, static_cast<unsigned>(code), r.text(entry, "keysym", at),
                        r.text(entry, "dom", at)});
    }
    return keys;
}

// A step that the run cannot do: one of the vocabulary, or "unset-setting".
void check_step(const Reader &r, const std::string &step, const std::vector<Key> &keys,
                const Place &at)
{
    // The keys are passed in rather than looked up with key_named(), which would call case_data()
    // again while its static is still being initialised.
    if (step != "unset-setting" && !desktop_step(step, keys)) {
        r.fail(at + step, "unknown interaction \"" + step + "\"");
    }
}

// The parsed object holds each run name once, so unlike the tables written as lists this one needs
// no check for a second entry.
std::map<std::string, RunRules> read_runs(const Reader &r, const json &runs, const Place &place,
                                          const std::vector<Key> &keys)
{
    if (!runs.is_object() || runs.empty()) {
        r.fail(place, "\"runs\" must name the runs");
    }
    std::map<std::string, RunRules> all;
    for (const auto &[name, run] : runs.items()) {
        const Place at = place + name;
        r.only_members(run, {"suite", "says", "skip", "leave_out", "only", "cannot"}, at);
        // The values in braces are evaluated from left to right, so of several bad members the
        // first one listed here is reported.
        all[name] = {r.text(run, "suite", at),       r.text(run, "says", at),
                     r.texts(run, "skip", at, true), r.texts(run, "leave_out", at, true),
                     r.texts(run, "only", at, true), r.texts(run, "cannot", at, true)};
        for (const std::string &step : all[name].cannot) {
            check_step(r, step, keys, at);
        }
    }
    return all;
}

std::map<std::string, Selection> read_selections(const Reader &r, const json &table,
                                                 const Place &place,
                                                 const std::map<std::string, RunRules> &runs)
{
    if (!table.is_array()) {
        r.fail(place, "must be a list of rows");
    }
    std::map<std::string, Selection> all;
    for (const json &entry : table) {
        const std::vector<std::string> tests = r.texts(entry, "tests", place);
        // front() is allowed because texts() has already refused an empty list. A row has no name,
        // so its first test stands for it in messages.
        const Place at = place + tests.front();
        r.only_members(entry, {"tests", "cases", "except", "instead", "reason"}, at);
        const Selection selection{r.texts(entry, "cases", at), r.texts(entry, "except", at, true),
                                  r.text(entry, "instead", at), r.text(entry, "reason", at)};
        // Needs the runs to be complete, as a misspelt run name would otherwise stay unnoticed
        // until the selection was used.
        if (!runs.contains(selection.instead)) {
            r.fail(at + selection.instead, "no run named \"" + selection.instead + "\"");
        }
        for (const std::string &prefix : tests) {
            // Each listed test gets its own copy of the selection: a row with tests "a" and "b"
            // makes two entries. emplace leaves an existing entry alone and returns false, which
            // covers a repeat within one row too.
            if (!all.emplace(prefix, selection).second) {
                r.fail(at + prefix, "a second selection for the tests " + prefix);
            }
        }
    }
    return all;
}

// A table's rows, each with a name and a web name that no other row of the table has.
template <typename Row, typename ReadRow>
std::vector<Row> read_table(const Reader &r, const json &table, const Place &place,
                            ReadRow read_row)
{
    if (!table.is_array()) {
        r.fail(place, "must be a list of rows");
    }
    std::vector<Row> rows;
    std::set<std::string> names;
    for (const json &entry : table) {
        const std::string name = r.text(entry, "name", place);
        const Place at = place + name;
        // read_row checks the members and fills the fields special to its table; name and web are
        // set afterwards, so it need not touch them, though its list of allowed members must
        // include both.
        Row row = read_row(entry, at);
        row.name = name;
        row.web = r.text(entry, "web", at);
        // Both kinds of name share one set, and the prefix keeps them apart: a row whose name and
        // web are both "Escape" adds "Escape" and "web Escape".
        if (!names.insert(row.name).second || !names.insert("web " + row.web).second) {
            r.fail(at, "a second row named \"" + name + "\" or \"" + row.web + "\"");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<InteractionRow> read_interactions(const Reader &r, const json &table,
                                              const Place &place, const std::vector<Key> &keys)
{
    return read_table<InteractionRow>(r, table, place, [&](const json &entry, const Place &at) {
        r.only_members(entry, {"name", "web", "do"}, at);
        InteractionRow row;
        row.steps = r.texts(entry, "do", at);
        for (const std::string &step : row.steps) {
            // Stricter than check_step(): "unset-setting" gets no exception here, so it passes
            // only if desktop_step() itself accepts it.
            if (!desktop_step(step, keys)) {
                r.fail(at + step, "unknown interaction \"" + step + "\"");
            }
        }
        return row;
    });
}

std::vector<StartupFailureRow> read_startup_failures(const Reader &r, const json &table,
                                                     const Place &place)
{
    return read_table<StartupFailureRow>(r, table, place, [&](const json &entry, const Place &at) {
        r.only_members(entry, {"name", "web", "settings", "message", "text"}, at);
        StartupFailureRow row;
        const json &settings = r.member(entry, "settings", at);
        if (!settings.is_object()) {
            r.fail(at + "settings", "\"settings\" must be an object");
        }
        for (const auto &[name, value] : settings.items()) {
            if (value.is_null()) {
                // A null is kept as an entry without a value, which differs from leaving the
                // setting out of the row altogether.
                row.settings[name] = std::nullopt;
            } else if (value.is_string()) {
                row.settings[name] = value.get<std::string>();
            } else {
                r.fail(at + name, "the setting " + name + " must be a text, or null to unset it");
            }
        }
        row.message = r.text(entry, "message", at);
        // The text may be empty, but the member must still be there; message must not be empty.
        row.text = r.text(entry, "text", at, true);
        return row;
    });
}

std::vector<ExclusionRow> read_exclusions(const Reader &r, const json &table, const Place &place,
                                          const std::map<std::string, RunRules> &runs)
{
    if (!table.is_array()) {
        r.fail(place, "must be a list of rows");
    }
    // Gathers each where that some run names in skip, leave_out or only, so that an exclusion no
    // run would ever apply is refused. The cannot list is left out because it holds steps, not
    // wheres.
    std::set<std::string> wheres;
    for (const auto &[name, run] : runs) {
        for (const auto *list : {&run.skip, &run.leave_out, &run.only}) {
            wheres.insert(list->begin(), list->end());
        }
    }
    std::vector<ExclusionRow> rows;
    for (const json &entry : table) {
        const std::string test = r.text(entry, "case", place);
        const Place at = place + test;
        r.only_members(entry, {"case", "where", "reason"}, at);
        ExclusionRow row{test, r.text(entry, "where", at), r.text(entry, "reason", at)};
        if (!wheres.contains(row.where)) {
            r.fail(at + row.where, "no run uses the where \"" + row.where + "\"");
        }
        // The same case may have several rows, for instance one for each where; repeats are not
        // checked.
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

CaseData read_case_data(const std::string &path)
{
    // Binary mode keeps the bytes as they are in the file, so the parser's byte positions and the
    // newline count agree on every platform.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    // Tests the file's stream, not contents: a file that failed to open is caught here, while an
    // empty one passes and is refused by the parser.
    if (!file) {
        throw CaseDataError(path + ":1: cannot be read");
    }
    const Reader r(path, contents.str());
    json data;
    try {
        data = json::parse(contents.str());
    } catch (const json::parse_error &error) {
        // Its text names the line too, but as "parse error at line L, column C: what".
        std::string what = error.what();
        // Cuts at the first ": " only, so further colons in the parser's explanation are kept.
        if (const auto colon = what.find(": "); colon != std::string::npos) {
            what = what.substr(colon + 2);
        }
        // The parser counts bytes from 1 and line_at() takes an offset from 0, so byte 11 becomes
        // offset 10; the test for 0 keeps the subtraction from wrapping round.
        r.fail_at_line(r.line_at(error.byte == 0 ? 0 : error.byte - 1), what);
    }
    const Place top;
    r.only_members(data,
                   {"frame", "keys", "runs", "selections", "quit", "keep_running",
                    "startup_failures", "exclusions"},
                   top);
    CaseData cases;
    cases.frame = read_frame(r, r.member(data, "frame", top), top + "frame");
    cases.keys = read_keys(r, r.member(data, "keys", top), top + "keys");
    // Must follow the keys, which the steps in each run's cannot list are checked against.
    cases.runs = read_runs(r, r.member(data, "runs", top), top + "runs", cases.keys);
    cases.selections =
        read_selections(r, r.member(data, "selections", top), top + "selections", cases.runs);
    cases.quit = read_interactions(r, r.member(data, "quit", top), top + "quit", cases.keys);
    cases.keep_running =
        read_interactions(r, r.member(data, "keep_running", top), top + "keep_running", cases.keys);
    cases.startup_failures =
        read_startup_failures(r, r.member(data, "startup_failures", top), top + "startup_failures");
    // Must follow the runs, whose lists supply the wheres that are allowed.
    cases.exclusions =
        read_exclusions(r, r.member(data, "exclusions", top), top + "exclusions", cases.runs);
    return cases;
}

// The environment variable wins over the built-in CASES_FILE whenever it is set.
std::string case_data_path()
{
    const char *chosen = std::getenv("E2E_CASES_FILE");
    return chosen != nullptr ? chosen : CASES_FILE;
}

const CaseData &case_data()
{
    // Initialised once, on the first call, even with several threads. If reading throws, the
    // static stays uninitialised and the next call reads the file again; after a success, a
    // changed path has no effect.
    static const CaseData data = read_case_data(case_data_path());
    return data;
}

// The reference points into the shared case data, so it stays valid after the call and callers
// need no copy.
const Key &key_named(const std::string &name)
{
    const auto &keys = case_data().keys;
    const auto found = std::ranges::find(keys, name, &Key::name);
    if (found == keys.end()) {
        throw CaseDataError(case_data_path() + ":1: no key named \"" + name + "\"");
    }
    return *found;
}
