/*
 * Recognises taps, drags, flicks, pinches and rotations from the pressed state and position of the
 * pointer devices. Gesture_Process runs one pass: it updates the touch records, lets the live
 * gestures advance and queue events, dispatches those events, removes finished gestures and then
 * looks for new ones. A fresh press starts as an Unknown, which turns into a Tap or a Drag;
 * two-finger gestures are found from pairs of touch records instead. Gestures, touches, queued
 * events and settings are shared through globals, so the order of the steps in a pass matters.
 */
#include "runner/object/gestures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "runner/core/timing.h"
#include "runner/data/ds_tables.h"
#include "runner/input/input_state.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/input_events.h"
#include "runner/object/instance.h"
#include "runner/object/listed_instances.h"
#include "runner/object/object.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/value.h"

namespace {

constexpr int DEVICES = IO_MOUSE_DEVICES;
// Limits how far back IsRotate can look. At 60 passes a second, 64 samples cover about one second,
// so a rotate time of two seconds could not be reached.
constexpr int RING = 64;
// The screen's dots per inch: no screen device is asked on this platform.
constexpr double DPI = 96.0;

enum Kind { KIND_UNKNOWN = 0, KIND_TAP = 1, KIND_DOUBLE_TAP = 2, KIND_DRAG = 3, KIND_PINCH = 4, KIND_ROTATE = 5 };
// The numbers are the sub-events under ev_gesture, so they have to match the events compiled into
// objects.
enum EventKind {
    EV_TAP = 0,
    EV_DOUBLE_TAP = 1,
    EV_DRAG_START = 2,
    EV_DRAGGING = 3,
    EV_DRAG_END = 4,
    EV_FLICK = 5,
    EV_PINCH_START = 6,
    EV_PINCH_IN = 7,
    EV_PINCH_OUT = 8,
    EV_PINCH_END = 9,
    EV_ROTATE_START = 10,
    EV_ROTATING = 11,
    EV_ROTATE_END = 12,
};
constexpr double PI = 3.14159265358979323846;
// Radians to degrees, used just for the angles reported in rotate events.
constexpr double DEGREES = 57.2957763671875;
// The fingers of a pinch move in opposite directions within this angle.
constexpr double OPPOSITION_ANGLE = 45.0;
// Added to an event kind to get its global form, which ignores the pointer's position: a flick is
// 5 on an instance and 69 globally.
constexpr int GLOBAL_GESTURE = 64;

// Times are in microseconds, distances in inches, the flick speed in inches per second and angles
// in degrees. At 96 dots per inch the default distance of 0.1 is 9.6 pixels.
struct Settings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    int64_t rotateTime = 160000;
    float rotateAngle = 5.0f;
    // Picks the tap mode. When true, a tap is reported at once and later taps count up; when
    // false, a tap is held back until a double tap is ruled out.
    bool tapCount = true;
};
Settings g_Settings;

// One reading of a device: window pixels for the events, and the same point in inches for the
// recognition.
struct Sample {
    int64_t time = 0;
    int x = 0, y = 0;
    double inchX = 0, inchY = 0;
};

// One press of a device, from finger down to finger up. A new press of the same device gets a new
// record and a new id.
struct Touch {
    int device = 0;
    // Gestures remember this id and not a pointer, because records move and disappear as g_Touches
    // changes.
    int id = 0;
    // Kept apart from the ring, which drops its oldest samples. IsPinch measures movement from
    // here however long the press lasts.
    Sample first;
    std::deque<Sample> samples;  // the newest last, at most RING
    // Set in the pass that sees the release; the record is erased at the start of the next one.
    bool ended = false;
    int64_t endTime = 0;
};
std::vector<Touch> g_Touches;
// Neither counter is set back by Gesture_Shutdown, so ids go on rising when a new turn begins.
int g_TouchCounter = 0;
int g_GestureCounter = 0;

bool Down(int device) { return IO_ButtonDown(1, device) != 0; }
Sample SampleOf(int device, int64_t now)
{
    const int x = IO_DeviceMouseX(device), y = IO_DeviceMouseY(device);
    return Sample{now, x, y, x / DPI, y / DPI};
}
// Takes a distance in pixels, or a speed in pixels per second: 96 across and 0 down gives 1.
double Inches(double dx, double dy) { return std::hypot(dx / DPI, dy / DPI); }

// An event waiting for DispatchEvents. It holds instance ids, since earlier event code may destroy
// an instance before its turn comes.
struct PendingEvent {
    int kind = 0;
    int32_t map = -1;
    std::vector<int32_t> instances;
};
// Owns the maps. They are kept until DeleteEvents at the start of the next pass, so they outlive
// the event code that receives them.
std::vector<PendingEvent> g_Events;

class GestureBase;
// Held by pointer because Process can add a gesture while another is running: the vector may move
// its elements, but the running object stays where it is.
std::vector<std::unique_ptr<GestureBase>> g_Gestures;

// The pointer is good until g_Touches next changes, so look the touch up again in each pass.
Touch* FindTouch(int id)
{
    for (Touch& touch : g_Touches)
        if (touch.id == id) return &touch;
    return nullptr;
}

