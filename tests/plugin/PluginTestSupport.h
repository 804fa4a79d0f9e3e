// Shared pieces of the plug-in tests: a small effect and library of our own,
// registry hives in a temporary folder, and the control exports of Lumaface.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/core/LumaInterfaces.h"
#include "modules/Lumaface/LumafaceControl.h"
#include "platform/Module.h"
#include "plugin/PluginModule.h"

namespace plugintest {

inline ParamValue Slider(float v) { return {std::bit_cast<uint32_t>(v), 0, ParamTypeSlider}; }
inline ParamValue Point(float x, float y) {
  return {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), ParamTypePoint};
}
inline ParamValue Color(uint32_t bgr) { return {bgr, 0, ParamTypeColor}; }
inline ParamValue Popup(uint32_t item) { return {item, 0, ParamTypePopup}; }
inline ParamValue Checkbox(uint32_t on) { return {on, 0, ParamTypeCheckbox}; }
inline ParamValue Group() { return {0, 0, ParamTypeGroup}; }
inline float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

inline bool SameValue(const ParamValue& a, const ParamValue& b) {
  return a.value == b.value && a.value2 == b.value2 && a.type == b.type;
}

// KeyFrame::time may sit off its natural alignment in an array of keys:
// read it by value, never through a reference.
inline double TimeOf(const KeyFrame& key) { return static_cast<double>(key.time); }

inline KeyFrame Key(double time, ParamValue value, int32_t mode = 1) { return KeyFrame{time, value, mode, mode}; }

inline RenderTiming AtPosition(double position) {
  RenderTiming t{};
  t.size = sizeof(RenderTiming);
  t.flags = RenderTimingPosition;
  t.position = position;
  t.scale = 1.0;
  return t;
}

inline constexpr int kTestEffectId = 108;

// Declarations of the test effect: one of every value type and a group.
inline std::vector<ParamValue> TestEffectDefaults() {
  return {Slider(0.25f), Point(0.5f, 0.75f), Color(0x00336699), Popup(2), Checkbox(1), Group()};
}

class TestEffect final : public IVideoEffect {
 public:
  TestEffect(uint32_t flags, std::vector<ParamValue> defaults, std::atomic<int>* live)
      : flags_(flags), defaults_(std::move(defaults)), live_(live) {
    if (live_) ++*live_;
  }
  ~TestEffect() {
    if (live_) --*live_;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IVideoEffect) {
      *out = static_cast<IVideoEffect*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++count_); }
  uint32_t Release() override {
    int left = --count_;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
  }

  const char* GetName() override { return "Test Effect"; }
  uint32_t GetFlags() override { return flags_; }
  bool GetParamInfo(int index, ParamInfo* info) override {
    if (index < 0 || static_cast<size_t>(index) >= defaults_.size() || !info) return false;
    *info = ParamInfo{};
    info->defaultValue = defaults_[static_cast<size_t>(index)];
    std::snprintf(info->name, sizeof info->name, "Param %d", index);
    info->defined = 1;
    return true;
  }
  bool Process(IVideoHost* host, const FrameRecord*, const FrameRecord*, FrameRecord*,
               const RenderTiming*) override {
    seen.clear();
    for (size_t i = 0; i < defaults_.size(); ++i) {
      ParamValue v{};
      if (host->GetValue(static_cast<int>(i), &v, defaults_[i].type)) seen.push_back(v);
    }
    return true;
  }
  const char* GetPresetName(int) override { return nullptr; }
  bool GetPresetValue(int, int, PresetValue*) override { return false; }

  std::vector<ParamValue> seen;

 private:
  std::atomic<int> count_{1};
  uint32_t flags_;
  std::vector<ParamValue> defaults_;
  std::atomic<int>* live_;
};

// Answers CreateEffect for kTestEffectId only.
class TestLibrary final : public IEffectLibrary {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEffectLibrary) {
      *out = static_cast<IEffectLibrary*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  const char* GetName() override { return "Test Library"; }
  IVideoEffect* CreateEffect(int effectId) override {
    ++created;
    if (effectId != kTestEffectId) return nullptr;
    return new TestEffect(flags, defaults, &liveEffects);
  }
  void ShowHelp(HWND, int) override {}
  ILibraryServices* GetLibraryServices() override { return nullptr; }
  IFrameProcessor* CreateFrameProcessor() override { return nullptr; }
  IPresetSaver* CreatePresetSaver() override { return nullptr; }

