/*
 * Builds a small game in memory and loads it: Spec supplies the native event functions, Container
 * writes the objects, rooms and header that refer to them by index, and LoadRooms feeds the result
 * to the runner. The Code values tie the two halves together, since the same number selects a slot
 * in the spec and is stored in the event and room records. The handlers append to one shared log,
 * which tests read back as the order of execution. The game has to be constructed from Spec before
 * the container is loaded into it.
 */
#include "tests/room/room_game.h"

#include <cstring>

#include "runner/room/room_table.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"

namespace roomgame {
namespace {

// Each value is both an index into the spec's code table and the number written into records. A
// new code therefore needs a slot filled in Spec before a record may refer to it; kCodeCount has
// to stay last, as it sizes the table.
enum Code : int32_t {
    cLog,  // every event below shares the logger; its name says what ran
    cPreCreate,
    cCreate,
    cInstanceCreation,
    cInstancePreCreation,
    cGameStart,
    cGameEnd,
    cRoomStart,
    cRoomEnd,
    cBeginStep,
    cStep,
    cEndStep,
    cAlarm0,
    cOutside,
    cAnimationEnd,
    cRoomCreation,
    cGoerBeginStep,
    cCleanUp,
    cOutsideView0,
    kCodeCount,
};

// A null self is logged as -1, so code run without an instance still gives a readable line.
std::string Who(const CInstance* self) { return std::to_string(self != nullptr ? self->m_id : -1); }

// The name is a template argument because the event signature has no parameter for it; each name
// yields a separate function. Such an argument needs static storage, which is why the names below
// are arrays and not literals at the place of use.
template <const char* Name>
void Logged(CInstance* self, CInstance*)
{
    Log().push_back(std::string(Name) + " " + Who(self));
}

constexpr char kPreCreate[] = "pre-create";
constexpr char kCreate[] = "create";
constexpr char kInstanceCreation[] = "creation code";
constexpr char kInstancePreCreation[] = "pre-creation code";
constexpr char kGameStart[] = "game start";
constexpr char kGameEnd[] = "game end";
constexpr char kRoomStart[] = "room start";
constexpr char kRoomEnd[] = "room end";
constexpr char kBeginStep[] = "begin step";
constexpr char kStep[] = "step";
constexpr char kEndStep[] = "end step";
constexpr char kAlarm0[] = "alarm 0";
constexpr char kOutside[] = "outside room";
constexpr char kAnimationEnd[] = "animation end";
constexpr char kCleanUp[] = "clean up";
constexpr char kOutsideView0[] = "outside view 0";

void Create(CInstance* self, CInstance* other)
{
    Logged<kCreate>(self, other);
    // All three objects share this handler and arm the alarm, but only the logger has an alarm 0
    // event that logs when it fires.
    self->SetAlarm(0, 1);
}

void RoomCreation(CInstance*, CInstance*) { Log().push_back("room creation code"); }

void GoerBeginStep(CInstance* self, CInstance*)
{
    Log().push_back("goer begin step " + Who(self));
    // The handler only records a request and does not switch rooms itself. A negative target
    // leaves a request that is already pending untouched.
    if (GoerTarget() >= 0) g_PendingRoom = GoerTarget();
}

ObjectRecord MakeObject(const std::string& name, bool persistent)
{
    ObjectRecord record;
    record.name = name;
    record.persistent = persistent;
    // The lists are indexed by event type and nothing grows them later, so each type used here or
    // in Container must be below 15.
    record.eventLists.resize(15);
    auto add = [&](int type, uint32_t sub, Code code) {
        record.eventLists[static_cast<size_t>(type)].push_back(ObjectEventRecord{sub, {code}});
    };
    add(ev_create, 0, cCreate);
    add(ev_pre_create, 0, cPreCreate);
    add(ev_other, 2, cGameStart);
    add(ev_other, 3, cGameEnd);
    add(ev_other, 4, cRoomStart);
    add(ev_other, 5, cRoomEnd);
    add(ev_cleanup, 0, cCleanUp);
    return record;
}

}  // namespace

std::vector<std::string>& Log()
{
    // One log for the whole process, made on first use. It outlives any single game, so whoever
    // starts a new one has to clear it.
    static std::vector<std::string> log;
    return log;
}

int32_t& GoerTarget()
{
    static int32_t target = -1;
    return target;
}

TestGameSpec Spec()
{
    TestGameSpec spec;
    // Sized before the slots are filled, because the helper below assigns by index and does not
    // append.
    spec.code.resize(kCodeCount);
    auto event = [&](Code at, const char* name, PFUNC_EVENT fn) {
        spec.code[at].name = name;
        spec.code[at].event = fn;
    };
    event(cLog, "cvl_Object_unused", Logged<kStep>);
    event(cPreCreate, "cvl_Object_PreCreate_0", Logged<kPreCreate>);
    event(cCreate, "cvl_Object_Create_0", Create);
    event(cInstanceCreation, "cvl_RoomInstance_creation", Logged<kInstanceCreation>);
    event(cInstancePreCreation, "cvl_RoomInstance_precreation", Logged<kInstancePreCreation>);
    event(cGameStart, "cvl_Object_Other_2", Logged<kGameStart>);
    event(cGameEnd, "cvl_Object_Other_3", Logged<kGameEnd>);
    event(cRoomStart, "cvl_Object_Other_4", Logged<kRoomStart>);
    event(cRoomEnd, "cvl_Object_Other_5", Logged<kRoomEnd>);
    event(cBeginStep, "cvl_Object_Step_1", Logged<kBeginStep>);
    event(cStep, "cvl_Object_Step_0", Logged<kStep>);
    event(cEndStep, "cvl_Object_Step_2", Logged<kEndStep>);
    event(cAlarm0, "cvl_Object_Alarm_0", Logged<kAlarm0>);
    event(cOutside, "cvl_Object_Other_0", Logged<kOutside>);
    event(cAnimationEnd, "cvl_Object_Other_7", Logged<kAnimationEnd>);
    event(cRoomCreation, "cvl_Room_creation", RoomCreation);
    event(cGoerBeginStep, "cvl_Object_oGoer_Step_1", GoerBeginStep);
    event(cCleanUp, "cvl_Object_CleanUp_0", Logged<kCleanUp>);
    event(cOutsideView0, "cvl_Object_Other_40", Logged<kOutsideView0>);
    return spec;
}

std::vector<std::optional<RoomRecord>> Rooms()
{
    std::vector<std::optional<RoomRecord>> rooms(kRoomCount);
    RoomRecord start;
    start.name = "rStart";
    start.creationCode = cRoomCreation;
    // Only the logger's record carries creation and pre-creation code. The keeper leaves both at
    // their defaults, so a fresh keeper logs just pre-create and create.
    start.instances = {RoomInstanceRecord{10, 20, oLogger, kLoggerId, cInstanceCreation, 1, 1, 0xFFFFFFFF, 0, cInstancePreCreation},
                       RoomInstanceRecord{30, 40, oKeeper, kKeeperId}};
    rooms[rStart] = start;
    RoomRecord second;
    second.name = "rSecond";
    second.instances = {RoomInstanceRecord{5, 5, oLogger, kSecondLoggerId}};
    rooms[rSecond] = second;
    RoomRecord persistent;
    persistent.name = "rPersistent";
    persistent.persistent = true;
    persistent.creationCode = cRoomCreation;
    // The keeper's own id is in this template too: coming back it keeps its
    // carried values and is not created a second time.
    persistent.instances = {RoomInstanceRecord{1, 1, oKeeper, kKeeperId},
                            RoomInstanceRecord{2, 2, oLogger, kPersistentLoggerId}};
    rooms[rPersistent] = persistent;
    return rooms;
}

std::vector<uint8_t> Container(const std::vector<std::optional<RoomRecord>>& rooms, std::vector<uint32_t> order,
                               int dataVersion, uint32_t majorVersion)
{
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    objects[oLogger] = MakeObject("oLogger", false);
    // The reference stays valid while the other objects are filled in, since the vector already
    // has its final size and does not reallocate.
    auto& logger = objects[oLogger]->eventLists;
    logger[ev_step].push_back(ObjectEventRecord{ev_step_begin, {cBeginStep}});
    logger[ev_step].push_back(ObjectEventRecord{ev_step_normal, {cStep}});
    logger[ev_step].push_back(ObjectEventRecord{ev_step_end, {cEndStep}});
    logger[ev_alarm].push_back(ObjectEventRecord{0, {cAlarm0}});
    logger[ev_other].push_back(ObjectEventRecord{0, {cOutside}});
    logger[ev_other].push_back(ObjectEventRecord{7, {cAnimationEnd}});
    logger[ev_other].push_back(ObjectEventRecord{40, {cOutsideView0}});
    objects[oKeeper] = MakeObject("oKeeper", true);
    objects[oGoer] = MakeObject("oGoer", false);
    objects[oGoer]->eventLists[ev_step].push_back(ObjectEventRecord{ev_step_begin, {cGoerBeginStep}});

    ContainerWriter writer;
    Gen8Header header;
    // The same version number goes to the object and room writers below, so the layout of those
    // chunks agrees with what the header announces.
    header.bytecodeVersion = static_cast<uint8_t>(dataVersion);
    header.roomOrder = std::move(order);
    // Lies above all the template ids (100001 to 100005), so an instance made at run time gets
    // 100101 or higher and cannot collide with them.
    header.lastObjectId = 100100;
    header.majorVersion = majorVersion;
    WriteGen8Chunk(writer, header);
    WriteScptChunk(writer, {});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, dataVersion, objects);
    WriteRoomChunk(writer, dataVersion, rooms);
    writer.WriteStringPool();
    return writer.Finish();
}

