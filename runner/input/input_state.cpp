#include "runner/input/input_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "platform/events.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/ini_file.h"
#include "runner/input/gamepad.h"

namespace {

constexpr size_t KEYS = 256;
// 1024 units and a zero terminator. IO_SetKeyboardString can fill all 1024, while typing starts
// over at STRING_RESTART, so the last element stays zero.
constexpr size_t STRING_UNITS = 1025;
constexpr int STRING_RESTART = 1023;

// Used for both the pending and the current state. down is a level that lasts until the key goes
// up; pressed and released are edges that count for one step. string ends at its first zero unit,
// and units behind that may be left over from longer text.
struct Keyboard {
    uint16_t lastChar = 0;
    std::array<uint16_t, STRING_UNITS> string{};
    int32_t lastKey = 0;
    int32_t key = 0;
    std::array<uint8_t, KEYS> down{}, released{}, pressed{};
};

// Buttons indexed 0..2 for 1..3.
struct Mouse {
    int32_t lastButton = 0;
    int32_t button = 0;
    std::array<uint8_t, 3> down{}, released{}, pressed{};
    uint8_t wheelUp = 0, wheelDown = 0;
};

// What the queries answer from. Index 0 of the arrays is the system mouse, the higher ones are
// touch devices; windowMouseX and windowMouseY hold the same point as device 0.
struct Current {
    Keyboard keyboard;
    std::array<Mouse, IO_MOUSE_DEVICES> mice{};
    int32_t windowMouseX = 0, windowMouseY = 0;
    std::array<int32_t, IO_MOUSE_DEVICES> deviceX{}, deviceY{};
};

// A touch device's point between two polls.
struct PendingTouch {
    // down survives a poll, while pressed and released are consumed by it, so a tap that begins
    // and ends between two polls still shows both edges.
    uint8_t down = 0, pressed = 0, released = 0;
    int32_t x = 0, y = 0;
};

struct Pending {
    Keyboard keyboard;
    // Units typed into keyboard.string so far. Whoever replaces the string must set this too, or
    // IO_OnChar appends at the wrong place.
    int length = 0;
    // The key that was current before the latest key-down; IO_OnKeyUp falls back to it.
    int32_t previousHeld = 0;
    Mouse mouse;
    int32_t mouseX = 0, mouseY = 0;
    std::array<PendingTouch, IO_MOUSE_DEVICES> touches{};  // 1..9 used
};

Current g_Current;
Pending g_Pending;

// The handlers and Poll keep the live pointers up to date; hit testing works on the snapshot and
// uses it up, so the live ones keep their contact state.
std::array<TouchPointer, IO_POINTERS> g_LivePointers{};
std::array<TouchPointer, IO_POINTERS> g_PointerSnapshot{};
// Allocated by IO_Init, freed by IO_Shutdown.
std::vector<VirtualKey> g_VirtualKeys;
// The previous update's touched slots, one bit per slot 0..31.
uint32_t g_TouchMask = 0;
constexpr int TOUCH_MASK_SLOTS = 32;
constexpr std::array<int32_t, KEYS> IdentityMap()
{
    std::array<int32_t, KEYS> map{};
    for (size_t k = 0; k < KEYS; ++k) map[k] = static_cast<int32_t>(k);
    return map;
}
// Applied to both key-down and key-up events before they reach g_Pending. It starts as the
// identity, so it is usable even before IO_Init.
std::array<int32_t, KEYS> g_KeyMap = IdentityMap();

bool KeyInRange(int32_t key) { return key >= 0 && key < static_cast<int32_t>(KEYS); }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= 3; }
bool DeviceInRange(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }

int32_t MappedKey(uint32_t key) { return key < KEYS ? g_KeyMap[key] : static_cast<int32_t>(std::min<uint32_t>(key, 0x7FFFFFFF)); }

void ClearButtons(Mouse& mouse)
{
    mouse.lastButton = mouse.button = 0;
    mouse.down.fill(0);
    mouse.pressed.fill(0);
    mouse.released.fill(0);
    mouse.wheelUp = mouse.wheelDown = 0;
}

void OrInto(std::array<uint8_t, KEYS>& to, const std::array<uint8_t, KEYS>& from)
{
    for (size_t k = 0; k < KEYS; ++k) to[k] |= from[k];
}

