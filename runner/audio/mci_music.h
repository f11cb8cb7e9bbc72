#pragma once
// The media interface: text commands ("open \"f.mp3\" type mpegvideo alias
// m", "play m repeat", "status m mode", ...) sent to named devices, each
// answering with a return text and an error code. A media file device
// decodes its MP3 file whole with libmpg123 into one buffer that plays on a
// source of its own. There is no CD drive: the "cdaudio" device cannot be
// opened and every command to it fails with an empty answer.
//
// Over it, the music player of the legacy sound layer (".mp3", and the
// ".mid" names that play their ".mp3" twin) sends the same commands to the
// devices MediaFile1, MediaFile2, ...: each file played takes the next alias
// number; stopping a playing or paused file closes it and the numbers start
// again. The CD queries send theirs to "cdaudio" and so answer as a machine
// without a drive (0 or false), and the CD actions do nothing. Main thread
// only.
//
// Music files and commands are untrusted: a file that cannot be opened
// plays nothing, one cut short plays what decoded; a command that is not
// understood fails with its error code and changes nothing.

#include <string>

// Sends one command; 0, or the error code of what failed. answer gets the
// return text (empty when there is none, or on an error).
int MCI_SendString(const char* command, std::string& answer);
// The text of an error code.
const char* MCI_GetErrorString(int code);
// What MCI_command answers: the return text of the command, at most 255
// characters, "" when it failed.
std::string MCI_Command(const char* command);

// True when the file's device opened and plays.
bool MCI_PlayFile(const char* name, bool loop);
void MCI_StopFile();
bool MCI_IsPlaying();
bool MCI_IsPlayingOrPaused();
void MCI_SetVolume(float volume);
// Closes every device (shutdown, before the context goes).
void MCI_Quit();
// The alias number of the file last played (0: none open).
int MCI_AliasNumber();
// What the failing steps of the last file played reported ("" when none did).
const std::string& MCI_LastError();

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
