/*
 * Converts instances and global variables to and from the byte stream of a saved game. SaveWriter
 * appends typed numbers, texts and script values to a buffer, and SaveReader takes them back,
 * returning false and keeping a message when the data falls short. The stream carries no field
 * names, so Instance_Serialise and Instance_Deserialise must handle the same fields in the same
 * order and widths. Globals load in two steps: Variable_ReadGlobals parses everything into a
 * SavedGlobals without touching the game, and Variable_ApplyGlobals then moves the values into the
 * global object.
 */
#include "runner/object/instance_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/asset/object_table.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/data/buffer.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/ibuffer.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/script/variable_registry.h"

// ---- Writer -------------------------------------------------------------

void SaveWriter::S16(int32_t n)
{
    RValue v = RValue_MakeReal(n);
    m_buffer->Write(buffer_s16, &v);
}

void SaveWriter::S32(int32_t n)
{
    // The number travels as a double, which holds every 32-bit integer exactly, so nothing is lost
    // on the way to the buffer.
    RValue v = RValue_MakeReal(n);
    m_buffer->Write(buffer_s32, &v);
}

void SaveWriter::U32(uint32_t n)
{
    RValue v = RValue_MakeReal(n);
    m_buffer->Write(buffer_u32, &v);
}

void SaveWriter::F32(float f)
{
    RValue v = RValue_MakeReal(f);
    m_buffer->Write(buffer_f32, &v);
}

void SaveWriter::F64(double d)
{
    RValue v = RValue_MakeReal(d);
    m_buffer->Write(buffer_f64, &v);
}

void SaveWriter::Text(const char* text) { m_buffer->WriteString(text); }

void SaveWriter::Value(const RValue* value) { RValue_Serialise(value, m_buffer); }

// ---- Reader -------------------------------------------------------------

bool SaveReader::Fail(const std::string& what)
{
    // Only the first message is kept, as later failures tend to follow from it. The result is
    // always false, so that callers can return the call itself.
    if (m_error.empty()) m_error = what;
    return false;
}

int64_t SaveReader::BytesLeft() const { return m_buffer->BytesLeft(); }

bool SaveReader::Scalar(int32_t type, RValue* out, const char* what)
{
    *out = RValue_MakeKind(KIND_UNDEFINED);
    // A value that needs releasing is no number, so it is released and refused like a failed read.
    // The typed readers store their result only after this succeeds, so on failure the caller's
    // variable keeps its value.
    if (m_buffer->Read(type, out) != 0 || RValue_IsReleasable(*out)) {
        RValue_Release(out);
        return Fail(std::string("the save ends inside ") + what);
    }
    return true;
}

bool SaveReader::S16(int32_t* n)
{
    RValue v;
    if (!Scalar(buffer_s16, &v, "a 16-bit value")) return false;
    *n = static_cast<int32_t>(RValue_ToInt64(&v));
    return true;
}

bool SaveReader::S32(int32_t* n)
{
    RValue v;
    if (!Scalar(buffer_s32, &v, "a 32-bit value")) return false;
    *n = static_cast<int32_t>(RValue_ToInt64(&v));
    return true;
}

// The conversion goes through 64 bits, so values above 2147483647, which a signed 32-bit step
// could not hold, come back unchanged.
bool SaveReader::U32(uint32_t* n)
{
    RValue v;
    if (!Scalar(buffer_u32, &v, "a 32-bit value")) return false;
    *n = static_cast<uint32_t>(RValue_ToInt64(&v));
    return true;
}

bool SaveReader::F32(float* f)
{
    RValue v;
    if (!Scalar(buffer_f32, &v, "a float")) return false;
    *f = static_cast<float>(RValue_ToReal(&v));
    return true;
}

bool SaveReader::F32Whole(float* f, const char* what)
{
    if (!F32(f)) return false;
    // The test is written as what is accepted, so NaN, which fails every comparison, is refused
    // along with the infinities. Fractions pass and are kept.
    if (*f >= -2147483648.0f && *f <= 2147483648.0f) return true;
    return Fail(std::string(what) + " of " + std::to_string(*f) + " that no 32-bit integer holds");
}

bool SaveReader::F64(double* d)
{
    RValue v;
    if (!Scalar(buffer_f64, &v, "a double")) return false;
    *d = RValue_ToReal(&v);
    return true;
}

bool SaveReader::Bool(bool* b)
{
    int32_t n = 0;
    if (!S32(&n)) return false;
    *b = n != 0;
    return true;
}

