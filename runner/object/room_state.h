#pragma once
// The rooms a game keeps while it runs, and their saved-game form.
//
// The kept rooms are the record of the current room and of every persistent
// room left so far, by room index: the room switch fills the list and the
// game save writes and replaces it.
//
// The room record is written field by field: the room's own settings, its
// background and view slots, its legacy tiles, its layers, then its active and
// deactivated instances. Reading builds a new room that no list knows yet; the
// game load puts it in place once the whole save has been read.

#include <vector>

class CRoom;
class SaveReader;
class SaveWriter;

std::vector<CRoom*>& Room_KeptRooms();

void RoomState_Write(CRoom* room, SaveWriter& out);
// A new room holding the record's state and instances (in no map and in no
// object's lists), or null when the record is refused.
CRoom* RoomState_Read(SaveReader& in);
// Unties the room's views from their cameras, so that deleting the room does
// not destroy cameras that are not its own (a load replaces all cameras).
void RoomState_ForgetCameras(CRoom* room);
// Deletes a room that RoomState_Read made and nothing has taken in.
void RoomState_Discard(CRoom* room);
