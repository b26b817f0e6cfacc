/*
 * Holds a text either in the object's own bytes or in a heap buffer it owns, and marks which in
 * its last byte. Reading goes through data and size, which choose by that mark, so comparing,
 * joining, printing and hashing never depend on where the text lies. Both forms keep a zero byte
 * after the text for c_str. A heap buffer is kept for later, shorter texts until it is outgrown,
 * moved away or destroyed.
 */
#pragma once

// A text that keeps up to `Bytes` - 2 bytes inside itself (std::string keeps 15): `CompactText`
// (30) holds the names, keys and item names of a world snapshot, `LineText` (62) most chat lines,
// so decoding one takes no allocation per text. Longer texts go to the heap. Reads like a
// string_view; converts to std::string only when asked.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

template <std::size_t Bytes>
class BasicCompactText {
  // The last byte holds the inline size or the heap mark, so the size must stay below the mark.
  static_assert(Bytes >= 32 && Bytes % 8 == 0 && Bytes <= 256);

 public:
  // Two bytes are reserved, one for the closing zero and one for the tag: a CompactText holds 30
  // characters, its zero at most at index 30 and the tag at 31.
  static constexpr std::size_t kInline = Bytes - 2;
  static constexpr std::size_t kBytes = Bytes;

  BasicCompactText() noexcept : buf_{} {}
  BasicCompactText(std::string_view s) : buf_{} { init(s.data(), s.size()); }
  BasicCompactText(const char* s) : buf_{} { init(s, std::strlen(s)); }
  BasicCompactText(const std::string& s) : buf_{} { init(s.data(), s.size()); }
  BasicCompactText(const char* s, std::size_t n) : buf_{} { init(s, n); }
  // Storage is chosen by length alone, so a short text sitting in a large heap buffer is copied
  // inline.
  BasicCompactText(const BasicCompactText& o) : buf_{} { init(o.data(), o.size()); }
  BasicCompactText(BasicCompactText&& o) noexcept : buf_{} {
    // No pointer refers to the object itself, so copying its bytes moves either form, the heap
    // pointer and the tag included.
    std::memcpy(static_cast<void*>(this), &o, sizeof(*this));
    // Makes the source an empty inline text; otherwise both destructors would free the same
    // buffer.
    o.set_inline_size(0);
  }
  ~BasicCompactText() {
    if (on_heap()) delete[] heap_.ptr;
  }