  uint32_t flags = 0x3C1;
  std::vector<ParamValue> defaults = TestEffectDefaults();
  int created = 0;
  std::atomic<int> liveEffects{0};
};

// Binds a library object for the life of the scope.
class LibraryBinding {
 public:
  explicit LibraryBinding(IEffectLibrary* library) { SetEffectsLibraryObject(library); }
  ~LibraryBinding() { SetEffectsLibraryObject(nullptr); }
};

class HostBinding {
 public:
  explicit HostBinding(IHvpHost* host) { SetHostObject(host); }
  ~HostBinding() { SetHostObject(nullptr); }
};

// Both registry hives in a folder of the test's own, empty at the start.
class RegistrySandbox {
 public:
  RegistrySandbox() {
    char pattern[] = "/tmp/lumaset-plugin-XXXXXX";
    char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
    for (const char* name : {"LUMASET_HKCU", "LUMASET_HKLM"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("LUMASET_HKCU", (dir_ + "/user.xml").c_str(), 1);
    setenv("LUMASET_HKLM", (dir_ + "/machine.xml").c_str(), 1);
  }
  ~RegistrySandbox() {
    // The hives the process had before come back.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Where the modules were built.
inline std::string BinDir() {
  if (const char* dir = std::getenv("LUMASET_BIN_DIR")) return dir;
  return std::filesystem::path(platform::ModuleFileName(nullptr)).parent_path().string();
}

inline std::string LumafacePath() { return BinDir() + "/Lumaface" + platform::kModuleSuffix; }

// Holds the custom-UI module loaded for the test, so its record lives as long
// as the test, and reaches its control exports.
class Lumaface {
 public:
  explicit Lumaface(const std::string& path = LumafacePath()) : module_(platform::LoadModule(path)) {
    if (!module_) return;
    reset_ = Symbol<LumafaceResetFn>("LumafaceReset");
    setScript_ = Symbol<LumafaceSetScriptFn>("LumafaceSetScript");
    callCount_ = Symbol<LumafaceCallCountFn>("LumafaceCallCount");
    getCall_ = Symbol<LumafaceGetCallFn>("LumafaceGetCall");
    live_ = Symbol<LumafaceLiveInterfacesFn>("LumafaceLiveInterfaces");
    if (reset_) reset_();
  }
  ~Lumaface() {
    if (reset_) reset_();
    platform::FreeModule(module_);
  }
  Lumaface(const Lumaface&) = delete;
  Lumaface& operator=(const Lumaface&) = delete;

  bool Loaded() const { return module_ && reset_ && setScript_ && callCount_ && getCall_ && live_; }
  HMODULE Module() const { return module_; }
  void SetScript(const LumafaceScript& script) { setScript_(&script); }
  std::vector<LumafaceCall> Calls() const {
    std::vector<LumafaceCall> calls(static_cast<size_t>(callCount_()));
    for (size_t i = 0; i < calls.size(); ++i) getCall_(static_cast<int32_t>(i), &calls[i]);
    return calls;
  }
  std::vector<LumafaceCall> CallsOf(int32_t kind) const {
    std::vector<LumafaceCall> out;
    for (const LumafaceCall& c : Calls()) {
      if (c.kind == kind) out.push_back(c);
    }
    return out;
  }
  int LiveInterfaces() const { return live_(); }
  void Reset() { reset_(); }

 private:
  template <typename Fn>
  Fn Symbol(const char* name) {
    return reinterpret_cast<Fn>(platform::GetSymbol(module_, name));
  }

  HMODULE module_;
  LumafaceResetFn reset_ = nullptr;
  LumafaceSetScriptFn setScript_ = nullptr;
  LumafaceCallCountFn callCount_ = nullptr;
  LumafaceGetCallFn getCall_ = nullptr;
  LumafaceLiveInterfacesFn live_ = nullptr;
};

}  // namespace plugintest
