// One entry per fuzz target, shared by its libFuzzer program and by the
// corpus regression test of the normal build. An entry takes any bytes and
// answers null when they were handled soundly, else what went wrong; faults
// the sanitizers see stop the program on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

using Entry = const char* (*)(const uint8_t* data, size_t size);

// The first byte picks one of a few plug-in modules; the rest is a settings
// blob restored into an instance of it, rendered, saved and restored again.
const char* SettingsBlobEntry(const uint8_t* data, size_t size);
// A preset file.
const char* ReadPresetEntry(const uint8_t* data, size_t size);
// A downloaded update description.
const char* UpdateXmlEntry(const uint8_t* data, size_t size);
// A registry hive file, read and then written through.
const char* RegistryHiveEntry(const uint8_t* data, size_t size);
// A language file, through the language module's parser.
const char* LangFileEntry(const uint8_t* data, size_t size);
// A PNG picture, through the stand-in host's reader.
const char* PngImageEntry(const uint8_t* data, size_t size);

// Shared pieces of the entries.
// A folder of this process, made on first use and removed at exit.
const std::string& ScratchDir();
// Replaces the file with exactly these bytes.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
bool ReadWholeFile(const std::string& path, std::string* out);
// The folder of the running program: the pack's modules stand beside it.
std::string ProgramDir();

}  // namespace fuzz