// Differs from Bool on negative numbers: a stored -1 is true there and false here.
bool SaveReader::Flag(bool* b)
{
    int32_t n = 0;
    if (!S32(&n)) return false;
    *b = n > 0;
    return true;
}

bool SaveReader::F32Finite(float* f)
{
    if (!F32(f)) return false;
    // A NaN or infinity is replaced by 0 and the load goes on, where F32Whole would fail it.
    if (!std::isfinite(*f)) *f = 0.0f;
    return true;
}

bool SaveReader::Text(std::string* text)
{
    // The buffer's own string read accepts a text cut off by the end of the
    // data; a save must hold its terminating zero.
    const int32_t cursor = m_buffer->Cursor();
    const int32_t end = std::min(m_buffer->UsedSize(), m_buffer->Size());
    // The cursor checks must come before memchr: with a cursor past the end, the length would turn
    // into a huge size_t.
    if (cursor < 0 || cursor >= end || std::memchr(m_buffer->Data() + cursor, 0, static_cast<size_t>(end - cursor)) == nullptr) {
        return Fail("the save ends inside a text");
    }
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    m_buffer->Read(buffer_string, &v);
    const char* read = RValue_GetString(&v);
    // The text is copied before the release, because read points into the string that v holds.
    text->assign(read != nullptr ? read : "");
    RValue_Release(&v);
    return true;
}

// On success the caller owns the value and must release it or hand it on.
bool SaveReader::Value(RValue* out)
{
    *out = RValue_MakeKind(KIND_UNDEFINED);
    if (!RValue_Deserialise(out, m_buffer)) return Fail("a variable's value is damaged or cut short");
    return true;
}

bool SaveReader::Count(int32_t* n, int64_t bytesEach, int32_t max)
{
    if (!S32(n)) return false;
    // Checks the count against the bytes left before anyone loops or allocates by it: 300 entries
    // of at least 4 bytes need 1200, so with 1000 left the count is refused. The product is taken
    // in 64 bits and cannot overflow.
    if (*n < 0 || *n > max || int64_t{*n} * bytesEach > BytesLeft()) {
        return Fail("a count of " + std::to_string(*n) + " that the save cannot hold");
    }
    return true;
}

// ---- Instances ------------------------------------------------------------

namespace {

// Every value's stored form starts with its kind word.
constexpr int64_t kValueBytes = 4;
// The largest slot count a variable map addresses.
constexpr int32_t kMaxSlots = 1 << 24;
// The flag array holds one entry per global slot id.
constexpr int32_t kMaxGlobalFlags = 1 << 24;

}  // namespace

void Instance_Serialise(CInstance* instance, SaveWriter& out)
{
    // The box is stored as it stands, so a stale one is recomputed first to match the position
    // saved with it.
    if (instance->m_bboxDirty) instance->Compute_BoundingBox(true);
    out.S32(instance->m_id);
    out.Bool(instance->m_deactivated);
    out.S32(instance->m_objectIndex);
    out.S32(instance->m_spriteIndex);
    out.F32(instance->m_imageIndex);
    out.F32(instance->m_imageSpeed);
    out.F32(instance->m_imageXScale);
    out.F32(instance->m_imageYScale);
    out.F32(instance->m_imageAngle);
    out.F32(instance->m_imageAlpha);
    out.U32(instance->m_imageBlend);
    out.S32(instance->m_maskIndex);
    out.F32(instance->m_depth);
    out.Bool(instance->m_preciseCopy);
    out.F32(instance->m_x);
    out.F32(instance->m_y);
    out.F32(instance->m_xstart);
    out.F32(instance->m_ystart);
    out.F32(instance->m_xprevious);
    out.F32(instance->m_yprevious);
    out.F32(instance->m_direction);
    out.F32(instance->m_speed);
    out.F32(instance->m_friction);
    out.F32(instance->m_gravityDirection);
    out.F32(instance->m_gravity);
    out.F32(instance->m_hspeed);
    out.F32(instance->m_vspeed);
    out.S32(instance->m_bboxLeft);
    out.S32(instance->m_bboxRight);
    out.S32(instance->m_bboxTop);
    out.S32(instance->m_bboxBottom);
    out.Bool(instance->m_visible);
    out.Bool(instance->m_solid);
    out.Bool(instance->m_persistent);
    const CInstanceExtra& extra = instance->Extra();
    for (const int32_t alarm : extra.m_alarm) out.S32(alarm);
    out.Bool(instance->m_markedDestroyed);
    out.S32(extra.m_pathIndex);
    out.F32(extra.m_pathPosition);
    out.F32(extra.m_pathPositionPrevious);
    out.F32(extra.m_pathSpeed);
    out.F32(extra.m_pathScale);
    out.F32(extra.m_pathOrientation);
    out.S32(extra.m_pathEndAction);
    out.F32(extra.m_pathOriginX);
    out.F32(extra.m_pathOriginY);
    out.S32(extra.m_timelineIndex);
    out.F32(extra.m_timelinePrevious);
    out.F32(extra.m_timelinePosition);
    out.F32(extra.m_timelineSpeed);
    out.Bool(extra.m_timelineRunning);
    out.Bool(extra.m_timelineLoop);
    out.Bool(instance->m_outsideLatch);
    out.S32(instance->m_layerId);
    // Without slots not even the count is written, and nothing in the stream says so. The reader
    // makes the same choice from the slot count of the instance it has just constructed, so the
    // two tests must stay alike.
    if (instance->m_slotCount == 0) return;
    // The number written is the game's variable count, not m_slotCount, and the reader compares it
    // with the same global.
    const int32_t n = g_InstanceVariableCount;
    out.S32(n);
    for (int32_t i = 0; i < n; ++i) out.Value(instance->GetSlotDirect(i));
}

