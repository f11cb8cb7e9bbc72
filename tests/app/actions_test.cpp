// The drag-and-drop actions in bytecode games played by the runner
// executable: motion (relative and absolute), instances, control flow,
// score, lives and health, drawing, particles, sound and the extras, each
// family's results logged and checked; and the relative flag, which each
// event starts without and which an inherited event leaves to its caller.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/audio/wav_image.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using Code = BytecodeGame::Code;

// Colours handed to actions hold red in the low byte and blue in the third: red is 0x0000FF, which
// the first test reads back from image_blend as 255. The pixels read from the saved picture have
// red in the high byte instead, so a square painted with kActionRed is expected there as 0xFF0000.
constexpr int32_t kActionRed = 0x0000FF;
constexpr int32_t kActionBlue = 0xFF0000;

// One step of a case: code that leaves a value on the stack, logged after
// its label.
struct Step {
    // Ends with a space because the value follows straight after it: "relative " and 1 give the
    // log line "relative 1" that the test expects.
    const char* label;
    std::function<void(Code&)> code;
};

// Appends the steps one after another to the same piece of code, so they run in one event and
// later steps see what earlier ones did to the instance and the game. Moving or dropping a step
// can change the results expected of those after it.
void RunSteps(Code& code, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        // The step has to leave just one value on the stack, which the labelled print then uses
        // up. A leftover item would pile up beneath the values of the following steps.
        step.code(code);
        PrintLabelled(code, step.label);
    }
}

// Pushes the values, last first, and calls the action, dropping its result.
Code& Act(Code& c, const std::string& action, std::vector<std::function<void(Code&)>> arguments)
{
    // Going through the list backwards leaves the first argument on top of the stack, where the
    // call looks for it. The lists in the tests can therefore be written in the action's own
    // argument order.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) (*it)(c);
    return c.CallAndDrop(action, static_cast<uint16_t>(arguments.size()));
}
std::function<void(Code&)> N(double value)
{
    // Nothing is emitted when the list of arguments is built, only when the closure is called with
    // the code to write to. The value is captured by copy, since the parameter is gone by then.
    // Object, script and timeline numbers go through here too and so reach the actions as reals.
    return [value](Code& c) { c.PushReal(value); };
}
std::function<void(Code&)> T(const std::string& text)
{
    // Holds its own copy of the text, because the closure outlives the temporary string it is
    // usually made from.
    return [text](Code& c) { c.PushText(text); };
}

