/*
 * Compares a JSON collation of stated values with a GameManifest and returns one line of text for
 * each difference. The collation is parsed into a tree, and a Check walks it section by section,
 * looking up the manifest entry an item names and comparing the fields that item states. Most
 * comparisons are of text: the manifest's value is rendered as compact JSON would write it, so the
 * renderers and Show must stay in step. A difference is added to a shared list and the walk goes
 * on, while a collation that cannot be checked, such as one naming an unknown room, throws
 * ManifestError and ends the run.
 */
#include "tools/gamedata_generator/stated_values.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tools/gamedata_generator/placeholder_shaders.h"
#include "tools/gamedata_generator/json_member.h"

namespace {

using JsonPtr = std::unique_ptr<json_object, decltype(&json_object_put)>;

// For errors in the collation itself; differences from the manifest go through Check::Mismatch
// instead. As it does not return, code after a null test that calls it may use the pointer without
// a further check.
[[noreturn]] void FailStated(const std::string& where, const std::string& what)
{
    throw ManifestError("stated values, " + where + ": " + what);
}

// An absent list counts as empty, so callers pass the result of JsonMember straight in and their
// loops run zero times. A value that is not null must be a JSON array.
size_t Length(json_object* list) { return list == nullptr ? 0 : json_object_array_length(list); }
// The element is borrowed from the tree, which the root in StatedValues_Mismatches keeps alive;
// callers must not release it.
json_object* At(json_object* list, size_t i) { return json_object_array_get_idx(list, i); }

// Also catches a missing name, since a null value is not of string type. The caller's where serves
// only the message.
std::string Text(json_object* value, const std::string& where)
{
    if (!json_object_is_type(value, json_type_string)) FailStated(where, "a name is not text");
    return json_object_get_string(value);
}

// What an entry says, and what the manifest has, written the same way.
std::string Show(json_object* value)
{
    // The bare word, without quotes, is what NameOrNone writes for an index that leads to no
    // entry.
    if (value == nullptr || json_object_is_type(value, json_type_null)) return "none";
    // The plain style puts no spaces after commas and keeps strings quoted, so [0, 0, 15, 15]
    // becomes [0,0,15,15]. Whatever is compared with this text has to be built the same way. A
    // whole number must be stated as one: 30.0 stays 30.0 and differs from 30.
    return json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
}

// Gives the first entry of that name, or null. The pointer leads into the manifest's own vector,
// so it holds only while that vector is unchanged.
template <typename Entry>
const Entry* Find(const std::vector<Entry>& entries, const std::string& name)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// A negative index and one past the end both read as "none". The sign is tested before the cast,
// because a negative number cast to size_t would become a huge one.
template <typename Entry>
std::string NameAt(const std::vector<Entry>& entries, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)].name : "none";
}

// The form in which a collation must write events: the kind's name, an underscore and the number,
// so kind K with number 3 is K_3.
std::string EventName(const ManifestEvent& e) { return std::string(Manifest_EventKindName(e.type)) + "_" + std::to_string(e.number); }

// The fields an entry of each kind may state; any other is a mistake in the
// collation, which would otherwise go unchecked.
void Known(json_object* entry, const std::string& kind, const std::string& where)
{
    // The keys must equal the kind strings callers pass, because at() throws std::out_of_range for
    // an unknown kind, and that is not a ManifestError. A field newly compared in Check for one of
    // these kinds has to be added here too, or an entry stating it is refused.
    static const std::map<std::string, std::set<std::string>> fields = {
        {"sprite", {"source", "name", "index", "width", "height", "frames", "xOrigin", "yOrigin", "box", "precise"}},
        {"background", {"source", "name", "index", "width", "height"}},
        {"font", {"source", "name", "index", "size"}},
        {"sound", {"source", "name", "index"}},
        {"script", {"source", "name", "index"}},
        {"object", {"source", "name", "index", "sprite", "mask", "depth", "parent", "visible", "solid", "persistent", "events"}},
        {"shader", {"source", "name", "index", "uniforms", "samplers"}},
        {"room", {"source", "name", "index", "width", "height", "speed", "colour", "showColour", "views", "backgrounds", "instances",
                  "includes", "counts", "countsBetween", "after", "before"}},
        {"rule", {"source", "object", "oneIn", "in", "inRooms", "slots", "slotsOff", "views", "yBetween", "yIn", "room", "xRange", "yRange",
                  "rows", "border"}},
        {"event rule", {"source", "event", "objects"}},
        {"code table", {"source", "functions", "scripts", "objectEvents", "rooms", "firstRoomCode"}},
    };
    // The json-c macro declares both key and value; the cast to void keeps the unused value from
    // raising a warning.
    json_object_object_foreach(entry, key, value)
    {
        (void)value;
        if (fields.at(kind).count(key) == 0) FailStated(where, std::string("states \"") + key + "\", which is not checked");
    }
}

// Walks the collation for one manifest. It keeps references to the manifest and to the output
// list, so both must outlive it, and the lines stand in the list in the order the methods are
// called. The methods read no results of one another from the object, so the sections may be
// checked in another order.
class Check {
public:
    Check(const GameManifest& m, std::vector<std::string>& out) : m_(m), out_(out) {}