CInstance* Instance_Deserialise(SaveReader& in)
{
    int32_t id = 0;
    bool deactivated = false;
    int32_t objectIndex = 0;
    // These three come first because the constructor needs the id and the object, and the object
    // must exist before an instance of it is made.
    if (!in.S32(&id) || !in.Bool(&deactivated) || !in.S32(&objectIndex)) return nullptr;
    if (!Object_Exists(objectIndex)) {
        in.Fail("an instance of object " + std::to_string(objectIndex) + ", which the game does not have");
        return nullptr;
    }
    auto* instance = new CInstance(0.0f, 0.0f, id, objectIndex, false);
    instance->m_deactivated = deactivated;
    CInstance& i = *instance;
    // The && chain stops at the first failed read, so no later field is filled from the wrong
    // bytes. Its order is that of Instance_Serialise.
    bool ok = in.S32(&i.m_spriteIndex) && in.F32Whole(&i.m_imageIndex, "an image index") &&
              in.F32(&i.m_imageSpeed) && in.F32(&i.m_imageXScale) && in.F32(&i.m_imageYScale) &&
              in.F32(&i.m_imageAngle) && in.F32(&i.m_imageAlpha) && in.U32(&i.m_imageBlend) &&
              in.S32(&i.m_maskIndex) && in.F32Whole(&i.m_depth, "a depth") && in.Bool(&i.m_preciseCopy) && in.F32(&i.m_x) && in.F32(&i.m_y) && in.F32(&i.m_xstart) &&
              in.F32(&i.m_ystart) && in.F32(&i.m_xprevious) && in.F32(&i.m_yprevious) && in.F32(&i.m_direction) &&
              in.F32(&i.m_speed) && in.F32(&i.m_friction) && in.F32(&i.m_gravityDirection) && in.F32(&i.m_gravity) &&
              in.F32(&i.m_hspeed) && in.F32(&i.m_vspeed) && in.S32(&i.m_bboxLeft) && in.S32(&i.m_bboxRight) &&
              in.S32(&i.m_bboxTop) && in.S32(&i.m_bboxBottom) && in.Bool(&i.m_visible) && in.Bool(&i.m_solid) &&
              in.Bool(&i.m_persistent);
    // Read beside the instance: it takes the record only when the save's
    // values are not all defaults.
    CInstanceExtra extra;
    for (int32_t& alarm : extra.m_alarm) ok = ok && in.S32(&alarm);
    ok = ok && in.Bool(&i.m_markedDestroyed) && in.S32(&extra.m_pathIndex) && in.F32(&extra.m_pathPosition) &&
         in.F32(&extra.m_pathPositionPrevious) && in.F32(&extra.m_pathSpeed) && in.F32(&extra.m_pathScale) &&
         in.F32(&extra.m_pathOrientation) && in.S32(&extra.m_pathEndAction) && in.F32(&extra.m_pathOriginX) &&
         in.F32(&extra.m_pathOriginY) && in.S32(&extra.m_timelineIndex) && in.F32(&extra.m_timelinePrevious) &&
         in.F32(&extra.m_timelinePosition) && in.F32(&extra.m_timelineSpeed) && in.Bool(&extra.m_timelineRunning) &&
         in.Bool(&extra.m_timelineLoop) && in.Bool(&i.m_outsideLatch) && in.S32(&i.m_layerId);
    if (ok) i.TakeSavedExtra(extra);
    // Layers put the instance on its layer again when it joins the room.
    i.m_onLayer = false;
    if (ok && i.m_slotCount != 0) {
        int32_t n = 0;
        ok = in.Count(&n, kValueBytes, kMaxSlots);
        // A different count only warns. The loop below follows the save's count, so the stream is
        // still read to the end of this instance.
        if (ok && n != g_InstanceVariableCount) {
            DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
        }
        if (ok && i.m_slots != nullptr && static_cast<uint32_t>(n) > i.m_slotCapacity) {
            ok = in.Fail("more variables than the instance has slots for");
        }
        for (int32_t slot = 0; ok && slot < n; ++slot) {
            RValue value;
            ok = in.Value(&value);
            if (!ok) break;
            RValue* cell = i.GetSlotDirect(slot);
            // The cell's old value is released before it is overwritten, and the cell then owns
            // the new one, so value itself must not be released.
            RValue_Release(cell);
            *cell = value;
        }
    }
    if (!ok) {
        // A half-read instance is never handed out; a complete one belongs to the caller.
        delete instance;
        return nullptr;
    }
    return instance;
}