TEST(Actions, EachFamilyActsOnTheRunnerAsItsTableSays)
{
    BytecodeGame game;
    Code& childCreate = game.AddCode("gml_Object_oChild_Create_0");
    // Being the create event, this logs what the creating action had already set by the time the
    // event ran. For action_create_object_motion with place (1, 2), speed 2 and direction 180 the
    // line must read "child at 1 2 speed 2 direction 180"; an action that set the motion
    // afterwards would show zeros. The numbers pass through string first, so that Add joins texts.
    childCreate.PushText("child at ").PushBuiltin("x").Call("string", 1).Add().PushText(" ").Add();
    childCreate.PushBuiltin("y").Call("string", 1).Add().PushText(" speed ").Add();
    childCreate.PushBuiltin("speed").Call("string", 1).Add().PushText(" direction ").Add();
    childCreate.PushBuiltin("direction").Call("string", 1).Add().PrintTop();
    const int child = game.AddObject("oChild", {{ev_create, 0, childCreate.Index()}});

    // Destroyed twice by its own create event: its destroy event runs once.
    Code& doomedCreate = game.AddCode("gml_Object_oDoomed_Create_0");
    doomedCreate.CallAndDrop("action_kill_object", 0).CallAndDrop("action_kill_object", 0);
    Code& doomedDestroy = game.AddCode("gml_Object_oDoomed_Destroy_0");
    doomedDestroy.Print("doomed destroyed");
    const int doomed = game.AddObject("oDoomed", {{ev_create, 0, doomedCreate.Index()}, {ev_destroy, 0, doomedDestroy.Index()}});

    Code& sum = game.AddCode("gml_Script_scr_sum");
    // Adds the first and fifth arguments and the argument count. The step that runs it passes 1 to
    // 5 after the script's number, so the result is 1 + 5 + 5 = 11, which also shows that the
    // script's own number is not counted as an argument.
    sum.PushBuiltin("argument0").PushBuiltin("argument4").Add().PushBuiltin("argument_count").Add().Ret();
    const int script = game.AddScript("scr_sum", sum.Index());
    Code& bad = game.AddCode("gml_Script_scr_bad");
    // The values are pushed by hand, last first, so action_move gets the text "1" as its
    // directions and 1 as its speed. That text is too short for it and raises an error, yet the
    // script carries on to return -1, which the step "failing script " logs.
    bad.PushInt(1).PushText("1").CallAndDrop("action_move", 2).PushInt(-1).Ret();
    const int badScript = game.AddScript("scr_bad", bad.Index());
    Code& moment = game.AddCode("gml_Timeline_tl_one_0");
    moment.Print("moment");
    // The moment lies at 100 while the step "timeline running " starts the time line at 5 and a
    // later step stops it, so the word "moment" must be absent from the log.
    const int timeline = game.AddTimeLine("tl_one", {{100, moment.Index()}});

    Code& noLives = game.AddCode("gml_Object_oApp_Other_6");
    // The handler runs inside the action that brings the lives to 0, not after the event: its line
    // is expected before the step's own "lives 3 then 0 0". The health handler below likewise logs
    // before "health 5 minus 10 -5".
    noLives.Print("no more lives");
    Code& noHealth = game.AddCode("gml_Object_oApp_Other_9");
    noHealth.Print("no more health");

    Code& create = game.AddCode("gml_Object_oApp_Create_0");
    const auto var = [](const char* name) { return [name](Code& c) { c.PushBuiltin(name); }; };
    const auto alarm = [](int16_t i) { return [i](Code& c) { c.PushIndex(i).PushBuiltinArray("alarm"); }; };
    const auto count = [](int object) { return [object](Code& c) { c.PushInt(object).Call("instance_number", 1); }; };
    // The counterpart of Act for actions that answer something: it pushes in the same reversed
    // order but uses Call, so the result stays on the stack as the step's value.
    const auto test = [](const std::string& action, std::vector<std::function<void(Code&)>> arguments) {
        return [action, arguments](Code& c) {
            for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) (*it)(c);
            c.Call(action, static_cast<uint16_t>(arguments.size()));
        };
    };
    // Emits two pieces of code in order. The first must leave the stack as it found it, as act
    // does by dropping the result, and the second must leave the value to log. Nesting it in
    // either place chains more than two pieces.
    const auto then = [](std::function<void(Code&)> first, std::function<void(Code&)> value) {
        return [first, value](Code& c) {
            first(c);
            value(c);
        };
    };
    const auto act = [](const std::string& action, std::vector<std::function<void(Code&)>> arguments) {
        return [action, arguments](Code& c) { Act(c, action, arguments); };
    };
    // The steps share one event, so the relative flag set by the first holds until a step clears
    // it. With it on, alarm 0 goes from 20 to 50, an unset alarm counts as 0 and becomes 30, and
    // two scores of 10 make the 20 that action_if_score tests much later. The health step turns
    // the flag off to set 5 exactly, then on again to add -10 and reach -5. The dice get 1 and 0.5
    // sides, so that their outcome does not hang on chance.
    const std::vector<Step> steps = {
        // Relative motion: the instance starts at (100, 50).
        {"relative ", then(act("action_set_relative", {N(1)}), var("argument_relative"))},
        {"moved to x ", then(act("action_move_to", {N(10), N(0)}), var("x"))},
        {"alarm 20 plus 30 ", then([](Code& c) { c.PushInt(20).PushIndex(0).PopBuiltinArray("alarm"); },
                                   then(act("action_set_alarm", {N(30), N(0)}), alarm(0)))},
        {"unset alarm plus 30 ", then(act("action_set_alarm", {N(30), N(1)}), alarm(1))},
        {"hspeed twice 3 ", then(act("action_set_hspeed", {N(3)}), then(act("action_set_hspeed", {N(3)}), var("hspeed")))},
        {"score twice 10 ", then(act("action_set_score", {N(10)}), then(act("action_set_score", {N(10)}), var("score")))},
        {"health 5 minus 10 ", then(act("action_set_relative", {N(0)}),
                                    then(act("action_set_health", {N(5)}),
                                         then(act("action_set_relative", {N(1)}),
                                              then(act("action_set_health", {N(-10)}), var("health")))))},
        {"created relative ", then(act("action_create_object", {N(child), N(3), N(4)}), count(child))},
        // Absolute motion.
        {"absolute ", then(act("action_set_relative", {N(0)}), var("argument_relative"))},
        {"moved to y ", then(act("action_move_to", {N(10), N(20)}), var("y"))},
        {"motion vspeed ", then(act("action_set_motion", {N(90), N(3)}), var("vspeed"))},
        {"stopped speed ", then(act("action_move", {T("000010000"), N(4)}), var("speed"))},
        {"stopped direction ", var("direction")},
        {"bad text speed ", then(act("action_move", {T("11"), N(4)}), var("speed"))},
        {"gravity ", then(act("action_set_gravity", {N(270), N(0.5)}), var("gravity"))},
        {"reversed hspeed ", then(act("action_set_hspeed", {N(2)}), then(act("action_reverse_xdir", {}), var("hspeed")))},
        {"aligned 5 ", test("action_if_aligned", {N(5), N(5)})},
        {"aligned 4 ", test("action_if_aligned", {N(4), N(0)})},
        {"back at start x ", then(act("action_move_start", {}), var("x"))},
        {"snapped x ", then(act("action_snap", {N(16), N(16)}), var("x"))},
        {"snapped y ", var("y")},
        {"stepped x ", then(act("action_linear_step", {N(106), N(48), N(4), N(0)}), var("x"))},
        {"towards speed ", then(act("action_move_point", {N(100), N(148), N(2)}), var("speed"))},
        {"towards direction ", var("direction")},
        // Instances.
        {"created moving ", then(act("action_create_object_motion", {N(child), N(1), N(2), N(2), N(180)}), count(child))},
        {"created missing ", then(act("action_create_object", {N(99), N(0), N(0)}), count(child))},
        {"created from none ", then(act("action_create_object_random", {N(-1), N(-1), N(-1), N(-1), N(0), N(0)}), count(child))},
        {"created at random ", then(act("action_create_object_random", {N(-1), N(child), N(-1), N(-1), N(7), N(8)}), count(child))},
        {"doomed left ", then(act("action_create_object", {N(doomed), N(0), N(0)}), count(doomed))},
        // Control flow.
        {"dice 1 ", test("action_if_dice", {N(1)})},
        {"dice half ", test("action_if_dice", {N(0.5)})},
        {"nearly equal ", test("action_if_variable", {N(1), N(1.00000000001), N(0)})},
        {"a before b ", test("action_if_variable", {T("a"), T("b"), N(1)})},
        {"2 at most 1 ", test("action_if_variable", {N(2), N(1), N(3)})},
        {"three children ", test("action_if_number", {N(child), N(3), N(0)})},
        {"fewer than 4 ", test("action_if_number", {N(child), N(4), N(1)})},
        {"if copies ", test("action_if", {T("kept")})},
        {"script ", test("action_execute_script", {N(script), N(1), N(2), N(3), N(4), N(5)})},
        {"failing script ", test("action_execute_script", {N(badScript), N(0), N(0), N(0), N(0), N(0)})},
        {"no button ", test("action_if_mouse", {N(0)})},
        {"left button ", test("action_if_mouse", {N(1)})},
        {"slept with a redraw ", [](Code& c) {
             // Keeps the starting time in a variable of the instance, because the sleep comes
             // between the two readings and the stack should hold nothing of this step meanwhile.
             c.Call("get_timer", 0).PopVar(kSelf, "before");
             Act(c, "action_sleep", {N(20), N(1)});
             // get_timer counts microseconds while the sleep is given in milliseconds, so 20
             // becomes 20000. The test asks for at least that much, since a sleep may well last
             // longer.
             c.Call("get_timer", 0).PushVar(kSelf, "before").Sub().PushReal(20000).Compare(kGreaterEqual);
             // The comparison leaves a bare bool item on the stack. It is converted to a variable
             // item, the form in which values read from variables arrive at the labelled print.
             c.Asm().Op(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE);
         }},
        {"previous room ", test("action_if_previous_room", {})},
        {"next room ", test("action_if_next_room", {})},
        {"timeline running ", then(act("action_timeline_set", {N(timeline), N(5), N(0), N(1)}), var("timeline_running"))},
        {"timeline loop ", var("timeline_loop")},
        {"timeline position ", var("timeline_position")},
        {"timeline stopped ", then(act("action_timeline_stop", {}), var("timeline_running"))},
        {"sprite alpha ", then(act("action_sprite_colour", {N(kActionRed), N(0.5)}), var("image_alpha"))},
        {"sprite blend ", var("image_blend")},
        {"mirrored xscale ", then(act("action_sprite_transform", {N(2), N(3), N(45), N(3)}), var("image_xscale"))},
        {"mirrored yscale ", var("image_yscale")},
        {"angle ", var("image_angle")},
        // Score, lives and health.
        {"score is 20 ", test("action_if_score", {N(20), N(0)})},
        {"score below 30 ", test("action_if_score", {N(30), N(1)})},
        {"lives 3 then 0 ", then(act("action_set_life", {N(3)}), then(act("action_set_life", {N(0)}), var("lives")))},
        {"lives -1 ", then(act("action_set_life", {N(-1)}), test("action_if_life", {N(-1), N(0)}))},
        {"health above -10 ", test("action_if_health", {N(-10), N(2)})},
        {"caption ", then(act("action_set_caption", {N(1), T("Points: "), N(1), T("Lives: "), N(0), T("HP: ")}),
                          var("caption_score"))},
        {"health shown ", var("show_health")},
        {"lives caption ", var("caption_lives")},
        // Particles: the action system is the game's first.
        {"burst too soon ", then(act("action_partemit_burst", {N(0), N(0), N(5)}), test("part_particles_count", {N(0)}))},
        {"burst ", then(act("action_parttype_create", {N(0), N(0), N(-1), N(1), N(1), N(0)}),
                        then(act("action_parttype_life", {N(0), N(100), N(100)}),
                             then(act("action_partemit_create", {N(0), N(0), N(10), N(20), N(10), N(20)}),
                                  then(act("action_partemit_burst", {N(0), N(0), N(5)}), test("part_particles_count", {N(0)})))))},
        {"cleared ", then(act("action_partsyst_clear", {}), test("part_particles_count", {N(0)}))},
        {"destroyed ", then(act("action_partsyst_destroy", {}), test("part_system_exists", {N(0)}))},
        {"made again ", then(act("action_parttype_life", {N(0), N(10), N(20)}), test("part_system_exists", {N(0)}))},
        {"emitter forgotten ", then(act("action_partsyst_create", {N(5)}),
                                    then(act("action_partemit_stream", {N(0), N(0), N(1)}), test("part_particles_count", {N(0)})))},
        // Extras.
        {"cd present ", test("action_cd_present", {})},
        {"cd playing ", test("action_cd_playing", {})},
        {"toggled ", then(act("action_fullscreen", {N(0)}), test("window_get_fullscreen", {}))},
        {"toggled back ", then(act("action_fullscreen", {N(0)}), test("window_get_fullscreen", {}))},
        {"full screen ", then(act("action_fullscreen", {N(2)}), test("window_get_fullscreen", {}))},
        {"windowed ", then(act("action_fullscreen", {N(1)}), test("window_get_fullscreen", {}))},
        {"hidden cursor ", then(act("action_set_cursor", {N(-1), N(0)}), test("window_get_cursor", {}))},
        {"shown cursor ", then(act("action_set_cursor", {N(-1), N(1)}), test("window_get_cursor", {}))},
        {"web page ", then(act("action_webpage", {T("https://example.com/zorbit")}), N(1))},
        {"not a web page ", then(act("action_webpage", {T("run.sh")}), N(1))},
        {"question ", test("action_if_question", {T("Quit?")})},
        {"message ", then(act("action_message", {T("one#two")}), N(1))},
        {"saved ", then(act("action_save_game", {T("actions.sav")}), test("file_exists", {T("actions.sav")}))},
    };
    RunSteps(create, steps);
    // Comes after the steps in the same event, so the game ends once they have been logged and the
    // run needs no input or time limit of its own.
    create.CallAndDrop("game_end", 0);
    const int app = game.AddObject("oApp", {{ev_create, 0, create.Index()}, {ev_other, 6, noLives.Index()},
                                            {ev_other, 9, noHealth.Index()}});
    const int room = game.AddRoom("rm_start");
    // Gives the first room a successor, so that action_if_next_room answers 1 while
    // action_if_previous_room answers 0. No instance is placed in it.
    game.AddRoom("rm_next");
    // The expected positions build on this place. A relative move by (10, 0) leads to x 110, and a
    // child created there at (3, 4) stands at (113, 54). After the return to the start, snapping
    // to 16 turns (100, 50) into (96, 48), and one linear step of 4 towards x 106 gives 100. From
    // (100, 48) the point (100, 148) lies straight down, hence direction 270.
    game.AddInstance(room, app, 100, 50);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // Messages of the actions stand before the line of the step that caused them. The child count
    // runs 1, 2, stays 2 for the missing object 99 and for a random choice among four times -1,
    // then becomes 3 when one real choice is given; "three children" and "fewer than 4" rest on
    // that. Lines outside this list may lie in between, such as the failing script's own error, so
    // repeats and absences need the separate searches that follow.
    ExpectLogLines(run, {
                            "relative 1",
                            "moved to x 110",
                            "alarm 20 plus 30 50",
                            "unset alarm plus 30 30",
                            "hspeed twice 3 6",
                            "score twice 10 20",
                            "no more health",
                            "health 5 minus 10 -5",
                            "child at 113 54 speed 0 direction 0",
                            "created relative 1",
                            "absolute 0",
                            "moved to y 20",
                            "motion vspeed -3",
                            "stopped speed 0",
                            "stopped direction 0",
                            "Wrong argument to action_move().",
                            "bad text speed 0",
                            "gravity 0.50",
                            "reversed hspeed -2",
                            "aligned 5 1",
                            "aligned 4 0",
                            "back at start x 100",
                            "snapped x 96",
                            "snapped y 48",
                            "stepped x 100",
                            "towards speed 2",
                            "towards direction 270",
                            "child at 1 2 speed 2 direction 180",
                            "created moving 2",
                            "Creating instance for non-existing object: 99",
                            "created missing 2",
                            "created from none 2",
                            "child at 7 8 speed 0 direction 0",
                            "created at random 3",
                            "doomed destroyed",
                            "doomed left 0",
                            "dice 1 1",
                            "dice half 1",
                            "nearly equal 1",
                            "a before b 1",
                            "2 at most 1 0",
                            "three children 1",
                            "fewer than 4 1",
                            "if copies kept",
                            "script 11",
                            "failing script -1",
                            "no button 1",
                            "left button 0",
                            "slept with a redraw 1",
                            "previous room 0",
                            "next room 1",
                            "timeline running 1",
                            "timeline loop 1",
                            "timeline position 5",
                            "timeline stopped 0",
                            "sprite alpha 0.50",
                            "sprite blend 255",
                            "mirrored xscale -2",
                            "mirrored yscale -3",
                            "angle 45",
                            "score is 20 1",
                            "score below 30 1",
                            "no more lives",
                            "lives 3 then 0 0",
                            "lives -1 1",
                            "health above -10 1",
                            "caption Points: ",
                            "health shown 0",
                            "lives caption Lives: ",
                            "The particle emitter must first be created.",
                            "burst too soon 0",
                            "burst 5",
                            "cleared 0",
                            "destroyed 0",
                            "made again 1",
                            "emitter forgotten 0",
                            "cd present 0",
                            "cd playing 0",
                            "toggled 1",
                            "toggled back 0",
                            "full screen 1",
                            "windowed 0",
                            "hidden cursor -1",
                            "shown cursor 0",
                            "web page 1",
                            "Failed to open the webpage.",
                            "not a web page 1",
                            "question 0",
                            "message 1",
                            "saved 1",
                        });
    // A destroy event run by the second call would log its line directly after the first, as the
    // create event prints nothing between the two calls. Searching for the pair therefore finds a
    // repeat that the list of lines lets pass.
    EXPECT_EQ(run.log.find("doomed destroyed\ndoomed destroyed"), std::string::npos)
        << "a second action_kill_object finds the instance already going\n" << run.Describe();
    // The failing script's error, then again as the action's.
    const size_t failed = run.log.find("called from - gml_Script_scr_bad");
    // Has to hold before going on, because the position found is the starting point of the next
    // search.
    ASSERT_NE(failed, std::string::npos) << run.Describe();
    // The same message was already logged for the step with the text "11", so the search starts
    // behind the script's entry. The upper bound two lines on then ties the match to this step and
    // not to something later in the log.
    const size_t again = run.log.find("Wrong argument to action_move().", failed);
    EXPECT_NE(again, std::string::npos) << run.Describe();
    EXPECT_LT(again, run.log.find("failing script -1")) << run.Describe();
    const size_t tooSoon = run.log.find("The particle emitter must first be created.");
    // Starts one character past the first message, which came from the burst before any emitter
    // existed. The second must come from the stream action, called right after
    // action_partsyst_create replaced the system whose emitter had been made earlier.
    EXPECT_NE(run.log.find("The particle emitter must first be created.", tooSoon + 1), std::string::npos)
        << "a new action system forgets its emitters\n" << run.Describe();
    EXPECT_EQ(run.log.find("moment"), std::string::npos) << "the time line was stopped before its moment\n" << run.Describe();
    EXPECT_EQ(run.log.find("no more lives\nno more lives"), std::string::npos)
        << "lives going from 0 to -1 sends nothing\n" << run.Describe();
    // What would go to the desktop or into a message box is looked for in the runner's error
    // output, apart from the game's own log.
    EXPECT_NE(FindLine(run.err, "URL handed to the desktop: https://example.com/zorbit"), std::string::npos) << run.Describe();
    EXPECT_NE(run.err.find("one\ntwo"), std::string::npos) << "the message's '#' breaks its line\n" << run.Describe();
    EXPECT_EQ(run.err.find("run.sh"), std::string::npos) << "only web pages reach the desktop\n" << run.Describe();
}

