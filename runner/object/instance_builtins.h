#pragma once
// The instance built-ins (the "Game.." group of the registration).

// Enters the instance built-ins in their fixed order.
void Function_Instance_Register();
