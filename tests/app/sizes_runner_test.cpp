// The linear searches, the indexed map, the priority look-ups, the script
// objects' split and sort, sprite merges, path points, texture slots and
// buffer slots as a bytecode game run by the runner executable meets them:
// the answers they gave before they were made fast.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"
#include "tools/container_writer/png_image.h"

namespace {

using Code = BytecodeGame::Code;
using S = Script;

// for (global.name = 1; global.name <= last; ++global.name) body();
void Loop(Code& c, const std::string& name, double last, const std::function<void()>& body)
{
    // The counter is a game global, so a nested loop needs another name, and a body that writes to
    // the same global would upset the count.
    c.PushInt(1).PopVar(kGlobal, name);
    const BytecodeBuilder::Label top = c.Asm().NewLabel();
    const BytecodeBuilder::Label done = WhileAtMost(c, kGlobal, name, last, top);
    // The body is run once, here, to emit its instructions; the repetition happens in the game.
    // Anything that must differ from turn to turn has to be read from a global by the bytecode,
    // not from a C++ variable.
    body();
    c.PushVar(kGlobal, name).PushInt(1).Add().PopVar(kGlobal, name);
    // Goes back to the test at the top. The exit label is bound after this branch, so leaving the
    // loop continues with whatever is emitted next.
    c.Asm().Branch(OP_B, top);
    c.Asm().Bind(done);
}

// receiver.name(args...), the receiver and the arguments pushed by the callers.
void CallMethod(Code& c, const std::function<void()>& receiver, const std::string& name, const std::vector<std::function<void()>>& args)
{
    // The last argument goes down first, which leaves the first one nearest the receiver.
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    receiver();
    // The receiver is needed twice: one copy is used up in looking up the method by name, the
    // other remains as the object the method is called on.
    c.Asm().Dup(VM_TYPE_VARIABLE, 0);
    c.PushVarOn(name).CallValue(static_cast<uint16_t>(args.size()));
}

// global.into = the keys of the map global.map joined in its find_first /
// find_next order, with global.count keys.
void WalkKeys(Code& c, const std::string& map, const std::string& into, int count)
{
    // The globals key and w are overwritten by each walk, so a caller must not keep anything in
    // them.
    c.PushVar(kGlobal, map).Call("ds_map_find_first", 1).PopVar(kGlobal, "key");
    c.PushVar(kGlobal, "key").PopVar(kGlobal, into);
    // The first key is already in the text, so 1000 keys take 999 steps. One more would append the
    // answer given past the last key.
    Loop(c, "w", count - 1, [&] {
        c.PushVar(kGlobal, "key").PushVar(kGlobal, map).Call("ds_map_find_next", 2).PopVar(kGlobal, "key");
        c.PushVar(kGlobal, into).PushText(",").Add().PushVar(kGlobal, "key").Add().PopVar(kGlobal, into);
    });
}

// One game makes all the checks in turn and prints an answer for each. The list at the end is in
// the order of printing, so a new check needs its line at the matching place.
TEST(SizesRunner, FastPathsGiveTheAnswersOfTheirDefinitions)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    // The first sprite added has index 0, which the merge check further down passes to
    // sprite_duplicate as a plain number.
    game.AddPictureSprite("sDot", 2, 2, EncodePng(2, 2, std::vector<uint8_t>(2 * 2 * 4, 0xFF)));
    Code& c = game.AddCode("gml_RoomCC_rm_sizes_0_Create");
    Script s(c);

