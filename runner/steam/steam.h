#pragma once
// The Steam layer: the game's statistics, achievements, leaderboards, cloud
// files, overlay and workshop through the player's Steam client, and the
// steam_* built-ins. The layer is optional: it comes up while the built-ins
// are registered when the game data names a Steam app id and the client
// library is found and accepts the start, and every built-in gives its "off"
// answer otherwise.

// Brings the layer up (once; later calls only log) and registers the steam_*
// built-ins in their order.
void InitSteamFunctions();

void Steam_Init();
bool Steam_IsInitialised();
// The per-step service: the client's callbacks, then the statistics store.
void Steam_Tick();
void Steam_Shutdown();
