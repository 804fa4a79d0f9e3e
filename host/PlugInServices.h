// The services a plug-in asks for while it registers and renders: the
// registrar, the render-context objects and the frame copier. Each records
// what it was asked, so a test can check the calls a plug-in makes.
#pragma once

#include <cstdint>
#include <memory>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Counted.h"
#include "HostFrame.h"
#include "plugin/HostInterfaces.h"

namespace host {

// The host's answer to an argument it cannot use.
inline constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057u);

// Keeps every information object a module registers, with one reference
// each, until Clear. The host asks it nothing else.
class HostRegistrar final : public Counted<IHvpRegistrar> {
 public:
  HostRegistrar() : Counted(&IID_IHvpRegistrar, false, 0) {}
  ~HostRegistrar() override { Clear(); }

  // In registration order; the registrar keeps the references.
  std::vector<IHvpPlugInInfo*> Registered() const;
  int RegisterCalls() const;
  // Releases what was registered; before the module that made it unloads.
  void Clear();

  HRESULT Register(IHvpPlugInInfo* info) override;

 private:
  mutable std::mutex lock_;
  std::vector<IHvpPlugInInfo*> infos_;
  int calls_ = 0;
};

// What the render-context objects were told, in the order it came.
class RenderContextLog {
 public:
  enum class Kind { Begin, FieldStep };
  struct Call {
    int object;  // 0 for the first object made, 1 for the next, ...
    Kind kind;
    int32_t values[3];  // Begin: kind, a, b; FieldStep: the field index
  };
  struct Made {
    IHvpPlugInRenderer* renderer;
    HostContext context;
  };

  std::vector<Call> Calls() const;
  std::vector<Made> Objects() const;
  // Objects made and not yet released.
  int Live() const;
  void Clear();

  // For the objects themselves.
  int Add(IHvpPlugInRenderer* renderer, HostContext context);
  void Record(const Call& call);
  void Gone();

 private:
  // The last renders' worth only: a long session must not grow without end.
  static constexpr size_t kKeptObjects = 4096;
  static constexpr size_t kKeptCalls = 16384;

  mutable std::mutex lock_;
  std::deque<Call> calls_;
  std::deque<Made> made_;
  int madeCount_ = 0;
  int live_ = 0;
};

// One object per service request; it deletes itself at its last release.
class HostRenderContext final : public Counted<IHvpRenderContext> {
 public:
  // With one reference; null when memory runs out.
  static HostRenderContext* Create(std::shared_ptr<RenderContextLog> log, IHvpPlugInRenderer* renderer,
                                   HostContext context);
  ~HostRenderContext() override;

  HRESULT Begin(int32_t kind, int32_t a, int32_t b) override;
  HRESULT FieldStep(int32_t* fieldIndex) override;

 private:
  HostRenderContext(std::shared_ptr<RenderContextLog> log, int index);

  std::shared_ptr<RenderContextLog> log_;
  int index_;
};

// Copies a rectangle of one packed YUV 4:2:2 frame into a rectangle of the
// same size in another. The mode word chooses what is copied: kCopyPixels,
// kCopyAlpha or both (3). While an interleaved render is under way (field
// count 2) field index 0 copies the even rows of the destination rectangle
// and field index 1 the odd ones; every other field index, and progressive
// renders, copy all rows, as the plug-ins narrow their own frames.
class HostFrameCopier final : public Counted<IHvpFrameCopier> {
 public:
  static constexpr int32_t kCopyPixels = 0x1;
  static constexpr int32_t kCopyAlpha = 0x2;

  struct Call {
    RECT source;
    RECT destination;
    int32_t fieldIndex;
    int32_t mode;
    HRESULT result;
  };

  HostFrameCopier() : Counted(&IID_IHvpFrameCopier, false, 0) {}

  // The field count of the render under way on the calling thread (renders
  // of several instances may run at once, each on its own thread, and the
  // plug-in copies during its render call); 1 outside renders.
  void SetFieldCount(int32_t fields);
  int32_t FieldCount() const;
  std::vector<Call> Calls() const;
  void ClearCalls();

  HRESULT CopierSlot3() override { return E_NOTIMPL; }
  HRESULT CopyRect(IHvpVideoFrame* source, const RECT* sourceRect, IHvpVideoFrame* destination,
                   const RECT* destinationRect, int32_t fieldIndex, int32_t mode) override;

 private:
  HRESULT Copy(IHvpVideoFrame* source, const RECT* sourceRect, IHvpVideoFrame* destination,
               const RECT* destinationRect, int32_t fieldIndex, int32_t mode);

  mutable std::mutex lock_;
  std::vector<Call> calls_;
  std::map<std::thread::id, int32_t> fieldCounts_;
};

}  // namespace host