    // Searches in repetitive text, and a pattern that is only a cut-off lead byte.
    s.Keep("a1000", "string_repeat", {S::T("A"), S::R(1000)});
    s.Keep("a500", "string_repeat", {S::T("A"), S::R(500)});
    // 500 letters fit into 1000 equal ones at 1000 - 500 + 1 = 501 places, so the expected count
    // includes overlapping matches.
    s.Call("string_count", {S::G("a500"), S::G("a1000")});
    PrintLabelled(c, "count ");
    c.PushVar(kGlobal, "a1000").PushText("B").Add().PopVar(kGlobal, "textB");
    c.PushVar(kGlobal, "a500").PushText("B").Add().PopVar(kGlobal, "needleB");
    // The B ends both texts, so the single match starts at 1001 - 501 + 1 = 501. A plain search
    // compares 500 equal letters at each earlier start before it fails.
    s.Call("string_pos", {S::G("needleB"), S::G("textB")});
    PrintLabelled(c, "pos ");
    // Replacing does not overlap, unlike counting: two pairs become b and the fifth A is left,
    // giving bbA.
    s.Call("string_replace_all", {S::T("AAAAA"), S::T("AA"), S::T("b")});
    PrintLabelled(c, "replace ");
    // The byte does occur in the text, but half a character is not a match, so the count must be
    // 0.
    s.Call("string_count", {S::T("\xC3"), S::T("a\xC3")});
    PrintLabelled(c, "cut ");

    // A map well past its 256 buckets: its order, through its text and back.
    s.Keep("m", "ds_map_create", {});
    Loop(c, "i", 1000, [&] {
        // Value, key and map are pushed in that order, so the call reads ds_map_add(map, key,
        // value) with, for example, "k777" and 777.
        c.PushVar(kGlobal, "i").PushText("k").PushVar(kGlobal, "i").Call("string", 1).Add();
        c.PushVar(kGlobal, "m").CallAndDrop("ds_map_add", 3);
    });
    WalkKeys(c, "m", "walked", 1000);
    // The second map is filled from the first one's text. Its walk must give the same line again,
    // so writing and reading both have to preserve the order within a bucket.
    s.Keep("text", "ds_map_write", {S::G("m")});
    s.Keep("m2", "ds_map_create", {});
    s.Do("ds_map_read", {S::G("m2"), S::G("text")});
    WalkKeys(c, "m2", "walkedBack", 1000);
    c.PushVar(kGlobal, "walked").PrintTop();
    c.PushVar(kGlobal, "walkedBack").PrintTop();
    s.Call("ds_map_find_value", {S::G("m2"), S::T("k777")});
    PrintLabelled(c, "k777 ");

    // A map of number keys: a walk step finds its key within the precision
    // among all keys, whatever their hashes.
    s.Keep("n", "ds_map_create", {});
    Loop(c, "i", 1000, [&] { s.Do("ds_map_add", {S::G("n"), S::G("i"), S::G("i")}); });
    s.Keep("key", "ds_map_find_first", {S::G("n")});
    // The keys are numbers here, so each is turned into text before it is joined to the list.
    s.Keep("numbers", "string", {S::G("key")});
    Loop(c, "w", 999, [&] {
        s.Keep("key", "ds_map_find_next", {S::G("n"), S::G("key")});
        c.PushVar(kGlobal, "numbers").PushText(",").Add();
        s.Call("string", {S::G("key")});
        // The list and its comma are still on the stack under the new key's text; this joins the
        // two and stores the result.
        c.Add().PopVar(kGlobal, "numbers");
    });
    c.PushVar(kGlobal, "numbers").PrintTop();
    // Takes the key that the walk visits just before 1000. Moved by 4e-9 it has other bytes, and
    // so in general another hash, yet the next key must still be 1000. A look-up by hash alone
    // would lose its place. The check needs 1000 not to be the first key of the walk, as it would
    // then have none before it.
    s.Keep("before", "ds_map_find_previous", {S::G("n"), S::R(1000)});
    c.PushVar(kGlobal, "before").PushReal(4e-9).Add().PopVar(kGlobal, "before");
    s.Call("ds_map_find_next", {S::G("n"), S::G("before")});
    PrintLabelled(c, "near ");

