// Feeds arbitrary bytes to the XM parser, with and without a sample-load
// callback, and walks the result the way the player would: every stored
// count and index must be usable as it is. A song that loads is then played
// as the show plays it, without the output thread: the ring's first two
// seconds, then another half second serviced through a virtual device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include <vector>

#include "module/module_file.h"
#include "module/module_info.h"
#include "module/module_player.h"
#include "module/xm_load.h"
#include "platform/audio.h"
#include "platform/resources.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Walk(const mg::Song& song) {
  Check(song.song_length >= 1 && song.song_length <= mg::kOrderTableSize);
  Check(song.restart_position < song.song_length);
  for (int o = 0; o < song.song_length; ++o) Check(song.orders[size_t(o)] < song.patterns.size());
  for (const mg::Pattern& p : song.patterns)
    Check(p.rows >= 1 && p.rows <= mg::kMaxRows &&
          p.cells.size() == size_t(p.rows) * size_t(song.channel_count));
  for (size_t i = 0; i < song.instruments.size(); ++i) {
    const mg::Instrument& in = song.instruments[i];
    for (const mg::Envelope* e : {&in.volume_envelope, &in.panning_envelope}) {
      Check(e->count <= mg::kMaxEnvelopePoints);
      if (e->type & mg::kEnvelopeSustain) Check(e->sustain < e->count);
      if (e->type & mg::kEnvelopeLoop) Check(e->loop_start <= e->loop_end && e->loop_end < e->count);
    }
    for (uint8_t n : in.note_map) (void)mg::SongSample(song, int(i), n).length;
    for (const mg::Sample& s : in.samples) {
      Check(s.loop_start >= 0 && s.loop_length >= 0 && s.loop_start + s.loop_length <= s.length);
      if (s.length > 0) {
        Check(s.data.size() == size_t(s.length) + mg::kSampleGuard);
        volatile int16_t guard = s.data[size_t(s.loop_start + s.loop_length)];
        (void)guard;
      }
    }
  }
  (void)mg::FormatModuleInfo(mg::SummariseSong(song));
}

// Starts the player on a virtual device (which fills the whole ring) and
// moves it on in steps, refilling what was played each time.
void Play(std::unique_ptr<mg::Song> song) {
  const int length = song->song_length;
  const size_t patterns = song->patterns.size();
  mg::SetPlayerSong(std::move(song));
  auto device = std::make_unique<mg::VirtualAudioDevice>();
  mg::VirtualAudioDevice* heard = device.get();
  Check(mg::StartPlaybackOn(std::move(device), /*run_thread=*/false));
  for (uint64_t frames = 4410; frames <= 22050; frames += 4410) {
    heard->set_position_frames(frames);
    mg::ServicePlayback();
    Check(mg::SongOrder() >= 0 && mg::SongOrder() < length);
    const int pattern = mg::PlayerSong()->orders[size_t(mg::SongOrder())];
    Check(size_t(pattern) < patterns);
    Check(mg::SongRow() >= 0 && mg::SongRow() < mg::PlayerSong()->patterns[size_t(pattern)].rows);
  }
  Check(heard->recorded().size() == 2 * 22050);
  mg::FreeSong();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  // The player's path: the memory file over the module resource.
  mg::OverrideResource(mg::kModuleResource, std::vector<uint8_t>(data, data + size));
  mg::InstallMemoryModuleFile();
  mg::LoadSongResult plain = mg::LoadSong("fuzz");
  if (plain.ok()) Walk(*plain.song);
  mg::LoadSongResult filled = mg::ParseXm(
      bytes, [](std::span<uint8_t> out, int, int instrument, int sample) {
        for (size_t k = 0; k < out.size(); ++k) out[k] = uint8_t(k + size_t(instrument + sample));
      });
  // An empty input has no resource to open; otherwise the callback changes
  // only where the sample bytes come from.
  if (size > 0) Check(filled.ok() == plain.ok());
  if (filled.ok()) Walk(*filled.song);
  if (plain.ok()) Play(std::move(plain.song));
  return 0;
}
