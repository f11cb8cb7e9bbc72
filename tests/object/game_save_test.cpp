/*
 * Tests saving a running game to bytes or a file and loading it back. The GameSave fixture builds
 * a live room, Populate fills it with distinctive state, and SaveBytes and LoadBytes pass it
 * through a buffer, so that tests can compare saves byte for byte or patch them at offsets found
 * by searching for known values. A load is queued first and takes effect in Game_ApplyQueuedLoad,
 * and a successful one builds new instances, so tests keep ids across it and not pointers. The
 * last test kills processes in the middle of writing and checks the file each one leaves.
 */
#include "runner/object/game_save.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/core/files.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/core/pending_room.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/graphics/camera.h"
#include "runner/object/game_globals.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/room_state.h"
#include "runner/object/variable_access.h"
#include "runner/physics/physics.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"
#include "tests/object/fixture_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

using namespace fixture;

namespace {

using Bytes = std::vector<uint8_t>;

// Saves into a growing buffer and copies the bytes up to the cursor, which marks the end of what
// was written; the buffer may be larger than that. The copy is made before the buffer is deleted.
Bytes SaveBytes()
{
    const int32_t index = Buffer_Create(1024, buffer_grow, 1);
    EXPECT_TRUE(Game_SaveBuffer(index));
    Buffer_Standard* buffer = Buffer_Get(index);
    Bytes bytes(buffer->Data(), buffer->Data() + buffer->Cursor());
    Buffer_Delete(index);
    return bytes;
}

// Queues the bytes as a load and applies it as the next step would.
bool LoadBytes(const Bytes& bytes)
{
    // The buffer is deleted after the load has been applied, not when it is queued. The result is
    // that of applying; queueing itself is expected to succeed even for damaged bytes, since they
    // are judged later.
    const int32_t index = Buffer_CreateFromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(Game_LoadBuffer(index));
    const bool applied = Game_ApplyQueuedLoad();
    Buffer_Delete(index);
    return applied;
}

// Gives up what the cell held before the new string goes in, so a cell that already holds a string
// or an array can be reused.
void SetText(RValue* cell, const char* text)
{
    RValue_Release(cell);
    RValue_CreateString(cell, text);
}

void SetReal(RValue* cell, double d) { RValue_SetReal(cell, d); }

std::string TextOf(RValue* cell) { return RValue_GetString(cell) != nullptr ? RValue_GetString(cell) : "<none>"; }

// Returns the offset of the first match, or npos. The pattern is compared as it lies in memory, so
// callers need values that do not occur earlier in the save by chance; that is why the fixture
// uses numbers such as 12345.5.
size_t Find(const Bytes& bytes, const void* pattern, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(pattern);
    const auto at = std::search(bytes.begin(), bytes.end(), p, p + n);
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

// Overwrites four bytes at any alignment, without a range check, so callers assert that the offset
// was found before they patch.
void Put32(Bytes& bytes, size_t at, int32_t n) { std::memcpy(bytes.data() + at, &n, 4); }

// Copies the bits where a cast would convert the value: 1.0f gives 0x3f800000, not 1. This lets
// Put32 plant a float in a save.
int32_t FloatBits(float f)
{
    int32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The fixture game with two rooms in its table and a live room 0 holding
// instances of every sort of state.
class GameSave : public GameTest {
protected:
    // The base class loads the game first, since the rooms and instances made here need its
    // objects. The list of kept rooms then gets one slot for each room of the table, with null for
    // a room that is not live, and slot 0 and Run_Room point to the same room.
    void SetUp() override
    {
        GameTest::SetUp();
        Room_Add();
        Room_Add();
        Room_KeptRooms().assign(2, nullptr);
        m_live = new CRoom();
        Room_KeptRooms()[0] = m_live;
        Run_Room = m_live;
        Run_RoomIndex = 0;
        g_RoomLastInstanceId = INSTANCE_ID_FIRST;
        Variable_InitGlobalVarFlags();
        Camera_Manager().Reset();
    }
    // Run_Room is cleared before the rooms are deleted, so it does not point to a freed room, and
    // the rooms go while the game is still loaded. The loop frees whatever rooms are kept at that
    // moment, because a load may have put others in place of m_live.
    void TearDown() override
    {
        Game_SaveReset();
        Run_Room = nullptr;
        for (CRoom*& room : Room_KeptRooms()) {
            delete room;
            room = nullptr;
        }
        Room_KeptRooms().clear();
        Run_RoomIndex = -1;
        Buffer_DeleteAll();
        Variable_FreeGlobalVarFlags();
        Camera_Manager().Reset();
        GameTest::TearDown();
        Room_Free();
    }

    // Two movers, one on a path with alarms, one deactivated, variables of
    // every kind (nested arrays included) and globals.
    void Populate()
    {
        // 12345.5 is exact as a float and unlikely elsewhere in the save, so tests find this
        // instance's record by searching for its x.
        m_mover = m_live->CreateInstance(12345.5f, 20.25f, oHero);
        m_mover->SetSpeed(3.5f);
        m_mover->SetDirection(45.0f);
        m_mover->m_gravity = 0.25f;
        m_mover->m_friction = 0.125f;
        m_mover->SetAlarm(0, 7);
        m_mover->SetAlarm(11, 99);
        m_mover->EditExtra().m_pathIndex = 2;
        m_mover->EditExtra().m_pathPosition = 0.5f;
        m_mover->EditExtra().m_pathSpeed = 4.0f;
        m_mover->EditExtra().m_timelineIndex = 0;
        m_mover->EditExtra().m_timelineRunning = true;
        m_mover->m_imageBlend = 0x123456;
        m_mover->m_depth = -5.0f;
        SetReal(m_mover->GetSlotDirect(kVariableX), 42.5);
        SetText(m_mover->GetSlotDirect(kVariableName), "hero");
        // Slot 2 is the last of the three variables in Spec(). Its array gets a real, a string
        // and, at ARRAY_ROW_STRIDE + 2, which is row 1 and column 2, an array of its own, so the
        // save has to go down into nested values.
        RValue* array = m_mover->GetSlotDirect(2);
        RValue row = RValue_MakeReal(1.0);
        RValue_AssignElement(array, &row, 0);
        RValue text = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&text, "two");
        RValue_AssignElement(array, &text, 1);
        // The local reference is given up here; the array holds its own, as the text is still
        // there when it is saved.
        RValue_Release(&text);
        RValue nested = RValue_MakeKind(KIND_UNDEFINED);
        // 2^40 does not fit into 32 bits, so a value cut down on the way would show. It goes to
        // index 3, which leaves the elements before it unset.
        RValue inner = RValue_MakeInt64(int64_t{1} << 40);
        RValue_AssignElement(&nested, &inner, 3);
        RValue_AssignElement(array, &nested, ARRAY_ROW_STRIDE + 2);
        RValue_Release(&nested);

        CInstance* wall = m_live->CreateInstance(64.0f, 64.0f, oWall);
        SetReal(wall->GetSlotDirect(kVariableX), -1.0);
        // The same slot that holds a string in the mover holds a boolean here, so the kind has to
        // be saved for each instance and not for each variable.
        RValue* flag = wall->GetSlotDirect(kVariableName);
        RValue_Release(flag);
        *flag = RValue_MakeReal(1.0, KIND_BOOL);

        m_sleeper = m_live->CreateInstance(5.0f, 6.0f, oBase);
        // Deactivates the instance by hand: it leaves the room's active list and its object's
        // lists, and then becomes the single entry of the deactivated list. Setting first, last
        // and count directly is right only while that list is empty, as it is here.
        m_live->m_active.Unlink(m_sleeper);
        m_sleeper->m_object->RemoveInstance(m_sleeper);
        m_sleeper->m_deactivated = true;
        m_sleeper->m_next = nullptr;
        m_live->m_deactivated.m_first = m_live->m_deactivated.m_last = m_sleeper;
        m_live->m_deactivated.m_count = 1;

        // Cameras 0 and 2, with the middle one gone.
        CCameraManager& cameras = Camera_Manager();
        // The cameras get ids 0, 1 and 2, and dropping id 1 leaves a gap, so an id no longer
        // equals a position: camera 2 is the second of two. A load that numbered cameras anew
        // would be caught.
        for (int k = 0; k < 3; ++k) cameras.CreateCamera();
        cameras.DestroyCamera(1);
        CCamera* camera = cameras.GetCamera(2);
        camera->m_viewWidth = 400.0f;
        camera->m_viewHeight = 300.0f;
        camera->m_viewX = 17.5f;
        camera->m_borderX = 32.0f;
        camera->m_target = oHero;
        camera->m_updateScript = 3;
        camera->m_viewChanged = true;
        // The point is the middle of the view set above: 17.5 + 400 / 2 = 217.5 across and 300 / 2
        // = 150 down. It makes the camera a perspective one, which the test checks after loading.
        camera->Build3DView(217.5f, 150.0f);
        cameras.SetActiveCamera(2);

        m_live->m_caption = "Level one";
        m_live->m_creationCodeText = "lives = 3;";
        m_live->m_hasCaption = true;
        m_live->m_width = 800;
        // The fraction is there on purpose: views are saved as whole numbers, so 10.75 comes back
        // as 10.
        m_live->m_views[0].xview = 10.75f;
        m_live->m_backgrounds[3].visible = true;
        m_live->m_backgrounds[3].index = 4;
        RoomTile tile;
        tile.id = 7;
        // The counter is raised to the tile's id, so the room looks as if the tile had been
        // numbered in the normal way.
        g_RoomLastTileId = 7;
        tile.x = 16.0f;
        m_live->m_tiles.push_back(tile);

        SetReal(g_pGlobal->GetSlotDirect(0), 3.0);
        SetText(g_pGlobal->GetSlotDirect(1), "global text");
        Runner_GameGlobals().score = 1200;
        Runner_GameGlobals().captionLives = "Lives left: ";
        g_StepCounter = 77;
    }

    CRoom* m_live = nullptr;
    // Valid until a load succeeds, since that replaces the instances; tests that load copy m_id
    // beforehand.
    CInstance* m_mover = nullptr;
    CInstance* m_sleeper = nullptr;
};

// Saves, changes nearly every kind of state, loads and saves again. Equal bytes show that nothing
// in the save was lost or altered; the single checks after that catch a value that is read into
// the wrong place but written back from there unchanged.
TEST_F(GameSave, ARoomSavedAndLoadedBackHoldsTheSameState)
{
    Populate();
    const int32_t moverId = m_mover->m_id;
    const int32_t sleeperId = m_sleeper->m_id;
    const Bytes saved = SaveBytes();

    // Everything changes before the load.
    m_mover->SetPosition(0.0f, 0.0f);
    m_mover->SetAlarm(0, -1);
    // Replaces a real by a string, so the load has to bring back the kind as well as the number.
    SetText(m_mover->GetSlotDirect(kVariableX), "changed");
    m_live->CreateInstance(1.0f, 1.0f, oBase);
    SetReal(g_pGlobal->GetSlotDirect(0), -3.0);
    Runner_GameGlobals().score = 0;
    m_live->m_tiles.clear();
    m_live->m_creationCodeText.clear();
    // Copied by value, because Reset below drops the camera that holds the matrix.
    const Matrix44 savedView = Camera_Manager().GetCamera(2)->m_view;
    Camera_Manager().Reset();
    // This camera takes id 0, the id of a saved one, with a view x of -1. Reading 0 after the load
    // shows that the stored camera replaced it.
    Camera_Manager().CreateCamera()->m_viewX = -1.0f;
    Camera_Manager().SetActiveCamera(0);

    ASSERT_TRUE(LoadBytes(saved));
    const Bytes again = SaveBytes();
    // Both ranges are given with their ends, so saves of different lengths can be compared; the
    // offset of the first difference tells where in the format to look.
    const auto differ = std::mismatch(again.begin(), again.end(), saved.begin(), saved.end());
    EXPECT_TRUE(again == saved) << "saving the loaded game gives the same bytes; they differ from byte "
                                << (differ.first - again.begin()) << " of " << saved.size();

    CInstance* mover = Instance_Find(moverId);
    ASSERT_NE(mover, nullptr);
    // The old pointer is compared but not followed, as the load has replaced the instance it
    // named.
    EXPECT_NE(mover, m_mover) << "the load builds new instances";
    EXPECT_FLOAT_EQ(mover->m_x, 12345.5f);
    EXPECT_FLOAT_EQ(mover->m_speed, 3.5f);
    EXPECT_FLOAT_EQ(mover->m_direction, 45.0f);
    EXPECT_EQ(mover->GetAlarm(0), 7);
    EXPECT_EQ(mover->GetAlarm(11), 99);
    EXPECT_EQ(mover->Extra().m_pathIndex, 2);
    EXPECT_FLOAT_EQ(mover->Extra().m_pathPosition, 0.5f);
    EXPECT_TRUE(mover->Extra().m_timelineRunning);
    EXPECT_FLOAT_EQ(mover->m_depth, -5.0f);
    EXPECT_EQ(mover->m_imageBlend, 0x123456u);
    EXPECT_DOUBLE_EQ(mover->GetSlotDirect(kVariableX)->val, 42.5);
    EXPECT_EQ(TextOf(mover->GetSlotDirect(kVariableName)), "hero");
    RValue element = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(RValue_GetElement(&element, mover->GetSlotDirect(2), 1));
    EXPECT_EQ(TextOf(&element), "two");
    // The element is released before it is filled again, so the string it refers to does not leak.
    RValue_Release(&element);
    ASSERT_TRUE(RValue_GetElement(&element, mover->GetSlotDirect(2), ARRAY_ROW_STRIDE + 2));
    RValue inner = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(RValue_GetElement(&inner, &element, 3));
    EXPECT_EQ(inner.kind, static_cast<uint32_t>(KIND_INT64));
    EXPECT_EQ(inner.v64, int64_t{1} << 40);
    RValue_Release(&inner);
    RValue_Release(&element);
    EXPECT_TRUE(mover->m_object->m_instances.Contains(mover)) << "a loaded instance joins its object's lists";

    CInstance* sleeper = Instance_Find(sleeperId);
    ASSERT_NE(sleeper, nullptr);
    EXPECT_TRUE(sleeper->m_deactivated);
    EXPECT_FALSE(sleeper->m_object->m_instances.Contains(sleeper)) << "a deactivated instance stays out of them";
    // The mover and the wall are active; the sleeper is kept in the other list and is not counted.
    EXPECT_EQ(Run_Room->m_active.m_count, 2) << "the instance made after the save is gone";

    // At goes by position and GetCamera by id, so the gap left by camera 1 still has to be there:
    // position 0 holds id 0, and id 2 is found although there are just two cameras.
    ASSERT_EQ(Camera_Manager().Count(), 2);
    EXPECT_EQ(Camera_Manager().At(0)->m_id, 0);
    EXPECT_FLOAT_EQ(Camera_Manager().GetCamera(0)->m_viewX, 0.0f) << "the camera made after the save is replaced";
    const CCamera* camera = Camera_Manager().GetCamera(2);
    ASSERT_NE(camera, nullptr) << "stored ids are kept";
    EXPECT_FLOAT_EQ(camera->m_viewX, 17.5f);
    EXPECT_FLOAT_EQ(camera->m_borderX, 32.0f);
    EXPECT_EQ(camera->m_target, oHero);
    EXPECT_EQ(camera->m_updateScript, 3);
    EXPECT_TRUE(camera->m_viewChanged);
    EXPECT_TRUE(camera->IsPerspective());
    EXPECT_FALSE(camera->Is2D());
    // Compared bit by bit and not within a tolerance, since a saved matrix is meant to come back
    // unchanged.
    EXPECT_EQ(std::memcmp(camera->m_view.m, savedView.m, sizeof savedView.m), 0);
    EXPECT_EQ(Camera_Manager().GetActiveCamera(), nullptr) << "a load leaves no camera active";
    EXPECT_EQ(Run_Room->m_caption, "Level one");
    EXPECT_EQ(Run_Room->m_creationCodeText, "lives = 3;");
    EXPECT_EQ(Run_Room->m_width, 800);
    EXPECT_FLOAT_EQ(Run_Room->m_views[0].xview, 10.0f) << "a view is saved as whole numbers";
    ASSERT_EQ(Run_Room->m_tiles.size(), 1u);
    EXPECT_EQ(Run_Room->m_tiles[0].id, 7);
    EXPECT_DOUBLE_EQ(g_pGlobal->GetSlotDirect(0)->val, 3.0);
    EXPECT_EQ(TextOf(g_pGlobal->GetSlotDirect(1)), "global text");
    EXPECT_EQ(Runner_GameGlobals().score, 1200);
    EXPECT_EQ(g_StepCounter, 77);
}

// An instance that never used alarms, a path or a time line carries no
// record of them, and loads back without one; a value that only looks like
// a default (a speed of -0) still comes back as written.
TEST_F(GameSave, InstancesLoadTheirRareStateRecordOnlyWhenTheSaveHoldsOne)
{
    Populate();
    CInstance* plain = m_live->CreateInstance(8.0f, 8.0f, oWall);
    CInstance* signed0 = m_live->CreateInstance(9.0f, 9.0f, oWall);
    // -0.0f == 0.0f is true, so a check for default values by plain comparison would take this
    // speed for the default and drop its sign. The test reads it back with signbit for the same
    // reason.
    signed0->SetPathSpeed(-0.0f);
    const int32_t plainId = plain->m_id;
    const int32_t signedId = signed0->m_id;
    // Checked before saving, since the test would prove nothing about the load if the wall already
    // had a record.
    ASSERT_FALSE(plain->HasExtra());
    const Bytes saved = SaveBytes();

    ASSERT_TRUE(LoadBytes(saved));
    CInstance* loadedPlain = Instance_Find(plainId);
    CInstance* loadedSigned = Instance_Find(signedId);
    ASSERT_NE(loadedPlain, nullptr);
    ASSERT_NE(loadedSigned, nullptr);
    EXPECT_FALSE(loadedPlain->HasExtra()) << "the wall saved with every alarm off and no path loads without the record";
    EXPECT_EQ(loadedPlain->GetAlarm(0), -1);
    // Extra() can be read without a record and then answers with the defaults, here -1 for no
    // path, so callers need no check of HasExtra first.
    EXPECT_EQ(loadedPlain->Extra().m_pathIndex, -1);
    EXPECT_TRUE(std::signbit(loadedSigned->Extra().m_pathSpeed)) << "path_speed -0 keeps its sign through the save";
    EXPECT_EQ(SaveBytes(), saved) << "saving again writes the same bytes";
}

TEST_F(GameSave, ASaveLoadedInAnotherRoomTakesTheGameBackToItsRoom)
{
    Populate();
    const int32_t moverId = m_mover->m_id;
    const Bytes saved = SaveBytes();

    // The game moves on to room 1; room 0 is not persistent and goes.
    CRoom* other = new CRoom();
    Room_KeptRooms()[1] = other;
    CInstance* stranger = other->CreateInstance(3.0f, 3.0f, oWall);
    const int32_t strangerId = stranger->m_id;
    // Run_Room lets go before the room is deleted and the slot is emptied after it, so no global
    // is left with the freed room. m_mover and m_live are dangling from here on, which is why the
    // id was copied above.
    Run_Room = nullptr;
    delete m_live;
    Room_KeptRooms()[0] = nullptr;
    Run_Room = other;
    Run_RoomIndex = 1;

    ASSERT_TRUE(LoadBytes(saved));
    EXPECT_EQ(Run_RoomIndex, 0);
    // The room that was loaded has to be the one in slot 0 as well; two different objects here
    // would mean that the kept list and the running room had come apart.
    EXPECT_EQ(Run_Room, Room_KeptRooms()[0]);
    EXPECT_EQ(Room_KeptRooms()[1], nullptr) << "the room the save did not keep is gone";
    EXPECT_EQ(Instance_Find(strangerId), nullptr);
    ASSERT_NE(Instance_Find(moverId), nullptr);
    EXPECT_FLOAT_EQ(Instance_Find(moverId)->m_x, 12345.5f);
    EXPECT_STREQ(Run_Room->m_name.c_str(), Room_Name(0));
    // The load has to carry on the instance counter too. If it started again from the first id, a
    // new instance could share its id with a loaded one.
    const int32_t next = Run_Room->CreateInstance(0.0f, 0.0f, oBase)->m_id;
    EXPECT_GT(next, moverId) << "new instances are numbered past the loaded ones";
}

TEST_F(GameSave, DamagedOrCutShortSavesAreRefusedWithNothingChanged)
{
    Populate();
    const Bytes good = SaveBytes();
    const float x = 12345.5f;
    const size_t xAt = Find(good, &x, 4);
    ASSERT_NE(xAt, std::string::npos);
    // The mover is the first instance in the save, so the eight bytes before its record are the
    // layer count and then the instance count; the cases below patch both. Its object index lies 8
    // bytes in, after the id and one more number.
    const size_t recordAt = xAt - 56;  // x lies 56 bytes into an instance record
    const size_t objectAt = recordAt + 8;

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good save and changes one number, so a refusal can
    // be put down to that number alone.
    auto with = [&](const char* name, size_t at, int32_t value) {
        Bytes bytes = good;
        Put32(bytes, at, value);
        cases.push_back({name, bytes});
    };
    with("wrong marker", 0, 850);
    with("current room outside the rooms", 8, 5);
    with("current room negative", 8, -1);
    with("instance of an object the game lacks", objectAt, 999);
    with("instance of a negative object", objectAt, -7);
    // 2^20 entries need far more bytes than the save has, so the count must be checked against
    // what is left before anything is allocated or read for it.
    with("layer count beyond the bytes", recordAt - 8, 1 << 20);
    with("instance count beyond the bytes", recordAt - 4, 1 << 20);
    with("negative instance count", recordAt - 4, -1);
    // The variable count lies 256 bytes into the record and the kind 4 bytes after it.
    with("variable of an unknown kind", recordAt + 260, 0x7777);
    with("variable count beyond the bytes", recordAt + 256, 1 << 22);
    // Floats that become 32-bit integers once loaded (a depth names a layer).
    with("a depth that is NaN", recordAt + 48, 0x7fc00000);
    with("a depth of 1e13", recordAt + 48, FloatBits(1e13f));
    // Floats of this size are 256 apart, so -2147483904 is the first one below -2^31. A check that
    // let the limit slip by a single step would accept it.
    with("a depth just past -2^31", recordAt + 48, FloatBits(-2147483904.0f));
    // Put32 takes a signed number, hence the cast; the bits stay those of minus infinity.
    with("an image index of minus infinity", recordAt + 16, static_cast<int32_t>(0xff800000u));
    {
        // View 0 follows the caption, six s32, the creation code and eight
        // backgrounds of 13 values, and the views-enabled flag; its port x,
        // y, width and height lie 20 bytes in.
        const size_t captionAt = Find(good, "Level one", 10);
        ASSERT_NE(captionAt, std::string::npos);
        // From the caption: 10 bytes of text with its end, 24 of numbers, 11 of creation code with
        // its end, 416 of backgrounds, 4 of flag and 20 within the view, 485 in all. A change to
        // Populate's caption or creation code moves this offset.
        const size_t portAt = captionAt + 10 + 6 * 4 + sizeof "lives = 3;" + 8 * 13 * 4 + 4 + 20;
        Bytes right = good;
        // Each number alone is a valid int32; the sum is what leaves the range: 2^31 - 1 plus 1 is
        // 2^31.
        Put32(right, portAt, INT32_MAX);
        Put32(right, portAt + 8, 1);
        cases.push_back({"a view port whose right edge passes 2^31 - 1", right});
        Bytes top = good;
        // The same at the other end: -2^31 plus a height of -1 falls below the smallest int32.
        Put32(top, portAt + 4, INT32_MIN);
        Put32(top, portAt + 12, -1);
        cases.push_back({"a view port whose bottom edge passes -2^31", top});
    }
    {
        const int32_t wallRecord[3] = {m_mover->m_id + 1, 0, oWall};
        // The wall is created right after the mover and so has the next id. Searching for id, 0
        // and object together keeps a stray match of a small number from being taken for the
        // record.
        const size_t wallAt = Find(good, wallRecord, sizeof wallRecord);
        ASSERT_NE(wallAt, std::string::npos);
        with("two instances with one id", wallAt, m_mover->m_id);
    }
    {
        // The virtual-key block is last: 8 bytes of head, 128 slots of 44.
        const size_t keysAt = good.size() - (8 + 128 * 44);
        // The block is 8 + 128 * 44 = 5640 bytes long and is found by counting back from the end,
        // so anything new written after it would move this offset.
        with("virtual keys with a bad marker", keysAt, 1);
        // One more than the 128 slots, the smallest count that is too large.
        with("too many virtual keys", keysAt + 4, 129);
    }
    {
        // The camera block: two slots, the first holding camera 0 whose
        // projection starts with 1.0.
        const int32_t head[4] = {2, 1, 0, 0x3f800000};
        // The pattern is the camera count 2, a 1 for a slot in use, id 0 and the bits of 1.0f. The
        // count by itself would match in many places; the four numbers together mark the block.
        const size_t camerasAt = Find(good, head, sizeof head);
        ASSERT_NE(camerasAt, std::string::npos);
        with("camera count beyond the bytes", camerasAt, 1 << 20);
        // After the id and six matrices of 16 floats: view x, y, width and height.
        with("a camera view width that is infinite", camerasAt + 8 + 4 + 6 * 16 * 4 + 8, 0x7f800000);
        with("negative camera count", camerasAt, -2);
        // 240 bytes in lies within the first camera's matrices, which run from byte 12 to byte 396
        // of the block.
        Bytes cut(good.begin(), good.begin() + static_cast<long>(camerasAt + 4 * 60));
        cases.push_back({"cut inside a camera", cut});
    }
    {
        Bytes bytes = good;
        bytes.push_back(0);  // harmless: trailing bytes are not read
        const size_t captionAt = Find(bytes, "Level one", 9);
        ASSERT_NE(captionAt, std::string::npos);
        // Keeps four letters of the caption and loses its end mark, so reading the text has to
        // stop at the end of the bytes and not search on for a zero.
        Bytes cut(good.begin(), good.begin() + static_cast<long>(captionAt + 4));
        cases.push_back({"cut inside a text", cut});
    }
    // Tries each length from 0 to 80 and then grows by about a fortieth at a time, so cuts in the
    // header are all covered while the whole save needs few cases. The full length is left out, as
    // that one would load.
    for (size_t length = 0; length < good.size(); length += std::max<size_t>(1, length / 40)) {
        cases.push_back({"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(length))});
    }

    const int32_t lastId = g_RoomLastInstanceId;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
        EXPECT_FALSE(LoadBytes(c.bytes));
        EXPECT_EQ(Run_Room, m_live);
        EXPECT_EQ(Instance_Find(m_mover->m_id), m_mover);
        EXPECT_EQ(g_RoomLastInstanceId, lastId);
        // This is an ASSERT because the cases share one game: once a refused load has changed
        // something, the later comparisons with good would fail for no reason of their own.
        ASSERT_EQ(SaveBytes(), good) << "a refused save changes nothing";
    }

    // Random damage either loads or is refused; neither may crash or leak.
    std::mt19937 random(27);
    // The seed is fixed, so a failing round can be run again and damages the same bytes.
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = good;
        for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // Damage can hit a byte that no check can tell from a valid value, such as part of a
        // coordinate, so a load may succeed. The good save is then loaded to give the next round
        // the same starting point.
        if (!LoadBytes(bytes)) {
            ASSERT_EQ(SaveBytes(), good) << "round " << round;
        } else {
            ASSERT_TRUE(LoadBytes(good));
        }
    }
}

TEST_F(GameSave, ASaveOfAnotherGlobalCountIsTheFormatChangedError)
{
    Populate();
    Bytes bad = SaveBytes();
    // The global block follows the state block, which ends with two s32
    // after the health caption "Health: ".
    const size_t healthAt = Find(bad, "Health: ", 9);
    ASSERT_NE(healthAt, std::string::npos);
    // 9 bytes for "Health: " with its end and 12 for three numbers lead to the count. The
    // assertion below compares it with the game's own count, so a change of format stops the test
    // before a wrong byte is patched.
    const size_t globalsAt = healthAt + 9 + 4 * 3;
    int32_t count = 0;
    std::memcpy(&count, bad.data() + globalsAt, 4);
    ASSERT_EQ(count, GameData_Get().globalVariableCount);
    Put32(bad, globalsAt, count + 1);
    // Taken from the running game before the load, to compare with once the report has been
    // caught.
    const Bytes before = SaveBytes();
    const int32_t index = Buffer_CreateFromBytes(bad.data(), static_cast<int32_t>(bad.size()));
    ASSERT_TRUE(Game_LoadBuffer(index));
    std::optional<EndingErrorThrown> report;
    {
        EndingErrorCapture capture;
        // LoadBytes cannot be used here: the load reports an error that ends the game, so it has
        // to run inside the capture, which gives back the message and the exit code.
        report = capture.Run([] { Game_ApplyQueuedLoad(); });
    }
    Buffer_Delete(index);
    ASSERT_TRUE(report) << "a save from another version of the game ends the game";
    EXPECT_STREQ(report->what(), "Save game format has changed");
    EXPECT_EQ(report->exitCode, 1);
    EXPECT_TRUE(RuntimeError_Aborted()) << "the report is fatal";
    // The report leaves the abort flag, the pending room and the error flag behind. They are put
    // back so that the save below and later tests do not start from a game that is ending.
    RuntimeError_ClearAbort();
    g_PendingRoom = ROOM_PENDING_NONE;
    g_VMErrorOccurred = false;
    EXPECT_EQ(SaveBytes(), before) << "nothing of the save was applied before the report";
}

// A layer-format room keeps its layers and their elements (all but the
// instance elements); its instances rejoin their layers once loaded.
TEST_F(GameSave, LayersComeBackWithTheirElementsAndInstancesRejoinThem)
{
    GameData_Get().runtimeVersion2 = true;
    struct Restore {
        // Runs on each way out, including the early return of a failed ASSERT, so the flag does
        // not stay set for the tests that follow.
        ~Restore() { GameData_Get().runtimeVersion2 = false; }
    } restore;
    // Comes after the flag is set, so that the instances are created in a layer-format room and
    // get layers.
    Populate();
    CLayer* ground = Layer_Create(m_live, 100, "Ground");
    CLayer* top = Layer_Create(m_live, -50, nullptr);
    ground->m_xoffset = 3.5f;
    ground->m_visible = false;
    ground->m_shader = 2;
    auto* grid = Layer_NewTilemapElement();
    grid->m_backgroundIndex = 1;
    grid->m_hasName = true;
    grid->m_name = "grid";
    grid->m_width = 4;
    grid->m_height = 3;
    const std::vector<uint32_t> cells = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x80000034};
    // 4 x 3 = 12 cells, all different, so a swap of rows and columns would show. The last has its
    // highest bit set, which checks that all 32 bits are kept.
    grid->m_cells = cells;
    grid->m_mask = 0x7FFF0000;
    Layer_AddElement(m_live, ground, grid, true);
    for (int32_t sprite : {4, 5}) {
        auto* element = Layer_NewSpriteElement();
        element->m_spriteIndex = sprite;
        // The x follows from the sprite, 32 for sprite 4 and 40 for sprite 5, so the test can tell
        // after the load that the values stayed with their own element.
        element->m_x = 8.0f * static_cast<float>(sprite);
        element->m_angle = 30.0f;
        Layer_AddElement(m_live, ground, element, true);
    }
    auto* sky = Layer_NewBackgroundElement();
    sky->m_hasBlock = true;
    sky->m_block.index = 6;
    sky->m_block.stretch = true;
    Layer_AddElement(m_live, top, sky, true);
    auto* tile = Layer_NewTileElement();
    tile->m_index = 7;
    tile->m_spare = 0.25f;
    tile->m_sourceX = 16;
    Layer_AddElement(m_live, top, tile, true);
    // Made on a layer of its depth; moved onto Ground.
    Layer_RemoveInstance(m_live, m_mover);
    Layer_AddInstance(m_live, ground, m_mover);
    const int32_t groundId = ground->m_id;
    const int32_t topId = top->m_id;
    const int32_t moverId = m_mover->m_id;
    const Bytes saved = SaveBytes();

    // The grid is written as its 12 cells after its size, and then its mask.
    const size_t cellsAt = Find(saved, cells.data(), cells.size() * 4);
    ASSERT_NE(cellsAt, std::string::npos);
    int32_t size[2] = {};
    // Counting back from the cells: the frame lies at -4, the height at -8, the width at -12, y at
    // -16 and x at -20. The two checks below confirm the offsets before the damage relies on them.
    std::memcpy(size, saved.data() + cellsAt - 12, sizeof size);
    EXPECT_EQ(size[0], 4);
    EXPECT_EQ(size[1], 3);
    // Before the cells: x, y, width, height and frame.
    const struct {
        const char* what;
        std::vector<std::pair<size_t, int32_t>> patches;
    } damaged[] = {
        {"a grid larger than the save", {{cellsAt - 12, 1 << 20}}},
        {"a grid of 2^31 - 1 by 2^31 - 1 cells, whose bytes pass 2^63",
         {{cellsAt - 12, INT32_MAX}, {cellsAt - 8, INT32_MAX}}},
        {"a grid frame that is NaN", {{cellsAt - 4, 0x7fc00000}}},
        {"a grid at x 3e9", {{cellsAt - 20, FloatBits(3e9f)}}},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        Bytes bytes = saved;
        // A case can hold several patches, because the huge grid needs width and height changed
        // together.
        for (const auto& [at, value] : d.patches) Put32(bytes, at, value);
        EXPECT_FALSE(LoadBytes(bytes));
        EXPECT_EQ(Run_Room, m_live);
        EXPECT_EQ(Layer_GetById(m_live, groundId), ground) << "a refused save leaves the layers";
    }

    // As in a new run, whose layer counter has not reached the saved ids.
    g_LayerLastRuntimeId = 0;
    ASSERT_TRUE(LoadBytes(saved));
    CRoom* room = Run_Room;
    CLayer* g = Layer_GetById(room, groundId);
    CLayer* t = Layer_GetById(room, topId);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(g->m_name, "Ground");
    EXPECT_EQ(g->m_depth, 100);
    EXPECT_FLOAT_EQ(g->m_xoffset, 3.5f);
    EXPECT_FALSE(g->m_visible);
    EXPECT_EQ(g->m_shader, 2);
    EXPECT_FALSE(t->m_hasName) << "a layer without a name stays without";
    // The check asks for rising depth, so top at -50 comes before Ground at 100 whatever the order
    // in which they were read.
    for (CLayer* walk = room->m_layers.m_layers.m_first; walk != nullptr && walk->m_next != nullptr; walk = walk->m_next) {
        EXPECT_LE(walk->m_depth, walk->m_next->m_depth) << "layers are kept by depth";
    }

    // The instance rejoined first, in front; then the elements read, each put
    // in front: the sprites in the reverse of their stored order, then the grid.
    std::vector<const CLayerElementBase*> elements;
    for (const CLayerElementBase* e = g->m_elements.m_first; e != nullptr; e = e->m_next) elements.push_back(e);
    ASSERT_EQ(elements.size(), 4u);
    // Each type is checked with an ASSERT before the cast, because static_cast does not check it
    // and a wrong one would read another class's fields.
    ASSERT_EQ(elements[0]->m_type, eLayerElementType_Instance);
    CInstance* mover = Instance_Find(moverId);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(static_cast<const CLayerInstanceElement*>(elements[0])->m_instance, mover);
    EXPECT_TRUE(mover->m_onLayer);
    EXPECT_EQ(mover->m_layerId, groundId);
    ASSERT_EQ(elements[1]->m_type, eLayerElementType_Sprite);
    ASSERT_EQ(elements[2]->m_type, eLayerElementType_Sprite);
    EXPECT_EQ(static_cast<const CLayerSpriteElement*>(elements[1])->m_spriteIndex, 4);
    EXPECT_FLOAT_EQ(static_cast<const CLayerSpriteElement*>(elements[1])->m_x, 32.0f);
    EXPECT_FLOAT_EQ(static_cast<const CLayerSpriteElement*>(elements[2])->m_angle, 30.0f);
    ASSERT_EQ(elements[3]->m_type, eLayerElementType_Tilemap);
    const auto* loadedGrid = static_cast<const CLayerTilemapElement*>(elements[3]);
    EXPECT_EQ(loadedGrid->m_name, "grid");
    EXPECT_EQ(loadedGrid->m_cells, cells);
    EXPECT_EQ(loadedGrid->m_mask, 0x7FFF0000u);
    for (const CLayerElementBase* e : elements) {
        EXPECT_TRUE(e->m_started) << "the current room's elements start";
        // Looking up by id finds the same object that the list holds, so the lookup was filled for
        // the loaded elements and does not lead to old ones.
        EXPECT_EQ(Layer_GetElementById(room, e->m_id, nullptr), e) << "and are found by id";
    }
    // On the other layer the tile, which was added last, is in front of the background element, so
    // the sky is reached through m_next.
    const CLayerElementBase* first = t->m_elements.m_first;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->m_type, eLayerElementType_Tile);
    EXPECT_FLOAT_EQ(static_cast<const CLayerTileElement*>(first)->m_spare, 0.25f);
    EXPECT_EQ(static_cast<const CLayerTileElement*>(first)->m_sourceX, 16);
    EXPECT_FALSE(first->m_started) << "tile elements do not start";
    ASSERT_NE(first->m_next, nullptr);
    EXPECT_TRUE(static_cast<const CLayerBackgroundElement*>(first->m_next)->m_block.stretch);
    // The counter was set to 0 before the load, so this holds only if loading raised it to the
    // saved ids. Otherwise the new layer could take the id of a loaded one.
    EXPECT_GT(Layer_Create(room, 0, nullptr)->m_id, std::max(groundId, topId)) << "new layers are numbered past them";
}

