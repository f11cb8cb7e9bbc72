#pragma once
// Time lines: moments (a step count and the code to run when an instance's
// time-line position passes it), kept as two parallel arrays sorted by time
// without duplicates. An entry is an event, or a script written as
// index * 2 + 1 (odd, so it never looks like an event pointer). The stage
// runs, per instance, every moment the position passes in this step's
// interval, so each moment a moving time line passes runs exactly once at
// any speed.

#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // The entry: an event pointer, an odd script word, or 0 out of range.
    uintptr_t GetMomentEvent(int i) const;
    int32_t GetMomentTime(int i) const;
    int GetMomentCount() const { return static_cast<int>(m_times.size()); }
    int FindMoment(int32_t time) const;
    int NextMoment(double position) const;
    int PrevMoment(double position) const;
    void AddMomentScript(int32_t time, int32_t script);
    void SetMomentScript(int32_t time, int32_t script);
    // Adds an event moment (loading and fixtures); takes the event.
    void AddMomentEvent(int32_t time, CEvent* event);
    void ClearMoment(int32_t time);
    void Clear();
    bool Compile();
    // Reads a TMLN entry; false with the reason when it does not fit.
    bool LoadFromChunk(const uint8_t* container, size_t size, uint32_t entry, std::string* error);

private:
    void Insert(int32_t time, uintptr_t entry);
    static void Drop(uintptr_t entry);

    std::vector<uintptr_t> m_events;
    std::vector<int32_t> m_times;
};

void Event_PerformTimeLineMoment(CInstance* self, CInstance* other, int32_t timeLineIndex, int moment);
void HandleTimeLines();
