// Test control of our custom-UI module: a test hands it a script before a
// settings window opens and reads back what it was asked and what its
// actions answered. Everything crosses the module boundary as plain records.
#pragma once

#include <cstdint>

#include "plugin/CustomUI.h"

// What the module does, in order, when ShowSettings is called.
enum LumafaceActionKind : int32_t {
  LumafaceSetKeyAt = 1,     // SetKeyAt (param, timing), then writes `value` through the pointer given
  LumafaceDeleteKey,        // DeleteKey (param, key)
  LumafaceGetKey,           // GetKey (param, key) into the result's key
  LumafaceGetKeyCount,      // GetKeyCount (param) into the result's answer
  LumafaceValueAt,          // ValueAt (param, timing) into the result's value
  LumafaceSetValue,         // IVideoHost::SetValue (param, value, flag != 0)
  LumafaceSetKeyframing,    // SetKeyframingEnabled (flag != 0)
  LumafaceGetValue,         // IVideoHost::GetValue (param) into the result's value
  LumafaceCommand,          // IVideoHost::Command with `command`; the result's command is the answered record
  LumafaceSeek,             // IKeyframedHost::Seek (timing.position)
};

inline constexpr int kLumafaceMaxActions = 16;
inline constexpr int kLumafaceMaxCalls = 64;

struct LumafaceAction {
  int32_t kind;
  int32_t param;
  int32_t key;
  int32_t flag;
  RenderTiming timing;
  ParamValue value;
  HostCommand command{};  // LumafaceCommand only
};

struct LumafaceScript {
  bool showResult;         // what ShowSettings answers
  bool offerInterface;     // false: GetCustomUIInterface answers null
  bool canUnload;          // what CanUnloadDLLNow answers
  bool passNullValuePointer;  // SetKeyAt actions pass a null out pointer
  UiSettings settings;     // what GetSettings returns
  int32_t actionCount;
  LumafaceAction actions[kLumafaceMaxActions];
};

struct LumafaceActionResult {
  int32_t kind;
  int32_t answer;  // bool results as 0/1, counts as they came
  KeyFrame key;
  ParamValue value;
  HostCommand command;
};

enum LumafaceCallKind : int32_t {
  LumafaceCallGetInterface = 0,
  LumafaceCallRelease = 2,
  LumafaceCallShowSettings = 3,
  LumafaceCallGetSettings = 4,
  LumafaceCallCanUnload = 100,
};

struct LumafaceCall {
  int32_t kind;
  HWND parent;
  IVideoEffect* effect;
  IVideoHost* host;
  UiRequest request;
  IEffectLibrary* library;
  UiSettings settings;
  char effectName[64];       // from the effect, when one was given
  int32_t effectParamCount;  // declarations the effect answered (at most 100)
  int32_t hostVersion;       // IKeyframedHost::GetVersion, -1 without it
  int32_t resultCount;
  LumafaceActionResult results[kLumafaceMaxActions];
};

// Exports of Lumaface.so beside its two interface exports.
using LumafaceResetFn = void (*)();
using LumafaceSetScriptFn = void (*)(const LumafaceScript* script);
using LumafaceCallCountFn = int32_t (*)();
using LumafaceGetCallFn = bool (*)(int32_t index, LumafaceCall* out);
using LumafaceLiveInterfacesFn = int32_t (*)();

// The script a reset module runs: open, offer the interface, allow unloading,
// default settings, no actions.
inline LumafaceScript DefaultLumafaceScript() {
  LumafaceScript s{};
  s.showResult = true;
  s.offerInterface = true;
  s.canUnload = true;
  s.passNullValuePointer = false;
  s.settings = kDefaultUiSettings;
  s.actionCount = 0;
  return s;
}