  BasicCompactText& operator=(const BasicCompactText& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  BasicCompactText& operator=(BasicCompactText&& o) noexcept {
    // A self-move would free the very buffer it is about to take.
    if (this != &o) {
      // Has to come before the copy, which overwrites the only pointer to this buffer.
      if (on_heap()) delete[] heap_.ptr;
      std::memcpy(static_cast<void*>(this), &o, sizeof(*this));
      o.set_inline_size(0);
    }
    return *this;
  }
  BasicCompactText& operator=(std::string_view s) { return assign(s.data(), s.size()); }
  BasicCompactText& operator=(const std::string& s) { return assign(s.data(), s.size()); }
  BasicCompactText& operator=(const char* s) { return assign(s, std::strlen(s)); }

  // Keeps a heap buffer that is large enough.
  BasicCompactText& assign(const char* s, std::size_t n) {
    if (on_heap()) {
      if (n <= heap_.cap) {
        // The source may be part of this text, as in `t = t.view().substr(3)`, so the ranges can
        // overlap.
        std::memmove(heap_.ptr, s, n);
        heap_.ptr[n] = '\0';
        heap_.size = n;
        return *this;
      }
      // init replaces the pointer without freeing, so the old one is saved first. If the
      // allocation throws, the text still holds its old buffer and content.
      char* old = heap_.ptr;
      init(s, n);
      delete[] old;
      return *this;
    }
    if (n <= kInline) {
      std::memmove(buf_, s, n);  // `s` may lie in this very text
      set_inline_size(n);
      return *this;
    }
    // The new buffer fits exactly, with no room to grow: after a text of 40 bytes, one of 35
    // reuses it and one of 41 allocates again.
    init(s, n);
    return *this;
  }
  // For decoders: takes `n` <= kInline bytes from `src`, where `Bytes` bytes may be read; the copy
  // then has a fixed size and inlines.
  [[gnu::always_inline]] void assign_short(const char* src, std::size_t n) {
    // Here only `n` bytes are read, and the buffer is kept.
    if (on_heap()) [[unlikely]] {
      assign(src, n);
      return;
    }
    // This also overwrites the tag with source bytes, so the size must be set right after. Bytes
    // past the closing zero may hold leftovers, which nothing compares or hashes. `n` is not
    // checked, and `src` must not overlap this object.
    std::memcpy(buf_, src, Bytes);
    set_inline_size(n);
  }
  // Keeps the heap buffer for the next text.
  void clear() noexcept {
    if (on_heap()) {
      heap_.size = 0;
      heap_.ptr[0] = '\0';
    } else {
      set_inline_size(0);
    }
  }

  // For an inline text this points into the object, so pointers and views taken from it do not
  // follow the text when it is moved.
  const char* data() const noexcept { return on_heap() ? heap_.ptr : buf_; }
  const char* c_str() const noexcept { return data(); }
  std::size_t size() const noexcept { return on_heap() ? heap_.size : buf_[kTag]; }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  // Not range checked; the index equal to size() reads the closing zero.
  char operator[](std::size_t i) const noexcept { return data()[i]; }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  explicit operator std::string() const { return str(); }

  bool starts_with(std::string_view p) const noexcept { return view().starts_with(p); }
  bool ends_with(std::string_view p) const noexcept { return view().ends_with(p); }

  friend bool operator==(const BasicCompactText& a, const BasicCompactText& b) noexcept {
    return a.view() == b.view();
  }
  // std::string and const char* could each convert to a string_view or to a compact text, which
  // would be ambiguous, so each has an exact overload.
  friend bool operator==(const BasicCompactText& a, std::string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const BasicCompactText& a, const std::string& b) noexcept {
    return a.view() == std::string_view(b);
  }
  // A C string ends at its first zero byte, while a compact text may contain zeros and then
  // compares unequal.
  friend bool operator==(const BasicCompactText& a, const char* b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const BasicCompactText& a,
                                          const BasicCompactText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const BasicCompactText& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const BasicCompactText& a,
                                          const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const BasicCompactText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  friend std::string operator+(const BasicCompactText& a, std::string_view b) {
    std::string out;
    // Reserving the full length first keeps a join to at most one allocation.
    out.reserve(a.size() + b.size());
    out.append(a.view()).append(b);
    return out;
  }
  friend std::string operator+(std::string_view a, const BasicCompactText& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b.view());
    return out;
  }
  friend std::string operator+(const BasicCompactText& a, const char* b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const char* a, const BasicCompactText& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const BasicCompactText& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const std::string& a, const BasicCompactText& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const BasicCompactText& a, const BasicCompactText& b) {
    return a + b.view();
  }

  friend std::ostream& operator<<(std::ostream& os, const BasicCompactText& t) {
    return os << t.view();
  }

 private:
  static constexpr std::size_t kTag = Bytes - 1;
  static constexpr unsigned char kHeapTag = 0xFF;

  struct Heap {
    char* ptr;
    std::size_t size;
    std::size_t cap;
  };

  // The heap fields lie at the front of the union and end before the last byte, so the tag can be
  // read in either form.
  bool on_heap() const noexcept { return static_cast<unsigned char>(buf_[kTag]) == kHeapTag; }
  void set_inline_size(std::size_t n) noexcept {
    buf_[n] = '\0';
    buf_[kTag] = static_cast<char>(n);
  }
  // Overwrites without freeing.
  void init(const char* s, std::size_t n) {
    // In a CompactText 30 bytes stay inline, while 31 take a buffer of 32 with the closing zero.
    if (n <= kInline) {
      std::memcpy(buf_, s, n);
      set_inline_size(n);
    } else {
      // Allocates before touching any member, so a throw leaves the object as it was.
      char* p = new char[n + 1];
      std::memcpy(p, s, n);
      p[n] = '\0';
      heap_ = Heap{p, n, n};
      buf_[kTag] = static_cast<char>(kHeapTag);
    }
  }

  union {
    Heap heap_;
    char buf_[Bytes];
  };
};

using CompactText = BasicCompactText<32>;
using LineText = BasicCompactText<64>;

// Confirms that the union adds no padding beyond the requested bytes.
static_assert(sizeof(CompactText) == 32 && sizeof(LineText) == 64);

}  // namespace quorvel

// Hashes like a string_view of the same characters, so equal texts hash alike whether inline or on
// the heap.
template <std::size_t Bytes>
struct std::hash<quorvel::BasicCompactText<Bytes>> {
  std::size_t operator()(const quorvel::BasicCompactText<Bytes>& t) const noexcept {
    return std::hash<std::string_view>{}(t.view());
  }
};
