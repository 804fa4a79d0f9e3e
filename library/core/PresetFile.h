// Preset files: one effect's parameter values with the names of the
// library and effect they were made with, as a small XML file.
#pragma once

#include <cstddef>

#include "LumaInterfaces.h"

// The root's attributes, then one `parameter` element per entry. A file
// already at `path` is replaced only once the new one is complete. False
// for a null record or a file that cannot be saved.
bool WritePresetFile(const char* path, const PresetRecord* record);

// Clears the 260-byte field and copies the text into it, cut at a
// character boundary when it is longer than 259 bytes.
void CopyPresetName(char (&field)[260], const char* text);

// True when at least one parameter was read. On false the record is left
// exactly as it was.
bool ReadPresetFile(const char* path, PresetRecord* record);

// The extension the file dialogs propose: "prs" without a library name,
// else "fxp", the library's product code ("unk" for an unknown library) and
// the effect's letter. `out` (20 characters) is cleared first; null writes
// nothing.
inline constexpr size_t kPresetExtensionChars = 20;
void BuildPresetExtension(char16_t* out, const char* libraryName, int effectId);

// Whether the record was made with that effect of that library and holds an
// entry of the declared type for every parameter the effect declares.
bool MatchPresetToEffect(int effectId, IEffectLibrary* library, const PresetRecord* record);
