/*
 * Builds the game that the object tests load: event and script functions that record their runs in
 * Log(), the code table that names them, and the object, script and time line records that refer
 * to them. Spec() fills the table at the indices of the Code enum, and Container() puts the same
 * indices into its records, so the two must stay in step. Spec() also resets the recursion
 * counter, which would otherwise carry over from one test to the next.
 */
#include "tests/object/fixture_game.h"

#include "runner/script/value.h"

namespace fixture {
namespace {

// Logs the event object and not self's own object, so a run inherited from a child can be told
// from the child's own event.
void BaseStep(CInstance*, CInstance*) { Log().push_back("base step, event_object " + std::to_string(Current_Event_Object)); }

void GrandStep(CInstance* self, CInstance* other)
{
    // Logged before the inherited call, so the child's line comes first in the log.
    Log().push_back("grandchild step, event_object " + std::to_string(Current_Event_Object));
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    F_EventInherited(result, self, other, 0, nullptr);
}

void HeroHitsWall(CInstance*, CInstance* other) { Log().push_back("hero hits object " + std::to_string(other->m_objectIndex)); }

// Counts the nested runs of Recurse; it is not lowered on the way out, so the last line logged
// carries the total.
int g_depth = 0;
void Recurse(CInstance* self, CInstance* other)
{
    ++g_depth;
    Log().push_back("recurse " + std::to_string(g_depth));
    Event_Perform(self, other, ev_other, ev_user0);
}

void SpawnerStep(CInstance* self, CInstance*)
{
    Log().push_back("spawner step " + std::to_string(self->m_id));
    // Only the first spawner, alone in its room, spawns: the room's count
    // says so, where a flag kept between calls would outlive the test.
    if (Game()->Room().m_count == 1) Game()->Create(oSpawner);
}

void ChangerStep(CInstance* self, CInstance*)
{
    // Logged once per run, before either change, so a second run of the step in the same stage
    // would show as a second line.
    Log().push_back("changer step");
    self->ChangeObject(oTarget1);
    self->ChangeObject(oTarget2);
}

void PlainStep(CInstance* self, CInstance*) { Log().push_back("plain step of " + std::to_string(self->m_objectIndex)); }

RValue& ScriptAdd(CInstance*, CInstance*, RValue& result, int argc, RValue** args)
{
    double sum = 0;
    // Reads val without looking at the kind, so the arguments must be reals. The log drops the
    // fraction while the result keeps it: 2.5 and 1 return 3.5 and log "script add 3".
    for (int i = 0; i < argc; ++i) sum += args[i]->val;
    result = RValue_MakeReal(sum);
    Log().push_back("script add " + std::to_string(static_cast<int>(sum)));
    return result;
}

void Moment(CInstance*, CInstance*) { Log().push_back("moment " + std::to_string(Current_Event_Number)); }

RValue& TraceScript(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    TestFrame frame("cvl_Script_scr_trace");
    frame.Line(7);
    Log().push_back(StackTrace_Format());
    return result;
}

void TraceEvent(CInstance* self, CInstance* other)
{
    TestFrame frame("cvl_Object_oBase_Draw_0");
    frame.Line(3);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // Called directly and not through a script lookup, so the two TestFrame objects alone make up
    // the chain.
    TraceScript(self, other, result, 0, nullptr);
}

ObjectRecord MakeObject(const std::string& name, int32_t parent, std::vector<std::vector<ObjectEventRecord>> lists = {})
{
    ObjectRecord record;
    record.name = name;
    record.parent = parent;
    record.eventLists = std::move(lists);
    return record;
}

// Event lists with one event of the given type.
std::vector<std::vector<ObjectEventRecord>> OneEvent(int type, uint32_t sub, int32_t code)
{
    // One list per event type, 13 in all, with the type as index and no range check, so type must
    // lie from 0 to 12.
    std::vector<std::vector<ObjectEventRecord>> lists(13);
    lists[static_cast<size_t>(type)].push_back(ObjectEventRecord{sub, {code}});
    return lists;
}

}  // namespace

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

TestGame*& Game()
{
    static TestGame* game = nullptr;
    return game;
}

TestGameSpec Spec()
{
    // The counter is a file-level variable that outlives a test, so each new game starts it at 0.
    g_depth = 0;
    TestGameSpec spec;
    spec.code.resize(kCodeCount);
    auto event = [&](Code at, const char* name, PFUNC_EVENT fn) {
        spec.code[at].name = name;
        spec.code[at].event = fn;
    };
    event(cBaseStep, "cvl_Object_oBase_Step_0", BaseStep);
    event(cGrandStep, "cvl_Object_oGrandChild_Step_0", GrandStep);
    event(cHeroHitsWall, "cvl_Object_oHero_Collision_3", HeroHitsWall);
    event(cRecurse, "cvl_Object_oRecurse_Other_10", Recurse);
    event(cSpawnerStep, "cvl_Object_oSpawner_Step_0", SpawnerStep);
    event(cChangerStep, "cvl_Object_oChanger_Step_0", ChangerStep);
    event(cPlainStep, "cvl_Object_oTarget_Step_0", PlainStep);
    // Scripts fill the script field and not event, so the helper above does not serve them.
    spec.code[cScriptAdd].name = "cvl_Script_scr_add";
    spec.code[cScriptAdd].script = ScriptAdd;
    event(cMoment, "cvl_Timeline_tlMoment", Moment);
    event(cTraceEvent, "cvl_Object_oBase_Draw_0", TraceEvent);
    spec.code[cTraceScript].name = "cvl_Script_scr_trace";
    spec.code[cTraceScript].script = TraceScript;
    spec.variables = {"score_x", "player_name", "limpaTextura"};
    spec.builtInVariableRefs = {"x", "not_a_builtin"};
    spec.functionRefs = {"event_inherited", "scr_add", "action_inherited"};
    return spec;
}

std::vector<uint8_t> Container(int formatVersion)
{
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    objects[oBase] = MakeObject("oBase", -100, OneEvent(ev_step, 0, cBaseStep));
    // Works because OneEvent made all 13 lists; an object built without events, such as oWall, has
    // none to index.
    objects[oBase]->eventLists[ev_draw].push_back(ObjectEventRecord{0, {cTraceEvent}});
    objects[oChild] = MakeObject("oChild", oBase);
    objects[oGrandChild] = MakeObject("oGrandChild", oChild, OneEvent(ev_step, 0, cGrandStep));
    objects[oWall] = MakeObject("oWall", -100);
    objects[oBrick] = MakeObject("oBrick", oWall);
    objects[oHero] = MakeObject("oHero", -100, OneEvent(ev_collision, oWall, cHeroHitsWall));
    objects[oRecurse] = MakeObject("oRecurse", -100, OneEvent(ev_other, ev_user0, cRecurse));
    objects[oSpawner] = MakeObject("oSpawner", -100, OneEvent(ev_step, 0, cSpawnerStep));
    objects[oChanger] = MakeObject("oChanger", -100, OneEvent(ev_step, ev_step_end, cChangerStep));
    objects[oTarget1] = MakeObject("oTarget1", -100, OneEvent(ev_step, 0, cPlainStep));
    objects[oTarget2] = MakeObject("oTarget2", -100, OneEvent(ev_step, 0, cPlainStep));
    // 500 lies beyond the 12 objects, so a walk up the parents has to stop at an index that names
    // nothing.
    objects[oOrphan] = MakeObject("oOrphan", 500);
    // The moments at 0, 3 and 5 share one code entry, so the log tells them apart by the event
    // number that Moment prints.
    TimeLineRecord timeLine{"tlMoments", {{0, {cMoment}}, {3, {cMoment}}, {5, {cMoment}}}};
    return TestGame_Container(objects, {timeLine}, {ScriptRecord{"scr_add", cScriptAdd}}, formatVersion);
}

}  // namespace fixture