TEST(Actions, ArgumentRelativeFollowsTheCallingActionAndEveryEventStartsWithoutIt)
{
    BytecodeGame game;
    Code& base = game.AddCode("gml_Object_oBase_Create_0");
    PrintLabelled(base.PushBuiltin("argument_relative"), "parent starts ");
    // The parent turns the flag on for itself after having logged 0, although the child had set it
    // to 1 before calling. The inherited event thus begins with a clear flag of its own instead of
    // taking over the caller's.
    Act(base, "action_set_relative", {N(1)});
    PrintLabelled(base.PushBuiltin("argument_relative"), "parent sets ");
    Code& create = game.AddCode("gml_Object_oChild_Create_0");
    Act(create, "action_set_relative", {N(1)});
    // Runs the parent's create event in the middle of the child's, so both "parent" lines come
    // before "child keeps".
    create.CallAndDrop("action_inherited", 0);
    PrintLabelled(create.PushBuiltin("argument_relative"), "child keeps ");
    // A user event run from inside starts without the flag too.
    create.PushInt(0).CallAndDrop("event_user", 1);
    // Reads the flag through its effect: the user event before it ran with the flag at 0, and the
    // child's must still be 1 afterwards. Then 5 is added to the starting x of 40, giving 45; a
    // flag lost on the way would give 5.
    Act(create, "action_move_to", {N(5), N(0)});
    PrintLabelled(create.PushBuiltin("x"), "child x ");
    // Subtype 10 of the "other" events is user event 0, the one that event_user(0) runs.
    Code& user = game.AddCode("gml_Object_oChild_Other_10");
    PrintLabelled(user.PushBuiltin("argument_relative"), "user event ");
    Code& step = game.AddCode("gml_Object_oChild_Step_0");
    PrintLabelled(step.PushBuiltin("argument_relative"), "next event ");
    // The same call as in the create event, but this event has not set the flag, so the move is
    // absolute and x becomes 5 instead of 50.
    Act(step, "action_move_to", {N(5), N(0)});
    PrintLabelled(step.PushBuiltin("x"), "step x ");
    step.CallAndDrop("game_end", 0);
    const int parent = game.AddObject("oBase", {{ev_create, 0, base.Index()}});
    const int child = game.AddObject("oChild", {{ev_create, 0, create.Index()}, {ev_other, 10, user.Index()},
                                                {ev_step, 0, step.Index()}});
    // Without the parent link action_inherited would find no event to run and the two "parent"
    // lines would be missing. The parent is added first, so its index is known here.
    game.Object(child).parent = parent;
    game.AddInstance(game.AddRoom("rm_start"), child, 40, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"parent starts 0", "parent sets 1", "child keeps 1", "user event 0", "child x 45", "next event 0",
                         "step x 5"});
}