// Appends the ids of the instances with the (ev_gesture, kind) event that
// contain the window point.
void CollectInstances(int kind, int x, int y, std::vector<int32_t>& list, bool extend)
{
    if (!extend) list.clear();
    int roomX = 0, roomY = 0;
    Input_WindowToRoom(x, y, roomX, roomY);
    // A fresh number from the dispatch counter for this walk over the listed instances.
    const uint64_t stamp = g_DispatchCounter++;
    Object_ForListedInstances(ev_gesture, kind, stamp, [&](CInstance* instance) {
        if (!instance->CollisionPoint(static_cast<float>(roomX), static_cast<float>(roomY), true)) return;
        // An instance may handle several of the kinds collected into one list; this keeps it from
        // being told twice about one event.
        if (extend && std::find(list.begin(), list.end(), instance->m_id) != list.end()) return;
        list.push_back(instance->m_id);
    });
}

// Common part of all gestures. m_state begins at 0, takes positive values while the gesture runs,
// and -1 asks Gesture_Process to remove it after the current pass.
class GestureBase {
public:
    GestureBase(int kind, int64_t now) : m_id(g_GestureCounter++), m_kind(kind), m_phaseTime(now), m_lastUpdate(now) {}
    virtual ~GestureBase() = default;
    virtual void Process(int64_t now) = 0;
    // Whether the gesture uses the device.
    virtual bool CheckTouch(int device) const = 0;
    // Whether the gesture is made of the touch record.
    virtual bool OwnsTouch(int touchId) const = 0;
    virtual int TouchCount() const = 0;

    int m_id;
    int m_kind;
    int m_state = 0;
    // When the current phase began; time limits are measured from it.
    int64_t m_phaseTime;
    // Written by Gesture_Process after Process returns, so inside Process it still holds the time
    // of the previous pass.
    int64_t m_lastUpdate;
    std::vector<int32_t> m_instances;

protected:
    // The instance list is copied into the event, so the gesture may change its own list
    // afterwards.
    void Raise(int kind, int32_t map) { g_Events.push_back(PendingEvent{kind, map, m_instances}); }
};

// Base of the one-finger gestures. It follows a device directly instead of a touch record, which
// lets a Tap wait through the gap between two presses.
class Gesture : public GestureBase {
public:
    Gesture(int kind, int device, int startX, int startY, int64_t now)
        : GestureBase(kind, now), m_device(device), m_x(startX), m_y(startY), m_previousX(startX), m_previousY(startY),
          m_startX(startX), m_startY(startY)
    {
    }
    bool CheckTouch(int device) const override { return device == m_device; }
    // Claims no touch record, so a running tap or drag does not keep its finger from joining a
    // pinch or rotation.
    bool OwnsTouch(int) const override { return false; }
    int TouchCount() const override { return 1; }
    // Used when an Unknown becomes a Tap, to replace the release point given to the constructor by
    // the point of the original press.
    void SetStart(int x, int y)
    {
        m_startX = x;
        m_startY = y;
    }

    int m_device;

protected:
    void UpdatePosition()
    {
        // With the finger up nothing changes, so the last held position and the last movement
        // remain. Drag works out its release speed from them.
        if (!Down(m_device)) return;
        m_previousX = m_x;
        m_previousY = m_y;
        m_x = IO_DeviceMouseX(m_device);
        m_y = IO_DeviceMouseY(m_device);
        m_moveX = m_x - m_previousX;
        m_moveY = m_y - m_previousY;
    }
    bool BeyondDrag(int64_t since, int64_t now) const
    {
        // The distance is the movement of the latest pass, not the path since the press. At the
        // default limit a jump of 10 pixels (0.104 inch) counts and one of 8 (0.083) does not; a
        // slow drift becomes a drag through the time limit.
        return now - since > g_Settings.dragTime || Inches(m_moveX, m_moveY) > g_Settings.dragDistance;
    }
    // The event map of a single-finger event at (x, y), previously (px, py).
    int32_t MakeEventMap(int x, int y, int px, int py, const char* extraKey = nullptr, double extra = 0) const
    {
        int rx = 0, ry = 0, prx = 0, pry = 0, sx = 0, sy = 0;
        Input_WindowToRoom(x, y, rx, ry);
        Input_WindowToRoom(px, py, prx, pry);
        Input_WindowToRoom(m_startX, m_startY, sx, sy);
        DS_AutoMutex lock;
        const int32_t map = DS_MapCreate();
        auto add = [map](const char* key, double value) { DS_MapAddDouble(map, key, value); };
        add("gesture", m_id);
        add("touch", m_device);
        add("posX", rx);
        add("posY", ry);
        add("rawposX", x);
        add("rawposY", y);
        // No GUI size can be set yet: GUI coordinates are window pixels.
        add("guiposX", x);
        add("guiposY", y);
        // The two points are converted first and then subtracted, so this is movement in the room
        // and can differ from the window movement below.
        add("diffX", rx - prx);
        add("diffY", ry - pry);
        add("rawdiffX", x - px);
        add("rawdiffY", y - py);
        add("guidiffX", x - px);
        add("guidiffY", y - py);
        add("rawstartposX", m_startX);
        add("rawstartposY", m_startY);
        add("guistartposX", m_startX);
        add("guistartposY", m_startY);
        add("viewstartposX", sx);
        add("viewstartposY", sy);
        if (extraKey != nullptr) add(extraKey, extra);
        return map;
    }
    // Collects the instances under the event's own point afresh, then queues the event. Drag calls
    // Raise directly instead, to keep the instances it began with.
    void RaiseAt(int kind, int x, int y, int px, int py, const char* extraKey = nullptr, double extra = 0)
    {
        CollectInstances(kind, x, y, m_instances, false);
        Raise(kind, MakeEventMap(x, y, px, py, extraKey, extra));
    }
    // The previous point equals the current one, so the difference values of a tap are 0.
    void RaiseTap(int x, int y, int count) { RaiseAt(EV_TAP, x, y, x, y, "tapcount", count); }

