#pragma once
// The audio displays of the debug overlay: the AL sources that play, with
// their queues (overlay flag 16), and the sync group that audio_sync_group_debug
// names (flag 32). Switching either one replaces the whole overlay flag word,
// so it switches the overlay's other displays off. Main thread only.

// The flag word becomes 16 when on, else 0.
void Audio_SetDebug(bool on);
// The flag word becomes 0 for group -1, else 32; the group is the one shown.
void Audio_SetSyncGroupDebug(int group);
// Drawn by the overlay in its pass; nothing without a current AL context.
void Audio_DrawDebug();
void Audio_DrawSyncDebug();