std::pair<uint32_t, uint32_t> FindChunk(std::span<const uint8_t> c, const char* tag)
{
    // Starts past the 8 bytes of the outer header and hops from chunk to chunk: a 4-byte tag, a
    // 4-byte length, then the data. A chunk at 8 with length 100 has its data at 16, and the next
    // header is at 116. The condition guarantees that a full chunk header can be read.
    for (size_t at = 8; at + 8 <= c.size();) {
        // Little-endian. The top byte is widened to unsigned before its shift, because a value of
        // 0x80 or more shifted by 24 does not fit a signed int.
        const uint32_t length = c[at + 4] | c[at + 5] << 8 | c[at + 6] << 16 | static_cast<uint32_t>(c[at + 7]) << 24;
        if (std::memcmp(&c[at], tag, 4) == 0) return {static_cast<uint32_t>(at + 8), length};
        at += 8 + size_t{length};
    }
    return {0, 0};
}

LoadResult LoadRooms(TestGame& game, const std::vector<uint8_t>& container)
{
    if (LoadResult r = game.Load(container); !r.ok) return r;
    // The rooms are read from the bytes the game data holds and not from the argument, which is a
    // temporary in the fixture's call.
    const std::span<const uint8_t> copy = GameData_Get().container.Bytes();
    const auto [data, length] = FindChunk(copy, "ROOM");
    Room_Init();
    std::string error;
    // A refused ROOM chunk returns here, before the order and the id counters are taken from the
    // header.
    if (!Room_Load(copy, data, length, &error)) return LoadResult::Failure(error);
    Room_LoadOrder(GameData_Get().header);
    Room_SetLastInstanceID(static_cast<int32_t>(GameData_Get().header.lastObjectId));
    Room_SetLastTileID(static_cast<int32_t>(GameData_Get().header.lastTileId));
    return LoadResult::Success();
}

}  // namespace roomgame