    int m_x, m_y, m_previousX, m_previousY, m_startX, m_startY;
    int m_moveX = 0, m_moveY = 0;
};

// Appends the new gesture. Added during the processing loop it gets its first Process in the same
// pass; added by DetectNewTouches it waits for the next one.
template <typename T>
T* Add(int device, int x, int y, int64_t now)
{
    auto gesture = std::make_unique<T>(device, x, y, now);
    // Taken before the move empties the unique_ptr; it stays good as long as the gesture is in
    // g_Gestures.
    T* made = gesture.get();
    g_Gestures.push_back(std::move(gesture));
    return made;
}

// Reports the start once, then a dragging event for each pass with movement, then the end and
// perhaps a flick. The instances are chosen at the start point, so they go on receiving events
// after the pointer has left them.
class Drag : public Gesture {
public:
    Drag(int device, int x, int y, int64_t now) : Gesture(KIND_DRAG, device, x, y, now) {}
    void Process(int64_t now) override
    {
        UpdatePosition();
        if (m_state == 0) {
            CollectInstances(EV_DRAG_START, m_startX, m_startY, m_instances, false);
            // An instance may handle a later drag event but not the start, so those kinds are
            // gathered now too. DispatchEvents skips the ones that lack the event in hand.
            for (const int kind : {EV_DRAGGING, EV_DRAG_END, EV_FLICK}) CollectInstances(kind, m_startX, m_startY, m_instances, true);
            Raise(EV_DRAG_START, MakeEventMap(m_startX, m_startY, m_startX, m_startY));
            m_state = 1;
            // The start takes a pass of its own; a finger that is already up leads to the end
            // event in the next pass.
            return;
        }
        if (Down(m_device)) {
            if (m_x != m_previousX || m_y != m_previousY) Raise(EV_DRAGGING, MakeEventMap(m_x, m_y, m_previousX, m_previousY));
            return;
        }
        // Pixels per second on each axis, truncated, then in inches per second.
        const int64_t elapsed = now - m_lastUpdate;
        double speed = 0;
        // Two passes at the same time stamp would divide by zero; the speed then stays 0 and no
        // flick follows.
        if (elapsed > 0) {
            // A last movement of 10 pixels in 16667 microseconds gives 599.99, cut to 599 pixels
            // per second. That is 6.24 inches per second, above the default limit of 2, so the
            // release is a flick.
            const double vx = std::trunc(m_moveX * 1000000.0 / static_cast<double>(elapsed));
            const double vy = std::trunc(m_moveY * 1000000.0 / static_cast<double>(elapsed));
            speed = Inches(vx, vy);
        }
        const bool flick = speed > g_Settings.flickSpeed;
        Raise(EV_DRAG_END, MakeEventMap(m_x, m_y, m_previousX, m_previousY, "isflick", flick ? 1 : 0));
        if (flick) {
            // Adds the instances under the release point to those from the start. The end event
            // was queued with its own copy of the list, so they get just the flick.
            CollectInstances(EV_FLICK, m_x, m_y, m_instances, true);
            Raise(EV_FLICK, MakeEventMap(m_x, m_y, m_previousX, m_previousY));
        }
        m_state = -1;
    }
};

// Covers the time after a first release. It keeps its claim on the device while it waits, so a
// second press comes here instead of starting a new Unknown.
class Tap : public Gesture {
public:
    Tap(int device, int x, int y, int64_t now, int kind = KIND_TAP) : Gesture(kind, device, x, y, now) {}
    void Process(int64_t now) override
    {
        UpdatePosition();
        if (g_Settings.tapCount) ProcessCounting(now);
        else ProcessSingle(now);
    }

protected:
    int m_tapCount = 0;

private:
    // Measures the full distance from the first press, unlike BeyondDrag, which looks at the
    // latest movement.
    bool NearStart() const { return Inches(m_x - m_startX, m_y - m_startY) < g_Settings.doubleTapDistance; }
    // Defined after DoubleTap, because making one needs the complete class and DoubleTap itself
    // derives from Tap.
    void StartDoubleTap(int64_t now);

