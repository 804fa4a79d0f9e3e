#include <gtest/gtest.h>

#include <string>

#include "common/strings/KWString.h"
#include "platform/Utf.h"

namespace {

KWUnicodeString W(const char16_t* text) { return KWUnicodeString(text); }
std::u16string S(const KWUnicodeString& s) { return s.IsEmpty() ? u"" : std::u16string(s.GetBuffer()); }

TEST(KWUnicodeString, FindAndReverseFind) {
  KWUnicodeString text = W(u"xxabxab");
  struct Case {
    int start;
    const char16_t* pattern;
    int expected;
  } cases[] = {
      {0, u"ab", 2}, {3, u"ab", 5}, {7, u"ab", -1}, {6, u"ab", -1}, {0, u"xxabxabx", -1}, {-1, u"ab", -1},
      {0, u"x", 0},  {2, u"x", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(text.Find(c.start, W(c.pattern)), c.expected) << c.start;
  EXPECT_EQ(text.ReverseFind(W(u"ab")), 5);
  EXPECT_EQ(text.ReverseFind(W(u"xx")), 0);
  EXPECT_EQ(text.ReverseFind(W(u"q")), -1);
  EXPECT_EQ(KWUnicodeString().Find(0, W(u"a")), -1);
}

TEST(KWUnicodeString, ReplaceMidAndEquals) {
  struct Case {
    const char16_t *text, *from, *to, *expected;
  } cases[] = {
      {u"aba", u"a", u"aa", u"aabaa"},  // a replacement holding the pattern does not loop
      {u"abcabc", u"bc", u"", u"aa"},
      {u"abc", u"x", u"y", u"abc"},
      {u"aaaa", u"aa", u"b", u"bb"},
      {u"abc", u"", u"zz", u"abc"},  // an empty pattern changes nothing
  };
  for (const Case& c : cases) {
    KWUnicodeString s = W(c.text);
    s.Replace(W(c.from), W(c.to));
    EXPECT_EQ(S(s), c.expected) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
  KWUnicodeString all = W(u"ab");
  all.Replace(W(u"ab"), KWUnicodeString());
  EXPECT_TRUE(all.IsEmpty());
  EXPECT_EQ(all.GetBuffer(), nullptr);

  KWUnicodeString abc = W(u"abcdef");
  EXPECT_EQ(S(abc.Mid(2, -1)), u"cdef");
  EXPECT_EQ(S(abc.Mid(2, 2)), u"cd");
  EXPECT_EQ(S(abc.Mid(4, 100)), u"ef");
  EXPECT_TRUE(abc.Mid(6, 1).IsEmpty());
  EXPECT_TRUE(abc.Mid(-1, 1).IsEmpty());

  EXPECT_FALSE(W(u"Yes").Equals(W(u"yes")));
  EXPECT_TRUE(W(u"yes").Equals(W(u"yes")));
  EXPECT_TRUE(KWUnicodeString().Equals(KWUnicodeString()));
  EXPECT_FALSE(W(u"ye").Equals(W(u"yes")));
}

TEST(KWUnicodeString, ToIntReadsALeadingNumber) {
  struct Case {
    const char16_t* text;
    long expected;
  } cases[] = {{u"42px", 42}, {u"px", 0}, {u"-7", -7}, {u"  12", 12}, {u"", 0}, {u"2 3", 2}};
  for (const Case& c : cases) EXPECT_EQ(W(c.text).ToInt(), c.expected);
}

TEST(KWStrings, SelfAssignmentAndTextFromInsideTheString) {
  KWUnicodeString w = W(u"keep");
  KWUnicodeString& alias = w;
  w = alias;
  EXPECT_EQ(S(w), u"keep");
  w.Append(w);
  EXPECT_EQ(S(w), u"keepkeep");
  w.Assign(w.GetBuffer() + 2, 3);  // a text that lies inside the string itself
  EXPECT_EQ(S(w), u"epk");
  w.Append(w.GetBuffer() + 1, 2);
  EXPECT_EQ(S(w), u"epkpk");

  KWString n("narrow");
  KWString& nAlias = n;
  n = nAlias;
  EXPECT_STREQ(n.GetBuffer(), "narrow");
  n.Append(n);
  EXPECT_STREQ(n.GetBuffer(), "narrownarrow");
  n.Assign(n.GetBuffer() + 6);
  EXPECT_STREQ(n.GetBuffer(), "narrow");
  n.Append(n.GetBuffer(), 3);
  EXPECT_STREQ(n.GetBuffer(), "narrownar");
  EXPECT_EQ(n.GetLength(), 9u);
}

TEST(KWStrings, EmptyStringsHoldNoBuffer) {
  KWString n("");
  EXPECT_TRUE(n.IsEmpty());
  EXPECT_EQ(n.GetBuffer(), nullptr);
  n.Assign("abc", 0);
  EXPECT_EQ(n.GetBuffer(), nullptr);
  n.Assign(nullptr);
  EXPECT_EQ(n.GetBuffer(), nullptr);
  KWString copy(n);
  EXPECT_EQ(copy.GetBuffer(), nullptr);
  KWUnicodeString w(u"", -1);
  EXPECT_EQ(w.GetBuffer(), nullptr);
  EXPECT_FALSE(w.IsValidIndex(0));
  EXPECT_TRUE(W(u"a").IsValidIndex(0));
  EXPECT_FALSE(W(u"a").IsValidIndex(1));
  // Copies never share buffers.
  KWString a("x");
  KWString b(a);
  EXPECT_NE(a.GetBuffer(), b.GetBuffer());
}

TEST(KWStrings, CaseAndConcat) {
  EXPECT_TRUE(KWString("YES").EqualsNoCase(KWString("yes")));
  EXPECT_FALSE(KWString("YES").EqualsNoCase(KWString("ye")));
  EXPECT_TRUE(KWString().EqualsNoCase(KWString("")));
  EXPECT_STREQ(KWString::Concat(KWString("Software\\Korvane\\"), KWString("Lumaset for Vantor")).GetBuffer(),
               "Software\\Korvane\\Lumaset for Vantor");
  EXPECT_EQ(S(KWUnicodeString::Concat(u"a", u"b")), u"ab");
  EXPECT_EQ(S(KWUnicodeString::Concat(W(u"a"), u"b")), u"ab");
  EXPECT_EQ(S(KWUnicodeString::Concat(W(u"a"), W(u"b"))), u"ab");
  EXPECT_EQ(S(KWUnicodeString::Concat(KWUnicodeString(), KWUnicodeString())), u"");
}

TEST(KWStrings, ConversionsThroughUtf8) {
  KWString narrow("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xAC");  // "Grüß" and a clapper board
  KWUnicodeString wide = narrow.ToUnicode();
  EXPECT_EQ(S(wide), u"Gr\u00FC\u00DF \U0001F3AC");
  EXPECT_STREQ(wide.ToAnsi().GetBuffer(), narrow.GetBuffer());
  EXPECT_EQ(S(KWUnicodeString("caf\xC3\xA9")), u"caf\u00E9");
  EXPECT_TRUE(KWString().ToUnicode().IsEmpty());
  EXPECT_TRUE(KWUnicodeString().ToAnsi().IsEmpty());
}

TEST(Utf, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                // truncated
      {"\xC0\xAF", u"\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD"},        // an encoded surrogate
      {"\xE2\x82" "x", u"\uFFFDx"},       // cut short by a plain byte
      {"\xF4\x90\x80\x80", u"\uFFFD"},    // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.expected);
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(platform::Utf16ToUtf8(lone, 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