    // Which object indices carry this name (an index past the list reads as
    // "none"): counting a room's instances of an object is then no text
    // comparison an instance, which across every rule and room was most of
    // the check's time.
    std::vector<char> ObjectsNamed(const std::string& name) const
    {
        // One slot more than there are objects: the last stands for every index outside the list.
        // With 3 objects there are 4 slots, and the indices -1 and 7 both read slot 3.
        std::vector<char> named(m_.objects.size() + 1, 0);
        for (size_t k = 0; k < m_.objects.size(); ++k) named[k] = m_.objects[k].name == name;
        // Keeps this table in agreement with NameAt, which gives "none" for the same indices.
        named.back() = name == "none";
        return named;
    }

    // The table must come from ObjectsNamed, since the extra last slot is relied on and makes the
    // table never empty. With 3 objects the size is 4: index 2 passes as 2 + 1 < 4, while index 3
    // does not and falls to the last slot.
    static bool IsNamed(const std::vector<char>& named, int32_t object)
    {
        const bool listed = object >= 0 && static_cast<size_t>(object) + 1 < named.size();
        return named[listed ? static_cast<size_t>(object) : named.size() - 1] != 0;
    }

    // How many of a room's instances are of an object ObjectsNamed marked.
    static int64_t CountNamed(const ManifestRoom& r, const std::vector<char>& named)
    {
        int64_t held = 0;
        // The bool adds 1 for a marked object and 0 otherwise.
        for (const ManifestInstance& p : r.instances) held += IsNamed(named, p.object);
        return held;
    }

    // Compares one stated field, given as JSON, with the manifest's value
    // rendered the same way.
    void Field(const std::string& where, json_object* entry, const char* key, const std::string& held)
    {
        json_object* stated = JsonMember(entry, key);
        // A field the entry leaves out is not compared, so an entry may state just the values its
        // source gives.
        if (stated == nullptr) return;
        const std::string want = Show(stated);
        if (want != held) Mismatch(where, key, want, held);
    }

    // Records the difference and returns, so one run reports many. For a width of 32 where 16 was
    // stated, the line ends "width is 32, stated 16".
    void Mismatch(const std::string& where, const std::string& what, const std::string& want, const std::string& held)
    {
        out_.push_back(where + " " + what + " is " + held + ", stated " + want);
    }

    // Takes 64 bits so that the manifest's narrower integers and the counts share one rendering,
    // equal to how JSON writes an integer.
    static std::string Number(int64_t v) { return std::to_string(v); }
    static std::string Bool(bool v) { return v ? "true" : "false"; }
    // Adds the quotes that Show leaves around a JSON string. It does no escaping, so the two texts
    // agree for names that JSON writes without escapes.
    static std::string Name(const std::string& name) { return "\"" + name + "\""; }
    // Expects the result of NameAt: its "none" stays unquoted, as Show writes a null, while a real
    // name gets quotes.
    static std::string NameOrNone(const std::string& name) { return name == "none" ? "none" : Name(name); }

    // The fields every entry may state, and its place in the collation.
    template <typename Entry>
    const Entry& Entry_(json_object* entry, const std::vector<Entry>& entries, const char* kind, std::string& where)
    {
        // The source is fetched first but tested after the name is read, so that the failure for a
        // missing source can say which entry lacks it.
        json_object* source = JsonMember(entry, "source");
        const std::string name = Text(JsonMember(entry, "name"), kind);
        if (source == nullptr) FailStated(std::string(kind) + " " + name, "has no source");
        where = std::string(json_object_get_string(source)) + ": " + kind + " " + name;
        // The lookup is by name alone. The stated index is compared afterwards as an ordinary
        // field, so a moved entry is reported as a wrong index and not as missing.
        const Entry* found = Find(entries, name);
        if (found == nullptr) FailStated(where, "the manifest has no such " + std::string(kind));
        // Runs once where is filled in, so the message about an unknown field carries the entry's
        // source and name. The kind given here selects the field list.
        Known(entry, kind, where);
        Field(where, entry, "index", Number(found->index));
        // Refers into the manifest, not to a copy. By now where holds the prefix the caller needs
        // for its own fields.
        return *found;
    }

