// UTF-32 wide text <-> UTF-8 for the XML layer.
#include <QSV_Wire/WideText.h>

#include <cstdint>

namespace wire {

namespace {

// Encodes one code point as one to four bytes. Surrogates and values past 0x10FFFF have no UTF-8
// form and become U+FFFD, so what is added is well formed. U+20AC takes the three-byte branch and
// gives E2 82 AC.
void PutUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Going through uint32_t turns a negative wchar_t into a value above 0x10FFFF, which PutUtf8
    // replaces.
    char32_t c = char32_t(std::uint32_t(text[i]));
    // Tolerate UTF-16 surrogate pairs that slipped into a wide string.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char32_t lo = char32_t(std::uint32_t(text[i + 1]));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
        // stays as it is and becomes U+FFFD in PutUtf8.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    PutUtf8(out, c);
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    char32_t c = 0xFFFD;
    int extra = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      ++p;
      out += wchar_t(0xFFFD);
      continue;
    }
    // The lead byte is consumed before its continuation bytes are checked, so the loop advances
    // even on broken input.
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The byte that breaks a sequence is not consumed: E2 41 gives U+FFFD, then 41 is decoded
      // afresh as "A".
      if (p >= end || (*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    out += wchar_t(ok ? c : 0xFFFD);
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The length test must come before text[i + 1] is read; a lead in last place falls to the
    // branch below and becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out += wchar_t(c);
  }
  return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    char32_t c = char32_t(std::uint32_t(w));
    // Each surrogate is replaced by itself here; pairs are not joined as they are in WideToUtf8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // 0x1F600 less 0x10000 is 0xF600: the top ten bits 0x3D give D83D, the low ten 0x200 give
      // DE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

}  // namespace wire
