#pragma once
// Music files played one at a time for the legacy sound layer (".mp3", and the
// ".mid" names that play their ".mp3" twin). A file is decoded whole with
// libmpg123 into one buffer that plays on a source of its own. Each file
// played takes the next alias number; stopping a playing or paused file
// closes it and the numbers start again. Main thread only.
//
// Music files are untrusted: a file that cannot be opened or decoded prints
// its error and plays what decoded, or nothing.

#include <string>

bool MCI_PlayFile(const char* name, bool loop);
void MCI_StopFile();
bool MCI_IsPlaying();
bool MCI_IsPlayingOrPaused();
void MCI_SetVolume(float volume);
// Closes whatever file is open (shutdown, before the context goes).
void MCI_Quit();
// The alias number of the file last played (0: none open).
int MCI_AliasNumber();
// What the last failing step reported ("" when none did).
const std::string& MCI_LastError();

// CD audio. This system drives no CD drive: every query answers as for a
// machine without a disc (0 or false) and every action does nothing.
void CD_Init();
bool CD_Present();
int CD_Number();
bool CD_Playing();
bool CD_Paused();
int CD_Track();
int CD_Length();
int CD_TrackLength(int track);
int CD_Position();
int CD_TrackPosition();
void CD_Play(int first, int last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int milliseconds);
void CD_SetTrackPosition(int milliseconds);
void CD_OpenDoor();
void CD_CloseDoor();
// The media interface's text commands: none is understood here, and the
// answer is the empty text.
std::string MCI_Command(const char* command);