// Recording and playback: one frame of the current state per step.
constexpr size_t FRAME_BYTES = 3034;
FILE* g_IOFile = nullptr;
// Stays true after the playback file has ended and g_IOFile is null, so live input does not take
// over in the middle of a run.
bool g_Playback = false;

class FrameWriter {
public:
    void Bytes(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    void U16(uint16_t v) { Bytes(&v, 2); }  // the runner is little-endian only
    void I32(int32_t v) { Bytes(&v, 4); }
    std::vector<uint8_t> m_bytes;
};

// Does no bounds checks: the caller must hand over a complete frame of FRAME_BYTES.
class FrameReader {
public:
    explicit FrameReader(const uint8_t* bytes) : m_at(bytes) {}
    uint16_t U16()
    {
        uint16_t v = 0;
        Bytes(&v, 2);
        return v;
    }
    int32_t I32()
    {
        int32_t v = 0;
        Bytes(&v, 4);
        return v;
    }
    void Bytes(void* to, size_t size)
    {
        std::copy(m_at, m_at + size, static_cast<uint8_t*>(to));
        m_at += size;
    }
    // Flags of a frame read as 0 or 1 whatever the file holds.
    uint8_t Flag() { return *m_at++ != 0 ? 1 : 0; }

private:
    const uint8_t* m_at;
};

// Mouse data is grouped by field, not by device, and DecodeFrame must read in exactly this order.
// With ten mouse devices the size is 2 + 2050 + 8 + 768 for the keyboard, 10 * 19 for the mice and
// 16 for the positions, 3034 in all. A change to any array size or field must be matched in
// FRAME_BYTES, otherwise playback loses its place.
std::vector<uint8_t> EncodeFrame()
{
    FrameWriter w;
    const Keyboard& k = g_Current.keyboard;
    w.U16(k.lastChar);
    for (const uint16_t unit : k.string) w.U16(unit);
    w.I32(k.lastKey);
    w.I32(k.key);
    w.Bytes(k.down.data(), KEYS);
    w.Bytes(k.released.data(), KEYS);
    w.Bytes(k.pressed.data(), KEYS);
    for (const Mouse& m : g_Current.mice) w.I32(m.lastButton);
    for (const Mouse& m : g_Current.mice) w.I32(m.button);
    for (const Mouse& m : g_Current.mice) w.Bytes(m.down.data(), 3);
    for (const Mouse& m : g_Current.mice) w.Bytes(m.released.data(), 3);
    for (const Mouse& m : g_Current.mice) w.Bytes(m.pressed.data(), 3);
    for (const Mouse& m : g_Current.mice) w.Bytes(&m.wheelUp, 1);
    for (const Mouse& m : g_Current.mice) w.Bytes(&m.wheelDown, 1);
    w.I32(0);  // the cursor's screen position: not known to an SDL window
    w.I32(0);
    w.I32(g_Current.windowMouseX);
    w.I32(g_Current.windowMouseY);
    return w.m_bytes;
}

void DecodeFrame(const uint8_t* bytes)
{
    FrameReader r(bytes);
    Keyboard& k = g_Current.keyboard;
    k.lastChar = r.U16();
    for (uint16_t& unit : k.string) unit = r.U16();
    // The file may hold any units, so the terminator is put back by force.
    k.string[STRING_UNITS - 1] = 0;
    k.lastKey = r.I32();
    k.key = r.I32();
    for (auto* flags : {&k.down, &k.released, &k.pressed}) {
        for (uint8_t& flag : *flags) flag = r.Flag();
    }
    for (Mouse& m : g_Current.mice) m.lastButton = r.I32();
    for (Mouse& m : g_Current.mice) m.button = r.I32();
    for (Mouse& m : g_Current.mice) for (uint8_t& f : m.down) f = r.Flag();
    for (Mouse& m : g_Current.mice) for (uint8_t& f : m.released) f = r.Flag();
    for (Mouse& m : g_Current.mice) for (uint8_t& f : m.pressed) f = r.Flag();
    for (Mouse& m : g_Current.mice) m.wheelUp = r.Flag();
    for (Mouse& m : g_Current.mice) m.wheelDown = r.Flag();
    // Steps over the two screen coordinates so that the next reads land on the window position.
    r.I32();
    r.I32();
    // One stored point feeds both device 0 and the window mouse, keeping them equal as Poll does.
    g_Current.deviceX[0] = g_Current.windowMouseX = r.I32();
    g_Current.deviceY[0] = g_Current.windowMouseY = r.I32();
}

// Replaces g_Current with the next frame. At a clean end of file nothing is read and the file
// closes without a message. From then on each call returns at once: held keys keep the last
// frame's values, while IO_Update goes on clearing the edges.
void ReadPlaybackFrame()
{
    if (g_IOFile == nullptr) return;
    std::array<uint8_t, FRAME_BYTES> frame{};
    const size_t got = std::fread(frame.data(), 1, FRAME_BYTES, g_IOFile);
    if (got == FRAME_BYTES) {
        DecodeFrame(frame.data());
        return;
    }
    // A file cut inside a frame ends playback: the partial frame is dropped.
    if (got != 0) DebugConsole->Output("Input playback: the file ends inside a frame; playback stops\n");
    std::fclose(g_IOFile);
    g_IOFile = nullptr;
}

// Does nothing without an open file, so a recording file that failed to open costs only the
// message from IO_Init.
void WriteRecordFrame()
{
    if (g_IOFile == nullptr) return;
    const std::vector<uint8_t> frame = EncodeFrame();
    std::fwrite(frame.data(), 1, frame.size(), g_IOFile);
    std::fflush(g_IOFile);
}

void CloseIOFile()
{
    if (g_IOFile != nullptr) std::fclose(g_IOFile);
    g_IOFile = nullptr;
}

void PollKeys()
{
    Keyboard& pk = g_Pending.keyboard;
    Keyboard& ck = g_Current.keyboard;
    Mouse& pm = g_Pending.mouse;
    Mouse& cm = g_Current.mice[0];
    g_Current.deviceX[0] = g_Current.windowMouseX = g_Pending.mouseX;
    g_Current.deviceY[0] = g_Current.windowMouseY = g_Pending.mouseY;
    g_LivePointers[0].x = g_Pending.mouseX;
    g_LivePointers[0].y = g_Pending.mouseY;
    g_LivePointers[0].reserved1 = 0;

    // The window procedure sees only the generic Shift; its two sides are
    // asked of the system here.
    for (const size_t side : {size_t{160}, size_t{161}}) {
        const bool held = Platform_KeyHeld(static_cast<uint32_t>(side));
        pk.down[side] = held ? 1 : 0;
        pk.pressed[side] = held && ck.down[side] != 1 ? 1 : 0;
        pk.released[side] = !held && ck.down[side] != 0 ? 1 : 0;
    }

    ck.string = pk.string;
    ck.key = pk.key;
    ck.lastKey = pk.lastKey;
    ck.lastChar = pk.lastChar;
    ck.down = pk.down;
    OrInto(ck.pressed, pk.pressed);
    OrInto(ck.released, pk.released);
    cm.lastButton = pm.lastButton;
    cm.button = pm.button;
    cm.down = pm.down;
    cm.wheelUp = pm.wheelUp;
    cm.wheelDown = pm.wheelDown;
    for (size_t b = 0; b < 3; ++b) {
        cm.pressed[b] |= pm.pressed[b];
        cm.released[b] |= pm.released[b];
    }

    for (int d = 1; d < IO_MOUSE_DEVICES; ++d) {
        PendingTouch& pt = g_Pending.touches[static_cast<size_t>(d)];
        Mouse& m = g_Current.mice[static_cast<size_t>(d)];
        g_Current.deviceX[static_cast<size_t>(d)] = pt.x;
        g_Current.deviceY[static_cast<size_t>(d)] = pt.y;
        m.down[0] = pt.down;
        m.pressed[0] |= pt.pressed;
        m.released[0] |= pt.released;
        m.button = pt.down != 0 ? 1 : 0;
        if (pt.pressed != 0) m.lastButton = 1;
        g_LivePointers[static_cast<size_t>(d)] = TouchPointer{pt.down != 0 ? 0x80000003u : 0u, pt.x, pt.y, 0, 0};
        pt.pressed = pt.released = 0;
    }

    pk.pressed.fill(0);
    pk.released.fill(0);
    pm.wheelUp = pm.wheelDown = 0;
    pm.pressed.fill(0);
    pm.released.fill(0);
}

}  // namespace