    void Sprites(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            std::string where;
            const ManifestSprite& s = Entry_(e, m_.sprites, "sprite", where);
            Field(where, e, "width", Number(s.width));
            Field(where, e, "height", Number(s.height));
            Field(where, e, "frames", Number(s.frames));
            Field(where, e, "xOrigin", Number(s.xOrigin));
            Field(where, e, "yOrigin", Number(s.yOrigin));
            // Built by hand to equal Show's text for an array of four numbers, for example
            // [0,0,15,15]. A comma goes before each number but the first, and a space would make
            // every box differ.
            std::string box = "[";
            for (size_t k = 0; k < 4; ++k) box.append(k == 0 ? "" : ",").append(Number(s.box[k]));
            Field(where, e, "box", box + "]");
            Field(where, e, "precise", Bool(s.precise));
        }
    }

    void Backgrounds(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            std::string where;
            const ManifestBackground& b = Entry_(e, m_.backgrounds, "background", where);
            Field(where, e, "width", Number(b.width));
            Field(where, e, "height", Number(b.height));
        }
    }

    // For kinds of which only the name and index are checked. The kind must be one that Known
    // lists.
    template <typename Entry>
    void Named(json_object* list, const std::vector<Entry>& entries, const char* kind)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            std::string where;
            Entry_(At(list, i), entries, kind, where);
        }
    }

    void Fonts(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            std::string where;
            const ManifestFont& f = Entry_(e, m_.fonts, "font", where);
            Field(where, e, "size", Number(f.size));
        }
    }

    void Objects(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            std::string where;
            const ManifestObject& o = Entry_(e, m_.objects, "object", where);
            // Sprite and mask are both indices into the sprite list, while parent is an index into
            // the object list. They are compared by name, so a collation need not know the
            // numbers.
            Field(where, e, "sprite", NameOrNone(NameAt(m_.sprites, o.sprite)));
            Field(where, e, "mask", NameOrNone(NameAt(m_.sprites, o.mask)));
            Field(where, e, "parent", NameOrNone(NameAt(m_.objects, o.parent)));
            Field(where, e, "depth", Number(o.depth));
            Field(where, e, "visible", Bool(o.visible));
            Field(where, e, "solid", Bool(o.solid));
            Field(where, e, "persistent", Bool(o.persistent));
            // Compared as sets: order and repeats do not matter, but the list must be complete, as
            // an event on either side alone is a mismatch. An empty array states that the object
            // has no events, whereas leaving the field out states nothing.
            if (json_object* events = JsonMember(e, "events"); events != nullptr) {
                std::set<std::string> want, held;
                for (size_t k = 0; k < Length(events); ++k) want.insert(Text(At(events, k), where));
                for (const ManifestEvent& event : o.events) held.insert(EventName(event));
                if (want != held) Mismatch(where, "events", Join(want), Join(held));
            }
        }
    }

    // A set is sorted, so equal sets give equal text. The text starts as a lone bracket, and a
    // size above 1 therefore means a name is already in it and a comma is due. The names are
    // unquoted, as the result is for messages and is not compared with Show.
    static std::string Join(const std::set<std::string>& names)
    {
        std::string text = "[";
        for (const std::string& n : names) text.append(text.size() > 1 ? "," : "").append(n);
        return text + "]";
    }

    // An instance as the collation writes it: [object] or [object, x, y].
    std::string Instance(const ManifestInstance& i, bool withPosition) const
    {
        // Must equal Show's text for the same array: an object named A at 64, 32 gives
        // ["A",64,32], and ["A"] without the position.
        std::string text = "[";
        text += Name(NameAt(m_.objects, i.object));
        if (withPosition) text.append(",").append(Number(i.x)).append(",").append(Number(i.y));
        return text + "]";
    }

    void Rooms(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            std::string where;
            const ManifestRoom& r = Entry_(e, m_.rooms, "room", where);
            Room(where, e, r);
        }
    }

    // Each group below is compared only if the entry states it. A room can thus be given in full
    // through "instances", or loosely through "includes", counts and order.
    void Room(const std::string& where, json_object* e, const ManifestRoom& r)
    {
        Field(where, e, "width", Number(r.width));
        Field(where, e, "height", Number(r.height));
        Field(where, e, "speed", Number(r.speed));
        Field(where, e, "colour", Number(r.colour));
        Field(where, e, "showColour", Bool(r.showColour));
        if (json_object* views = JsonMember(e, "views"); views != nullptr) {
            // Views pair up by place in the array: the second stated view is compared with the
            // room's second view.
            for (size_t v = 0; v < Length(views); ++v) View(where + " view " + Number(static_cast<int64_t>(v)), At(views, v), r, v);
        }
        Slots(where, JsonMember(e, "backgrounds"), r);
        if (json_object* instances = JsonMember(e, "instances"); instances != nullptr) {
            // The whole list is compared as one text, so order, number and positions all count.
            // Each item must be written with its position, because the manifest's side is always
            // rendered with one.
            const std::string want = Show(instances);
            std::string held = "[";
            for (const ManifestInstance& placed : r.instances) held.append(held.size() > 1 ? "," : "").append(Instance(placed, true));
            held += "]";
            if (want != held) Mismatch(where, "instances", want, held);
        }
        if (json_object* includes = JsonMember(e, "includes"); includes != nullptr) {
            // Each in turn, after the one found before it.
            size_t from = 0;
            // Searches for the items as a subsequence, with from only moving forward. In a room
            // placing A, B, A, C the items A then C match at 0 and 3. C then A fails: C takes 3,
            // from becomes 4, and nothing is left to search. Taking the earliest match leaves the
            // most instances for later items, so an order that exists is found.
            for (size_t k = 0; k < Length(includes); ++k) {
                json_object* item = At(includes, k);
                const std::string want = Show(item);
                // An item of three elements has to match in position too; one of a single element
                // matches on the object's name alone.
                const bool withPosition = Length(item) == 3;
                while (from < r.instances.size() && Instance(r.instances[from], withPosition) != want) ++from;
                if (from == r.instances.size()) {
                    Mismatch(where, "instance " + Number(static_cast<int64_t>(k)) + " of the listed ones", want,
                             "missing or out of order");
                    // The search has run to the end of the room, so all the later items would be
                    // reported missing as well.
                    break;
                }
                // Steps past the match so that one instance cannot satisfy two items; an item
                // listed twice needs two instances.
                ++from;
            }
        }
        if (json_object* counts = JsonMember(e, "counts"); counts != nullptr) {
            json_object_object_foreach(counts, object, count)
            {
                // An unknown name has to stop the run: it would count 0 instances, and a stated
                // count of 0 would then pass on a misspelt object.
                if (Find(m_.objects, object) == nullptr) FailStated(where, std::string("counts ") + object + ", no object");
                const int64_t held = CountNamed(r, ObjectsNamed(object));
                const std::string want = Show(count);
                if (want != Number(held)) Mismatch(where, std::string("count of ") + object, want, Number(held));
            }
        }
        if (json_object* ranges = JsonMember(e, "countsBetween"); ranges != nullptr) {
            json_object_object_foreach(ranges, object, range)
            {
                if (Find(m_.objects, object) == nullptr) FailStated(where, std::string("counts ") + object + ", no object");
                if (Length(range) != 2) FailStated(where, std::string("the count range of ") + object + " is not [least, most]");
                const int64_t held = CountNamed(r, ObjectsNamed(object));
                // Both ends are allowed: [2, 4] accepts 2, 3 and 4.
                if (held < json_object_get_int64(At(range, 0)) || held > json_object_get_int64(At(range, 1))) {
                    Mismatch(where, std::string("count of ") + object, "within " + Show(range), Number(held));
                }
            }
        }
        Order(where, r, JsonMember(e, "after"), true);
        Order(where, r, JsonMember(e, "before"), false);
    }

    // Every instance of each named object placed after (or before) every
    // instance of the objects listed with it.
    void Order(const std::string& where, const ManifestRoom& r, json_object* orders, bool after)
    {
        if (orders == nullptr) return;
        json_object_object_foreach(orders, object, others)
        {
            std::set<std::string> listed;
            for (size_t k = 0; k < Length(others); ++k) listed.insert(Text(At(others, k), where));
            std::vector<size_t> mine, theirs;
            // Positions are gathered in rising order, so front() is the first instance and back()
            // the last. An object that is itself listed with the others goes into both vectors.
            for (size_t k = 0; k < r.instances.size(); ++k) {
                const std::string name = NameAt(m_.objects, r.instances[k].object);
                if (name == object) mine.push_back(k);
                if (listed.count(name) != 0) theirs.push_back(k);
            }
            // Comparing the nearest pair settles it for all. For "after", mine at 5 and 7 with
            // theirs at 1 and 3 holds, as 5 > 3; mine at 2 and 7 does not, as 2 < 3. If either
            // side has no instance the rule fails, so it cannot pass for want of anything to
            // compare.
            const bool holds = !mine.empty() && !theirs.empty() &&
                               (after ? mine.front() > theirs.back() : mine.back() < theirs.front());
            if (!holds) {
                Mismatch(where, std::string("place of ") + object, (after ? "after " : "before ") + Join(listed),
                         mine.empty() ? "missing" : "instance " + Number(static_cast<int64_t>(mine.front())));
            }
        }
    }

    void View(const std::string& where, json_object* e, const ManifestRoom& r, size_t v)
    {
        // A stated view beyond the room's list is a difference to report, not an error in the
        // collation. The field name is left empty because where already ends with the view's
        // number.
        if (v >= r.views.size()) {
            Mismatch(where, "", "present", "missing");
            return;
        }
        const ManifestView& view = r.views[v];
        Field(where, e, "visible", Bool(view.visible));
        Field(where, e, "x", Number(view.x));
        Field(where, e, "y", Number(view.y));
        Field(where, e, "width", Number(view.width));
        Field(where, e, "height", Number(view.height));
        Field(where, e, "portX", Number(view.portX));
        Field(where, e, "portY", Number(view.portY));
        Field(where, e, "portWidth", Number(view.portWidth));
        Field(where, e, "portHeight", Number(view.portHeight));
        Field(where, e, "hborder", Number(view.hborder));
        Field(where, e, "vborder", Number(view.vborder));
        // An index into the objects, unlike the other numbers of a view, and so compared by name.
        Field(where, e, "follow", NameOrNone(NameAt(m_.objects, view.follow)));
    }

    void Slots(const std::string& where, json_object* slots, const ManifestRoom& r)
    {
        for (size_t k = 0; k < Length(slots); ++k) {
            json_object* e = At(slots, k);
            json_object* number = JsonMember(e, "slot");
            // Slots are matched by their own number and not by their place in the array, so an
            // entry without one cannot be paired with anything.
            if (number == nullptr) FailStated(where, "a background slot without its number");
            const int32_t slot = json_object_get_int(number);
            const std::string at = where + " background slot " + Number(slot);
            const auto found = std::find_if(r.backgrounds.begin(), r.backgrounds.end(),
                                            [&](const ManifestRoomBackground& b) { return b.slot == slot; });
            // A slot the room does not list is compared as one with this number and every other
            // member at its default. A collation can thus describe an unused slot without the
            // manifest having to hold it.
            const ManifestRoomBackground held = found == r.backgrounds.end() ? ManifestRoomBackground{slot} : *found;
            Field(at, e, "background", NameOrNone(NameAt(m_.backgrounds, held.background)));
            Field(at, e, "visible", Bool(held.visible));
            Field(at, e, "foreground", Bool(held.foreground));
            Field(at, e, "x", Number(held.x));
            Field(at, e, "y", Number(held.y));
            Field(at, e, "htiled", Bool(held.htiled));
            Field(at, e, "vtiled", Bool(held.vtiled));
        }
    }

    void Extension(json_object* e)
    {
        if (e == nullptr) return;
        json_object* source = JsonMember(e, "source");
        // A missing source is shown as a question mark here, where the other kinds of entry fail.
        const std::string where = std::string(source == nullptr ? "?" : json_object_get_string(source)) + ": extension";
        Field(where, e, "name", Name(m_.extension.name));
        json_object* functions = JsonMember(e, "functions");
        for (size_t k = 0; k < Length(functions); ++k) {
            json_object* f = At(functions, k);
            // Functions are numbered from 1 in messages, so the one at k = 0 reads "function 1".
            // They are compared by position, so a swapped pair shows up as two wrong names.
            const std::string at = where + " function " + Number(static_cast<int64_t>(k + 1));
            if (k >= m_.extension.functions.size()) {
                Mismatch(at, "", Show(f), "missing");
                // Goes on to the next so that each stated function past the manifest's list gets
                // its own line.
                continue;
            }
            const ManifestFunction& held = m_.extension.functions[k];
            Field(at, f, "name", Name(held.name));
            std::string kinds = "[";
            for (const std::string& a : held.arguments) kinds.append(kinds.size() > 1 ? "," : "").append(Name(a));
            Field(at, f, "arguments", kinds + "]");
        }
        // Finds manifest functions that the loop does not reach: with 2 stated and 3 held, both
        // stated ones may match and only this reports the third. An absent list counts as 0
        // functions.
        if (Length(functions) != m_.extension.functions.size()) {
            Mismatch(where, "function count", Number(static_cast<int64_t>(Length(functions))),
                     Number(static_cast<int64_t>(m_.extension.functions.size())));
        }
    }

    // The objects that carry an event, all of them: no other object has it.
    void EventRule(json_object* e)
    {
        json_object* source = JsonMember(e, "source");
        const std::string event = Text(JsonMember(e, "event"), "an event rule");
        if (source == nullptr) FailStated("rule on " + event, "has no source");
        const std::string where = std::string(json_object_get_string(source)) + ": event " + event;
        Known(e, "event rule", where);
        json_object* objects = JsonMember(e, "objects");
        // The list is required but may be empty, which states that no object has the event.
        if (objects == nullptr) FailStated(where, "lists no objects");
        std::set<std::string> want, held;
        for (size_t k = 0; k < Length(objects); ++k) {
            const std::string name = Text(At(objects, k), where);
            // An unknown object would otherwise show up merely as a difference between the two
            // sets, hiding that the collation itself is wrong.
            if (Find(m_.objects, name) == nullptr) FailStated(where, "names the object " + name + ", which does not exist");
            want.insert(name);
        }
        for (const ManifestObject& o : m_.objects) {
            for (const ManifestEvent& ev : o.events) {
                // Reads each object's own event list and does not follow parents, so an object
                // whose parent alone lists the event is not counted.
                if (EventName(ev) == event) held.insert(o.name);
            }
        }
        if (want != held) Mismatch(where, "objects", Join(want), Join(held));
    }

    // The compiled-code table's shape: scripts, then object events, then
    // one creation code per room.
    void CodeTable(json_object* e)
    {
        if (e == nullptr) return;
        json_object* source = JsonMember(e, "source");
        if (source == nullptr) FailStated("code table", "has no source");
        const std::string where = std::string(json_object_get_string(source)) + ": code table";
        Known(e, "code table", where);
        const ManifestGame& g = m_.game;
        // The room codes come last in the table, so their start plus their number is the total.
        // With the first at 120 and 10 rooms they take 120 to 129, and there are 130 functions.
        Field(where, e, "functions", Number(g.firstRoomCode + g.roomCodes));
        Field(where, e, "scripts", Number(g.scriptCodes));
        Field(where, e, "objectEvents", Number(g.objectEventCodes));
        Field(where, e, "rooms", Number(g.roomCodes));
        Field(where, e, "firstRoomCode", Number(g.firstRoomCode));
        // This and the room test below compare the manifest with itself, and run even if the entry
        // leaves those fields out: the game's code counts must agree with the lengths of its
        // lists.
        if (static_cast<size_t>(g.scriptCodes) != m_.scripts.size()) {
            Mismatch(where, "scripts", Number(g.scriptCodes), Number(static_cast<int64_t>(m_.scripts.size())) + " listed");
        }
        if (static_cast<size_t>(g.roomCodes) != m_.rooms.size()) {
            Mismatch(where, "rooms", Number(g.roomCodes), Number(static_cast<int64_t>(m_.rooms.size())) + " listed");
        }
    }

    // Where the instances of an object lie in one room: all within a range
    // of x or of y ("xRange", "yRange": [low, high]), on exactly the rows
    // listed ("rows": the heights, each taken), or exactly on a border
    // of grid cells ("border": full "rows" across the room's width, and
    // "columns" in the rows between, every "step" pixels).
    void Placement(const std::string& where, json_object* e, const std::string& roomName)
    {
        const ManifestRoom* room = Find(m_.rooms, roomName);
        if (room == nullptr) FailStated(where, "names the room " + roomName + ", which does not exist");
        const std::string object = Text(JsonMember(e, "object"), where);
        // The positions of the object's instances in this room, gathered once for all the tests
        // below. If it is empty the ranges have nothing to refuse, while a list of rows or a
        // border still reports the gap.
        std::vector<std::pair<int32_t, int32_t>> placed;
        for (const ManifestInstance& i : room->instances) {
            if (NameAt(m_.objects, i.object) == object) placed.emplace_back(i.x, i.y);
        }
        // Both bounds are inclusive. The return after a mismatch leaves only the lambda, so an
        // axis reports its first stray instance and the remaining tests still run.
        const auto range = [&](const char* key, bool horizontal) {
            json_object* bounds = JsonMember(e, key);
            if (bounds == nullptr) return;
            if (Length(bounds) != 2) FailStated(where, std::string(key) + " is not [low, high]");
            const int64_t low = json_object_get_int64(At(bounds, 0)), high = json_object_get_int64(At(bounds, 1));
            for (const auto& [x, y] : placed) {
                const int32_t at = horizontal ? x : y;
                if (at < low || at > high) {
                    std::string what = horizontal ? "x" : "y";
                    what.append(" in ").append(roomName);
                    std::string held = "(";
                    held.append(Number(x)).append(", ").append(Number(y)).append(")");
                    Mismatch(where, what, Show(bounds), held);
                    return;
                }
            }
        };
        range("xRange", true);
        range("yRange", false);
        // The heights its instances stand at, each of them taken ("rows").
        if (json_object* rows = JsonMember(e, "rows"); rows != nullptr) {
            // As sets, several instances at one height count once. A listed height without an
            // instance and an instance at an unlisted height are both differences.
            std::set<int32_t> want, held;
            for (size_t k = 0; k < Length(rows); ++k) want.insert(json_object_get_int(At(rows, k)));
            for (const auto& at : placed) held.insert(at.second);
            const auto show = [](const std::set<int32_t>& ys) {
                std::string text = "[";
                for (const int32_t y : ys) text.append(text.size() > 1 ? ", " : "").append(Number(y));
                return text + "]";
            };
            if (want != held) Mismatch(where, "rows in " + roomName, show(want), show(held));
        }
        if (json_object* border = JsonMember(e, "border"); border != nullptr) {
            json_object* rows = JsonMember(border, "rows");
            json_object* columns = JsonMember(border, "columns");
            json_object* stepValue = JsonMember(border, "step");
            // A missing step becomes 0 and is refused together with negative ones, since the loops
            // below would not advance with it.
            const int32_t step = stepValue == nullptr ? 0 : json_object_get_int(stepValue);
            if (rows == nullptr || columns == nullptr || step <= 0) FailStated(where, "a border needs rows, columns and a step");
            std::set<std::pair<int32_t, int32_t>> want;
            std::set<int32_t> rowSet;
            for (size_t k = 0; k < Length(rows); ++k) rowSet.insert(json_object_get_int(At(rows, k)));
            // Must come before the first and last row are read from the set, which is undefined
            // for an empty one.
            if (rowSet.empty()) FailStated(where, "a border needs rows, columns and a step");
            // Builds the expected cells. In a room 64 wide with step 16, rows 0 and 48 and columns
            // 0 and 48, each row takes x = 0, 16, 32, 48, which makes 8 cells. The heights
            // between, 16 and 32, take the two columns each, which makes 4 more and 12 in all.
            for (const int32_t y : rowSet) {
                for (int32_t x = 0; x < room->width; x += step) want.emplace(x, y);
            }
            for (int32_t y = *rowSet.begin() + step; y < *rowSet.rbegin(); y += step) {
                // A listed row between the first and last is already filled across the room, so
                // the columns are not added to it.
                if (rowSet.count(y) != 0) continue;
                for (size_t k = 0; k < Length(columns); ++k) want.emplace(json_object_get_int(At(columns, k)), y);
            }
            // Each cell once, and nothing off the border.
            std::set<std::pair<int32_t, int32_t>> taken;
            int64_t off = 0;
            for (const auto& cell : placed) {
                // An instance off the border is counted without entering taken; a second one on
                // the same cell fails to insert and is counted too. So taken holds expected cells
                // only, and equal sizes mean that every cell is filled. With 12 cells and 13
                // instances, one of them doubled, taken is 12 but off is 1, and the border fails.
                if (want.count(cell) == 0 || !taken.insert(cell).second) ++off;
            }
            if (taken.size() != want.size() || off != 0) {
                std::string held = Number(static_cast<int64_t>(taken.size()));
                held.append(" cells taken, ").append(Number(off)).append(" instances off them or doubled");
                Mismatch(where, "border in " + roomName, Number(static_cast<int64_t>(want.size())) + " cells", held);
            }
        }
    }

    void Rules(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            // An entry with an "event" is about which objects carry it and is handled whole by
            // EventRule; any other is about one object and must name it.
            if (JsonMember(e, "event") != nullptr) {
                EventRule(e);
                continue;
            }
            json_object* source = JsonMember(e, "source");
            const std::string object = Text(JsonMember(e, "object"), "a rule");
            if (source == nullptr) FailStated("rule on " + object, "has no source");
            if (Find(m_.objects, object) == nullptr) FailStated("rule on " + object, "the manifest has no such object");
            const std::string where = std::string(json_object_get_string(source)) + ": object " + object;
            Known(e, "rule", where);
            std::map<std::string, int> placed;
            const std::vector<char> named = ObjectsNamed(object);
            // Adding even a zero creates the key, so the map ends up with every room's name. The
            // loops below can then find rooms that should not hold the object.
            for (const ManifestRoom& r : m_.rooms) placed[r.name] += static_cast<int>(CountNamed(r, named));
            // The object must stand exactly once in each listed room and nowhere else.
            if (json_object* rooms = JsonMember(e, "oneIn"); rooms != nullptr) {
                std::set<std::string> listed;
                for (size_t k = 0; k < Length(rooms); ++k) {
                    const std::string room = Text(At(rooms, k), where);
                    const ManifestRoom* r = Find(m_.rooms, room);
                    if (r == nullptr) FailStated(where, "names the room " + room + ", which does not exist");
                    listed.insert(room);
                    if (placed[room] != 1) Mismatch(where, "count in " + room, "1", Number(placed[room]));
                    // The stated slots and views describe every listed room alike, so they are
                    // checked again for each one.
                    Slots(where + " in " + room, JsonMember(e, "slots"), *r);
                    json_object* views = JsonMember(e, "views");
                    for (size_t v = 0; v < Length(views); ++v) {
                        View(where + " in " + room + " view " + Number(static_cast<int64_t>(v)), At(views, v), *r, v);
                    }
                }
                // The other half of the rule: any room outside the list that holds the object is
                // reported.
                for (const auto& [room, count] : placed) {
                    if (count != 0 && listed.count(room) == 0) Mismatch(where, "count in " + room, "0", Number(count));
                }
                // Must follow the loop above, which has checked that every name in listed is a
                // room; SlotsOff relies on that.
                SlotsOff(where, JsonMember(e, "slotsOff"), listed);
            }
            // Looser than "oneIn": each listed room needs at least one instance, though there may
            // be more, and other rooms need none.
            if (json_object* rooms = JsonMember(e, "in"); rooms != nullptr) {
                std::set<std::string> listed;
                for (size_t k = 0; k < Length(rooms); ++k) {
                    const std::string room = Text(At(rooms, k), where);
                    if (Find(m_.rooms, room) == nullptr) FailStated(where, "names the room " + room + ", which does not exist");
                    listed.insert(room);
                    if (placed[room] == 0) Mismatch(where, "count in " + room, "some", "0");
                }
                for (const auto& [room, count] : placed) {
                    if (count != 0 && listed.count(room) == 0) Mismatch(where, "count in " + room, "0", Number(count));
                }
            }
            if (json_object* room = JsonMember(e, "room"); room != nullptr) Placement(where, e, Text(room, where));
            if (json_object* rooms = JsonMember(e, "inRooms"); rooms != nullptr) {
                int64_t held = 0;
                // Counts rooms, not instances: counts of 3, 0 and 1 give 2.
                for (const auto& [room, count] : placed) held += count > 0;
                if (Show(rooms) != Number(held)) Mismatch(where, "rooms placing it", Show(rooms), Number(held));
            }
            Heights(where, object, JsonMember(e, "yBetween"), JsonMember(e, "yIn"));
        }
    }

    // How many of the rooms holding the object leave each named background
    // slot disabled.
    void SlotsOff(const std::string& where, json_object* slotsOff, const std::set<std::string>& rooms)
    {
        if (slotsOff == nullptr) return;
        json_object_object_foreach(slotsOff, key, count)
        {
            // The slot number is the member's key, and JSON keys are text.
            const int32_t slot = std::atoi(key);
            int64_t held = 0;
            for (const std::string& name : rooms) {
                // Dereferenced without a test, so each name passed in must already be known to be
                // a room.
                const ManifestRoom& r = *Find(m_.rooms, name);
                const auto found = std::find_if(r.backgrounds.begin(), r.backgrounds.end(),
                                                [&](const ManifestRoomBackground& b) { return b.slot == slot; });
                // A slot the room does not list counts as disabled. The test for the end comes
                // first because found may not be dereferenced there.
                held += found == r.backgrounds.end() || !found->visible;
            }
            if (Show(count) != Number(held)) Mismatch(where, std::string("rooms with background slot ") + key + " disabled", Show(count), Number(held));
        }
    }

    // Where every placed instance of the object stands vertically: within a
    // range, or at one of a few heights.
    void Heights(const std::string& where, const std::string& object, json_object* between, json_object* among)
    {
        // The length is checked before any instance is looked at, so a malformed range fails even
        // for an object that is placed nowhere.
        if (between != nullptr && Length(between) != 2) FailStated(where, "the height range is not [least, most]");
        if (between == nullptr && among == nullptr) return;
        const std::vector<char> named = ObjectsNamed(object);
        for (const ManifestRoom& r : m_.rooms) {
            for (const ManifestInstance& p : r.instances) {
                if (!IsNamed(named, p.object)) continue;
                // Both ends are allowed. The range and the list of heights are tested separately,
                // so an instance can fail both, and each one out of place gets its own line.
                if (between != nullptr && (p.y < json_object_get_int64(At(between, 0)) || p.y > json_object_get_int64(At(between, 1)))) {
                    Mismatch(where, "y in " + r.name, "within " + Show(between), Number(p.y));
                }
                if (among != nullptr) {
                    bool found = false;
                    for (size_t k = 0; k < Length(among); ++k) found = found || json_object_get_int64(At(among, k)) == p.y;
                    if (!found) Mismatch(where, "y in " + r.name, "one of " + Show(among), Number(p.y));
                }
            }
        }
    }

    // A shader's index, the floats of each uniform its text declares, and
    // its samplers.
    void Shaders(json_object* list)
    {
        for (size_t i = 0; i < Length(list); ++i) {
            json_object* e = At(list, i);
            std::string where;
            const ManifestShader& s = Entry_(e, m_.shaders, "shader", where);
            if (json_object* uniforms = JsonMember(e, "uniforms"); uniforms != nullptr) {
                std::set<std::string> named(s.uniforms.begin(), s.uniforms.end());
                json_object_object_foreach(uniforms, name, floats)
                {
                    // A uniform the shader does not declare has 0 floats here, and
                    // PlaceholderShader_UniformFloats is asked only about declared ones.
                    const int held = named.count(name) == 0 ? 0 : PlaceholderShader_UniformFloats(s.name, name);
                    if (Show(floats) != Number(held)) Mismatch(where, std::string("floats of uniform ") + name, Show(floats), Number(held));
                }
                // The loop sees only the uniforms stated, so the count is what finds one the
                // shader has and the collation leaves out.
                if (static_cast<size_t>(json_object_object_length(uniforms)) != s.uniforms.size()) {
                    Mismatch(where, "uniform count", Number(json_object_object_length(uniforms)),
                             Number(static_cast<int64_t>(s.uniforms.size())));
                }
            }
            if (json_object* samplers = JsonMember(e, "samplers"); samplers != nullptr) {
                std::string held = "[";
                for (const std::string& name : s.samplers) held.append(held.size() > 1 ? "," : "").append(Name(name));
                // Compared as one text, so the samplers must be stated in the manifest's order,
                // unlike the uniforms.
                Field(where, e, "samplers", held + "]");
            }
        }
    }