    // Priorities: the first standing of the highest wins.
    s.Keep("q", "ds_priority_create", {});
    // Values 1 to 99 each have themselves as priority, below the two texts that share priority
    // 100.
    Loop(c, "i", 99, [&] { s.Do("ds_priority_add", {S::G("q"), S::G("i"), S::G("i")}); });
    s.Do("ds_priority_add", {S::G("q"), S::T("first"), S::R(100)});
    s.Do("ds_priority_add", {S::G("q"), S::T("second"), S::R(100)});
    // The tie goes to the text added earlier, so the answers are first, second and then 99.
    for (int i = 0; i < 3; ++i) {
        s.Call("ds_priority_delete_max", {S::G("q")});
        PrintLabelled(c, "max ");
    }
    s.Call("ds_priority_delete_min", {S::G("q")});
    PrintLabelled(c, "min ");

    // Script objects: split into bytes, a search, and a sort of holes.
    s.Keep("ab", "string_repeat", {S::T("ab"), S::R(1000)});
    CallMethod(c, [&] { c.PushVar(kGlobal, "ab"); }, "split", {[&] { c.PushText(""); }});
    c.PopVar(kGlobal, "pieces");
    c.PushVar(kGlobal, "pieces").PushVarOn("length");
    PrintLabelled(c, "pieces ");
    CallMethod(c, [&] { c.PushVar(kGlobal, "pieces"); }, "join", {[&] { c.PushText(""); }});
    // The joined text is still on the stack and is compared with the original, so pieces lost or
    // put in the wrong order would show as 0.
    c.PushVar(kGlobal, "ab").Compare(kEqual);
    // The comparison leaves a bool; it is converted to a variable so that it can be printed, as 1
    // or 0.
    c.Asm().Op(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE);
    PrintLabelled(c, "joined back ");
    // Positions in these methods count from 0. The text starts with a, so "babab" is first found
    // at 1, and the last "abab" of 2000 characters begins at 1996.
    CallMethod(c, [&] { c.PushVar(kGlobal, "ab"); }, "indexOf", {[&] { c.PushText("babab"); }});
    PrintLabelled(c, "indexOf ");
    CallMethod(c, [&] { c.PushVar(kGlobal, "ab"); }, "lastIndexOf", {[&] { c.PushText("abab"); }});
    PrintLabelled(c, "lastIndexOf ");
    // The constructor is pushed after its argument, so this is new Array(1000): a length of 1000
    // with no element set.
    c.PushInt(1000).Call("@@GlobalScope@@", 0).PushVarOn("Array").Call("@@new@@", 2).PopVar(kGlobal, "holes");
    CallMethod(c, [&] { c.PushVar(kGlobal, "holes"); }, "sort", {});
    // The length is read from what sort returns. Sorting must keep the holes, so it is still 1000.
    c.PushVarOn("length");
    PrintLabelled(c, "sorted holes ");

    // Sprite merges doubling a duplicate.
    s.Keep("d", "sprite_duplicate", {S::R(0)});
    // The sprite is merged into itself, so its frames double each time: 1, 2, 4, 8, 16, 32. The
    // source grows while it is being read, which the merge has to allow for.
    for (int i = 0; i < 5; ++i) s.Do("sprite_merge", {S::G("d"), S::G("d")});
    s.Call("sprite_get_number", {S::G("d")});
    PrintLabelled(c, "frames ");

    // A closed path (the default) and an open smooth one, point by point.
    s.Keep("p", "path_add", {});
    s.Do("path_add_point", {S::G("p"), S::R(0), S::R(0), S::R(100)});
    s.Do("path_add_point", {S::G("p"), S::R(3), S::R(0), S::R(100)});
    s.Do("path_add_point", {S::G("p"), S::R(3), S::R(4), S::R(100)});
    // The sides are 3 and 4, and closing the path adds the 5 back to the start: 12 in all.
    s.Call("path_get_length", {S::G("p")});
    PrintLabelled(c, "closed length ");
    s.Keep("smooth", "path_add", {});
    s.Do("path_set_kind", {S::G("smooth"), S::R(1)});
    s.Do("path_set_closed", {S::G("smooth"), S::R(0)});
    s.Do("path_add_point", {S::G("smooth"), S::R(0), S::R(0), S::R(100)});
    s.Do("path_add_point", {S::G("smooth"), S::R(40), S::R(0), S::R(100)});
    s.Do("path_add_point", {S::G("smooth"), S::R(40), S::R(40), S::R(100)});
    // Counts the three points that were added, not the points a smooth curve is worked out into.
    s.Call("path_get_number", {S::G("smooth")});
    PrintLabelled(c, "smooth points ");
    s.Call("path_get_point_x", {S::G("smooth"), S::R(2)});
    PrintLabelled(c, "smooth last x ");