void IO_OnKeyDown(uint32_t key, bool repeat)
{
    const int32_t k = MappedKey(key);
    if (!KeyInRange(k)) return;
    Keyboard& pk = g_Pending.keyboard;
    if (pk.key != g_Pending.previousHeld) g_Pending.previousHeld = pk.key;
    pk.lastKey = pk.key = k;
    if (pk.down[static_cast<size_t>(k)] != 1 && !repeat) pk.pressed[static_cast<size_t>(k)] = 1;
    pk.down[static_cast<size_t>(k)] = 1;
}

void IO_OnKeyUp(uint32_t key)
{
    const int32_t k = MappedKey(key);
    if (!KeyInRange(k)) return;
    Keyboard& pk = g_Pending.keyboard;
    if (k == pk.key) {
        const int32_t previous = g_Pending.previousHeld;
        const bool previousHeld = KeyInRange(previous) && pk.down[static_cast<size_t>(previous)] != 0 && previous != k;
        pk.key = previousHeld ? previous : 0;
    }
    pk.down[static_cast<size_t>(k)] = 0;
    pk.released[static_cast<size_t>(k)] = 1;
}

// Appends to the typed text. Backspace removes the last unit, and other codes below 32, such as 13
// for Enter, change only lastChar. Characters beyond 0xFFFF keep their low 16 bits.
void IO_OnChar(uint32_t character)
{
    const auto unit = static_cast<uint16_t>(character);
    Keyboard& pk = g_Pending.keyboard;
    int& n = g_Pending.length;
    pk.lastChar = unit;
    // Full text starts over with its last unit. With n at 1023, typing x moves string[1022] to
    // string[0], puts x in string[1] and the terminator in string[2].
    if (n >= STRING_RESTART) {
        pk.string[0] = pk.string[static_cast<size_t>(n - 1)];
        n = 1;
    }
    if (unit == 8 && n > 0) {
        --n;
        pk.string[static_cast<size_t>(n)] = 0;
    } else if (unit >= 32) {
        pk.string[static_cast<size_t>(n)] = unit;
        ++n;
        pk.string[static_cast<size_t>(n)] = 0;
    } else {
        // Also reached by a backspace on empty text, where it leaves the text empty.
        pk.string[static_cast<size_t>(n)] = 0;
    }
}