private:
    const GameManifest& m_;
    std::vector<std::string>& out_;
};

}  // namespace

// Checks one collation. The lines returned hold copies of the text, so they outlive the parsed
// tree, which is released on return.
std::vector<std::string> StatedValues_Mismatches(const std::string& collation, const GameManifest& manifest)
{
    json_tokener* tokener = json_tokener_new();
    // The length includes the terminating null, by which the tokener knows that the text ends
    // there; a document cut short is then an error and not a wait for more input.
    json_object* parsed = json_tokener_parse_ex(tokener, collation.c_str(), static_cast<int>(collation.size() + 1));
    // The error and the offset are read before the tokener is freed, since both are kept inside
    // it.
    const json_tokener_error error = json_tokener_get_error(tokener);
    const size_t offset = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    // Owns the whole tree from here on, also when the test below or a check throws. All other JSON
    // pointers in this run are borrowed from it.
    JsonPtr root(parsed, json_object_put);
    if (parsed == nullptr || error != json_tokener_success || !json_object_is_type(parsed, json_type_object)) {
        throw ManifestError("the stated values are not a JSON object (" + std::string(json_tokener_error_desc(error)) +
                            " near byte " + std::to_string(offset) + ")");
    }
    std::vector<std::string> mismatches;
    Check check(manifest, mismatches);
    // Every section is optional: an absent one is null, which the list methods treat as empty and
    // Extension and CodeTable return on. The order of these calls is the order of the lines
    // returned.
    check.Sprites(JsonMember(parsed, "sprites"));
    check.Backgrounds(JsonMember(parsed, "backgrounds"));
    check.Fonts(JsonMember(parsed, "fonts"));
    check.Shaders(JsonMember(parsed, "shaders"));
    check.Named(JsonMember(parsed, "sounds"), manifest.sounds, "sound");
    check.Named(JsonMember(parsed, "scripts"), manifest.scripts, "script");
    check.Objects(JsonMember(parsed, "objects"));
    check.Rooms(JsonMember(parsed, "rooms"));
    check.Extension(JsonMember(parsed, "extension"));
    check.Rules(JsonMember(parsed, "rules"));
    check.CodeTable(JsonMember(parsed, "codeTable"));
    return mismatches;
}