    // State 0 reports the first tap, state 1 waits for another press and state 2 waits for its
    // release. Two quick taps give a tap event with count 1, then, at the second release, one with
    // count 2 next to the double tap event.
    void ProcessCounting(int64_t now)
    {
        switch (m_state) {
        case 0:
            m_tapCount = 1;
            RaiseTap(m_x, m_y, 1);
            m_state = 1;
            m_phaseTime = now;
            break;
        case 1:
            // No new press came in time, so the series is over; the next press starts again from
            // an Unknown with a count of 1.
            if (now - m_phaseTime > g_Settings.doubleTapTime) {
                m_state = -1;
            } else if (Down(m_device)) {
                if (NearStart()) {
                    m_phaseTime = now;
                    m_state = 2;
                    // Just the second press can make a double tap. Later ones raise the count
                    // without starting another.
                    if (m_tapCount == 1) StartDoubleTap(now);
                } else {
                    // A press too far away ends the series. This gesture is removed before
                    // DetectNewTouches runs, so the same press gets a fresh Unknown in this pass.
                    m_state = -1;
                }
            }
            break;
        case 2:
            if (Down(m_device)) {
                if (BeyondDrag(m_phaseTime, now)) {
                    // The repeated press was held or moved too much to be a tap, so it carries on
                    // as a drag from the start point.
                    Add<Drag>(m_device, m_startX, m_startY, now);
                    m_state = -1;
                }
            } else {
                ++m_tapCount;
                RaiseTap(m_x, m_y, m_tapCount);
                m_state = 1;
                m_phaseTime = now;
            }
            break;
        default: break;
        }
    }

    // Stays silent while a second press may still come. A press near the start hands over to a
    // DoubleTap with no tap event; a press elsewhere or the end of the waiting time raises the
    // single tap.
    void ProcessSingle(int64_t now)
    {
        if (now - m_phaseTime <= g_Settings.doubleTapTime) {
            if (!Down(m_device)) return;
            if (NearStart()) {
                StartDoubleTap(now);
                m_state = -1;
                return;
            }
        }
        RaiseTap(m_x, m_y, 1);
        m_state = -1;
    }
};

// Judges the second press: released in time it is a double tap, while held or moved too far it is
// given up.
class DoubleTap : public Tap {
public:
    DoubleTap(int device, int x, int y, int64_t now) : Tap(device, x, y, now, KIND_DOUBLE_TAP) {}
    void Process(int64_t now) override
    {
        UpdatePosition();
        if (Down(m_device)) {
            if (!BeyondDrag(m_phaseTime, now)) return;
            // In counting mode the Tap that made this gesture has already reported its tap and
            // starts the drag itself. Otherwise that Tap ended silently, so both the drag and the
            // missing tap are raised here.
            if (!g_Settings.tapCount) {
                Add<Drag>(m_device, m_startX, m_startY, now);
                RaiseTap(m_startX, m_startY, 1);
            }
            m_state = -1;
            return;
        }
        RaiseAt(EV_DOUBLE_TAP, m_x, m_y, m_x, m_y);
        m_state = -1;
    }
};

void Tap::StartDoubleTap(int64_t now) { Add<DoubleTap>(m_device, m_x, m_y, now); }

// A press whose meaning is still open. With the defaults, a release after 50 milliseconds makes a
// Tap, while holding for more than 160 makes a Drag even if the finger has not moved.
class Unknown : public Gesture {
public:
    Unknown(int device, int x, int y, int64_t now) : Gesture(KIND_UNKNOWN, device, x, y, now) {}
    void Process(int64_t now) override
    {
        UpdatePosition();
        if (Down(m_device)) {
            if (!BeyondDrag(m_phaseTime, now)) return;
            Add<Drag>(m_device, m_startX, m_startY, now);
        } else {
            Tap* tap = Add<Tap>(m_device, m_x, m_y, now);
            tap->SetStart(m_startX, m_startY);
        }
        m_state = -1;
    }
};

// The angle of the vector from one point to another, 0 pointing down the
// screen and growing clockwise, in 0..2 pi.
double PairAngle(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = std::hypot(dx, dy);
    // Two fingers on the same point have no direction; 0 avoids dividing by zero.
    if (length <= 0) return 0;
    // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp. It yields
    // 0 to pi, and the sign of dx picks the half: (1, 0) gives pi / 2 and (-1, 0) gives 3 pi / 2.
    const double a = std::acos(std::clamp(dy / length, -1.0, 1.0));
    return dx < 0 ? 2 * PI - a : a;
}

// Brings a difference of two angles to the shorter way round. Going from 350 to 10 degrees the
// difference is -340, which becomes 20.
double Wrap(double angle)
{
    while (angle > PI) angle -= 2 * PI;
    while (angle < -PI) angle += 2 * PI;
    return angle;
}

