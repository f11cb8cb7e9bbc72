#include "runner/audio/mci_music.h"

bool MCI_PlayFile(const char*, bool) { return false; }
void MCI_StopFile() {}
bool MCI_IsPlaying() { return false; }
void MCI_SetVolume(float) {}
