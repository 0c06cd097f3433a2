// What the shell asks of the module player: start the song the sound sheet
// loaded, the position being heard, and stop-and-free at shutdown. Both
// position readings are 0 while no song plays.
#pragma once

#include <cstdint>
#include <memory>

#include "module/song.h"
#include "platform/audio.h"

namespace mg {

// Starts the song handed over by SetPlayerSong (the sound sheet loads it) on
// the default audio output; nothing plays when there is none.
void StartPlayback();
int SongOrder();
int SongRow();
// Stops playback and frees the song.
void FreeSong();

// Hands the player a loaded song (the sound sheet's, or a test's); a song
// that plays is stopped first.
void SetPlayerSong(std::unique_ptr<Song> song);
// The song handed over, or null.
const Song* PlayerSong();
// StartPlayback on a given device (the song as StartPlayback finds it).
// False with no song or when the device
// refuses the ring. Without run_thread no output thread runs: the caller
// refills the ring with ServicePlayback() after each move of a virtual
// device, so an offline capture hears the same thing on every run.
bool StartPlaybackOn(std::unique_ptr<AudioDevice> device, bool run_thread = true);
// True while a song plays on an output.
bool SongIsPlaying();
// One refill pass of the output (what the thread does each wake-up).
void ServicePlayback();
// Stops the output; the song stays. Harmless when nothing plays.
void StopPlayback();

// Frames (44100 a second) of the song heard since its start; 0 while no
// output plays.
int64_t HeardFrame();
// Stops the output but keeps its device, and returns the frame heard;
// SeekPlayback(that frame) resumes. 0 when nothing plays.
int64_t PausePlayback();
// Plays the song from `frame` on the device it plays on (or was paused on):
// a fresh state mixed forward to there, so notes held across the point sound
// as they would. False with no song or no device.
bool SeekPlayback(int64_t frame);

}  // namespace mg