// Pinch and rotate: two touch records, followed by their ids. The positions
// of the last step are kept for the end event of a touch that has gone.
class TwoFingerGesture : public GestureBase {
public:
    // Both touches need at least one sample; UpdateTouches stores the first when it makes the
    // record.
    TwoFingerGesture(int kind, const Touch& a, const Touch& b, int64_t now)
        : GestureBase(kind, now), m_touch1(a.id), m_touch2(b.id), m_device1(a.device), m_device2(b.device),
          m_p1(a.samples.back()), m_p2(b.samples.back())
    {
    }
    bool CheckTouch(int device) const override
    {
        // The claim goes through the touch records, so it lapses when they are gone. The stored
        // device numbers serve just for the event map.
        const Touch* a = FindTouch(m_touch1);
        const Touch* b = FindTouch(m_touch2);
        return (a != nullptr && a->device == device) || (b != nullptr && b->device == device);
    }
    bool OwnsTouch(int touchId) const override { return touchId == m_touch1 || touchId == m_touch2; }
    int TouchCount() const override { return 2; }

protected:
    // False when a touch has ended or gone: the gesture ends.
    bool Refresh(bool& moved)
    {
        const Touch* a = FindTouch(m_touch1);
        const Touch* b = FindTouch(m_touch2);
        // Returns before the positions are replaced, so the end event reports where the fingers
        // last were.
        if (a == nullptr || b == nullptr || a->ended || b->ended) return false;
        const Sample& n1 = a->samples.back();
        const Sample& n2 = b->samples.back();
        moved = n1.x != m_p1.x || n1.y != m_p1.y || n2.x != m_p2.x || n2.y != m_p2.y;
        m_p1 = n1;
        m_p2 = n2;
        return true;
    }
    void Collect(const std::initializer_list<int> kinds)
    {
        // The first kind empties the list and the others add to it.
        bool extend = false;
        for (const int kind : kinds) {
            CollectInstances(kind, m_centreX, m_centreY, m_instances, extend);
            extend = true;
        }
    }
    // The 23 values of a two-finger event; centre names the midpoint or pivot.
    int32_t MakeEventMap(const char* centre, const char* key1, double value1, const char* key2, double value2) const
    {
        int rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0, rcx = 0, rcy = 0;
        Input_WindowToRoom(m_p1.x, m_p1.y, rx1, ry1);
        Input_WindowToRoom(m_p2.x, m_p2.y, rx2, ry2);
        Input_WindowToRoom(m_centreX, m_centreY, rcx, rcy);
        DS_AutoMutex lock;
        const int32_t map = DS_MapCreate();
        auto add = [map](const std::string& key, double value) { DS_MapAddDouble(map, key.c_str(), value); };
        add("gesture", m_id);
        add("touch1", m_device1);
        add("touch2", m_device2);
        // No GUI size can be set yet: GUI coordinates are window pixels.
        add("posX1", rx1);
        add("posY1", ry1);
        add("rawposX1", m_p1.x);
        add("rawposY1", m_p1.y);
        add("guiposX1", m_p1.x);
        add("guiposY1", m_p1.y);
        add("posX2", rx2);
        add("posY2", ry2);
        add("rawposX2", m_p2.x);
        add("rawposY2", m_p2.y);
        add("guiposX2", m_p2.x);
        add("guiposY2", m_p2.y);
        // Puts the chosen word into the keys: "midpoint" gives midpointX, rawmidpointX and
        // guimidpointX.
        const std::string c = centre;
        add(c + "X", rcx);
        add(c + "Y", rcy);
        add("raw" + c + "X", m_centreX);
        add("raw" + c + "Y", m_centreY);
        add("gui" + c + "X", m_centreX);
        add("gui" + c + "Y", m_centreY);
        add(key1, value1);
        add(key2, value2);
        return map;
    }
    // Called once, when the gesture starts. The centre in later events is therefore the starting
    // one, even if both fingers wander off.
    void TakeCentre()
    {
        m_centreX = (m_p1.x + m_p2.x) / 2;
        m_centreY = (m_p1.y + m_p2.y) / 2;
    }

    int m_touch1, m_touch2;
    int m_device1, m_device2;
    Sample m_p1, m_p2;
    int m_centreX = 0, m_centreY = 0;
};

// Compares the distance between the fingers with that of the previous event and with the starting
// one. A pair whose touch ends before the first Process finishes without raising events.
class Pinch : public TwoFingerGesture {
public:
    Pinch(const Touch& a, const Touch& b, int64_t now) : TwoFingerGesture(KIND_PINCH, a, b, now) {}
    void Process(int64_t) override
    {
        bool moved = false;
        const bool live = Refresh(moved);
        if (m_state == 0 && live) {
            TakeCentre();
            Collect({EV_PINCH_IN, EV_PINCH_OUT, EV_PINCH_START, EV_PINCH_END});
            m_initial = m_previous = Distance();
            Raise(EV_PINCH_START, Map(1, 1));
            m_state = 1;
            return;
        }
        if (!live) {
            if (m_state == 1) Raise(EV_PINCH_END, Map(1, 1));
            m_state = -1;
            return;
        }
        if (!moved) return;
        const double d = Distance();
        const double absolute = m_initial != 0 ? d / m_initial : 1.0;
        if (!(m_previous > 0)) return;
        const double relative = d / m_previous;
        m_previous = d;
        // Starting 2 inches apart, a move to 3 raises an outward event with relative and absolute
        // scale 1.5. Going on to 2.4 raises an inward one with relative 0.8 and absolute 1.2. An
        // unchanged distance raises nothing.
        if (relative > 1) Raise(EV_PINCH_OUT, Map(relative, absolute));
        else if (relative < 1) Raise(EV_PINCH_IN, Map(relative, absolute));
    }

private:
    double Distance() const { return std::hypot(m_p2.inchX - m_p1.inchX, m_p2.inchY - m_p1.inchY); }
    int32_t Map(double relative, double absolute) const
    {
        return MakeEventMap("midpoint", "relativescale", relative, "absolutescale", absolute);
    }

    double m_initial = 0, m_previous = 0;
};