// sndTone (a second of a quiet tone) as sound 0, for the engine the options
// select.
void AddToneSound(BytecodeGame& game, bool newAudio)
{
    constexpr uint32_t kNewAudioOption = 0x4;
    // The bit is set or cleared outright in both cases, so the engine does not depend on what the
    // options hold by default.
    if (newAudio) game.Options().flags |= kNewAudioOption;
    else game.Options().flags &= ~kNewAudioOption;
    game.AddChunks([newAudio](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        // Reserves a list of one pointer and returns a label for its entry. DefineLabel then fixes
        // the entry's address at the current position, so it must come right before the data it
        // points to. The AUDO chunk below does the same for the sound's bytes.
        const std::vector<Label> entries = writer.PutPointerList(1);
        writer.DefineLabel(entries[0]);
        writer.PutStringRef("sndTone");
        writer.PutI32(newAudio ? 101 : 0);
        writer.PutStringRef(".wav");
        writer.PutStringRef("sndTone.wav");
        writer.PutI32(0);
        writer.PutF32(1.0f);
        writer.PutF32(1.0f);
        writer.PutI32(0);
        writer.PutI32(0);
        writer.EndChunk();
        writer.BeginChunk("AGRP");
        writer.PutU32(0);
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        const std::vector<Label> images = writer.PutPointerList(1);
        // 480000 samples at 48000 a second make ten seconds in one channel, far longer than the
        // few steps before the alarm. When the sound is found silent there, it was stopped and did
        // not merely run out. The samples have one constant, low value.
        const std::vector<uint8_t> wav = WavImage(std::vector<int16_t>(480000, 800), 48000);
        writer.DefineLabel(images[0]);
        // The length goes before the bytes, so a reader knows where the image ends.
        writer.PutU32(static_cast<uint32_t>(wav.size()));
        writer.PutBytes(wav);
        writer.EndChunk();
    });
}

