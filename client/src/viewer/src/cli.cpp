/*
 * Turns the viewer's arguments into a CommandLine that holds either a configuration to run with or
 * text to print and an exit code. parse_command_line draws arguments from a Reader and passes
 * their values to small converters, which throw a Failure on bad input; the parser catches it and
 * fills in err and exit code 2. Model options act on the model named last, so models are first
 * gathered as PendingSubject entries. Row positions, equipment and the strip's time are settled
 * after the loop, when the whole line has been read.
 */
#include "client/viewer/cli.hpp"

#include <charconv>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "client/core/text.hpp"

namespace client::viewer {

namespace fs = std::filesystem;

namespace {

constexpr const char* PROGRAM = "quorvel_viewer";

// Thrown by the converters and the Reader, and caught inside parse_command_line; line is the full
// message with the program name in front and no newline.
struct Failure {
  std::string line;
};

// Reads the arguments one by one; a problem becomes a Failure naming the argument.
class Reader {
 public:
  // Keeps only a view of the arguments, so the strings must outlive the Reader.
  Reader(std::span<const std::string> args) : args_(args) {}
  bool done() const { return i_ >= args_.size(); }
  // Does no bounds check: callers must have seen done() return false first.
  const std::string& next() { return args_[i_++]; }
  // The next argument when there is one that is no option.
  std::optional<std::string> peek_value() const {
    // Only a double dash marks an option here, so a value such as "-90,90" is still offered.
    if (done() || args_[i_].starts_with("--")) return std::nullopt;
    return args_[i_];
  }
  void skip() { ++i_; }
  // Takes the next argument whatever it looks like, so "--yaw -30" works, but an option name
  // standing there is also consumed as the value.
  std::string value(const std::string& option) {
    if (done()) throw Failure{fmt::format("{}: {} needs a value", PROGRAM, option)};
    return next();
  }

