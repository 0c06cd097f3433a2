#include "module/module_player.h"

#include <cstdio>
#include <string>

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
};

Player& ThePlayer() {
  static Player player;
  return player;
}

}  // namespace

void StopPlayback() {
  Player& p = ThePlayer();
  if (p.output) p.output->stop();
  p.output.reset();
  p.device.reset();
  p.state.reset();
}

void SetPlayerSong(std::unique_ptr<Song> song) {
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
  StopPlayback();
  Player& p = ThePlayer();
  if (!device || !HaveSong()) return false;
  p.device = std::move(device);
  p.state = std::make_unique<SongState>(*p.song);
  p.output = std::make_unique<OutputThread>(*p.state, *p.device);
  if (!p.output->start(run_thread)) {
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

void FreeSong() {
  StopPlayback();
  ThePlayer().song.reset();
}

}  // namespace mg