void IO_OnMouseDown(int button, int x, int y)
{
    if (!ButtonInRange(button)) return;
    Mouse& pm = g_Pending.mouse;
    const auto b = static_cast<size_t>(button - 1);
    pm.lastButton = pm.button = button;
    // A second button-down without an up in between is not a new press.
    if (pm.down[b] == 0) pm.pressed[b] = 1;
    pm.down[b] = 1;
    // Bit 31 is the contact flag that IO_UpdateVirtualKeys tests. Poll later overwrites x and y
    // with the position from IO_SetWindowMouse.
    if (button == 1) g_LivePointers[0] = TouchPointer{0x80000003u, x, y, 0, 0};
}

void IO_OnMouseUp(int button, int x, int y)
{
    if (!ButtonInRange(button)) return;
    Mouse& pm = g_Pending.mouse;
    const auto b = static_cast<size_t>(button - 1);
    pm.button = 0;
    pm.down[b] = 0;
    pm.pressed[b] = 0;
    pm.released[b] = 1;
    if (button == 1) g_LivePointers[0] = TouchPointer{0, x, y, 0, 0};
}

// Device 0 is refused because it belongs to the mouse, which has its own pending state.
void IO_OnTouchDown(int device, int x, int y)
{
    if (device < 1 || !DeviceInRange(device)) return;
    PendingTouch& pt = g_Pending.touches[static_cast<size_t>(device)];
    if (pt.down == 0) pt.pressed = 1;
    pt.down = 1;
    pt.x = x;
    pt.y = y;
}

void IO_OnTouchMove(int device, int x, int y)
{
    if (device < 1 || !DeviceInRange(device)) return;
    PendingTouch& pt = g_Pending.touches[static_cast<size_t>(device)];
    pt.x = x;
    pt.y = y;
}

void IO_OnTouchUp(int device, int x, int y)
{
    if (device < 1 || !DeviceInRange(device)) return;
    PendingTouch& pt = g_Pending.touches[static_cast<size_t>(device)];
    // An up without a matching down gives no release; it only moves the point.
    if (pt.down != 0) pt.released = 1;
    pt.down = 0;
    pt.x = x;
    pt.y = y;
}