    // Buffers: freed slots come back lowest first.
    Loop(c, "i", 10, [&] { s.Do("buffer_create", {S::R(16), S::R(0), S::R(1)}); });
    // The ten buffers hold slots 0 to 9. Slot 7 is freed before 3, so handing slots out in the
    // order they were freed would answer 7 first, where 3 is expected.
    s.Do("buffer_delete", {S::R(7)});
    s.Do("buffer_delete", {S::R(3)});
    s.Call("buffer_create", {S::R(16), S::R(0), S::R(1)});
    PrintLabelled(c, "buffer ");
    s.Call("buffer_create", {S::R(16), S::R(0), S::R(1)});
    PrintLabelled(c, "buffer ");
    c.CallAndDrop("game_end", 0);
    game.AddRoom("rm_sizes", c.Index());

    // The map's order by its definition: buckets by the low byte of the
    // key's hash (the complement of the usual CRC-32), each in order of adding.
    std::map<std::pair<uint32_t, int>, std::string> order;
    // The map sorts by the pair of bucket and turn of adding, so going through it from the start
    // gives the walk's order without a separate sort.
    for (int i = 1; i <= 1000; ++i) {
        std::string key = "k";
        key += std::to_string(i);
        const uint32_t hash = ~static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
        order[{hash & 255u, i}] = key;
    }
    std::string walked;
    for (const auto& entry : order) {
        if (!walked.empty()) walked += ',';
        walked += entry.second;
    }

    std::map<std::pair<uint32_t, int>, int> numberOrder;
    for (int i = 1; i <= 1000; ++i) {
        // A number key is hashed over the eight bytes of its double, so the integer has to be
        // converted before its bytes are copied.
        const double key = i;
        unsigned char bytes[8];
        std::memcpy(bytes, &key, sizeof bytes);
        numberOrder[{~static_cast<uint32_t>(crc32(0L, bytes, 8)) & 255u, i}] = i;
    }
    std::string walkedNumbers;
    for (const auto& entry : numberOrder) walkedNumbers += (walkedNumbers.empty() ? "" : ",") + std::to_string(entry.second);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The text walk appears twice, once for the first map and once for the one read back.
    ExpectLogLines(run, {"count 501", "pos 501", "replace bbA", "cut 0", walked, walked, "k777 777", walkedNumbers, "near 1000", "max first",
                         "max second", "max 99", "min 1", "pieces 2000", "joined back 1", "indexOf 1",
                         "lastIndexOf 1996", "sorted holes 1000", "frames 32", "closed length 12", "smooth points 3",
                         "smooth last x 40", "buffer 3", "buffer 7"});
}

// global.into += "," + global.var
void RecordVariable(Code& c, const std::string& into, const std::string& var)
{
    c.PushVar(kGlobal, into).PushText(",").Add().PushVar(kGlobal, var).Add().PopVar(kGlobal, into);
}

// Every key walked after a comma.
std::string Joined(const std::vector<std::string>& keys)
{
    // The comma stands before the first key too, matching the text RecordVariable builds from an
    // empty start. The comma-separated walks of the first test have none there.
    std::string joined;
    for (const std::string& key : keys) joined += "," + key;
    return joined;
}

// zlib inverts the CRC at the end, and the complement here undoes that. Callers keep the low byte
// as the bucket number.
uint32_t KeyHash(const std::string& key)
{
    return ~static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
}

