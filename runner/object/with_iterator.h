#pragma once
// The `with` statement of compiled code, and the collector's entry points.
//
// WithIterator_Begin collects the target's instances into a list whose first
// entry is null, makes the last collected instance self at once and the former
// self other; WithIterator_Next steps backwards through the list, so the body
// runs for the last instance first and then back to the first. Instances of
// an object target are gathered on the with-ring, which drops duplicates: an
// instance met twice is visited once, at the place of its last addition.
// Self and other are the objects code runs for, which need not be instances
// (the global object of global initialisation): the targets self and other
// hand them on as they are, and none of them is read.
//
// The collector runs only when the game's header turns the object runtime on;
// until that runtime exists the entry points keep their API and collect
// nothing.

#include <cstdint>

#include "runner/object/instance.h"
#include "runner/script/garbage_collector.h"

struct WithIterator {
    ZBObjectBase* m_savedSelf = nullptr;
    ZBObjectBase* m_savedOther = nullptr;
    CInstance** m_list = nullptr;
    CInstance** m_cursor = nullptr;
};

int WithIterator_Begin(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other, int32_t target);
bool WithIterator_Next(WithIterator* iterator, ZBObjectBase** self);
void WithIterator_End(WithIterator* iterator, ZBObjectBase** self, ZBObjectBase** other);

// The ring: emptied, appended to (an instance already on it moves to the
// end; AddCheck tells whether it was on it), walked from its first instance
// through m_ringNext.
void WithRing_Reset();
void WithRing_Add(CInstance* instance);
bool WithRing_AddCheck(CInstance* instance);
void WithRing_Remove(CInstance* instance);
CInstance* WithRing_First();

// The collector (disabled unless the header's script-object flag is set;
// the switch and the context stack live with the values).
bool GC_Collect();
void GC_DisposeAll();
void GC_ResetGenerations();

// Compiled-code helper: runs body(self, other) for every instance of the target.
template <typename Body>
void With(CInstance*& self, CInstance*& other, int32_t target, Body body)
{
    ZBObjectBase* runSelf = self;
    ZBObjectBase* runOther = other;
    WithIterator iterator;
    if (WithIterator_Begin(&iterator, &runSelf, &runOther, target) > 0) {
        do {
            self = Instance_Of(runSelf);
            other = Instance_Of(runOther);
            body(self, other);
        } while (WithIterator_Next(&iterator, &runSelf));
    }
    WithIterator_End(&iterator, &runSelf, &runOther);
    self = Instance_Of(runSelf);
    other = Instance_Of(runOther);
}
