// The parser object the language module hands out. The library calls only
// Release, LoadFile and the four look-ups; their slots are fixed.
#pragma once

#include "LumaInterfaces.h"

class ILangXMLParser : public IUnknown {
 public:
  // Slot 3: forgets the file read, if any.
  virtual void Clear() = 0;
  // Slot 4: reads a language file (UTF-16 path); false when it is unusable.
  virtual bool LoadFile(const char16_t* path) = 0;
  // Slots 5 to 8, as IMultiLingual passes them on.
  virtual int GetTextEx(const char* language, int table, const char* key, char16_t* buffer, int bufferLength,
                        int flags, void* reserved) = 0;
  virtual int GetText(const char* language, int table, const char* key, char16_t* buffer, int bufferLength) = 0;
  virtual int GetCount() = 0;
  virtual bool Check(void* argument) = 0;

 protected:
  ~ILangXMLParser() = default;
};

// The language module's one export.
using GetLangXMLParserFn = ILangXMLParser* (*)();
inline constexpr const char kGetLangXMLParserName[] = "GetLangXMLParser";
