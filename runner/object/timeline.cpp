/*
 * Keeps each time line's moments in two parallel arrays sorted by time, and runs them for the
 * active instances. Loading and editing go through FindMoment and Insert, which hold the order
 * that the searches rely on. HandleTimeLines turns an instance's position and speed into a range
 * of moment indexes, and Event_PerformTimeLineMoment runs each one as a script or an event. The
 * position is advanced only after the range has run, and only if no moment moved it.
 */
#include "runner/object/timeline.h"

#include <algorithm>

#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/byte_reader.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/script/value.h"

namespace {

// Tells by the lowest bit alone. An empty entry, 0, also answers false, so callers test for 0
// before treating the entry as an event.
bool IsScript(uintptr_t entry) { return (entry & 1u) != 0; }

// Script 3 becomes 7, and 7 >> 1 gives 3 back. The step through uint32_t keeps a negative index
// from being sign-extended before it is doubled.
uintptr_t ScriptWord(int32_t script) { return static_cast<uintptr_t>(static_cast<uint32_t>(script)) * 2 + 1; }

}  // namespace

CTimeLine::~CTimeLine() { Clear(); }

// Frees an event the time line owns; scripts and 0 own nothing. The slot keeps its old value, so
// the caller must overwrite or erase it at once, or a later Clear would delete the event again.
void CTimeLine::Drop(uintptr_t entry)
{
    if (entry != 0 && !IsScript(entry)) delete reinterpret_cast<CEvent*>(entry);
}

uintptr_t CTimeLine::GetMomentEvent(int i) const
{
    return i >= 0 && i < GetMomentCount() ? m_events[static_cast<size_t>(i)] : 0;
}

// Out of range gives 0, which is also a valid time, so the result cannot tell a missing moment
// from one at step 0.
int32_t CTimeLine::GetMomentTime(int i) const
{
    return i >= 0 && i < GetMomentCount() ? m_times[static_cast<size_t>(i)] : 0;
}

int CTimeLine::FindMoment(int32_t time) const
{
    auto at = std::lower_bound(m_times.begin(), m_times.end(), time);
    return at != m_times.end() && *at == time ? static_cast<int>(at - m_times.begin()) : -1;
}

// The first moment at or after the position, or the count when there is none. With times 0, 10,
// 20: position 10 gives 1, 10.5 gives 2 and 21 gives 3.
int CTimeLine::NextMoment(double position) const
{
    if (m_times.empty()) return 0;
    for (int i = 0; i < GetMomentCount(); ++i) {
        if (m_times[static_cast<size_t>(i)] >= position) return i;
    }
    return GetMomentCount();
}

// The last moment at or before the position, or -1 when there is none. With times 0, 10, 20:
// position 10 gives 1, 9.5 gives 0 and -1 gives -1.
int CTimeLine::PrevMoment(double position) const
{
    int found = -1;
    for (int i = 0; i < GetMomentCount(); ++i) {
        if (m_times[static_cast<size_t>(i)] <= position) found = i;
    }
    return found;
}

// The time must not be present yet; callers check with FindMoment first, as nothing here prevents
// a duplicate.
void CTimeLine::Insert(int32_t time, uintptr_t entry)
{
    auto at = std::lower_bound(m_times.begin(), m_times.end(), time);
    // Taken as a number before the first insert, which invalidates the iterator. The same index
    // then keeps both arrays in step.
    const auto index = at - m_times.begin();
    m_times.insert(at, time);
    m_events.insert(m_events.begin() + index, entry);
}