// Follows the angle of the line between the fingers and adds up its changes.
class Rotate : public TwoFingerGesture {
public:
    Rotate(const Touch& a, const Touch& b, int64_t now) : TwoFingerGesture(KIND_ROTATE, a, b, now) {}
    void Process(int64_t) override
    {
        bool moved = false;
        const bool live = Refresh(moved);
        if (m_state == 0 && live) {
            TakeCentre();
            Collect({EV_ROTATING, EV_ROTATE_START, EV_ROTATE_END});
            m_previous = Angle();
            Raise(EV_ROTATE_START, Map(0, 0));
            m_state = 1;
            return;
        }
        if (!live) {
            if (m_state == 1) Raise(EV_ROTATE_END, Map(0, m_total * DEGREES));
            m_state = -1;
            return;
        }
        const double angle = Angle();
        if (angle == m_previous) return;
        // Wrapped so that crossing from 2 pi to 0 counts as a small step. The total is not
        // wrapped, so a turn and a half is reported as 540 degrees.
        const double change = Wrap(angle - m_previous);
        m_total += change;
        m_previous = angle;
        Raise(EV_ROTATING, Map(change * DEGREES, m_total * DEGREES));
    }

private:
    double Angle() const { return PairAngle(m_p1.inchX, m_p1.inchY, m_p2.inchX, m_p2.inchY); }
    int32_t Map(double relative, double absolute) const
    {
        return MakeEventMap("pivot", "relativeangle", relative, "absoluteangle", absolute);
    }

    double m_previous = 0, m_total = 0;
};

// Brings the records up to date before the gestures look at them. Touches that ended in the last
// pass go first, then the held ones gain a sample, and devices newly pressed get a record.
void UpdateTouches(int64_t now)
{
    std::erase_if(g_Touches, [](const Touch& touch) { return touch.ended; });
    for (Touch& touch : g_Touches) {
        if (Down(touch.device)) {
            touch.samples.push_back(SampleOf(touch.device, now));
            if (touch.samples.size() > RING) touch.samples.pop_front();
        } else {
            // No sample is added on release, so the newest one is still the last position with the
            // finger down.
            touch.ended = true;
            touch.endTime = now;
        }
    }
    for (int device = 0; device < DEVICES; ++device) {
        if (!Down(device)) continue;
        if (std::any_of(g_Touches.begin(), g_Touches.end(), [device](const Touch& t) { return t.device == device; })) continue;
        Touch touch;
        touch.device = device;
        touch.id = g_TouchCounter++;
        touch.first = SampleOf(device, now);
        touch.samples.push_back(touch.first);
        g_Touches.push_back(std::move(touch));
    }
}

// Starts an Unknown for each pressed device that no gesture uses. It has to run after finished
// gestures are erased, or their claims would hide the press.
void DetectNewTouches(int64_t now)
{
    for (int device = 0; device < DEVICES; ++device) {
        if (!Down(device)) continue;
        const bool claimed = std::any_of(g_Gestures.begin(), g_Gestures.end(), [device](const auto& g) { return g->CheckTouch(device); });
        if (!claimed) Add<Unknown>(device, IO_DeviceMouseX(device), IO_DeviceMouseY(device), now);
    }
}

// Whether a pair of touches may start a two-finger gesture of a kind: not
// when one of that kind has both, nor when a two-finger gesture has only one.
template <typename T>
bool PairFree(const Touch& a, const Touch& b)
{
    for (const auto& g : g_Gestures) {
        const bool ownsA = g->OwnsTouch(a.id), ownsB = g->OwnsTouch(b.id);
        // The test is for the one kind, so the same two fingers can pinch and rotate at once.
        if (ownsA && ownsB && dynamic_cast<const T*>(g.get()) != nullptr) return false;
        // With fingers A and B in a pinch, the pairs A-C and B-C are turned down, so a third
        // finger cannot share in a second gesture.
        if (g->TouchCount() == 2 && ownsA != ownsB) return false;
    }
    return true;
}

template <typename Visit>
void ForEachLivePair(Visit visit)
{
    // Visits each pair once, in the order the touches began. The visitors add to g_Gestures and
    // must not change g_Touches, whose elements they hold by reference.
    for (size_t i = 0; i < g_Touches.size(); ++i) {
        for (size_t j = i + 1; j < g_Touches.size(); ++j) {
            if (!g_Touches[i].ended && !g_Touches[j].ended) visit(g_Touches[i], g_Touches[j]);
        }
    }
}