// The map is walked whole, walked while two of every three keys are deleted, walked again, then
// added to and walked once more. Each walk is printed as one line and compared with an order
// worked out in C++.
TEST(SizesRunner, ALargeMapKeepsItsOrderThroughDeletesDuringAWalkAndLaterAdds)
{
    // Buckets of about 23 keys that lose two in three of them while they
    // are walked, so they are compacted under the walk's feet.
    constexpr int kKeys = 6000;
    constexpr int kLater = 3000;
    BytecodeGame game;
    Code& c = game.AddCode("gml_RoomCC_rm_sizes_0_Create");
    Script s(c);
    s.Keep("m", "ds_map_create", {});
    // The prefix keeps the two sets of keys apart, while the value is the counter in both: k3
    // holds 3 and n17 holds 17.
    const auto addKeys = [&](const char* prefix, int count) {
        Loop(c, "i", count, [&] {
            c.PushVar(kGlobal, "i").PushText(prefix).PushVar(kGlobal, "i").Call("string", 1).Add();
            c.PushVar(kGlobal, "m").CallAndDrop("ds_map_add", 3);
        });
    };
    // Records a key before moving on, so the loop runs once per key and its last step asks for the
    // key after the final one.
    const auto walk = [&](const std::string& into, int count) {
        c.PushText("").PopVar(kGlobal, into);
        s.Keep("key", "ds_map_find_first", {S::G("m")});
        Loop(c, "w", count, [&] {
            RecordVariable(c, into, "key");
            s.Keep("key", "ds_map_find_next", {S::G("m"), S::G("key")});
        });
        c.PushVar(kGlobal, into).PrintTop();
    };
    addKeys("k", kKeys);
    walk("whole", kKeys);
    // Three keys a step: the first two deleted once the walk is past them.
    c.PushText("").PopVar(kGlobal, "deleting");
    s.Keep("a", "ds_map_find_first", {S::G("m")});
    Loop(c, "w", kKeys / 3, [&] {
        // The next key is fetched while the present one is still in the map, since the walk finds
        // its place by that key. Deleting first would leave nothing to continue from.
        s.Keep("b", "ds_map_find_next", {S::G("m"), S::G("a")});
        s.Do("ds_map_delete", {S::G("m"), S::G("a")});
        s.Keep("c", "ds_map_find_next", {S::G("m"), S::G("b")});
        s.Do("ds_map_delete", {S::G("m"), S::G("b")});
        // The globals still hold the deleted keys, so this line lists all 6000 in their original
        // order, just like the undisturbed walk.
        RecordVariable(c, "deleting", "a");
        RecordVariable(c, "deleting", "b");
        RecordVariable(c, "deleting", "c");
        // The third key stays in the map and carries the walk into the next step. After step 2000
        // there is no further key, and the value printed below is undefined.
        s.Keep("a", "ds_map_find_next", {S::G("m"), S::G("c")});
    });
    c.PushVar(kGlobal, "deleting").PrintTop();
    c.PushVar(kGlobal, "a").PrintTop();  // past the last key
    walk("kept", kKeys / 3);
    addKeys("n", kLater);
    walk("grown", kKeys / 3 + kLater);
    s.Call("ds_map_size", {S::G("m")});
    PrintLabelled(c, "size ");
    // Whether k3 and k4 survive depends on their places in the walk, not on their names, so their
    // expected lines are worked out below.
    for (const char* key : {"k3", "k4", "n17"}) {
        s.Call("ds_map_find_value", {S::G("m"), S::T(key)});
        PrintLabelled(c, std::string(key) + " ");
    }
    c.CallAndDrop("game_end", 0);
    game.AddRoom("rm_sizes", c.Index());

    // (bucket, turn of adding) -> key: the order by definition.
    std::map<std::pair<uint32_t, int>, std::string> order;
    for (int i = 1; i <= kKeys; ++i) order[{KeyHash("k" + std::to_string(i)) & 255u, i}] = "k" + std::to_string(i);
    std::vector<std::string> whole, kept;
    for (const auto& entry : order) whole.push_back(entry.second);
    // The walk deletes the first two of each three, which leaves positions 2, 5, 8 and so on,
    // counted from 0: 2000 keys.
    for (size_t i = 2; i < whole.size(); i += 3) kept.push_back(whole[i]);
    std::erase_if(order, [&](const auto& entry) { return std::find(kept.begin(), kept.end(), entry.second) == kept.end(); });
    // The later keys take turns from 6001 on, so in each bucket they come after the survivors.
    // Reusing turns from 1 would mix them in or overwrite a surviving entry.
    for (int i = 1; i <= kLater; ++i) order[{KeyHash("n" + std::to_string(i)) & 255u, kKeys + i}] = "n" + std::to_string(i);
    std::vector<std::string> grown;
    for (const auto& entry : order) grown.push_back(entry.second);
    const bool k3Kept = std::find(kept.begin(), kept.end(), "k3") != kept.end();
    const bool k4Kept = std::find(kept.begin(), kept.end(), "k4") != kept.end();

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The whole order is expected twice: from the first walk and from the one that deletes as it
    // goes.
    ExpectLogLines(run, {Joined(whole), Joined(whole), "undefined", Joined(kept), Joined(grown),
                         "size " + std::to_string(kKeys / 3 + kLater), k3Kept ? "k3 3" : "k3 undefined",
                         k4Kept ? "k4 4" : "k4 undefined", "n17 17"});
}