void IO_OnWheelUp() { g_Pending.mouse.wheelUp = 1; }
void IO_OnWheelDown() { g_Pending.mouse.wheelDown = 1; }

void IO_SetWindowMouse(int x, int y)
{
    g_Pending.mouseX = x;
    g_Pending.mouseY = y;
}

// Brings everything to its start state, including the key map, and closes a file left from an
// earlier run before opening a new one.
void IO_Init()
{
    g_Current = Current{};
    g_Pending = Pending{};
    g_LivePointers.fill(TouchPointer{});
    g_PointerSnapshot.fill(TouchPointer{});
    g_TouchMask = 0;
    IO_ResetKeyMap();
    IO_Clear();
    CloseIOFile();
    RunnerSwitches& switches = Runner_Switches();
    g_Playback = switches.playback;
    if ((switches.record || switches.playback) && !switches.ioFile.empty()) {
        // Playback wins when both switches are set. This also matters for the open mode below,
        // since "w+b" would empty the file that is to be played.
        if (switches.playback) switches.record = false;
        g_IOFile = std::fopen(switches.ioFile.c_str(), switches.playback ? "rb" : "w+b");
        // Unbuffered, so each recorded frame reaches the system as it is written and survives an
        // abrupt end of the run.
        if (g_IOFile != nullptr) std::setvbuf(g_IOFile, nullptr, _IONBF, 0);
        else DebugConsole->Output("Input %s: cannot open \"%s\"\n", switches.playback ? "playback" : "recording", switches.ioFile.c_str());
    }
    g_VirtualKeys.assign(IO_VIRTUAL_KEYS, VirtualKey{});
    // IO_FindFreeVirtualKey returns this number as the slot, so it must match the position in the
    // table.
    for (int slot = 0; slot < IO_VIRTUAL_KEYS; ++slot) g_VirtualKeys[static_cast<size_t>(slot)].index = static_cast<uint16_t>(slot);
    Gamepad_Init();
}

void IO_Shutdown()
{
    Gamepad_Shutdown();
    CloseIOFile();
    g_Playback = false;
    g_VirtualKeys.clear();
    g_VirtualKeys.shrink_to_fit();
}

void IO_Update()
{
    g_Current.keyboard.pressed.fill(0);
    g_Current.keyboard.released.fill(0);
    for (Mouse& mouse : g_Current.mice) {
        mouse.wheelUp = mouse.wheelDown = 0;
        mouse.pressed.fill(0);
        mouse.released.fill(0);
    }
    if (g_Playback) {
        ReadPlaybackFrame();
    } else {
        PollKeys();
        Gamepad_Update();
        IO_UpdateVirtualKeys();
    }
    if (!g_Playback && Runner_Switches().record) WriteRecordFrame();
}

// Clears both states, as Poll would otherwise bring the old pending values back in the next step.
void IO_Clear()
{
    g_Current.keyboard.string.fill(0);
    g_Pending.keyboard.string = g_Current.keyboard.string;
    g_Pending.length = 0;
    IO_ClearKeyboard();
    ClearButtons(g_Current.mice[0]);
    ClearButtons(g_Pending.mouse);
}

// The typed text is left alone; IO_Clear resets it separately.
void IO_ClearKeyboard()
{
    for (Keyboard* keyboard : {&g_Current.keyboard, &g_Pending.keyboard}) {
        keyboard->key = keyboard->lastKey = 0;
        keyboard->lastChar = 0;
        keyboard->down.fill(0);
        keyboard->pressed.fill(0);
        keyboard->released.fill(0);
    }
}

int32_t IO_KeyDown(int32_t key) { return KeyInRange(key) ? g_Current.keyboard.down[static_cast<size_t>(key)] : 0; }
int32_t IO_KeyPressed(int32_t key) { return KeyInRange(key) ? g_Current.keyboard.pressed[static_cast<size_t>(key)] : 0; }
int32_t IO_KeyReleased(int32_t key) { return KeyInRange(key) ? g_Current.keyboard.released[static_cast<size_t>(key)] : 0; }

// The pending copy is cleared as well, or a held key would be down again after the next Poll. A
// release already waiting is dropped too.
void IO_KeyClear(int32_t key)
{
    if (!KeyInRange(key)) return;
    const auto k = static_cast<size_t>(key);
    for (Keyboard* keyboard : {&g_Current.keyboard, &g_Pending.keyboard}) {
        keyboard->down[k] = keyboard->pressed[k] = keyboard->released[k] = 0;
    }
}