// Decides from how far each finger has moved since its press and in which direction relative to
// the other.
bool IsPinch(const Touch& a, const Touch& b)
{
    const Sample& n1 = a.samples.back();
    const Sample& n2 = b.samples.back();
    const double m1x = n1.inchX - a.first.inchX, m1y = n1.inchY - a.first.inchY;
    const double m2x = n2.inchX - b.first.inchX, m2y = n2.inchY - b.first.inchY;
    const double l1 = std::hypot(m1x, m1y), l2 = std::hypot(m2x, m2y);
    // One finger moving past the limit is enough; the other may rest.
    if (l1 <= g_Settings.pinchDistance && l2 <= g_Settings.pinchDistance) return false;
    const double sx0 = n2.inchX - n1.inchX, sy0 = n2.inchY - n1.inchY;
    const double ls = std::hypot(sx0, sy0);
    if (ls <= 0) return false;
    // The unit vector from the first finger to the second. It is reversed for the second finger,
    // so that for both a positive product means moving closer.
    const double sx = sx0 / ls, sy = sy0 / ls;
    const double towards = std::cos(g_Settings.pinchAngleTowards * PI / 180);
    const double away = std::cos(g_Settings.pinchAngleAway * PI / 180);
    auto moves = [&](double mx, double my, double len, double dirX, double dirY) {
        if (len <= 0) return false;
        const double dot = (mx * dirX + my * dirY) / len;
        // The product is the cosine between movement and line. With 45 degrees both limits are
        // 0.707: above it the finger is closing in, below -0.707 it is moving away, and between
        // them it is going sideways.
        return dot > towards || dot < -away;
    };
    const bool first = moves(m1x, m1y, l1, sx, sy);
    const bool second = moves(m2x, m2y, l2, -sx, -sy);
    // A finger that has hardly moved has no usable direction, so the other one decides alone.
    if (l2 < 0.001) return first;
    if (l1 < 0.001) return second;
    // The cosine between the two movements must be below -0.707. Fingers moving straight apart
    // give -1 and pass; two fingers swiping side by side give 1 and are refused.
    if ((m1x * m2x + m1y * m2y) / (l1 * l2) >= -std::cos(OPPOSITION_ANGLE * PI / 180)) return false;
    return first || second;
}

void DetectPinch(int64_t now)
{
    ForEachLivePair([now](const Touch& a, const Touch& b) {
        if (PairFree<Pinch>(a, b) && IsPinch(a, b)) g_Gestures.push_back(std::make_unique<Pinch>(a, b, now));
    });
}

// Walks both rings back from the newest samples over the rotate time, adding
// up the turn of the line between the fingers; a turn that changes direction
// stops the walk short.
bool IsRotate(const Touch& a, const Touch& b, int64_t now)
{
    const int64_t since = now - g_Settings.rotateTime;
    auto i1 = static_cast<ptrdiff_t>(a.samples.size()) - 1;
    auto i2 = static_cast<ptrdiff_t>(b.samples.size()) - 1;
    double total = 0, previous = 0;
    bool reached = false;
    for (int step = 0; i1 >= 0 && i2 >= 0; ++step) {
        const Sample& s1 = a.samples[static_cast<size_t>(i1)];
        const Sample& s2 = b.samples[static_cast<size_t>(i2)];
        // Both samples are older than the window, so it has been covered in full. Touches younger
        // than the rotate time run out of samples first and do not count as a rotation.
        if (s1.time < since && s2.time < since) {
            reached = true;
            break;
        }
        const double angle = PairAngle(s1.inchX, s1.inchY, s2.inchX, s2.inchY);
        if (step > 0) {
            const double next = total + Wrap(angle - previous);
            // The turn so far has changed sign. Leaving with reached still false rejects the pair,
            // so fingers that wobble back and forth do not start a rotation.
            if ((total > 0 && next < 0) || (total < 0 && next > 0)) break;
            total = next;
        }
        previous = angle;
        // Steps back in whichever ring has the later sample, or in both when the times are equal,
        // so the compared samples stay close in time.
        if (s1.time >= s2.time) --i1;
        if (s2.time >= s1.time) --i2;
    }
    // The sign is dropped, so a turn either way counts; the default of 5 degrees is about 0.087
    // radians.
    return reached && std::fabs(total) > g_Settings.rotateAngle * PI / 180;
}

void DetectRotate(int64_t now)
{
    ForEachLivePair([now](const Touch& a, const Touch& b) {
        if (PairFree<Rotate>(a, b) && IsRotate(a, b, now)) g_Gestures.push_back(std::make_unique<Rotate>(a, b, now));
    });
}

void DispatchEvents()
{
    for (const PendingEvent& event : g_Events) {
        // Taken before the event code runs, so an instance created by this event does not receive
        // it.
        const uint64_t stamp = g_DispatchCounter++;
        // Lets the event code reach this event's map; it is set back to -1 afterwards so that
        // other events do not see it.
        PendingOwners().eventData = event.map;
        for (const int32_t id : event.instances) {
            CInstance* instance = Instance_Find(id);
            // Earlier event code may have destroyed or deactivated the instance since it was
            // collected.
            if (instance == nullptr || !instance->IsLive() || instance->m_creationStamp64 > stamp) continue;
            CObject* object = Object_Data(instance->m_objectIndex);
            // The list can hold instances gathered for related kinds, so the exact event is
            // checked here.
            if (object != nullptr && object->HasEvent(ev_gesture, event.kind)) Event_Perform(instance, instance, ev_gesture, event.kind);
        }
        // The global form runs after the instances' own events and needs no hit test.
        Object_ForListedInstances(ev_gesture, GLOBAL_GESTURE + event.kind, stamp,
                                  [&event](CInstance* instance) { Event_Perform(instance, instance, ev_gesture, GLOBAL_GESTURE + event.kind); });
        PendingOwners().eventData = -1;
    }
}

