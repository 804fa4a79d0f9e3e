// TinyXML steps over a UTF-8 sequence by the length its first byte claims;
// a sequence cut by the end of the text takes it past the end. The text
// sits against a page the process may not read, so a step past the
// padding would end the test program.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <tinyxml.h>

#include "platform/XmlDepth.h"

namespace {

class GuardedText {
 public:
  explicit GuardedText(const std::string& text) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    pages_ = (text.size() + 1 + page_ - 1) / page_ + 1;
    void* m = mmap(nullptr, pages_ * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    memory_ = static_cast<char*>(m);
    if (mprotect(memory_ + (pages_ - 1) * page_, page_, PROT_NONE) != 0) return;
    // The text's last byte (its NUL) is the last readable one.
    text_ = memory_ + (pages_ - 1) * page_ - (text.size() + 1);
    std::memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~GuardedText() {
    if (memory_) munmap(memory_, pages_ * page_);
  }
  const char* Text() const { return text_; }

 private:
  size_t page_ = 0, pages_ = 0;
  char* memory_ = nullptr;
  char* text_ = nullptr;
};

TEST(XmlParserPadding, CutSequencesAtTheEndStayInsideThePaddedText) {
  // Found by fuzzing the preset reader: without the padding the first one
  // reads past the end of the text.
  const char* cases[] = {
      "<><t r=\"\xd6",
      "<Preset Name=\"\xf0",
      "<Preset><parameter type=\"2\" value=\"\xe2\x82",
      "<Preset>\xf4",
      "<Preset \xc3",
  };
  for (const char* c : cases) {
    std::string text = c;
    platform::PadForXmlParser(&text);
    ASSERT_EQ(text.size(), std::strlen(c) + platform::kXmlParserPadding);
    GuardedText guarded(text);
    ASSERT_NE(guarded.Text(), nullptr);
    TiXmlDocument doc;
    doc.Parse(guarded.Text(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_TRUE(doc.Error()) << c;
  }
}

}  // namespace
