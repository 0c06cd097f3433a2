/*
 * Counts the rows of a sheet image by command type and reports them as tab-separated text with a
 * summary line. The counting step marks types outside the table and types lacking a handler; the
 * report turns those marks into notes and closing lists. Both index the table by type number, so
 * its entries must be in type order.
 */
#include "commands/sheet_stats.h"

#include <map>

#include "commands/catalogue.h"
#include "sheet/sheet.h"

namespace mg {

std::vector<CommandUse> SheetCommandUse(std::span<const uint8_t> image,
                                        std::span<const CommandInfo> commands) {
  if (commands.empty()) commands = kCatalogue;
  // An ordered map, so uses come out by ascending type, negative ones first.
  std::map<int, int> rows;
  // A partial row at the end is not counted. The type is the row's first two bytes, low byte first
  // and signed: FF FF is -1.
  for (size_t at = 0; at + kRowStride <= image.size(); at += kRowStride)
    ++rows[int16_t(uint16_t(image[at] | image[at + 1] << 8))];
  std::vector<CommandUse> uses;
  for (const auto& [type, count] : rows) {
    CommandUse use{.type = type, .rows = count};
    if (type < 0 || size_t(type) >= commands.size()) {
      use.unknown = true;
    } else {
      const CommandInfo& info = commands[size_t(type)];
      // A Control type without a handler is not counted as missing one.
      use.missing_handler = info.kind != CommandKind::Control && !info.handler;
    }
    uses.push_back(use);
  }
  return uses;
}

std::string SheetStatsReport(std::span<const uint8_t> image,
                             std::span<const CommandInfo> commands) {
  // Resolved here too, because names are looked up in this same table below.
  if (commands.empty()) commands = kCatalogue;
  const std::vector<CommandUse> uses = SheetCommandUse(image, commands);
  std::string out = "rows\ttype\tcommand\n";
  std::string missing, unknown;
  int total = 0;
  for (const CommandUse& use : uses) {
    total += use.rows;
    const std::string type = std::to_string(use.type);
    // The unknown test comes first, since such a type has no entry to index.
    std::string name = use.unknown ? "(unknown type: the frame stops here)"
                                   : std::string(commands[size_t(use.type)].name);
    if (name.empty()) name = "Type" + type;
    if (use.missing_handler) {
      name += " (no handler: its rows do nothing)";
      missing += (missing.empty() ? "" : ", ") + type + " " + std::string(commands[size_t(use.type)].name);
    }
    if (use.unknown) unknown += (unknown.empty() ? "" : ", ") + type;
    out += std::to_string(use.rows) + "\t" + type + "\t" + name + "\n";
  }
  out += std::to_string(total) + " rows of " + std::to_string(uses.size()) + " command types; ";
  if (missing.empty() && unknown.empty()) return out + "every type has its handler\n";
  // With both lists present they share a line, parted by a semicolon.
  if (!missing.empty()) out += "without a handler: " + missing + (unknown.empty() ? "\n" : "; ");
  if (!unknown.empty()) out += "unknown types: " + unknown + "\n";
  return out;
}

}  // namespace mg