// A time that already has a moment keeps its entry; SetMomentScript is the one that replaces, and
// it adds nothing.
void CTimeLine::AddMomentScript(int32_t time, int32_t script)
{
    if (FindMoment(time) < 0) Insert(time, ScriptWord(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script)
{
    const int i = FindMoment(time);
    if (i < 0) return;
    Drop(m_events[static_cast<size_t>(i)]);
    m_events[static_cast<size_t>(i)] = ScriptWord(script);
}

void CTimeLine::AddMomentEvent(int32_t time, CEvent* event)
{
    const int i = FindMoment(time);
    if (i >= 0) {
        Drop(m_events[static_cast<size_t>(i)]);
        m_events[static_cast<size_t>(i)] = reinterpret_cast<uintptr_t>(event);
        return;
    }
    Insert(time, reinterpret_cast<uintptr_t>(event));
}

void CTimeLine::ClearMoment(int32_t time)
{
    const int i = FindMoment(time);
    if (i < 0) return;
    Drop(m_events[static_cast<size_t>(i)]);
    m_events.erase(m_events.begin() + i);
    m_times.erase(m_times.begin() + i);
}

void CTimeLine::Clear()
{
    for (uintptr_t entry : m_events) Drop(entry);
    m_events.clear();
    m_times.clear();
}

// Stops at the first event that fails; script and empty entries have nothing to compile here.
bool CTimeLine::Compile()
{
    // The moments name themselves in reports while they compile; a failure's
    // report names it, code that runs after a success names its own.
    const int32_t savedType = Current_Event_Type;
    const int32_t savedNumber = Current_Event_Number;
    Current_Event_Type = EVENT_TYPE_TIMELINE;
    for (int i = 0; i < GetMomentCount(); ++i) {
        Current_Event_Number = m_times[static_cast<size_t>(i)];
        const uintptr_t entry = m_events[static_cast<size_t>(i)];
        if (entry != 0 && !IsScript(entry) && !reinterpret_cast<CEvent*>(entry)->Compile()) return false;
    }
    Current_Event_Type = savedType;
    Current_Event_Number = savedNumber;
    return true;
}

bool CTimeLine::LoadFromChunk(const uint8_t* container, size_t size, uint32_t entry, std::string* error)
{
    // Loading replaces what was there. A failure further down leaves the moments read so far in
    // place.
    Clear();
    auto fail = [&](uint64_t at) {
        if (error != nullptr) *error = "a time-line entry field at offset " + std::to_string(at) + " lies outside the container";
        return false;
    };
    const ByteReader reader(container, size);
    uint32_t count = 0;
    // Offsets are widened to 64 bits before adding, so a large entry value cannot wrap round to a
    // small one.
    if (!reader.U32(uint64_t{entry} + 4, count)) return fail(uint64_t{entry} + 4);
    // Each moment takes 8 bytes, so a larger count cannot fit: 80 bytes hold at most 10. This
    // bounds the loop before anything is allocated.
    if (count > size / 8) return fail(uint64_t{entry} + 4);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t at = uint64_t{entry} + 8 + 8 * uint64_t{k};
        uint32_t time = 0, actions = 0, actionCount = 0, action = 0, codeIndex = 0;
        if (!reader.U32(at, time) || !reader.U32(at + 4, actions)) return fail(at);
        auto* event = new CEvent();
        // A moment without actions still gets an event, so it keeps its place and time in the
        // arrays. Otherwise only the first action's code index is read.
        if (actions != 0) {
            if (!reader.U32(actions, actionCount)) {
                delete event;
                return fail(actions);
            }
            if (actionCount > 0 && (!reader.U32(uint64_t{actions} + 4, action) ||
                                    !reader.U32(uint64_t{action} + 32, codeIndex))) {
                delete event;
                return fail(actions);
            }
            if (actionCount > 0) event->LoadFromCodeIndex(static_cast<int32_t>(codeIndex));
        }
        // Times arrive sorted in the data; inserting keeps the arrays sorted
        // and without duplicates whatever the data says.
        AddMomentEvent(static_cast<int32_t>(time), event);
    }
    return true;
}

void Event_PerformTimeLineMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int moment)
{
    // Once a room change is pending the remaining moments do nothing, though HandleTimeLines still
    // advances the position past them.
    if (g_PendingRoom != -1) return;
    CTimeLine* timeLine = TimeLine_Data(timeLineIndex);
    if (timeLine == nullptr) return;
    const uintptr_t entry = timeLine->GetMomentEvent(moment);
    if (entry == 0) return;
    // Restored at the end, so an event that was already running is named correctly again after the
    // moment.
    const int32_t savedType = Current_Event_Type;
    const int32_t savedNumber = Current_Event_Number;
    const int32_t savedObject = Current_Event_Object;
    Current_Event_Object = timeLineIndex;
    Current_Event_Type = EVENT_TYPE_TIMELINE;
    Current_Event_Number = timeLine->GetMomentTime(moment);
    if (IsScript(entry)) {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        Script_Perform(static_cast<int32_t>(entry >> 1), self, other, 0, &result, nullptr);
        RValue_Release(&result);
    } else {
        reinterpret_cast<CEvent*>(entry)->Execute(self, other);
    }
    Current_Event_Type = savedType;
    Current_Event_Number = savedNumber;
    Current_Event_Object = savedObject;
}