// Frees the maps of the previous pass. The events and their maps go together, so no entry is left
// with a destroyed map.
void DeleteEvents()
{
    DS_AutoMutex lock;
    for (const PendingEvent& event : g_Events) DS_MapDestroy(event.map);
    g_Events.clear();
}

// ---- settings built-ins ----------------------------------------------------------

void Number(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// Scripts give seconds and the setting keeps microseconds, so 0.16 is stored as 160000. The field
// is a template argument, which lets one function serve each time setting.
template <int64_t Settings::*Field>
void F_SetTime(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_Settings.*Field = static_cast<int64_t>(Code_GetArgReal(args, 0) * 1000000.0);
}
template <int64_t Settings::*Field>
void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, static_cast<double>(g_Settings.*Field) / 1000000.0);
}
// Stores the value as given, with no range check, in the setting's own unit of inches, inches per
// second or degrees.
template <float Settings::*Field>
void F_SetFloat(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_Settings.*Field = Code_GetArgFloat(args, 0);
}
template <float Settings::*Field>
void F_GetFloat(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Number(result, g_Settings.*Field);
}
void F_SetTapCount(RValue&, CInstance*, CInstance*, int, RValue* args) { g_Settings.tapCount = Code_GetArgBool(args, 0); }
void F_GetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, g_Settings.tapCount ? 1 : 0); }

// The setters carry the bare setting name and the getters add "get". The first number is how many
// arguments the function reads.
constexpr FunctionRegistration kGestureBuiltins[] = {
    {"gesture_drag_time", F_SetTime<&Settings::dragTime>, 1, 0},
    {"gesture_drag_distance", F_SetFloat<&Settings::dragDistance>, 1, 0},
    {"gesture_flick_speed", F_SetFloat<&Settings::flickSpeed>, 1, 0},
    {"gesture_double_tap_time", F_SetTime<&Settings::doubleTapTime>, 1, 0},
    {"gesture_double_tap_distance", F_SetFloat<&Settings::doubleTapDistance>, 1, 0},
    {"gesture_pinch_distance", F_SetFloat<&Settings::pinchDistance>, 1, 0},
    {"gesture_pinch_angle_towards", F_SetFloat<&Settings::pinchAngleTowards>, 1, 0},
    {"gesture_pinch_angle_away", F_SetFloat<&Settings::pinchAngleAway>, 1, 0},
    {"gesture_rotate_time", F_SetTime<&Settings::rotateTime>, 1, 0},
    {"gesture_rotate_angle", F_SetFloat<&Settings::rotateAngle>, 1, 0},
    {"gesture_tap_count", F_SetTapCount, 1, 0},
    {"gesture_get_drag_time", F_GetTime<&Settings::dragTime>, 0, 0},
    {"gesture_get_drag_distance", F_GetFloat<&Settings::dragDistance>, 0, 0},
    {"gesture_get_flick_speed", F_GetFloat<&Settings::flickSpeed>, 0, 0},
    {"gesture_get_double_tap_time", F_GetTime<&Settings::doubleTapTime>, 0, 0},
    {"gesture_get_double_tap_distance", F_GetFloat<&Settings::doubleTapDistance>, 0, 0},
    {"gesture_get_pinch_distance", F_GetFloat<&Settings::pinchDistance>, 0, 0},
    {"gesture_get_pinch_angle_towards", F_GetFloat<&Settings::pinchAngleTowards>, 0, 0},
    {"gesture_get_pinch_angle_away", F_GetFloat<&Settings::pinchAngleAway>, 0, 0},
    {"gesture_get_rotate_time", F_GetTime<&Settings::rotateTime>, 0, 0},
    {"gesture_get_rotate_angle", F_GetFloat<&Settings::rotateAngle>, 0, 0},
    {"gesture_get_tap_count", F_GetTapCount, 0, 0},
};

}  // namespace

void Gesture_Process()
{
    // Games without this flag get no gesture events, and no touches are tracked for them.
    if (!GameData_Get().runtimeVersion2) return;
    DeleteEvents();
    const auto now = static_cast<int64_t>(Timing_Time());
    UpdateTouches(now);
    std::vector<GestureBase*> finished;
    // A gesture made by another joins the end and is processed in this pass.
    for (size_t i = 0; i < g_Gestures.size(); ++i) {
        // Found by index again on each round, since Process may enlarge the vector and invalidate
        // iterators.
        GestureBase* gesture = g_Gestures[i].get();
        gesture->Process(now);
        gesture->m_lastUpdate = now;
        // Just noted here; erasing inside the loop would shift the gestures still to be processed.
        if (gesture->m_state == -1) finished.push_back(gesture);
    }
    DispatchEvents();
    std::erase_if(g_Gestures, [&finished](const auto& g) { return std::find(finished.begin(), finished.end(), g.get()) != finished.end(); });
    // Detection comes last, so a new gesture is first processed in the next pass, with updated
    // touch positions.
    DetectNewTouches(now);
    DetectPinch(now);
    DetectRotate(now);
}

// Drops live gestures without raising end events and puts the settings back to their defaults, so
// the next turn does not inherit what a script changed.
void Gesture_Shutdown()
{
    DeleteEvents();
    g_Gestures.clear();
    g_Touches.clear();
    g_Settings = Settings{};
}

void InitGestureFunctions() { FunctionTable_AddAll(kGestureBuiltins); }