int32_t IO_GetKeyboardKey() { return g_Current.keyboard.key; }
// Changes only the current state, so the value lasts until the next update replaces it.
void IO_SetKeyboardKey(int32_t key)
{
    if (key <= 255) g_Current.keyboard.key = key;
}
int32_t IO_GetLastKey() { return g_Current.keyboard.lastKey; }
// Unlike IO_SetKeyboardKey this also reaches the pending state and survives the next Poll. The
// pending current key is reset, so IO_GetKeyboardKey gives 0 after that Poll unless another
// key-down arrives.
void IO_SetLastKey(int32_t key)
{
    g_Current.keyboard.lastKey = g_Pending.keyboard.lastKey = key;
    g_Pending.keyboard.key = 0;
}
uint16_t IO_GetLastChar() { return g_Current.keyboard.lastChar; }
void IO_SetLastChar(int32_t character)
{
    // Keeps the low byte and extends its sign to 16 bits: 0x41 stays 0x0041, but 0xE9 becomes
    // 0xFFE9.
    const auto unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(static_cast<uint8_t>(character))));
    g_Current.keyboard.lastChar = g_Pending.keyboard.lastChar = unit;
}

// Encodes each 16-bit unit by itself as one to three bytes of UTF-8: 0xE9 gives C3 A9, and 0x20AC
// gives E2 82 AC. Surrogate halves are not joined into one character.
std::string IO_GetKeyboardString()
{
    std::string text;
    for (const uint16_t unit : g_Current.keyboard.string) {
        if (unit == 0) break;
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return text;
}

// Replaces the text in both states. Null or empty text clears it, and input beyond 1024 characters
// is cut off.
void IO_SetKeyboardString(const char* text)
{
    auto& string = g_Current.keyboard.string;
    string.fill(0);
    size_t n = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    while (at != nullptr && *at != 0 && n < STRING_UNITS - 1) {
        // One unit per character: the low 16 bits of its code point. A
        // truncated sequence stops at the terminator, never past it.
        uint32_t code = *at++;
        int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        // Strips the length marker from the lead byte. For E2 82 AC extra is 2 and the mask 0x0F,
        // leaving 0x2; the two continuation bytes then make it 0x82 and 0x20AC.
        if (extra > 0) code &= 0x3Fu >> extra;
        for (; extra > 0 && *at != 0; --extra) code = (code << 6) | (*at++ & 0x3Fu);
        string[n++] = static_cast<uint16_t>(code);
    }
    // Typing continues behind the new text. A length of 1024 is allowed here, as IO_OnChar
    // restarts before it writes.
    g_Pending.length = static_cast<int>(n);
    g_Pending.keyboard.string = string;
}

int32_t IO_GetMouseButton(int device) { return DeviceInRange(device) ? g_Current.mice[static_cast<size_t>(device)].button : 0; }
void IO_SetMouseButton(int32_t button, int device)
{
    if (ButtonInRange(button) && DeviceInRange(device)) g_Current.mice[static_cast<size_t>(device)].button = button;
}
int32_t IO_GetMouseLastButton(int device) { return DeviceInRange(device) ? g_Current.mice[static_cast<size_t>(device)].lastButton : 0; }
void IO_SetMouseLastButton(int32_t button, int device)
{
    if (DeviceInRange(device)) g_Current.mice[static_cast<size_t>(device)].lastButton = button;
}

namespace {
// field picks the down, pressed or released array of Mouse; sharing the range check here means a
// bad button or device reads as 0 and never indexes an array.
template <typename Field>
int32_t ButtonFlag(int32_t button, int device, Field field)
{
    if (!ButtonInRange(button) || !DeviceInRange(device)) return 0;
    return (g_Current.mice[static_cast<size_t>(device)].*field)[static_cast<size_t>(button - 1)];
}
}  // namespace

int32_t IO_ButtonDown(int32_t button, int device) { return ButtonFlag(button, device, &Mouse::down); }
int32_t IO_ButtonPressed(int32_t button, int device) { return ButtonFlag(button, device, &Mouse::pressed); }
int32_t IO_ButtonReleased(int32_t button, int device) { return ButtonFlag(button, device, &Mouse::released); }

void IO_ButtonClear(int32_t button, int device)
{
    if (!ButtonInRange(button) || !DeviceInRange(device)) return;
    const auto b = static_cast<size_t>(button - 1);
    Mouse& mouse = g_Current.mice[static_cast<size_t>(device)];
    mouse.down[b] = mouse.pressed[b] = mouse.released[b] = 0;
    // g_Pending.mouse feeds device 0 alone; left uncleared, it would restore the down flag at the
    // next Poll.
    if (device == 0) g_Pending.mouse.down[b] = g_Pending.mouse.pressed[b] = g_Pending.mouse.released[b] = 0;
}

int32_t IO_WheelUp(int device) { return DeviceInRange(device) ? g_Current.mice[static_cast<size_t>(device)].wheelUp : 0; }
int32_t IO_WheelDown(int device) { return DeviceInRange(device) ? g_Current.mice[static_cast<size_t>(device)].wheelDown : 0; }

// These two see events that came in after the last Poll, before the current state knows of them.
int32_t IO_PendingLastKey() { return g_Pending.keyboard.lastKey; }
int32_t IO_PendingLastButton() { return g_Pending.mouse.lastButton; }
void IO_ResetLastButton() { g_Current.mice[0].lastButton = g_Pending.mouse.lastButton = 0; }

int32_t IO_GetKeyMap(int32_t key) { return KeyInRange(key) ? g_KeyMap[static_cast<size_t>(key)] : 0; }
// The value is not checked here. One outside 0..255 makes the key handlers drop the event, which
// switches that key off.
void IO_SetKeyMap(int32_t key, int32_t value)
{
    if (KeyInRange(key)) g_KeyMap[static_cast<size_t>(key)] = value;
}
void IO_ResetKeyMap() { g_KeyMap = IdentityMap(); }

int IO_WindowMouseX() { return g_Current.windowMouseX; }
int IO_WindowMouseY() { return g_Current.windowMouseY; }
int IO_DeviceMouseX(int device) { return DeviceInRange(device) ? g_Current.deviceX[static_cast<size_t>(device)] : 0; }
int IO_DeviceMouseY(int device) { return DeviceInRange(device) ? g_Current.deviceY[static_cast<size_t>(device)] : 0; }

// Needed again before each IO_Update: the virtual key pass zeroes the contact state in the
// snapshot, so with a stale one a finger still held would look lifted.
void IO_SnapshotPointers() { g_PointerSnapshot = g_LivePointers; }
// An index out of range gives a zeroed pointer, not an error. The reference otherwise points into
// the snapshot, so its contents change with the next one.
const TouchPointer& IO_SnapshotPointer(int index)
{
    static const TouchPointer none{};
    return index >= 0 && index < IO_POINTERS ? g_PointerSnapshot[static_cast<size_t>(index)] : none;
}

// Null for a bad slot and for any slot while the table is empty, before IO_Init or after
// IO_Shutdown. The pointer must not be kept past either call.
VirtualKey* IO_VirtualKey(int slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= g_VirtualKeys.size()) return nullptr;
    return &g_VirtualKeys[static_cast<size_t>(slot)];
}