// A room with a physics world saves its world and bodies with it: the loaded
// room has a world of the same settings and the instance a body where it was.
TEST_F(GameSave, ARoomWithAPhysicsWorldSavesItsBodiesAndLoadsThemBack)
{
    TempWorld world;
    Populate();
    m_live->m_physicsWorld = std::make_unique<CPhysicsWorld>(0.5f, 30);
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetBoxShape(1.0f, 2.0f);
    fixture->m_density = 3.0f;
    // 0 is the index of the first fixture bound to the body; the density is read back through the
    // same index at the end.
    ASSERT_EQ(m_live->m_physicsWorld->BindFixture(fixture, m_mover, 0, 0), 0);
    // The definition can go once it is bound; the body has its own shape, as the mass checked
    // after the load shows.
    PhysicsFixture_Delete(fixture->m_id);
    b2Body* body = m_mover->m_physicsObject->m_body;
    body->SetLinearVelocity(b2Vec2(1.5f, -2.0f));
    const int32_t moverId = m_mover->m_id;
    error_last.clear();
    ASSERT_TRUE(Game_Save("physics.sav"));
    EXPECT_TRUE(error_last.empty()) << error_last;
    EXPECT_FALSE(RuntimeError_Aborted());
    // Moves and turns the body after the save, so the position and the angle of 0 found later must
    // have come from the file.
    body->SetTransform(b2Vec2(0.0f, 0.0f), 1.0f);

    ASSERT_TRUE(Game_Load("physics.sav"));
    EXPECT_TRUE(Game_ApplyQueuedLoad());
    ASSERT_NE(Run_Room->m_physicsWorld, nullptr);
    EXPECT_EQ(Run_Room->m_physicsWorld->m_scale, 0.5f);
    EXPECT_EQ(Run_Room->m_physicsWorld->m_updateSpeed, 30);
    CInstance* loaded = Instance_Find(moverId);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->m_physicsObject, nullptr);
    const b2Body* restored = loaded->m_physicsObject->m_body;
    // A body belongs to one physics world, so the restored one must lie in the world of the loaded
    // room and not in that of the old one.
    EXPECT_EQ(restored->GetWorld(), Run_Room->m_physicsWorld->Library());
    // Physics positions are room positions times the world's scale: 12345.5 * 0.5 = 6172.75 and
    // 20.25 * 0.5 = 10.125.
    EXPECT_FLOAT_EQ(restored->GetPosition().x, 12345.5f * 0.5f);
    EXPECT_FLOAT_EQ(restored->GetPosition().y, 20.25f * 0.5f);
    EXPECT_EQ(restored->GetAngle(), 0.0f);
    EXPECT_EQ(restored->GetLinearVelocity(), b2Vec2(1.5f, -2.0f));
    EXPECT_EQ(restored->GetType(), b2_dynamicBody);
    // The box was given by half its sides, 1 and 2, so its area is 2 * 4 = 8, and with a density
    // of 3 the mass is 24.
    EXPECT_FLOAT_EQ(restored->GetMass(), 3.0f * 2.0f * 4.0f);
    EXPECT_FLOAT_EQ(loaded->m_physicsObject->GetFixtureDensity(0), 3.0f);
}

