#pragma once
// The asset built-ins of the resource group that work on scripts, time lines,
// objects and rooms, and the asset-name built-ins asset_get_index and
// asset_get_type. Each registrar adds its family at its place in the group.
//
// object_event_clear and room_instance_clear call the clearing of the event
// and of the room's template instance list, which remove nothing in this
// system: what clearing should remove is not settled.

void Asset_RegisterScriptFunctions();
void Asset_RegisterTimeLineFunctions();
// object_get_depth and object_set_depth only outside version-2 projects.
void Asset_RegisterObjectFunctions();
// room_set_viewport, room_get_viewport, room_get_camera and room_set_camera
// in version-2 projects, room_set_view in the others.
void Asset_RegisterRoomFunctions();
// Adds asset_get_index and asset_get_type, last of the resource group.
void Asset_RegisterNameFunctions();