// Checks the collations one by one against the same manifest and joins their lines in order. One
// that cannot be checked ends the run, and the lines gathered before it are lost with the
// exception.
std::vector<std::string> StatedValues_Mismatches(const std::vector<StatedCollation>& collations, const GameManifest& manifest)
{
    std::vector<std::string> mismatches;
    for (const StatedCollation& c : collations) {
        try {
            std::vector<std::string> found = StatedValues_Mismatches(c.text, manifest);
            mismatches.insert(mismatches.end(), found.begin(), found.end());
        } catch (const ManifestError& e) {
            // The inner message does not say which collation it came from, so the path is put in
            // front.
            throw ManifestError(c.path + ": " + e.what());
        }
    }
    return mismatches;
}

// Puts the suffix before the extension: data/stated.json gives data/stated_more.json. The path
// operator / adds a separator, while += appends directly, which the suffix and extension need.
std::string StatedValues_MorePath(const std::string& path)
{
    const std::filesystem::path named(path);
    std::filesystem::path more = named.parent_path() / named.stem();
    more += "_more";
    more += named.extension();
    return more.string();
}

std::vector<StatedCollation> StatedValues_ReadAll(const std::string& path)
{
    // The named file is required: StatedValues_Read throws if it cannot be opened.
    std::vector<StatedCollation> collations{{path, StatedValues_Read(path)}};
    const std::string more = StatedValues_MorePath(path);
    std::error_code error;
    // The second file is optional. With an error code passed, exists() does not throw, and a
    // failed lookup counts as no file. One that exists but cannot be opened still throws.
    if (std::filesystem::exists(more, error)) collations.push_back({more, StatedValues_Read(more)});
    return collations;
}

std::string StatedValues_Read(const std::string& path)
{
    // Binary mode keeps the bytes as they are, so the byte offset in a parse error fits the file
    // on platforms that would otherwise translate line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ManifestError("cannot read " + path);
    std::stringstream text;
    // An empty file yields empty text here without an error; the parse then refuses it, as it is
    // no JSON object.
    text << in.rdbuf();
    return text.str();
}