TEST_F(GameSave, LoadsQueueOnceAndOnlyForBuffersThatExist)
{
    EXPECT_FALSE(Game_LoadBuffer(12345)) << "no such buffer";
    EXPECT_FALSE(Game_ApplyQueuedLoad()) << "nothing queued";
    TempWorld world;
    Populate();
    ASSERT_TRUE(Game_Save("slot1.sav"));
    ASSERT_TRUE(Game_Load("slot1.sav"));
    EXPECT_FALSE(Game_Load("slot1.sav")) << "a file load already waits";
    const int32_t index = Buffer_Create(16, buffer_grow, 1);
    // One load can wait at a time, whether it comes from a file or a buffer. The buffer made for
    // this is left to TearDown, which deletes them all.
    EXPECT_FALSE(Game_LoadBuffer(index)) << "so does a buffer load";
    const int32_t moverId = m_mover->m_id;
    // Moved after the load was queued, so the old position below shows both that the load waited
    // and that the refused ones did not take its place.
    m_mover->SetPosition(1.0f, 1.0f);
    EXPECT_TRUE(Game_ApplyQueuedLoad());
    ASSERT_NE(Instance_Find(moverId), nullptr);
    EXPECT_FLOAT_EQ(Instance_Find(moverId)->m_x, 12345.5f);
    // Nothing is waiting any more, so these two are refused for the missing file and the null name
    // themselves.
    EXPECT_FALSE(Game_Load("missing.sav"));
    EXPECT_FALSE(Game_Load(nullptr));
}