// A slot is free exactly when its flags are 0. Gives -1 when the table is full or empty.
int IO_FindFreeVirtualKey()
{
    for (const VirtualKey& key : g_VirtualKeys) {
        if (key.flags == 0) return key.index;
    }
    return -1;
}

void IO_DeleteVirtualKey(int slot)
{
    if (VirtualKey* key = IO_VirtualKey(slot)) key->flags = 0;
}

void IO_ClearVirtualKeys()
{
    for (VirtualKey& key : g_VirtualKeys) key.flags = 0;
}

// Adds the buttons of the ini file to the free slots and leaves those in use alone, so section and
// slot numbers can differ: with slot 0 taken, IO_BUTTON_0 goes to slot 1. Once no slot is free,
// the remaining sections are skipped.
void IO_LoadVirtualKeys(IniFile& ini, double (*constantValue)(const char* name))
{
    // Dropping bit 0x20 makes the comparison ignore letter case. Text shorter than the prefix
    // fails at its terminator, so nothing is read beyond it.
    auto startsWith = [](const char* text, const char* prefix) {
        for (; *prefix != 0; ++text, ++prefix) {
            if ((*text & ~0x20) != (*prefix & ~0x20)) return false;
        }
        return true;
    };
    auto constant = [&](const char* text) { return static_cast<int32_t>(constantValue(text)); };
    const int count = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    for (int i = 0; i < count; ++i) {
        const int slot = IO_FindFreeVirtualKey();
        if (slot < 0) continue;
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        VirtualKey& key = g_VirtualKeys[static_cast<size_t>(slot)];
        key.x1 = ini.ReadInt(section, "X", 0);
        key.y1 = ini.ReadInt(section, "Y", 0);
        key.w = ini.ReadInt(section, "W", 0);
        key.h = ini.ReadInt(section, "H", 0);
        key.u = ini.ReadInt(section, "U", 0);
        key.v = ini.ReadInt(section, "V", 0);
        key.x2 = key.x1 + key.w;
        key.y2 = key.y1 + key.h;
        int32_t code = 0;
        // A VK_ name is looked up as a constant, an MB_ name or leading blank means no key, and
        // other text stands for its first byte, so "A" gives 65.
        if (const char* text = ini.ReadString(section, "KEY", nullptr); text != nullptr && *text != 0) {
            if (startsWith(text, "VK_")) code = constant(text);
            else if (startsWith(text, "MB_") || *text == ' ' || *text == '\t') code = 0;
            else code = static_cast<unsigned char>(*text);
        }
        key.key = code & 0xFF;
        int32_t button = 0;
        if (const char* text = ini.ReadString(section, "BUTTON", nullptr); text != nullptr && startsWith(text, "MB_")) button = constant(text);
        key.button = button & 0xFF;
        // Marks the slot as taken; until then the next IO_FindFreeVirtualKey would return the same
        // one.
        key.flags = VIRTUAL_KEY_IN_USE;
    }
}

