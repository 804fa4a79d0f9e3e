// Which effect class answers which effect id.
#pragma once

#include "LumaInterfaces.h"

struct EffectTableRow {
  int id;
  const char* displayName;
  const char* moduleName;
  // Null while the effect is not built; else a new object with count 1, or
  // null when memory runs out.
  IVideoEffect* (*create)();
};

// Rows for ids 101..120 in id order.
const EffectTableRow* EffectTableBegin();
const EffectTableRow* EffectTableEnd();
const EffectTableRow* FindEffectRow(int effectId);
