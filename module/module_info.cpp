/*
 * Condenses a loaded song into counts and settings, then prints them as text. SummariseSong walks
 * the samples of the instruments and the cells of the patterns; FormatModuleInfo turns the result
 * into lines, calling EffectName for each effect counted.
 */
#include "module/module_info.h"

namespace mg {

ModuleInfo SummariseSong(const Song& song) {
  ModuleInfo info;
  info.title = song.title;
  info.channels = song.channel_count;
  info.orders = song.song_length;
  info.patterns = int(song.patterns.size());
  info.file_patterns = song.file_pattern_count;
  info.instruments = int(song.instruments.size());
  for (const Instrument& instrument : song.instruments)
    for (const Sample& sample : instrument.samples) {
      ++info.samples;
      if (sample.length > 0) ++info.samples_with_data;
    }
  info.restart = song.restart_position;
  info.speed = song.default_speed;
  info.tempo = song.default_tempo;
  info.linear = song.linear_frequencies();
  // A cell whose effect and parameter are both zero is skipped as empty, while effect 0 with a
  // non-zero parameter counts under key 0. A key seen for the first time starts from zero.
  for (const Pattern& pattern : song.patterns)
    for (const PatternCell& cell : pattern.cells)
      if (cell.effect != 0 || cell.parameter != 0) ++info.effects[cell.effect];
  return info;
}

std::string EffectName(int effect) {
  if (effect >= 0 && effect <= 9) return std::string(1, char('0' + effect));
  // 10 gives "A" and 35 gives "Z"; 36 falls through to "#36", as negative numbers do.
  if (effect >= 10 && effect <= 35) return std::string(1, char('A' + effect - 10));
  return "#" + std::to_string(effect);
}

std::string FormatModuleInfo(const ModuleInfo& info) {
  std::string out;
  auto line = [&out](const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += '\n';
  };
  line("Title", info.title);
  line("Channels", std::to_string(info.channels));
  line("Orders", std::to_string(info.orders));
  std::string patterns = std::to_string(info.patterns);
  // The file's own count appears only when it differs, as in "12 (10 in the file)".
  if (info.patterns != info.file_patterns)
    patterns += " (" + std::to_string(info.file_patterns) + " in the file)";
  line("Patterns", patterns);
  line("Instruments", std::to_string(info.instruments));
  line("Samples", std::to_string(info.samples) + " (" + std::to_string(info.samples_with_data) +
                      " with data)");
  line("Restart", std::to_string(info.restart));
  line("Speed", std::to_string(info.speed));
  line("Tempo", std::to_string(info.tempo));
  line("Frequency table", info.linear ? "linear" : "Amiga");
  std::string effects;
  // The map iterates in ascending key order, so the effects come out sorted by number, as in "1
  // (4), A (7)".
  for (const auto& [effect, count] : info.effects) {
    if (!effects.empty()) effects += ", ";
    effects += EffectName(effect) + " (" + std::to_string(count) + ")";
  }
  line("Effects used", effects.empty() ? "none" : effects);
  return out;
}

}  // namespace mg
