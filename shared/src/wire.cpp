/*
 * Implements the less common paths of binary decoding: building and describing errors, reading
 * integers longer than one byte and checking UTF-8. The reader's helpers report a problem through
 * fail and return its result, so callers can pass it straight on. Integers and text are checked
 * before the value is accepted, and the read position moves only after an integer has been read in
 * full.
 */
#include "quorvel/wire.hpp"

#include <string>

namespace quorvel {

// Each factory fills only the fields that belong to its kind, and text() reads just those for that
// kind.
WireError WireError::end_of_data(std::uint64_t additional) {
  WireError e;
  e.kind = WireErrorKind::EndOfData;
  e.additional = additional;
  return e;
}

WireError WireError::integer_form(IntWidth expected, IntMarker found) {
  WireError e;
  e.kind = WireErrorKind::IntegerForm;
  e.expected = expected;
  e.found = found;
  return e;
}

WireError WireError::boolean(std::uint8_t byte) {
  WireError e;
  e.kind = WireErrorKind::Boolean;
  e.byte = byte;
  return e;
}

// An empty error_len means that the text broke off inside a sequence, as opposed to containing a
// wrong byte.
WireError WireError::utf8(std::uint64_t valid_up_to, std::optional<std::uint8_t> error_len) {
  WireError e;
  e.kind = WireErrorKind::Utf8;
  e.valid_up_to = valid_up_to;
  e.error_len = error_len;
  return e;
}

WireError WireError::option_tag(std::uint8_t byte) {
  WireError e;
  e.kind = WireErrorKind::OptionTag;
  e.byte = byte;
  return e;
}

WireError WireError::variant_out_of_range(std::uint32_t index, std::uint32_t count) {
  WireError e;
  e.kind = WireErrorKind::VariantOutOfRange;
  e.variant_index = index;
  e.variant_count = count;
  return e;
}

std::string WireError::variant_message() const {
  return "variant index " + std::to_string(variant_index) +
         " out of range, expected variant index 0 <= i < " + std::to_string(variant_count);
}

namespace {

const char* width_name(IntWidth w) {
  switch (w) {
    case IntWidth::U32:
      return "unsigned 32-bit";
    case IntWidth::I32:
      return "signed 32-bit";
    case IntWidth::U64:
      return "unsigned 64-bit";
    case IntWidth::I64:
      return "signed 64-bit";
  }
  // Reached only when the value is none of the enumerators; the switch has no default.
  return "?";
}

const char* marker_name(IntMarker m) {
  switch (m) {
    case IntMarker::Bits64:
      return "a 64-bit integer";
    case IntMarker::Bits128:
      return "a 128-bit integer";
    case IntMarker::Reserved:
      return "the reserved marker";
  }
  return "?";
}

}  // namespace

std::string WireError::text() const {
  switch (kind) {
    case WireErrorKind::EndOfData:
      return "end of data: " + std::to_string(additional) + " more bytes needed";
    case WireErrorKind::IntegerForm:
      return std::string("integer form: expected ") + width_name(expected) + " integer, found " +
             marker_name(found);
    case WireErrorKind::Boolean:
      return "boolean: invalid byte " + std::to_string(byte);
    case WireErrorKind::Utf8:
      if (error_len) {
        return "UTF-8: invalid sequence of " + std::to_string(*error_len) + " bytes after " +
               std::to_string(valid_up_to) + " valid bytes";
      }
      return "UTF-8: incomplete sequence at the end after " + std::to_string(valid_up_to) +
             " valid bytes";
    case WireErrorKind::OptionTag:
      return "option tag: expected 0 to 1, found " + std::to_string(byte);
    case WireErrorKind::VariantOutOfRange:
      return "variant out of range: " + variant_message();
  }
  return "unknown wire error";
}

// Call only when needed exceeds what remains, because the unsigned difference would otherwise wrap
// to a huge count.
bool WireReader::fail_end_of_data(std::uint64_t needed) {
  return fail(WireError::end_of_data(needed - remaining()));
}

// Assumes that the caller has already found the byte unusable; only the end of the data is told
// apart here.
bool WireReader::fail_bool_byte(bool option_tag) {
  if (p_ == end_) return fail(WireError::end_of_data(1));
  return fail(option_tag ? WireError::option_tag(*p_) : WireError::boolean(*p_));
}

bool WireReader::fail_variant(std::uint32_t index, std::uint32_t count) {
  return fail(WireError::variant_out_of_range(index, count));
}

// Does not check the length itself: n bytes must be available from the current position.
bool WireReader::check_text(std::size_t n) {
  if (auto e = check_utf8({reinterpret_cast<const char*>(p_), n})) return fail(*e);
  return true;
}

// The first byte tells how many little-endian bytes follow. FB 2C 01 reads as 0x012C = 300. On
// failure both v and the position stay as they were.
bool WireReader::read_varint_slow(std::uint64_t& v, IntWidth width) {
  if (p_ == end_) return fail(WireError::end_of_data(1));
  const std::uint8_t b = *p_;
  const bool narrow = width == IntWidth::U32 || width == IntWidth::I32;
  std::size_t size = 0;
  switch (b) {
    case 0xFB:
      size = 2;
      break;
    case 0xFC:
      size = 4;
      break;
    case 0xFD:
      // The marker alone decides: a 64-bit form is refused for a 32-bit target even if the number
      // would fit.
      if (narrow) return fail(WireError::integer_form(width, IntMarker::Bits64));
      size = 8;
      break;
    case 0xFE:
      return fail(WireError::integer_form(width, IntMarker::Bits128));
    case 0xFF:
      return fail(WireError::integer_form(width, IntMarker::Reserved));
    default:  // only reached for a one-byte value when called directly
      v = b;
      ++p_;
      return true;
  }
  // The marker counts too. FC followed by two bytes has 3 of the 5 needed, so the error asks for 2
  // more.
  if (remaining() < 1 + size) return fail_end_of_data(1 + size);
  std::uint64_t value = 0;
  // Assembling by shifts gives the same value on hosts of either byte order.
  for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{p_[1 + i]} << (8 * i);
  p_ += 1 + size;
  v = value;
  return true;
}

// Returns nothing for valid text, otherwise the offset where the first bad sequence starts.
std::optional<WireError> check_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII is the common case: skip it eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t chunk;
      // Copying avoids an unaligned read through a cast pointer.
      std::memcpy(&chunk, s + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII, so the slower path takes over.
      if (chunk & 0x8080808080808080ull) break;
      i += 8;
    }
    // The chunk loop can stop exactly at the end, where s[i] would read past the text.
    if (i >= n) break;
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Range of the second byte and the sequence length, from the lead byte (Unicode table 3-7).
    std::uint8_t lo = 0x80, hi = 0xBF;
    std::size_t len;
    // C0 and C1 are left out because they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;  // no overlong forms
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return WireError::utf8(i, 1);
    }
    for (std::size_t k = 1; k < len; ++k) {
      // The bytes seen so far were fine, so this is a cut-off: 61 C3 reports 1 valid byte and no
      // length.
      if (i + k >= n) return WireError::utf8(i, std::nullopt);
      const std::uint8_t c = s[i + k];
      const std::uint8_t l = k == 1 ? lo : 0x80;
      const std::uint8_t h = k == 1 ? hi : 0xBF;
      // k counts the bytes accepted before the bad one: E2 82 41 gives a length of 2.
      if (c < l || c > h) return WireError::utf8(i, static_cast<std::uint8_t>(k));
    }
    i += len;
  }
  return std::nullopt;
}

}  // namespace quorvel