// ---- Globals --------------------------------------------------------------

SavedGlobals::~SavedGlobals()
{
    // Covers values that were read but never applied. Variable_ApplyGlobals empties the vector, so
    // nothing is released twice.
    for (RValue& value : values) RValue_Release(&value);
}

namespace {

// The global object's cells that hold the game's global variables. With the
// script-object runtime each global sits in its name's cell among the global
// object's own properties, which a save leaves alone.
std::vector<int> GlobalCells()
{
    if (g_pGlobal == nullptr) return {};
    if (g_GCEnabled) return Code_Variable_GlobalSlots();
    // A negative count is raised to 0 first, since the cast would make it an enormous size.
    std::vector<int> cells(static_cast<size_t>(std::max(GameData_Get().globalVariableCount, 0)));
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<int>(i);
    return cells;
}

}  // namespace

void Variable_SaveGlobals(SaveWriter& out)
{
    const std::vector<int> cells = GlobalCells();
    out.S32(static_cast<int32_t>(cells.size()));
    // No names are written: a value's place in the list is its only link to its variable, so
    // loading relies on GlobalCells giving the same order again.
    for (const int cell : cells) out.Value(g_pGlobal->GetSlotDirect(cell));
    int length = 0;
    const uint8_t* flags = Variable_GlobalVarFlags(&length);
    out.S32(length);
    for (int k = 0; k < length; ++k) out.S32(flags[k]);
}

bool Variable_ReadGlobals(SaveReader& in, SavedGlobals* globals, bool* countChanged)
{
    *countChanged = false;
    const int32_t game = static_cast<int32_t>(GlobalCells().size());
    int32_t count = 0;
    if (!in.Count(&count, kValueBytes, kMaxSlots)) return false;
    // The count is checked before any value is read, and countChanged lets the caller tell a save
    // with a different set of globals from a damaged one.
    if (count != game) {
        *countChanged = true;
        return in.Fail("Save game format has changed");
    }
    globals->values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RValue value;
        // The values read so far stay in globals, whose destructor releases them.
        if (!in.Value(&value)) return false;
        globals->values.push_back(value);
    }
    int32_t length = 0;
    // Each flag takes a full 32-bit word in the save, hence 4 bytes per entry, though it ends up
    // as one byte of 0 or 1.
    if (!in.Count(&length, 4, kMaxGlobalFlags)) return false;
    globals->flags.resize(static_cast<size_t>(length));
    for (uint8_t& flag : globals->flags) {
        int32_t n = 0;
        if (!in.S32(&n)) return false;
        flag = static_cast<uint8_t>(n != 0);
    }
    return true;
}

void Variable_ApplyGlobals(SavedGlobals* globals)
{
    const std::vector<int> cells = GlobalCells();
    for (size_t i = 0; i < globals->values.size(); ++i) {
        if (i >= cells.size()) {
            // A value without a cell has no new owner, so it is released here, before the clear
            // below forgets it.
            RValue_Release(&globals->values[i]);
            continue;
        }
        RValue* cell = g_pGlobal->GetSlotDirect(cells[i]);
        RValue_Release(cell);
        *cell = globals->values[i];
    }
    // The cells own the values now; clearing only drops the copies, so that the destructor does
    // not release what the game is using.
    globals->values.clear();
    Variable_SetGlobalVarFlags(globals->flags.data(), static_cast<int>(globals->flags.size()));
    globals->flags.clear();
}