// A w x h picture, clear but for one opaque pixel.
std::vector<uint8_t> OnePixel(int w, int h, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    // Zero bytes make every pixel fully transparent, so the one set below decides both the box and
    // the precise mask.
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 0);
    // Rows are w pixels long with four bytes to a pixel: in a 4 x 4 picture (3, 2) starts at byte
    // (2 * 4 + 3) * 4 = 44.
    uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 0xFF;
    return EncodePng(w, h, rgba);
}

// Grows a sprite from two single-pixel pictures and checks each frame by its colour on a surface
// and its mask in collisions, then checks the box after a custom mask and after a change of alpha.
TEST(SizesRunner, ASpriteGrownOneFrameAtATimeKeepsEveryFramesPixelsBoxAndMasks)
{
    BytecodeGame game;
    // 4 x 4, transparent, with precise masks.
    const auto sprite = [&game](const std::string& name, std::vector<uint8_t> png) {
        const int page = game.AddTexturePage(std::move(png));
        const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
        SpriteRecord record;
        record.name = name;
        record.width = record.height = 4;
        // The record's box covers the whole picture. After the merges the bottom is expected to be
        // 2, not 3, so the box must have come from the pixels.
        record.bboxRight = record.bboxBottom = 3;
        record.transparent = record.precise = true;
        return game.AddSprite(std::move(record), {entry});
    };
    const int red = sprite("sRed", OnePixel(4, 4, 0, 0, 0xFF, 0, 0));
    // The two pixels share neither a column nor a row, so a frame that was swapped, repeated or
    // shifted shows up in the probes.
    const int green = sprite("sGreen", OnePixel(4, 4, 3, 2, 0, 0xFF, 0));
    const int shows = game.AddObject("oShows");
    Code& c = game.AddCode("gml_RoomCC_rm_sizes_0_Create");
    Script s(c);
    // Merging changes its first sprite, so it is done on a duplicate. The other two duplicates are
    // the sources of the merges.
    s.Keep("d", "sprite_duplicate", {S::R(red)});
    s.Keep("g", "sprite_duplicate", {S::R(green)});
    s.Keep("r", "sprite_duplicate", {S::R(red)});
    // Frames red, green, red, green: each merge adds one.
    for (const char* one : {"g", "r", "g"}) s.Do("sprite_merge", {S::G("d"), S::G(one)});
    const auto report = [&](const std::string& label) {
        s.Call("sprite_get_number", {S::G("d")});
        PrintLabelled(c, label + " frames ");
        for (const char* side : {"left", "top", "right", "bottom"}) {
            s.Call(std::string("sprite_get_bbox_") + side, {S::G("d")});
            PrintLabelled(c, label + " " + side + " ");
        }
    };
    // The box has to hold (0, 0) from the red frames and (3, 2) from the green ones: left 0, top
    // 0, right 3, bottom 2.
    report("grown");
    // Each frame drawn 4 pixels further right.
    s.Keep("surf", "surface_create", {S::R(20), S::R(4)});
    s.Do("surface_set_target", {S::G("surf")});
    // The surface is cleared first, so that a place no frame has coloured reads as 0.
    s.Do("draw_clear_alpha", {S::R(0), S::R(0)});
    // Frame 1 starts at x = 4, so its green pixel lands at 4 + 3 = 7, and that of frame 3 at 12 +
    // 3 = 15. The red ones land at 0 and 8.
    for (int f = 0; f < 4; ++f) s.Do("draw_sprite", {S::G("d"), S::R(f), S::R(4 * f), S::R(0)});
    s.Do("surface_reset_target", {});
    // Red reads as 255 and green as 65280, red being the low byte. The last two places are where
    // frame 1 would show red and frame 0 green if their pictures were exchanged.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {7, 2}, {8, 0}, {15, 2}, {4, 0}, {3, 2}}) {
        s.Call("surface_getpixel", {S::G("surf"), S::R(x), S::R(y)});
        PrintLabelled(c, "pixel " + std::to_string(x) + "," + std::to_string(y) + " ");
    }
    // The precise masks, frame by frame, through an instance that shows the sprite.
    s.Keep("inst", "instance_create", {S::R(100), S::R(100), S::R(shows)});
    s.Do("variable_instance_set", {S::G("inst"), S::T("sprite_index"), S::G("d")});
    for (int f = 0; f < 4; ++f) {
        s.Do("variable_instance_set", {S::G("inst"), S::T("image_index"), S::R(f)});
        // The instance stands at (100, 100), so the two points meet the red and the green pixel.
        // Each frame must be hit at one of them and missed at the other.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 100}, {103, 102}}) {
            s.Call("collision_point", {S::R(x), S::R(y), S::R(shows), S::R(1), S::R(0)});
            // The collision answers with an instance, so comparing it with the one created turns a
            // hit into 1 and a miss into 0.
            c.PushVar(kGlobal, "inst").Compare(kEqual);
            c.Asm().Op(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE);
            PrintLabelled(c, "frame " + std::to_string(f) + " at " + std::to_string(x) + "," + std::to_string(y) + " ");
        }
    }
    // A custom mask, then one more merge, which makes every frame again.
    s.Do("sprite_collision_mask", {S::G("d"), S::R(0), S::R(2), S::R(1), S::R(1), S::R(2), S::R(2), S::R(0), S::R(0)});
    // The box is now the one given by hand, 1, 1, 2, 2, while the frame count stays at 4.
    report("masked");
    s.Do("sprite_merge", {S::G("d"), S::G("r")});
    // The fifth frame brings the box back to what the pixels give, 0, 0, 3, 2: the box set by hand
    // does not survive the merge.
    report("merged again");
    // New alpha changes the pixels of every frame behind the box's back: the
    // next merge's box is the one the frames give afresh.
    s.Do("sprite_set_alpha_from_sprite", {S::G("d"), S::G("g")});
    s.Do("sprite_merge", {S::G("d"), S::G("g")});
    const std::vector<std::string> sides{"left", "top", "right", "bottom"};
    // The box is stored straight after the merge, before the mode changes below have it worked out
    // again.
    for (const std::string& side : sides) s.Keep("merged_" + side, "sprite_get_bbox_" + side, {S::G("d")});
    // Switching to the full-image mode and back to the automatic one makes the box be derived anew
    // from the frames, for comparison with the stored sides.
    s.Do("sprite_set_bbox_mode", {S::G("d"), S::R(1)});
    s.Do("sprite_set_bbox_mode", {S::G("d"), S::R(0)});
    for (const std::string& side : sides) {
        s.Call("sprite_get_bbox_" + side, {S::G("d")});
        c.PushVar(kGlobal, "merged_" + side).Compare(kEqual);
        c.Asm().Op(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE);
        PrintLabelled(c, "new alpha " + side + " ");
    }
    c.CallAndDrop("game_end", 0);
    game.AddRoom("rm_sizes", c.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"grown frames 4", "grown left 0", "grown top 0", "grown right 3", "grown bottom 2",
                         "pixel 0,0 255", "pixel 7,2 65280", "pixel 8,0 255", "pixel 15,2 65280", "pixel 4,0 0",
                         "pixel 3,2 0", "frame 0 at 100,100 1", "frame 0 at 103,102 0", "frame 1 at 100,100 0",
                         "frame 1 at 103,102 1", "frame 2 at 100,100 1", "frame 2 at 103,102 0", "frame 3 at 100,100 0",
                         "frame 3 at 103,102 1", "masked frames 4", "masked left 1", "masked top 1", "masked right 2",
                         "masked bottom 2", "merged again frames 5", "merged again left 0", "merged again top 0",
                         "merged again right 3", "merged again bottom 2", "new alpha left 1", "new alpha top 1",
                         "new alpha right 1", "new alpha bottom 1"});
}

