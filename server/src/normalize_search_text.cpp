#include "normalize_search_text.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

namespace safhar {
namespace {

// The white-space set of JavaScript's \s and String.prototype.trim, so that
// word boundaries fall where the page's do.
bool is_js_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

constexpr char32_t kTatweel = 0x0640;
constexpr char32_t kWaw = 0x0648;
constexpr char32_t kAlef = 0x0627;
// Urdu and Quranic spelling write a long a as waw or ya carrying this mark
// (صلوٰۃ, موسیٰ): waw with it reads as alef, elsewhere it is dropped.
constexpr char32_t kSuperscriptAlef = 0x0670;

// Returns 0 to drop the character.
char32_t fold_letter(char32_t c) {
  switch (c) {
    case 0x0623: case 0x0625: case 0x0622: case 0x0621: case 0x0671: return 0x0627;  // alef/hamza forms, alef wasla
    case 0x0624: return 0x0648;                                         // waw with hamza
    case 0x0626: case 0x0649: case 0x06D2: case 0x06CC: return 0x064A;  // ya forms
    case 0x0629: case 0x06C3: case 0x06C2: case 0x06C1: case 0x06BE: return 0x0647;  // ta marbuta, Urdu ha forms
    case 0x06A9: return 0x0643;                                         // Urdu kaf
    case kTatweel: return 0;
    default: return c;
  }
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

}  // namespace

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {  // malformed byte: replacement character
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

std::string encode_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string normalizeSearchText(std::string_view text) {
  if (text.empty()) return {};
  std::vector<std::u32string> words;
  std::u32string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  // The character before this one as written, tashkeel skipped: a waw is
  // folded to alef by a superscript alef that follows it.
  char32_t previous = 0;
  for (char32_t c : decode_utf8(text)) {
    if (c >= 0x064B && c <= 0x0652) continue;  // tashkeel
    const char32_t before = previous;
    previous = c;
    if (is_js_space(c)) {
      flush();
      continue;
    }
    if (c == kSuperscriptAlef) {
      if (before == kWaw && !word.empty() && word.back() == kWaw) word.back() = kAlef;
      continue;
    }
    c = fold_letter(c);
    if (c == 0) continue;
    word.push_back(to_lower(c));
  }
  flush();

  std::u32string out;
  for (auto& w : words) {
    // The article is dropped only where a word of its own remains.
    if (w.size() >= 5 && w[0] == 0x0627 && w[1] == 0x0644) w.erase(0, 2);
    if (!out.empty()) out.push_back(U' ');
    out += w;
  }
  return encode_utf8(out);
}

}  // namespace safhar