// Children saving in a loop, killed at random moments a thousand times in
// all, each leave the old save or the new one whole, and the file loads as
// that save.
TEST_F(GameSave, ASaveKilledMidWriteLeavesTheOldSaveOrTheNew)
{
    // What is tried is a process dying mid-write, not a power cut: the page
    // cache outlives the process, so the save area may live in memory, where
    // the sync of every write costs nothing.
    std::error_code error;
    // Set before TempWorld is made, so that its folders are created under the new place. The check
    // for the folder takes an error code and so does not throw where it does not exist.
    ScopedEnv memory("TMPDIR", std::filesystem::is_directory("/dev/shm", error) ? std::optional<std::string>("/dev/shm")
                                                                                 : std::nullopt);
    TempWorld world;
    Populate();
    const Bytes smallBytes = SaveBytes();
    const int32_t smallCount = m_live->m_active.m_count;
    // The other save is longer, so a torn file could not pass for either.
    for (int k = 0; k < 20; ++k) m_live->CreateInstance(static_cast<float>(k), 0.0f, oBase);
    const Bytes largeBytes = SaveBytes();
    // Twenty more than the small save: 22 active instances against 2. After a load this count
    // tells which of the two saves was read.
    const int32_t largeCount = m_live->m_active.m_count;
    const std::string small(smallBytes.begin(), smallBytes.end());
    const std::string large(largeBytes.begin(), largeBytes.end());
    const std::string smallFile = world.outside + "small.sav";
    const std::string largeFile = world.outside + "large.sav";
    ASSERT_TRUE(File_WriteWhole(smallFile, small.data(), small.size()));
    ASSERT_TRUE(File_WriteWhole(largeFile, large.data(), large.size()));

    // A small helper forks the children and kills each at the moment it is
    // told: forking this process instead would copy it at every kill. A few
    // helpers, each with its own file, run side by side, since starting and
    // ending a process takes long on a busy machine.
    using Clock = std::chrono::steady_clock;
    // One helper process with its own save file. Orders go out through commands and answers come
    // back through the other pipe; busy means that an order is still unanswered, so a lane has one
    // at a time. last holds the file's content as it was last seen.
    struct Lane {
        std::string name;
        pid_t helper = -1;
        FILE* commands = nullptr;
        int answers = -1;
        bool busy = false;
        std::string last;
    };
    struct Lanes : std::vector<Lane> {
        // Closing the order pipe first gives the helper the end of its input, and then it is
        // waited for so that it does not stay as a zombie. As a destructor this also happens when
        // an ASSERT leaves the test early.
        ~Lanes()
        {
            for (Lane& lane : *this) {
                if (lane.commands != nullptr) std::fclose(lane.commands);
                if (lane.answers >= 0) close(lane.answers);
                if (lane.helper > 0) waitpid(lane.helper, nullptr, 0);
            }
        }
    } lanes;
    lanes.resize(4);
    for (size_t k = 0; k < lanes.size(); ++k) {
        Lane& lane = lanes[k];
        lane.name = "crash" + std::to_string(k) + ".sav";
        // The game holds the large state at this point, so every lane starts with a whole large
        // file and the first order writes the small one.
        ASSERT_TRUE(Game_Save(lane.name.c_str()));
        lane.last = ReadFileText(world.save + lane.name);
        int in[2], out[2];
        // Close-on-exec keeps later helpers from inheriting this lane's pipes. If another helper
        // held the writing end, closing it here would not give this one the end of its input, and
        // the wait in the destructor could hang. The copies made with dup2 stay open in the
        // helper.
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const char* argv[] = {ZB_SAVE_WRITER, "TestGame", smallFile.c_str(), largeFile.c_str(), nullptr};
        const int spawnError =
            posix_spawn(&lane.helper, ZB_SAVE_WRITER, &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The helper's ends are closed here, so that if it dies, reading its answers gives end of
        // file and does not block. Both remaining ends are stored in the lane before the result of
        // the spawn is checked, so the destructor closes them in case of failure.
        close(in[0]);
        close(out[1]);
        lane.commands = fdopen(in[1], "w");
        lane.answers = out[0];
        ASSERT_EQ(spawnError, 0) << std::strerror(spawnError);
    }
    ASSERT_EQ(lanes[0].last, large) << "the game's save and the one written for the children agree";

    // The kills fall anywhere from before a child's first write to several
    // writes on, with room for a busy machine's delays: the delays are spread
    // over eight times two writes (a sanitizer build's writes are slower).
    const auto begun = Clock::now();
    ASSERT_TRUE(LoadSave_WriteFile("timing.sav", small.data(), small.size()));
    ASSERT_TRUE(LoadSave_WriteFile("timing.sav", large.data(), large.size()));
    const auto twoWrites = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);
    // Eight times the measured time, kept between 4 and 50 milliseconds: 1000 microseconds for two
    // writes give 8000, 100 would give 800 and are raised to 4000, and 10000 would give 80000 and
    // are cut to 50000.
    const auto spread = static_cast<uint32_t>(std::clamp<int64_t>(8 * twoWrites.count(), 4000, 50000));
    std::mt19937 random(1000);
    // Far below the test run's own time limit, far above a quiet machine's time.
    const auto deadline = begun + std::chrono::seconds(240);
    constexpr int kKills = 1000;
    // ordered counts the orders sent and kills the answers received. Orders stop at 1000, and the
    // loop goes on until the last answers are in.
    int ordered = 0;
    int kills = 0;
    int changes = 0;
    while (kills < kKills && Clock::now() < deadline) {
        std::vector<pollfd> waiting;
        std::vector<Lane*> waiters;
        for (Lane& lane : lanes) {
            if (!lane.busy && ordered < kKills) {
                // The save the file does not hold goes first, so any write
                // done changes it.
                // Every eighth kill waits long enough for a loaded machine to
                // finish the write, so completed saves are seen too.
                const uint32_t delay = ordered % 8 == 7 ? std::min(spread * 8, 400000u) : static_cast<uint32_t>(random() % spread);
                // An order is the file, the number of the save to write and the delay. Number 0 is
                // the small save and 1 the large one, in the order of the helper's arguments. The
                // long delay is eight times the spread, so 4000 gives 32000 and 50000 gives 400000
                // microseconds.
                std::fprintf(lane.commands, "%s %d %u\n", lane.name.c_str(), lane.last == large ? 0 : 1, delay);
                // Without the flush the short line would stay in the stream's buffer, the helper
                // would wait for it, and no answer would come.
                ASSERT_EQ(std::fflush(lane.commands), 0);
                lane.busy = true;
                ++ordered;
            }
            if (lane.busy) {
                // waiting and waiters grow together, so the same index names the pipe that is
                // polled and the lane it belongs to. The pointers stay valid because lanes is not
                // resized after the set-up.
                waiting.push_back({lane.answers, POLLIN, 0});
                waiters.push_back(&lane);
            }
        }
        // Returns after a second at the latest even without an answer, so the loop can check the
        // deadline again.
        ASSERT_GT(poll(waiting.data(), waiting.size(), 1000), -1);
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents == 0) continue;
            Lane& lane = *waiters[k];
            char answer[2] = {};
            // An answer is two bytes. A helper that has ended also wakes poll, and read then gives
            // 0, which fails here and is not counted as a kill.
            ASSERT_EQ(read(lane.answers, answer, 2), 2) << "the helper has ended";
            lane.busy = false;
            ++kills;

            // The bytes are checked before the load: the file must be exactly one of the two
            // saves. Loading it then shows that the game accepts it, and the instance count that
            // it is the one expected.
            const std::string left = ReadFileText(world.save + lane.name);
            ASSERT_TRUE(left == large || left == small) << "kill " << kills << " left " << left.size() << " bytes";
            ASSERT_TRUE(Game_Load(lane.name.c_str())) << "kill " << kills;
            ASSERT_TRUE(Game_ApplyQueuedLoad()) << "kill " << kills;
            ASSERT_EQ(Run_Room->m_active.m_count, left == large ? largeCount : smallCount) << "kill " << kills;
            // A different content means that the write was completed before the kill. last then
            // follows the file, so the next order is again for the save it does not hold.
            if (left != lane.last) ++changes;
            lane.last = left;
            // What the start-up of the next run clears away.
            LoadSave_RemoveStaleTemporaries();
        }
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
    RecordProperty("kills", kills);
    std::printf("%d kills in %lld ms, %d changes of the files, two writes take %lld us\n", kills,
                static_cast<long long>(took.count()), changes, static_cast<long long>(twoWrites.count()));
    // Fails when the deadline ended the loop early, so a run with too few kills does not pass for
    // a full one.
    EXPECT_EQ(kills, kKills);
    // If every kill came before the write was done, the old file would be left each time and the
    // test would show little. One kill in eight, 125 of the 1000, waits long, so more than ten
    // changes is a low bar.
    EXPECT_GT(changes, 10) << "saves completed between the kills";
}

}  // namespace