// Turns pointers on virtual keys into key or mouse button state. Over three steps of touch, hold
// and lift, a key reports pressed, then down, then released; down is not set in the first step.
// Only slots 0..31 are tested, and the table must have at least that many entries.
void IO_UpdateVirtualKeys()
{
    if (g_VirtualKeys.empty()) return;
    uint32_t mask = 0;
    for (TouchPointer& pointer : g_PointerSnapshot) {
        if ((pointer.state & 0x80000000u) == 0) continue;
        // No GUI size can be set yet, so GUI coordinates are window pixels.
        const int32_t gx = pointer.x, gy = pointer.y;
        for (int slot = 0; slot < TOUCH_MASK_SLOTS; ++slot) {
            const VirtualKey& key = g_VirtualKeys[static_cast<size_t>(slot)];
            if ((key.flags & VIRTUAL_KEY_IN_USE) == 0) continue;
            // Right and bottom edges are exclusive: x1 10 with width 20 covers 10 to 29.
            // Overlapping keys are all hit by the same pointer.
            if (key.x1 <= gx && gx < key.x2 && key.y1 <= gy && gy < key.y2) mask |= 1u << slot;
        }
        // The point is used up for the rest of the frame.
        pointer.state = 0;
    }
    // Slots whose touch state differs from the last update; this is what separates an edge from a
    // hold.
    const uint32_t changed = mask ^ g_TouchMask;
    for (int slot = 0; slot < TOUCH_MASK_SLOTS; ++slot) {
        const VirtualKey& key = g_VirtualKeys[static_cast<size_t>(slot)];
        if ((key.flags & VIRTUAL_KEY_IN_USE) == 0) continue;
        const bool touched = (mask >> slot & 1u) != 0, flip = (changed >> slot & 1u) != 0;
        // A key code takes priority; the mouse button is used only when the key is 0.
        if (key.key != 0) {
            if (!KeyInRange(key.key)) continue;
            const auto k = static_cast<size_t>(key.key);
            Keyboard& ck = g_Current.keyboard;
            if (touched && flip) ck.pressed[k] = 1;
            // Has to be set anew in each step, because Poll has just replaced the down flags with
            // the physical keys.
            if (touched && !flip) ck.down[k] = 1;
            if (!touched && flip) ck.released[k] = 1;
        } else if (ButtonInRange(key.button)) {
            const auto b = static_cast<size_t>(key.button - 1);
            Mouse& cm = g_Current.mice[0];
            if (touched && flip) cm.pressed[b] = 1;
            if (touched && !flip) cm.down[b] = 1;
            if (!touched && flip) cm.released[b] = 1;
        }
    }
    g_TouchMask = mask;
}
