#pragma once
// Music files played one at a time through the media interface (".mp3", and
// the ".mid" names that play their ".mp3" twin). This runner has no music
// player behind it yet: a file never starts, so nothing is ever playing.

bool MCI_PlayFile(const char* name, bool loop);
void MCI_StopFile();
bool MCI_IsPlaying();
void MCI_SetVolume(float volume);