TEST(Actions, SoundActionsPlayThroughTheEngineTheGameSelects)
{
    struct Case {
        const char* name;
        bool newAudio;
        std::vector<std::string> lines;
    };
    // Both engines must play and stop sound 0 and answer 0 for the missing sound 7. They differ in
    // what they say about it: the legacy one logs a message for the attempt to play and another
    // for the attempt to stop, which its list expects between "stopped 0" and "missing 0".
    const std::vector<Case> cases = {
        {"newer engine", true, {"playing 1", "stopped 0", "missing 0"}},
        {"legacy sounds", false,
         {"playing 1", "stopped 0", "Trying to play non-existing sound.", "Trying to stop non-existing sound.", "missing 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the chosen engine and the sound entry are part of the
        // game's data.
        BytecodeGame game;
        AddToneSound(game, c.newAudio);
        Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
        Act(create, "action_sound", {N(0), N(1)});
        PrintLabelled(create.PushInt(0).Call("action_if_sound", 1), "playing ");
        Act(create, "action_end_sound", {N(0)});
        // Puts the second half of the test five steps later. Asking in the create event, right
        // after the stop, could still find the fading voice playing.
        create.PushInt(5).PushIndex(0).PopBuiltinArray("alarm");
        // A stopped voice fades out over a few frames.
        Code& later = game.AddCode("gml_Object_oPlayer_Alarm_0");
        PrintLabelled(later.PushInt(0).Call("action_if_sound", 1), "stopped ");
        // Sound 0 is the one sound in the game, so 7 names nothing. Playing and stopping it must
        // leave the event running, as the last line and the game's end come after it.
        Act(later, "action_sound", {N(7), N(0)});
        Act(later, "action_end_sound", {N(7)});
        PrintLabelled(later.PushInt(7).Call("action_if_sound", 1), "missing ");
        later.CallAndDrop("game_end", 0);
        game.AddInstance(game.AddRoom("rm_only"),
                         game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_alarm, 0, later.Index()}}));
        const RunResult run = RunRunner(game.Build());
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, c.lines);
    }
}

