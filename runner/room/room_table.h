#pragma once
// The room table: one template CRoom per room index (null for an empty slot),
// the names beside them, and the room order from the game header, which
// gives the first room and what "next" and "previous" mean. Rooms added at
// run time are appended to the table but never enter the order.

#include <cstdint>
#include <span>
#include <string>

struct GameHeader;
class CRoom;

void Room_Init();
// The ROOM chunk's handler: u32 count, count u32 entry offsets (0: no room).
// A malformed chunk fails with the reason and leaves the table empty.
bool Room_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error);
// Takes the order, replacing any previous one; the header's reader checked it.
bool Room_LoadOrder(const GameHeader& header);
void Room_SetLastInstanceID(int32_t value);
void Room_SetLastTileID(int32_t value);

int32_t Room_Count();
bool Room_Exists(int32_t index);
CRoom* Room_Data(int32_t index);
const char* Room_Name(int32_t index);
int32_t Room_Find(const char* name);

// The order's first and last entries; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_OrderCount();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);

int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t target, int32_t source);
bool Room_Prepare();
void Room_Free();
