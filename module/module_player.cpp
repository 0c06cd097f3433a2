/*
 * Owns the single player and moves it between stopped, playing and paused. Starting builds a song
 * state and an output thread on top of the song and a device; stopping removes these but keeps the
 * song. Pausing keeps the device as well, so that a seek can build a new state and output on it. A
 * null output is what marks the player as silent, and the position queries then return 0.
 */
#include "module/module_player.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "module/mixer.h"
#include "module/output_thread.h"

namespace mg {
namespace {

// The one player; torn down in reverse order: thread, device, state, song.
struct Player {
  std::unique_ptr<Song> song;
  std::unique_ptr<SongState> state;
  std::unique_ptr<AudioDevice> device;
  std::unique_ptr<OutputThread> output;
  bool run_thread = true;
  int64_t start_frame = 0;  // the song frame the device's position 0 plays
};

Player& ThePlayer() {
  static Player player;
  return player;
}

}  // namespace

void StopPlayback() {
  Player& p = ThePlayer();
  // The output holds references to the state and the device, so it has to stop and go before
  // either of them is destroyed.
  if (p.output) p.output->stop();
  p.output.reset();
  p.device.reset();
  p.state.reset();
  p.start_frame = 0;
}

void SetPlayerSong(std::unique_ptr<Song> song) {
  // The state is built on the old song, so playback ends before that song is replaced.
  StopPlayback();
  ThePlayer().song = std::move(song);
}

namespace {

// Only the song handed over (the sound sheet's LoadModule) plays: a show
// whose module did not load runs silent, its position staying at 0.
bool HaveSong() { return ThePlayer().song != nullptr; }

}  // namespace

const Song* PlayerSong() { return ThePlayer().song.get(); }

bool SongIsPlaying() { return ThePlayer().output != nullptr; }

bool StartPlaybackOn(std::unique_ptr<AudioDevice> device, bool run_thread) {
  // Whatever played before is stopped even when the checks below then fail.
  StopPlayback();
  Player& p = ThePlayer();
  if (!device || !HaveSong()) return false;
  p.device = std::move(device);
  p.run_thread = run_thread;
  p.state = std::make_unique<SongState>(*p.song);
  p.output = std::make_unique<OutputThread>(*p.state, *p.device);
  if (!p.output->start(run_thread)) {
    // Undoes the half-built player; the refused device is released and the song stays for another
    // try.
    StopPlayback();
    return false;
  }
  return true;
}

void StartPlayback() {
  if (!HaveSong()) return;
  std::string note;
  std::unique_ptr<AudioDevice> device = OpenAudioOutput(&note);
  if (!note.empty()) std::fprintf(stderr, "module: %s\n", note.c_str());
  StartPlaybackOn(std::move(device));
}

void ServicePlayback() {
  Player& p = ThePlayer();
  if (p.output) p.output->service();
}

int SongOrder() {
  const Player& p = ThePlayer();
  return p.output ? p.output->heard().order : 0;
}

int SongRow() {
  const Player& p = ThePlayer();
  return p.output ? p.output->heard().row : 0;
}

int64_t HeardFrame() {
  const Player& p = ThePlayer();
  if (!p.output || !p.device) return 0;
  // The device counts from its own start, so a seek shifts the reading: with start_frame 88200 and
  // 44100 frames played, the result is 132300.
  return p.start_frame + int64_t(p.device->position_bytes() / kAudioFrameBytes);
}

int64_t PausePlayback() {
  Player& p = ThePlayer();
  // Read first, because HeardFrame returns 0 once the output is gone. For the same reason a second
  // pause returns 0, so the caller has to keep the first result.
  const int64_t frame = HeardFrame();
  // The thread goes before the state it mixes from; the device stays.
  if (p.output) p.output->stop();
  p.output.reset();
  p.state.reset();
  return frame;
}

bool SeekPlayback(int64_t frame) {
  PausePlayback();
  Player& p = ThePlayer();
  if (!p.song || !p.device) return false;
  p.state = std::make_unique<SongState>(*p.song);
  std::vector<int16_t> scratch(size_t(kBlockFrames) * 2);
  // Mixes and discards audio up to the target, so the cost grows with the distance from the song's
  // start. Frame 2000 takes blocks of 884, 884 and 232; a negative frame means the start.
  for (int64_t left = std::max<int64_t>(frame, 0); left > 0;) {
    const size_t n = size_t(std::min<int64_t>(left, kBlockFrames));
    render(*p.state, std::span<int16_t>(scratch.data(), n * 2));
    left -= int64_t(n);
  }
  p.start_frame = std::max<int64_t>(frame, 0);
  p.output = std::make_unique<OutputThread>(*p.state, *p.device);
  if (!p.output->start(p.run_thread)) {
    StopPlayback();
    return false;
  }
  return true;
}

void FreeSong() {
  StopPlayback();
  ThePlayer().song.reset();
}

}  // namespace mg
