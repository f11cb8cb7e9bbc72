#pragma once

// The code entry the writer gives the start room's creation code.
inline constexpr const char* kCreationCodeName = "gml_RoomCC_rm_start_0_Create";