TEST(Actions, DrawingActionsPaintTheRoomWhereTheyAreToldRelativeToTheInstance)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 64;
    // A 4 x 4 white picture for the life images.
    const int heart = game.AddPictureSprite("sHeart", 4, 4, EncodePng(4, 4, std::vector<uint8_t>(4 * 4 * 4, 0xFF)));
    Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    // Lives, health and score are set before the first drawing, because the draw event shows their
    // values: three images, a full bar and the text "S42".
    Act(create, "action_set_life", {N(3)});
    Act(create, "action_set_health", {N(100)});
    Act(create, "action_set_score", {N(42)});
    Act(create, "action_replace_sprite", {N(99), T("heart.png"), N(1)});
    // The sprite exists but the file does not, so the picture must stay as it was. The white life
    // images checked later depend on that.
    Act(create, "action_replace_sprite", {N(heart), T("not_here.png"), N(1)});
    // An explosion below the instances, in the middle of the bottom right quarter.
    Act(create, "action_effect", {N(0), N(48), N(48), N(1), N(0xFFFFFF), N(1)});
    Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    Act(draw, "action_colour", {N(kActionRed)});
    // Drawn before the flag is turned on, so it covers (0, 0) to (7, 7) although the instance
    // stands at x 16. Were it relative, pixel (3, 3) would keep the background colour.
    Act(draw, "action_draw_rectangle", {N(0), N(0), N(7), N(7), N(0)});
    // The instance stands at (16, 0): the relative shapes move with it.
    Act(draw, "action_set_relative", {N(1)});
    // With the instance's x of 16 added, the gradient covers x 16 to 47. That leaves x 8 to 15
    // bare, where the test expects background at (12, 3).
    Act(draw, "action_draw_gradient_hor", {N(0), N(0), N(31), N(7), N(kActionRed), N(kActionBlue)});
    // The offset of -16 cancels the instance's x, so the bar starts at the window's left edge and
    // ends at 47 + 16 = 63, its last column.
    Act(draw, "action_draw_health", {N(-16), N(16), N(47), N(23), N(0), N(0)});
    // Starts at x 0 and goes on by the sprite's width of 4, so three lives cover x 0 to 11. The
    // checks at x 1, 5 and 9 each hit one image, and x 13 is where a fourth would be.
    Act(draw, "action_draw_life_images", {N(-16), N(32), N(heart)});
    Act(draw, "action_colour", {N(0xFFFFFF)});
    Act(draw, "action_draw_score", {N(-16), N(40), T("S")});
    Act(draw, "action_set_relative", {N(0)});
    Act(draw, "action_draw_sprite", {N(99), N(0), N(0), N(0)});
    // Taken within the draw event, after the shapes and before the game ends, so the picture holds
    // what has been drawn up to this point.
    Act(draw, "action_snapshot", {T("shot.png")});
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_start");
    game.Room(room).width = 64;
    game.Room(room).height = 64;
    game.Room(room).showColour = true;
    // A grey with three equal bytes reads the same in either byte order, so it can be compared
    // directly with the saved pixels. It also differs from the colours painted on it, which lets
    // the test count painted pixels.
    game.Room(room).colour = 0x808080;
    game.AddInstance(room, painter, 16, 0);

    TempFolder data("zb_action_drawing");
    RunOptions options;
    // The runner puts saved files under this folder, so the snapshot is found where ReadSavedPng
    // looks and the user's own data stays out of the test.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"Trying to replace non-existing resource.", "File does not exist.",
                         "Trying to draw a non-existing sprite."});
    PngPixels shot;
    // The pixel checks below are meaningless without a picture, so the test stops here when it
    // cannot be read.
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", shot)) << run.Describe();
    ExpectPixels(shot, {
                           {3, 3, 0xFF0000, "the absolute red square"},
                           {12, 3, 0x808080, "nothing between the square and the gradient"},
                           {30, 20, 0x00FF00, "a full health bar of bar colours 0 is lime"},
                           {30, 16, 0x000000, "the bar's border, drawn with no back"},
                           {1, 33, 0xFFFFFF, "the first life image"},
                           {5, 33, 0xFFFFFF, "the second, one sprite width on"},
                           {9, 33, 0xFFFFFF, "the third"},
                           {13, 33, 0x808080, "no fourth with three lives"},
                       });
    // Something of the text "S42" and of the explosion shows where each was put.
    const auto painted = [&shot](int x1, int y1, int x2, int y2) {
        // Counts the pixels that differ from the background, with both corners included. Glyph
        // shapes and particle places are not fixed to the pixel, so the test asks whether anything
        // was painted in an area and not what exactly.
        int count = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) count += shot.At(x, y) != 0x808080 ? 1 : 0;
        return count;
    };
    EXPECT_GT(painted(0, 40, 24, 52), 0) << "the score's text";
    // The empty strip keeps the two neighbouring checks apart: what is found above it belongs to
    // the text, and what is found to its right to the explosion.
    EXPECT_EQ(painted(0, 54, 28, 63), 0) << "nothing below the text, left of the explosion";
    EXPECT_GT(painted(40, 40, 56, 56), 0) << "the explosion's particles";
    // The gradient blends across its width: mostly red at its left end,
    // mostly blue at its right.
    const uint32_t left = shot.At(17, 3);
    // One column in from the gradient's right edge at 47, as x 17 is from its left edge at 16.
    const uint32_t right = shot.At(46, 3);
    // The limits leave room for rounding. Over 32 columns the second one has moved about 1.5 / 32
    // of the way, so red is near 243, above 0xE0 (224), and blue near 12, below 0x20 (32). At the
    // right end the two swap places. The shift binds tighter than the mask, so this takes the red
    // byte.
    EXPECT_GT(left >> 16 & 0xFF, 0xE0u) << "left end 0x" << std::hex << left;
    EXPECT_LT(left & 0xFF, 0x20u) << "left end 0x" << std::hex << left;
    EXPECT_GT(right & 0xFF, 0xE0u) << "right end 0x" << std::hex << right;
    EXPECT_LT(right >> 16 & 0xFF, 0x20u) << "right end 0x" << std::hex << right;
}

}  // namespace
