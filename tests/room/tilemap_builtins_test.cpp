// The argument-count answers of the tilemap, tile value and layer element
// built-ins, which a verified bytecode call can never reach: each sets its
// default result first, then reports its own count message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/room/layer_element_builtins.h"
#include "runner/room/tilemap_builtins.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "tests/script/builtin_call.h"

namespace {

// The function table is shared by the whole process, so it is emptied before registration and
// again afterwards. The three groups registered here cover all the names the cases look up.
class ElementBuiltinCounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        FunctionTable_Free();
        LayerElement_RegisterBackgroundSpriteFunctions();
        Tilemap_RegisterFunctions();
        LayerElement_RegisterTileFunctions();
    }
    void TearDown() override { FunctionTable_Free(); }
};

TEST_F(ElementBuiltinCounts, AWrongCountReportsTheBuiltinsMessageAndLeavesItsDefault)
{
    struct Case {
        const char* name;
        int argc;
        double fallback;
        const char* message;
    } const cases[] = {
        {"tile_set_empty", 2, -1, "tile_set_empty() - wrong number of arguments"},
        {"tile_set_index", 1, -1, "tile_set_index() - wrong number of arguments"},
        {"tile_get_index", 0, -1, "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_rotate", 2, -1, "tilemap_tile_get_rotate() - wrong number of arguments"},
        {"tilemap_set", 3, 0, "tilemap_set() - wrong number of arguments\n"},
        {"tilemap_set_at_pixel", 3, 0, "tilemap_set_at_pixel() - wrong number of arguments"},
        {"tilemap_get", 2, -1, "tilemap_get() - wrong number of arguments"},
        {"tilemap_clear", 1, -1, "tilemap_clear() - wrong number of arguments"},
        {"layer_tilemap_create", 5, -1, "layer_tilemap_create() - wrong number of arguments"},
        {"layer_tilemap_exists", 1, 0, "layer_tilemap_exists() - wrong number of arguments"},
        {"draw_tilemap", 2, -1, "draw_tilemap() - wrong number of arguments"},
        {"draw_tile", 4, -1, "draw_tile() - wrong number of arguments"},
        {"tilemap_get_mask", 2, -1, "tilemap_get_mask() - wrong number of arguments"},
        {"layer_background_get_visible", 0, 1, "layer_background_get_visible() - wrong number of arguments"},
        {"layer_background_change", 1, -1, "layer_background_sprite() - wrong number of arguments"},
        {"layer_background_exists", 1, 0, "layer_background_exists() - wrong number of arguments"},
        {"layer_sprite_get_index", 2, -1, "layer_sprite_get_index() - wrong number of arguments"},
        {"layer_sprite_create", 3, -1, "layer_sprite_create() - wrong number of arguments"},
        {"layer_tile_x", 1, -1, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_get_xscale", 0, 1, "\"layer_tile_get_xscale\"() - wrong number of arguments"},
        {"layer_tile_region", 4, -1, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_exists", 3, 0, "layer_tile_exists() - takes one or two parameters"},
        {"layer_instance_get_instance", 0, -4, "layer_instance_get_instance() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a built-in that reports nothing cannot pass on the text left
        // by the one before.
        error_last.clear();
        TRoutine routine = RegisteredRoutine(c.name);
        ASSERT_NE(routine, nullptr);
        // With a count of 0 there is no element behind the pointer, so a built-in has to check the
        // count before it reads an argument.
        std::vector<RValue> args(static_cast<size_t>(c.argc), RValue_MakeReal(0));
        // Starts as undefined, so that the value checked below has to come from the built-in
        // itself.
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        routine(result, nullptr, nullptr, c.argc, args.data());
        EXPECT_EQ(error_last, c.message) << c.name << " with " << c.argc << " arguments";
        EXPECT_EQ(result.val, c.fallback) << c.name << " answers its default";
        RValue_Release(&result);
    }
}

// The counts are accepted ones this time, so each call gets past the count check to the look-up
// itself: tilemap_get receives 3 arguments here, where 2 were refused above. No room has been
// entered, and the built-in must still answer its default, for example -1 for tilemap_get and 1
// for layer_background_get_visible.
TEST_F(ElementBuiltinCounts, WithoutARoomEveryLookUpAnswersItsDefault)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double fallback;
    } const cases[] = {
        {"layer_tilemap_create", {0, 0, 0, 0, 4, 4}, -1}, {"tilemap_get", {0, 0, 0}, -1},
        {"tilemap_set", {0, 1, 0, 0}, 0},                  {"layer_background_get_visible", {0}, 1},
        {"layer_sprite_get_index", {0}, -1},               {"layer_tile_get_x", {0}, 0},
        {"layer_tile_exists", {0}, 0},                     {"layer_instance_get_instance", {0}, -4},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        // Each call gets exactly as many arguments as its row lists, and the count passed below is
        // taken from this vector.
        for (double d : c.args) args.push_back(RValue_MakeReal(d));
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        RegisteredRoutine(c.name)(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        EXPECT_EQ(result.val, c.fallback) << c.name;
        RValue_Release(&result);
    }
}

}  // namespace
