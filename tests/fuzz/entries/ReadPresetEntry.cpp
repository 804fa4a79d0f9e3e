// Any bytes as a preset file. The reader must leave the record exactly as it
// was when it answers false, and fill it within its bounds when it answers
// true. A preset read, saved and read again reads the same once more after
// another save (the first save may round what the file held).
#include <cstring>
#include <string>

#include "FuzzEntries.h"
#include "library/core/PresetFile.h"

namespace fuzz {

const char* ReadPresetEntry(const uint8_t* data, size_t size) {
  static const std::string path = ScratchDir() + "/input.prs";
  if (!WriteWholeFile(path, data, size)) return "the input file could not be written";
  PresetRecord before;
  std::memset(&before, 0xA5, sizeof before);
  PresetRecord record = before;
  if (!ReadPresetFile(path.c_str(), &record)) {
    return std::memcmp(&record, &before, sizeof record) == 0 ? nullptr : "a refused preset changed the record";
  }
  if (record.count < 1 || record.count > 100) return "a preset was read with a count outside 1..100";
  for (const char* field : {record.name, record.libraryName, record.effectName}) {
    if (strnlen(field, 260) >= 260) return "a preset was read with a name field lacking its NUL";
  }
  static const std::string saved = ScratchDir() + "/saved.prs";
  PresetRecord once, twice;
  if (!WritePresetFile(saved.c_str(), &record) || !ReadPresetFile(saved.c_str(), &once)) {
    return "a preset read does not save and read back";
  }
  if (!WritePresetFile(saved.c_str(), &once) || !ReadPresetFile(saved.c_str(), &twice)) {
    return "a preset saved does not save and read back";
  }
  if (std::memcmp(&once, &twice, sizeof once) != 0) return "a preset saved and read back changes when saved again";
  return nullptr;
}

}  // namespace fuzz
