#pragma once

// The compact binary encoding of the protocol: little-endian, no names or type marks. Unsigned
// integers are variable-length (one byte up to 250, else a marker byte and 2, 4 or 8 bytes), signed
// integers are zigzag-mapped first, texts and lists carry a length, optional values a 0/1 byte, and
// an enumeration is its variant index followed by the variant's fields.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel/compact_text.hpp"

namespace quorvel {

// The reader's common paths are forced inline: the codec's deep template walk otherwise exhausts
// the compiler's inlining budget and pays a call per field.
#define QUORVEL_HOT [[gnu::always_inline]] inline

// Width and signedness of an integer field, as the reader checks it.
enum class IntWidth : std::uint8_t { U32, I32, U64, I64 };

// What a refused variable-length marker announced.
enum class IntMarker : std::uint8_t { Bits64, Bits128, Reserved };

enum class WireErrorKind : std::uint8_t {
  EndOfData,          // the bytes end before the current item is complete
  IntegerForm,        // a marker announces a wider integer than the field holds, or is reserved
  Boolean,            // a bool byte other than 0 and 1
  Utf8,               // a text that is not well-formed UTF-8
  OptionTag,          // the first byte of an optional value is neither 0 nor 1
  VariantOutOfRange,  // a variant index not below the enumeration's number of variants
};

// The reader's failure. Only the members of its kind are meaningful.
struct WireError {
  WireErrorKind kind = WireErrorKind::EndOfData;
  std::uint64_t additional = 0;           // EndOfData: more bytes the current item needed
  IntWidth expected = IntWidth::U32;      // IntegerForm
  IntMarker found = IntMarker::Bits64;    // IntegerForm
  std::uint8_t byte = 0;                  // Boolean, OptionTag: the byte found
  std::uint64_t valid_up_to = 0;          // Utf8: leading bytes that are valid
  std::optional<std::uint8_t> error_len;  // Utf8: invalid sequence length; none when cut short
  std::uint32_t variant_index = 0;        // VariantOutOfRange: the index found
  std::uint32_t variant_count = 0;        // VariantOutOfRange: the number of variants

  static WireError end_of_data(std::uint64_t additional);
  static WireError integer_form(IntWidth expected, IntMarker found);
  static WireError boolean(std::uint8_t byte);
  static WireError utf8(std::uint64_t valid_up_to, std::optional<std::uint8_t> error_len);
  static WireError option_tag(std::uint8_t byte);
  static WireError variant_out_of_range(std::uint32_t index, std::uint32_t count);

  // For VariantOutOfRange: "variant index N out of range, expected variant index 0 <= i < K".
  std::string variant_message() const;
  // One line naming the kind and its carried values in decimal.
  std::string text() const;

  bool operator==(const WireError&) const = default;
};

// The value of a decode, or the first error met.
template <class T>
class WireResult {
 public:
  WireResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  // A default value, for a decoder to read into where it stands.
  explicit WireResult(std::in_place_t) : v_(std::in_place_index<0>) {}
  WireResult(WireError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const WireError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, WireError> v_;
};

// Appends encoded values to a byte list. Writing into memory cannot fail.
class WireWriter {
 public:
  explicit WireWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put_varint(std::uint64_t v) {
    if (v <= 250) {
      out_.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
      out_.push_back(0xFB);
      put_le(v, 2);
    } else if (v <= 0xFFFFFFFFull) {
      out_.push_back(0xFC);
      put_le(v, 4);
    } else {
      out_.push_back(0xFD);
      put_le(v, 8);
    }
  }
  void put_u32(std::uint32_t v) { put_varint(v); }
  void put_u64(std::uint64_t v) { put_varint(v); }
  // Zigzag in the field's own width, so i32 minimum becomes 0xFFFFFFFF, not a 64-bit value.
  void put_i32(std::int32_t v) {
    put_varint((static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31));
  }
  void put_i64(std::int64_t v) {
    put_varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void put_f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_le(bits, 4);
  }
  void put_f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put_le(bits, 8);
  }
  void put_bool(bool v) { out_.push_back(v ? 1 : 0); }
  void put_text(std::string_view s) {
    put_varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }

 private:
  void put_le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
};

// Reads encoded values from the front of a byte range. Each read returns false on a fault and keeps
// the first error; it never reads past the end of the range. The reads are small enough to inline
// into the codec's field walk; building an error is kept out of line, off the common path.
class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - p_); }
  const WireError& error() const noexcept { return err_; }
  bool fail(const WireError& e) {
    err_ = e;
    return false;
  }

  // A variable-length integer for a field of the given width (signed widths are not unmapped here).
  QUORVEL_HOT bool read_varint(std::uint64_t& v, IntWidth width) {
    if (p_ != end_ && *p_ <= 250) [[likely]] {
      v = *p_++;
      return true;
    }
    // Ids and zigzagged counters above 250 take the two-byte form, times and purses the four-byte
    // one: common enough to stay here.
    if (remaining() >= 5) {
      if (*p_ == 0xFB) {
        v = std::uint64_t{p_[1]} | std::uint64_t{p_[2]} << 8;
        p_ += 3;
        return true;
      }
      if (*p_ == 0xFC) {
        v = load_le32(p_ + 1);
        p_ += 5;
        return true;
      }
    }
    return read_varint_slow(v, width);
  }
  QUORVEL_HOT bool read_u32(std::uint32_t& v) {
    std::uint64_t u;
    if (!read_varint(u, IntWidth::U32)) return false;
    v = static_cast<std::uint32_t>(u);
    return true;
  }
  QUORVEL_HOT bool read_u64(std::uint64_t& v) { return read_varint(v, IntWidth::U64); }
  QUORVEL_HOT bool read_i32(std::int32_t& v) {
    std::uint64_t u;
    if (!read_varint(u, IntWidth::I32)) return false;
    const auto z = static_cast<std::uint32_t>(u);
    v = static_cast<std::int32_t>((z >> 1) ^ (0u - (z & 1u)));
    return true;
  }
  QUORVEL_HOT bool read_i64(std::int64_t& v) {
    std::uint64_t z;
    if (!read_varint(z, IntWidth::I64)) return false;
    v = static_cast<std::int64_t>((z >> 1) ^ (0ull - (z & 1ull)));
    return true;
  }
  QUORVEL_HOT bool read_f32(float& v) {
    if (remaining() < 4) [[unlikely]]
      return fail_end_of_data(4);
    std::uint32_t bits = load_le32(p_);
    std::memcpy(&v, &bits, 4);
    p_ += 4;
    return true;
  }
  QUORVEL_HOT bool read_f64(double& v) {
    if (remaining() < 8) [[unlikely]]
      return fail_end_of_data(8);
    std::uint64_t bits = load_le64(p_);
    std::memcpy(&v, &bits, 8);
    p_ += 8;
    return true;
  }
  QUORVEL_HOT bool read_bool(bool& v) {
    if (p_ == end_ || *p_ > 1) [[unlikely]]
      return fail_bool_byte(false);
    v = *p_++ == 1;
    return true;
  }
  // The 0/1 byte in front of an optional value.
  QUORVEL_HOT bool read_option_tag(bool& present) {
    if (p_ == end_ || *p_ > 1) [[unlikely]]
      return fail_bool_byte(true);
    present = *p_++ == 1;
    return true;
  }
  // The length is checked against the bytes left before any memory is taken for the text.
  QUORVEL_HOT bool read_text(std::string& s) {
    std::string_view view;
    if (!read_text_view(view)) return false;
    if (s.capacity() > kInlineText) {
      s.assign(view.data(), view.size());  // keeps the buffer it has
    } else {
      // Nothing to free: build the text in place, which inlines, where assign and append are
      // out-of-line calls that cost more than the copy of a short text.
      std::destroy_at(&s);
      std::construct_at(&s, view.data(), view.size());
    }
    return true;
  }
  template <std::size_t Bytes>
  QUORVEL_HOT bool read_text(BasicCompactText<Bytes>& s) {
    std::string_view view;
    if (!read_text_view(view)) return false;
    // Short texts well inside the payload are copied in one fixed-size move.
    const auto* start = reinterpret_cast<const std::uint8_t*>(view.data());
    if (view.size() <= s.kInline && end_ - start >= static_cast<std::ptrdiff_t>(Bytes)) [[likely]] {
      s.assign_short(view.data(), view.size());
    } else {
      s.assign(view.data(), view.size());
    }
    return true;
  }
  QUORVEL_HOT bool read_text_view(std::string_view& s) {
    std::uint64_t len;
    if (!read_varint(len, IntWidth::U64)) return false;
    if (len > remaining()) [[unlikely]]
      return fail_end_of_data(len);
    const auto n = static_cast<std::size_t>(len);
    if (!is_ascii(p_, n)) [[unlikely]] {
      if (!check_text(n)) return false;
    }
    s = std::string_view(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  // A list or map count; callers bound any reservation by what the remaining bytes can hold.
  QUORVEL_HOT bool read_count(std::uint64_t& n) { return read_varint(n, IntWidth::U64); }
  // An enumeration's variant index, refused when not below `count`.
  QUORVEL_HOT bool read_variant(std::uint32_t count, std::uint32_t& index) {
    if (!read_u32(index)) return false;
    if (index >= count) [[unlikely]]
      return fail_variant(index, count);
    return true;
  }

 private:
  // Not a constant expression: only some compilers evaluate a std::string at compile time.
  static inline const std::size_t kInlineText = std::string().capacity();

  QUORVEL_HOT static std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  QUORVEL_HOT static std::uint64_t load_le64(const std::uint8_t* p) {
    return std::uint64_t{load_le32(p)} | std::uint64_t{load_le32(p + 4)} << 32;
  }
  QUORVEL_HOT static bool is_ascii(const std::uint8_t* s, std::size_t n) {
    constexpr std::uint64_t high = 0x8080808080808080ull;
    if (n >= 8) {
      // The first and the last eight bytes, overlapping for texts up to 16 bytes (most of them),
      // then whatever lies between.
      std::uint64_t acc, chunk;
      std::memcpy(&acc, s, 8);
      std::memcpy(&chunk, s + n - 8, 8);
      acc |= chunk;
      for (std::size_t i = 8; i + 8 < n; i += 8) {
        std::memcpy(&chunk, s + i, 8);
        acc |= chunk;
      }
      return (acc & high) == 0;
    }
    if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      return ((a | b) & 0x80808080u) == 0;
    }
    std::uint8_t acc = 0;
    for (std::size_t i = 0; i < n; ++i) acc |= s[i];
    return (acc & 0x80) == 0;
  }

  // Out of line: the rare paths. Each records its error and returns false (check_text: true when
  // the `n` bytes ahead are well-formed after all).
  bool read_varint_slow(std::uint64_t& v, IntWidth width);
  bool fail_end_of_data(std::uint64_t needed);  // `needed` bytes from here, more than remain
  bool fail_bool_byte(bool option_tag);         // at the end, or a byte other than 0 and 1
  bool fail_variant(std::uint32_t index, std::uint32_t count);
  bool check_text(std::size_t n);

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  WireError err_;
};

// Checks well-formed UTF-8 (RFC 3629). On a fault returns the error of the first one.
std::optional<WireError> check_utf8(std::string_view bytes);

}  // namespace quorvel