void HandleTimeLines()
{
    const uint64_t stamp = g_DispatchCounter++;
    if (Room_ActiveList() == nullptr) return;
    for (CInstance* instance = Room_ActiveList()->m_first; instance != nullptr;) {
        // Read before any moment runs, so the walk does not depend on this instance's link
        // afterwards.
        CInstance* next = instance->m_next;
        CTimeLine* timeLine = instance->Extra().m_timelineIndex >= 0 ? TimeLine_Data(instance->Extra().m_timelineIndex) : nullptr;
        if (!instance->IsLive() || instance->m_creationStamp64 > stamp || !instance->Extra().m_timelineRunning ||
            timeLine == nullptr || timeLine->GetMomentCount() == 0) {
            instance = next;
            continue;
        }
        // A running time line means the instance has its record.
        CInstanceExtra& t = instance->EditExtra();
        // Copied before the moments run: code that changes the index or speed does not alter the
        // range being walked in this step.
        const int32_t index = t.m_timelineIndex;
        const float p = t.m_timelinePosition;
        const float s = t.m_timelineSpeed;
        auto run = [&](int moment) {
            Event_PerformTimeLineMoment(instance, instance, index, moment);
            return t.m_timelinePosition != p;  // a moment moved the position
        };
        bool moved = false;
        if (s > 0.0f) {
            const float end = p + s;
            const int last = timeLine->NextMoment(end);
            // Covers times from p up to but not including end: from 0 at speed 2, moments 0 and 1
            // run and 2 waits for the next step. run stands left of || so that it is still called
            // after an earlier moment has moved the position.
            for (int m = timeLine->NextMoment(p); m < last; ++m) moved = run(m) || moved;
            if (!moved && t.m_timelinePosition == p) t.m_timelinePosition = end;
            t.m_timelinePrevious = p;
        } else if (s < 0.0f) {
            const float end = p + s;
            const int last = timeLine->PrevMoment(end);
            // The mirror image, from p down to but not including end: from 5 at speed -2, moments
            // 5 and 4 run and 3 waits.
            for (int m = timeLine->PrevMoment(p); m > last; --m) moved = run(m) || moved;
            if (!moved && t.m_timelinePosition == p) t.m_timelinePosition = end;
            t.m_timelinePrevious = p;
            // Looping backwards wraps to the last moment's time, which the next step then
            // includes.
            if (t.m_timelineLoop && t.m_timelinePosition < 0.0f) {
                t.m_timelinePosition = static_cast<float>(timeLine->GetMomentTime(timeLine->GetMomentCount() - 1));
            }
            instance = next;
            continue;
        } else {
            // At speed 0 only a position set from elsewhere passes anything: moments from the
            // previous position up to p run once, and then the range is empty.
            const int last = timeLine->NextMoment(p);
            for (int m = timeLine->NextMoment(t.m_timelinePrevious); m < last; ++m) run(m);
            t.m_timelinePrevious = p;
        }
        // Strictly greater, so the last moment is not skipped. With the last at 10, position 10
        // stays, the next step runs that moment, and only 11 wraps to 0.
        if (t.m_timelineLoop &&
            t.m_timelinePosition > static_cast<float>(timeLine->GetMomentTime(timeLine->GetMomentCount() - 1))) {
            t.m_timelinePosition = 0.0f;
        }
        instance = next;
    }
}