 private:
  std::span<const std::string> args_;
  std::size_t i_ = 0;
};

Failure bad(const std::string& option, const std::string& value) {
  return Failure{fmt::format("{}: bad value for {}: '{}'", PROGRAM, option, value)};
}

float number(const std::string& option, const std::string& text) {
  if (const auto v = parse_float(text)) return *v;
  throw bad(option, text);
}

// The negated comparison also refuses NaN, for which v > 0 is false.
float positive(const std::string& option, const std::string& text) {
  const float v = number(option, text);
  if (!(v > 0.0f)) throw bad(option, text);
  return v;
}

// Splits at commas and fails as a whole if one piece is no number. "0,90" gives {0, 90}: the first
// round reads "0" and drops "0,", the second finds no comma, reads the rest and returns.
std::optional<std::vector<float>> number_list(std::string_view text) {
  std::vector<float> out;
  while (true) {
    const std::size_t comma = text.find(',');
    const auto v = parse_float(text.substr(0, comma));
    if (!v) return std::nullopt;
    out.push_back(*v);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

glm::vec3 vec3(const std::string& option, const std::string& text) {
  const auto v = number_list(text);
  if (!v || v->size() != 3) throw bad(option, text);
  return {(*v)[0], (*v)[1], (*v)[2]};
}

// Accepts plain decimal digits filling the whole text: from_chars takes neither a sign nor leading
// spaces, "12x" stops before the end, and a number too large for 32 bits sets ec. Zero is allowed.
std::uint32_t count(const std::string& option, const std::string& text) {
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw bad(option, text);
  return v;
}

// A model name as given: its path when the file is there, else the one model whose path holds it.
std::string resolve_model(const std::string& name, const fs::path& root) {
  const std::string path = model_path(name);
  std::error_code ec;
  // The error_code overload keeps a file system error from throwing; it just counts as "not a
  // file" and the search by name follows.
  if (fs::is_regular_file(root / path, ec)) return path;
  const std::vector<std::string> matches = list_models(root, name);
  if (matches.size() == 1) return matches.front();
  if (matches.empty())
    throw Failure{
        fmt::format("{}: no model '{}' in {}", PROGRAM, name, (root / "models").string())};
  // At least two matches are left at this point, so both examples in the message exist.
  throw Failure{fmt::format("{}: '{}' names {} models ({}, {}, ...)", PROGRAM, name, matches.size(),
                            matches[0], matches[1])};
}

// Gives the default label: "models/items/sword_04.glb" becomes "items/sword_04". Each end is cut
// only if it is there.
std::string short_name(std::string_view path) {
  if (path.starts_with("models/")) path.remove_prefix(7);
  if (path.ends_with(".glb")) path.remove_suffix(4);
  return std::string(path);
}

// A model while its options are still being read. equip keeps the raw SLOT=ITEM texts until
// parse_equip gets them together, and placed records that --pos was given, which a position alone
// could not tell.
struct PendingSubject {
  Subject subject;
  std::vector<std::string> equip;
  bool placed = false;
};

}  // namespace

// Nothing ties this text to the parser, so an option added or changed in parse_command_line has to
// be edited here as well.
std::string usage() {
  return R"(Usage: quorvel_viewer [options] MODEL [model options] [MODEL [model options]]...

Shows models of the asset folder in a small studio: drag to orbit, right-drag to pan, wheel to zoom,
W A S D Q E to move, N and M to step through the clips, F8 to F10 for the rig debugger.

MODEL is a model's name ("skeleton"), its file name ("skeleton.glb") or its path below the asset
folder ("models/items/sword_04.glb"); a part of a name that fits exactly one model also does.
Models without --pos stand side by side.

Model options (for the MODEL before them):
  --wear STEM         put on a skinned part, e.g. armor/leather_chest_m or hair/hair_long
  --equip SLOT=ITEM   hold or wear an item, e.g. MainHand=Sword_04; a bare ITEM takes its own slot
  --label TEXT        the model's floating label (shown with --labels; default: its name)
  --pos X,Y,Z         where it stands
  --scale S           its uniform scale (default 1)

Viewer options:
  --list              print each model's clip names, one line per model, and exit
  --models [FILTER]   print the models of the asset folder (names containing FILTER) and exit
  --clip NAME         start every model on the first clip whose name contains NAME, or on clip #N
  --anim FILE         also offer the named clips of this glTF file (e.g. anims)
  --paused            hold every model at the start of its first clip
  --labels            show the labels
  --yaw DEG, --pitch DEG, --dist D, --focus X,Y,Z
                      the camera's start; --dist or --focus keeps the automatic framing away
  --strip DIR FRAMES [YAWS]
                      save FRAMES screenshots spread over the longest clip into DIR for each yaw
                      of the comma-separated YAWS (degrees), then exit: 0 when all were written
  --time SECS         with --strip: one screenshot per yaw at this clip time
  --quit-after SECS   exit with code 0 after this much running time
  --help              print this text

Environment: QUORVEL_TOON (toon shading), QUORVEL_JOINT_DUMP (joint positions of each model),
QUORVEL_GEARDBG (where held items and armour hang), QUORVEL_RIGDBG, QUORVEL_POSE_T, QUORVEL_ATTACK
(rig debugger), QUORVEL_ARMOR_TWEAK (armour tweaks).
)";
}

// A returned cfg means "run the viewer"; after --help, --models or a failure cfg stays empty.
// Arguments are handled strictly from left to right, so the first problem ends the parse and is
// the one reported.
CommandLine parse_command_line(std::span<const std::string> args, const fs::path& asset_root) {
  CommandLine out;
  ViewerCfg cfg;
  std::vector<PendingSubject> subjects;
  std::optional<float> strip_time;
  try {
    Reader r(args);
    // Gives the model that the option belongs to. The reference points into subjects and would
    // dangle after a push_back, so it must not be kept beyond the current argument.
    const auto current = [&](const std::string& option) -> PendingSubject& {
      if (subjects.empty())
        throw Failure{fmt::format("{}: {} needs a model before it", PROGRAM, option)};
      return subjects.back();
    };
    while (!r.done()) {
      const std::string arg = r.next();
      // Returns at once, so arguments after it are not examined, while a bad one before it has
      // already ended the parse.
      if (arg == "--help" || arg == "-h") {
        out.out = usage();
        return out;
      } else if (arg == "--models") {
        std::optional<std::string> filter = r.peek_value();
        if (filter) r.skip();
        for (const std::string& m : list_models(asset_root, filter)) out.out += m + "\n";
        return out;
      } else if (arg == "--list") {
        cfg.list = true;
      } else if (arg == "--paused") {
        cfg.paused = true;
      } else if (arg == "--labels") {
        cfg.labels = true;
      } else if (arg == "--clip") {
        cfg.clip = r.value(arg);
      } else if (arg == "--anim") {
        cfg.anim = model_path(r.value(arg));
      } else if (arg == "--yaw") {
        cfg.yaw = number(arg, r.value(arg));
      } else if (arg == "--pitch") {
        cfg.pitch = number(arg, r.value(arg));
      } else if (arg == "--dist") {
        cfg.dist = positive(arg, r.value(arg));
      } else if (arg == "--focus") {
        cfg.focus = vec3(arg, r.value(arg));
      } else if (arg == "--quit-after") {
        cfg.quit_after = number(arg, r.value(arg));
      } else if (arg == "--time") {
        const std::string text = r.value(arg);
        // Held apart from cfg.strip because --time may come before --strip, which replaces the
        // whole StripCfg.
        strip_time = number(arg, text);
        if (*strip_time < 0.0f) throw bad(arg, text);
      } else if (arg == "--strip") {
        StripCfg strip;
        const std::string dir = r.value(arg);
        if (dir.empty()) throw bad(arg, dir);
        strip.dir = dir;
        strip.frames = count(arg, r.value(arg));
        // The yaws are optional and are consumed only if they parse as a number list. In "--strip
        // out 8 0,90 fox" the yaws are 0 and 90; in "--strip out 8 fox" the word stays unread and
        // the main loop takes it as a model.
        if (const auto more = r.peek_value()) {
          if (const auto yaws = number_list(*more)) {
            strip.yaws = *yaws;
            r.skip();
          }
        }
        cfg.strip = std::move(strip);
      } else if (arg == "--wear") {
        PendingSubject& s = current(arg);
        const std::string stem = r.value(arg);
        if (stem.empty()) throw bad(arg, stem);
        s.subject.wear.push_back(stem);
      } else if (arg == "--equip") {
        PendingSubject& s = current(arg);
        s.equip.push_back(r.value(arg));
      } else if (arg == "--label") {
        current(arg).subject.label = r.value(arg);
      } else if (arg == "--pos") {
        PendingSubject& s = current(arg);
        s.subject.pos = vec3(arg, r.value(arg));
        s.placed = true;
      } else if (arg == "--scale") {
        current(arg).subject.scale = positive(arg, r.value(arg));
      } else if (arg.starts_with("-")) {
        throw Failure{fmt::format("{}: unknown option '{}'", PROGRAM, arg)};
      } else {
        PendingSubject s;
        s.subject.path = resolve_model(arg, asset_root);
        s.subject.label = short_name(s.subject.path);
        subjects.push_back(std::move(s));
      }
    }
  } catch (const Failure& f) {
    out.err = f.line;
    out.exit_code = 2;
    return out;
  }
  // Without --strip the time is checked during the parse but has no further effect.
  if (cfg.strip) cfg.strip->time = strip_time;
  // Only models without --pos share the row, so they are counted first; placed ones leave no gap.
  std::size_t in_row = 0;
  for (const PendingSubject& s : subjects) in_row += s.placed ? 0 : 1;
  std::size_t k = 0;
  for (PendingSubject& s : subjects) {
    if (!s.placed) {
      // Centres the row on x = 0: three models get -1, 0 and 1 times SUBJECT_SPACING, two get -0.5
      // and 0.5. in_row is at least 1 here, so the unsigned subtraction cannot wrap.
      s.subject.pos = {
          (static_cast<float>(k) - 0.5f * static_cast<float>(in_row - 1)) * SUBJECT_SPACING, 0.0f,
          0.0f};
      ++k;
    }
    s.subject.equip = parse_equip(s.equip);
    cfg.subjects.push_back(std::move(s.subject));
  }
  out.cfg = std::move(cfg);
  return out;
}

}  // namespace client::viewer
