/*
 * Reads the player's options from a JSON file and writes them back. Loading passes the text
 * through a strict parse and then checks each known key; a failure anywhere gives a complete set
 * of defaults, not a mixture of read and default values. The optional outcome text tells the
 * caller which case occurred. Saving goes through a temporary file, and a failed save is silent.
 */
#include "client/core/options.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

namespace client {

namespace {

using json = nlohmann::json;

// Rejects documents whose objects name a key twice; the DOM parser alone keeps the last value.
std::optional<json> parse_strict(std::string_view text) {
  // One set of seen keys for each open object, the innermost last. The same key at different
  // depths is therefore fine: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  auto callback = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
          duplicate = true;
        break;
      default:
        break;
    }
    // Returning false would drop the value from the document; this callback only watches.
    return true;
  };
  // With exceptions off, a syntax error comes back as a discarded value, which is tested together
  // with the duplicate flag.
  json doc = json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  if (doc.is_discarded() || duplicate) return std::nullopt;
  return doc;
}

}  // namespace

// For callers that need no distinction between a refused text and one that holds the defaults.
Options Options::parse(std::string_view text) {
  return try_parse(text).value_or(Options{});
}

// The three display keys are required. The two name keys may be absent and then keep their
// defaults, but one with the wrong type refuses the whole text. Unknown keys are ignored.
std::optional<Options> Options::try_parse(std::string_view text) {
  const auto doc = parse_strict(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  const json& obj = *doc;
  Options out;
  const auto fullscreen = obj.find("fullscreen");
  const auto vsync = obj.find("vsync");
  const auto limit = obj.find("frame_limit");
  if (fullscreen == obj.end() || vsync == obj.end() || limit == obj.end()) return std::nullopt;
  if (!fullscreen->is_boolean() || !vsync->is_boolean()) return std::nullopt;
  // Only a non-negative integer that fits 32 bits; 240.0 or -1 count as the wrong type.
  if (!limit->is_number_unsigned() || limit->get<std::uint64_t>() > 0xFFFFFFFFull)
    return std::nullopt;
  out.fullscreen = fullscreen->get<bool>();
  out.vsync = vsync->get<bool>();
  out.frame_limit = static_cast<std::uint32_t>(limit->get<std::uint64_t>());
  if (const auto it = obj.find("remember_name"); it != obj.end()) {
    if (!it->is_boolean()) return std::nullopt;
    out.remember_name = it->get<bool>();
  }
  if (const auto it = obj.find("saved_name"); it != obj.end()) {
    if (!it->is_string()) return std::nullopt;
    out.saved_name = it->get<std::string>();
  }
  return out;
}

Options Options::load_from(const std::filesystem::path& path, std::string* outcome) {
  auto say = [&](const char* what) {
    if (outcome) *outcome = path.string() + " " + what;
  };
  std::error_code ec;
  // Only a definite absence counts as missing. When the check itself fails, the attempt to open
  // the file decides.
  if (!std::filesystem::exists(path, ec) && !ec) {
    say("missing: defaults");
    return {};
  }
  // The stream library reports some read faults (a folder in place of the file) by throwing.
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      say("unreadable: defaults");
      return {};
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Tells a read fault from the normal end of the file, so that half-read text is not parsed.
    if (in.bad()) {
      say("unreadable: defaults");
      return {};
    }
    auto parsed = try_parse(text);
    say(parsed ? "read" : "not a valid options file: defaults");
    return parsed.value_or(Options{});
  } catch (const std::exception&) {
    say("unreadable: defaults");
    return {};
  }
}

Options Options::load(std::string* outcome) {
  return load_from(FILE_NAME, outcome);
}

std::string Options::summary() const {
  // The saved account name stays out of the run log.
  auto yes_no = [](bool b) { return b ? "true" : "false"; };
  return std::string("fullscreen ") + yes_no(fullscreen) + ", vsync " + yes_no(vsync) +
         ", frame_limit " + std::to_string(frame_limit) + ", remember_name " +
         yes_no(remember_name);
}

// The ordered type keeps the keys in the order set here. All five are written, the required ones
// included, so try_parse accepts the result.
std::string Options::to_json() const {
  nlohmann::ordered_json doc;
  doc["fullscreen"] = fullscreen;
  doc["vsync"] = vsync;
  doc["frame_limit"] = frame_limit;
  doc["remember_name"] = remember_name;
  doc["saved_name"] = saved_name;
  // A name typed with broken UTF-8 must not stop the save.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Options::save_to(const std::filesystem::path& path) const {
  // A crash mid-write leaves the old file whole: write beside it, then rename over it.
  std::filesystem::path tmp = path;
  // Appended to the whole name, so "a.json" becomes "a.json.tmp" in the same folder and the rename
  // stays within one file system.
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    const std::string text = to_json();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes buffered bytes out now, so that the test below also sees late write errors such as a
    // full disk.
    out.flush();
    if (!out) {
      // Closed before the removal, because Windows does not delete a file that this stream holds
      // open.
      out.close();
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      return;
    }
  }
  std::error_code ec;
  // The block above has closed the stream, so a finished file is renamed. An existing target is
  // replaced.
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
}

void Options::save() const {
  save_to(FILE_NAME);
}

}  // namespace client