// Adding points one at a time must end in the same curve as deriving it from all of them at once.
// No expected numbers are written down: the two paths are compared with each other inside the
// game.
TEST(SizesRunner, AClosedSmoothPathGrownPointByPointIsTheWholeDerivation)
{
    BytecodeGame game;
    Code& c = game.AddCode("gml_RoomCC_rm_sizes_0_Create");
    Script s(c);
    // Closed (the default) and smooth, point by point; its copy derives afresh.
    s.Keep("p", "path_add", {});
    s.Do("path_set_kind", {S::G("p"), S::R(1)});
    s.Do("path_set_precision", {S::G("p"), S::R(6)});
    // The remainders scatter the points without random numbers, so every run has the same path:
    // point 1 is at (37, 19.61) with speed 29. Every seventh point, starting with the first, has
    // speed 0.
    for (int i = 0; i < 60; ++i) {
        const double speed = i % 7 == 0 ? 0 : (i * 29) % 300;
        s.Do("path_add_point", {S::G("p"), S::R((i * 37) % 200), S::R(((i * 53) % 150) * 0.37), S::R(speed)});
    }
    s.Keep("whole", "path_add", {});
    s.Do("path_assign", {S::G("whole"), S::G("p")});
    // Calls the function on both paths with the same further arguments. Both answers stay on the
    // stack for the comparison, which prints 1 when they agree.
    const auto same = [&](const std::string& label, const std::string& function, std::vector<S::Push> extra) {
        std::vector<S::Push> grown{S::G("p")}, fresh{S::G("whole")};
        grown.insert(grown.end(), extra.begin(), extra.end());
        fresh.insert(fresh.end(), extra.begin(), extra.end());
        s.Call(function, grown);
        s.Call(function, fresh);
        c.Compare(kEqual);
        c.Asm().Op(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE);
        PrintLabelled(c, label + " ");
    };
    same("length", "path_get_length", {});
    same("time", "path_get_time", {S::R(1)});
    // The positions run from the start to just short of the end. The expected lines below repeat
    // this list and the order x, y, speed, so the two loops must change together.
    for (const double t : {0.0, 0.13, 0.5, 0.77, 0.999}) {
        same("x at " + std::to_string(t), "path_get_x", {S::R(t)});
        same("y at " + std::to_string(t), "path_get_y", {S::R(t)});
        same("speed at " + std::to_string(t), "path_get_speed", {S::R(t)});
    }
    c.CallAndDrop("game_end", 0);
    game.AddRoom("rm_sizes", c.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    std::vector<std::string> lines{"length 1", "time 1"};
    for (const double t : {0.0, 0.13, 0.5, 0.77, 0.999}) {
        // The labels use std::to_string in both places, so 0.13 is written 0.130000 on either
        // side.
        for (const char* what : {"x", "y", "speed"}) lines.push_back(std::string(what) + " at " + std::to_string(t) + " 1");
    }
    ExpectLogLines(run, lines);
}

}  // namespace
