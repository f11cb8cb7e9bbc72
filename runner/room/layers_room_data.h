#pragma once
// Builds a template room's layers from its entry's layer list (a container
// offset; 0 = none). False with the reason in *error when a record is faulty.

#include <cstdint>
#include <span>
#include <string>

class CRoom;

bool Layer_BuildFromRoomData(CRoom* room, std::span<const uint8_t> container, uint32_t layerList, std::string* error);
