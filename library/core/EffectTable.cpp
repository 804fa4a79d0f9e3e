#include "EffectTable.h"

#define LUMA_EFFECT(id, name, module, factory) IVideoEffect* factory();
#define LUMA_EFFECT_PENDING(id, name, module)
#include "EffectIds.def"
#undef LUMA_EFFECT
#undef LUMA_EFFECT_PENDING

namespace {

const EffectTableRow kRows[] = {
#define LUMA_EFFECT(id, name, module, factory) {id, name, #module, &factory},
#define LUMA_EFFECT_PENDING(id, name, module) {id, name, #module, nullptr},
#include "EffectIds.def"
#undef LUMA_EFFECT
#undef LUMA_EFFECT_PENDING
};

static_assert(sizeof(kRows) / sizeof(kRows[0]) == 20, "one row per effect id 101..120");

}  // namespace

const EffectTableRow* EffectTableBegin() { return kRows; }
const EffectTableRow* EffectTableEnd() { return kRows + sizeof(kRows) / sizeof(kRows[0]); }

const EffectTableRow* FindEffectRow(int effectId) {
  for (const EffectTableRow* row = EffectTableBegin(); row != EffectTableEnd(); ++row) {
    if (row->id == effectId) return row;
  }
  return nullptr;
}
