#include "client/core/crashlog.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <backward.hpp>

#include "client/core/paths.hpp"
#include "client/core/text.hpp"

namespace client {

namespace {

void default_panic_hook(const PanicInfo& info) {
  std::cerr << "panicked at " << info.location << ":\n" << info.message << std::endl;
}

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

PanicHook& current_hook() {
  static PanicHook hook = default_panic_hook;
  return hook;
}

// Set by the first report of a dying process, so the abort that follows a panic (or a second
// fault while reporting) does not write the report again.
std::atomic<bool> g_panicking{false};

void run_panic_hook(const PanicInfo& info) {
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = current_hook();
  }
  if (hook) hook(info);
}

std::string location_text(const std::source_location& where) {
  std::ostringstream out;
  out << where.file_name() << ':' << where.line() << ':' << where.column();
  return out.str();
}

}  // namespace

PanicHook set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex());
  PanicHook previous = std::move(current_hook());
  current_hook() = std::move(hook);
  return previous;
}

void closing_line(int code) {
  const std::string line = engine::log::format_line(
      engine::log::Level::Info, "QuorvelGame client exiting with code " + std::to_string(code));
  std::fprintf(stderr, "%s\n", line.c_str());
  crashlog::seal(line + "\n");
}

void hard_exit(int code) {
  closing_line(code);
  crashlog::flush();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

void panic(std::string_view message, std::source_location where) {
  if (!g_panicking.exchange(true))
    run_panic_hook(PanicInfo{location_text(where), std::string(message)});
  std::abort();
}

}  // namespace client

namespace client::crashlog {

namespace fs = std::filesystem;

namespace {

// Banner and panic texts, serialised; a timed lock so a fault inside a banner write cannot hang
// the dying process.
struct PanicLog {
  std::timed_mutex mutex;
  FileHandle file;
};
PanicLog& panic_log() {
  static PanicLog log;
  return log;
}

struct LayerFile {
  std::mutex mutex;
  FileHandle file;
};
LayerFile& layer_file() {
  static LayerFile f;
  return f;
}

// Every line the engine's log writes to the run log goes through here, so that the run's last
// words (the crash report, the closing line) can close the file to everyone else first: nothing
// buffered or written later by another thread can land after them. Timed, so a thread that faults
// while writing cannot keep its own report out.
struct LayerGate {
  std::timed_mutex mutex;
  bool sealed = false;
};
LayerGate& layer_gate() {
  static LayerGate* g = new LayerGate;  // never destroyed: threads may log during exit
  return *g;
}

void write_through_gate(std::FILE* f, std::string_view text) {
  auto& gate = layer_gate();
  std::unique_lock lock(gate.mutex, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::seconds(1))) return;
  if (gate.sealed) return;
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

// The layer handle owned by the engine's log, once taken; flushed when the log is sealed.
std::atomic<std::FILE*> g_layer_handle{nullptr};

// Closes the engine's way into the run log after flushing it; `last` (when not empty) is written
// through the layer's handle first, as the log's final line.
void seal_layer(std::string_view last) {
  auto& gate = layer_gate();
  std::unique_lock lock(gate.mutex, std::defer_lock);
  const bool locked = lock.try_lock_for(std::chrono::seconds(1));
  gate.sealed = true;
  std::FILE* f = g_layer_handle.load();
  if (!f) return;
  if (locked && !last.empty()) {
    std::fwrite(last.data(), 1, last.size(), f);
  }
  std::fflush(f);
}

std::string format_tm(const std::tm& t) {
  std::array<char, 32> buf{};
  const auto n = std::strftime(buf.data(), buf.size(), "%Y-%m-%d_%H-%M-%S", &t);
  if (n == 0) return {};
  return std::string(buf.data(), n);
}

// Creates the file only when no file of that name exists, appending through both handles.
int create_exclusive(const fs::path& path) {
#if defined(_WIN32)
  return -1;
#else
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

void write_all(std::FILE* f, std::string_view text) {
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

void write_panic_report(const PanicInfo& info, std::string_view backtrace) {
  seal_layer({});
  auto& log = panic_log();
  if (!log.mutex.try_lock_for(std::chrono::seconds(1))) return;
  std::unique_lock lock(log.mutex, std::adopt_lock);
  write_all(log.file.get(), panic_text(info, backtrace));
}

PanicHook& previous_hook() {
  static PanicHook hook;
  return hook;
}

std::terminate_handler g_previous_terminate = nullptr;

constexpr std::array<int, 5> FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, FATAL_SIGNALS.size()> g_previous_actions{};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

void report_hook(const PanicInfo& info) {
  write_panic_report(info, capture_backtrace(3));
  if (previous_hook()) previous_hook()(info);
}

void on_terminate() {
  if (!g_panicking.exchange(true)) {
    std::string message = "terminate called without an active exception";
    if (auto ex = std::current_exception()) {
      try {
        std::rethrow_exception(ex);
      } catch (const std::exception& e) {
        message = std::string("uncaught exception: ") + e.what();
      } catch (...) {
        message = "uncaught exception of unknown type";
      }
    }
    run_panic_hook(PanicInfo{"std::terminate", message});
  }
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void on_fatal_signal(int sig) {
  // The report allocates; after heap corruption that can block for ever, so the process is ended
  // by the alarm if the report does not finish.
  signal(SIGALRM, SIG_DFL);
  alarm(5);
  if (!g_panicking.exchange(true)) {
    run_panic_hook(PanicInfo{"signal handler", std::string("fatal signal ") + signal_name(sig)});
  }
  // Hand the signal to whoever had it before us.
  for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
    if (FATAL_SIGNALS[i] == sig) sigaction(sig, &g_previous_actions[i], nullptr);
  }
  raise(sig);
}

}  // namespace

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    std::string s = format_tm(local);
    return s.empty() ? "unknown" : s;
  }
  std::tm utc{};
  if (gmtime_r(&now, &utc) == nullptr) return "Z";
  return format_tm(utc) + "Z";
}

bool counts_as_log(std::string_view name) {
  return is_valid_utf8(name) && name.size() >= LOG_PREFIX.size() + LOG_SUFFIX.size() &&
         name.substr(0, LOG_PREFIX.size()) == LOG_PREFIX &&
         name.substr(name.size() - LOG_SUFFIX.size()) == LOG_SUFFIX;
}

void prune_logs(const fs::path& dir, std::size_t keep) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  std::vector<fs::path> logs;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (counts_as_log(p.filename().string())) logs.push_back(p);
  }
  if (logs.size() <= keep) return;
  std::sort(logs.begin(), logs.end());
  for (std::size_t i = 0; i + keep < logs.size(); ++i) fs::remove(logs[i], ec);
}

std::optional<fs::path> open_log(const std::vector<fs::path>& bases, std::string_view stamp) {
  for (const auto& base : bases) {
    std::error_code ec;
    const fs::path dir = base / "logs";
    fs::create_directories(dir, ec);
    if (ec) continue;
    fs::path path;
    int fd = -1;
    for (int n = 1; n < 100 && fd < 0; ++n) {
      std::string name = std::string(LOG_PREFIX) + std::string(stamp);
      if (n > 1) {
        std::array<char, 8> suffix{};
        std::snprintf(suffix.data(), suffix.size(), "_%02d", n);
        name += suffix.data();
      }
      name += LOG_SUFFIX;
      path = dir / name;
      fd = create_exclusive(path);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) continue;
    std::FILE* layer = ::fdopen(fd, "a");
    if (!layer) {
      ::close(fd);
      continue;
    }
    std::FILE* second = nullptr;
    if (const int fd2 = ::dup(fd); fd2 >= 0) {
      second = ::fdopen(fd2, "a");
      if (!second) ::close(fd2);
    }
    {
      std::lock_guard lock(panic_log().mutex);
      panic_log().file.reset(second);
    }
    {
      std::lock_guard lock(layer_file().mutex);
      layer_file().file.reset(layer);
    }
    prune_logs(dir);
    return path;
  }
  return std::nullopt;
}

std::optional<fs::path> init() {
  std::vector<fs::path> bases;
  if (auto exe = program_dir()) bases.push_back(*exe);
  std::error_code ec;
  if (auto cwd = fs::current_path(ec); !ec) bases.push_back(cwd);
  bases.emplace_back(".");
  auto path = open_log(bases, time_stamp());
  if (path) install_panic_hook();
  return path;
}

void flush() {
  auto& log = panic_log();
  // Timed, like the panic report: a thread stuck in a banner write must not stop the exit.
  if (log.mutex.try_lock_for(std::chrono::seconds(1))) {
    std::unique_lock lock(log.mutex, std::adopt_lock);
    if (log.file) std::fflush(log.file.get());
  }
  // The layer's handle (and every other stdio file) is flushed by the caller's fflush(nullptr).
}

void seal(std::string_view last) {
  // Without the engine's layer the last line goes through the banner's handle instead.
  if (g_layer_handle.load() == nullptr) {
    seal_layer({});
    if (!last.empty()) {
      auto& log = panic_log();
      if (log.mutex.try_lock_for(std::chrono::seconds(1))) {
        std::unique_lock lock(log.mutex, std::adopt_lock);
        write_all(log.file.get(), last);
      }
    }
    return;
  }
  seal_layer(last);
}

void banner(std::string_view text) {
  auto& log = panic_log();
  std::lock_guard lock(log.mutex);
  if (!log.file) return;
  std::string line(text);
  line += '\n';
  write_all(log.file.get(), line);
}

FileHandle take_layer_file() {
  std::lock_guard lock(layer_file().mutex);
  return std::move(layer_file().file);
}

namespace {

class FileLayer final : public engine::log::Layer {
 public:
  explicit FileLayer(FileHandle file) : file_(std::move(file)) { g_layer_handle = file_.get(); }
  ~FileLayer() override {
    auto& gate = layer_gate();
    std::lock_guard lock(gate.mutex);
    if (g_layer_handle == file_.get()) g_layer_handle = nullptr;
  }
  void on_event(const engine::log::Event& e) override {
    std::string line(e.formatted);
    line += '\n';
    write_through_gate(file_.get(), line);
  }

 private:
  FileHandle file_;
};

// Two layers seen as one, so both get every event and span.
class LayerPair final : public engine::log::Layer {
 public:
  LayerPair(std::shared_ptr<Layer> a, std::shared_ptr<Layer> b)
      : a_(std::move(a)), b_(std::move(b)) {}
  void on_event(const engine::log::Event& e) override {
    a_->on_event(e);
    b_->on_event(e);
  }
  void on_new_span(engine::log::SpanId id, std::string_view name,
                   std::span<const engine::log::Field> f) override {
    a_->on_new_span(id, name, f);
    b_->on_new_span(id, name, f);
  }
  void on_enter(engine::log::SpanId id) override {
    a_->on_enter(id);
    b_->on_enter(id);
  }
  void on_exit(engine::log::SpanId id) override {
    a_->on_exit(id);
    b_->on_exit(id);
  }
  void on_close(engine::log::SpanId id) override {
    a_->on_close(id);
    b_->on_close(id);
  }

 private:
  std::shared_ptr<Layer> a_, b_;
};

}  // namespace

std::shared_ptr<engine::log::Layer> log_layer(std::shared_ptr<engine::log::Layer> extra) {
  FileHandle file = take_layer_file();
  if (!file) return nullptr;
  std::shared_ptr<engine::log::Layer> layer = std::make_shared<FileLayer>(std::move(file));
  if (extra) layer = std::make_shared<LayerPair>(std::move(layer), std::move(extra));
  return layer;
}

std::string panic_text(const PanicInfo& info, std::string_view backtrace) {
  std::string out = "\n===== PANIC =====\n";
  out += "panicked at " + info.location + ": " + info.message;
  out += "\n===== BACKTRACE =====\n";
  out += backtrace;
  out += "\n";
  return out;
}

std::string capture_backtrace(std::size_t skip) {
  backward::StackTrace trace;
  trace.load_here(64);
  trace.skip_n_firsts(skip);
  backward::Printer printer;
  printer.color_mode = backward::ColorMode::never;
  printer.snippet = false;
  printer.address = true;
  std::ostringstream out;
  printer.print(trace, out);
  return out.str();
}

void install_panic_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    previous_hook() = set_panic_hook(report_hook);
    g_previous_terminate = std::set_terminate(on_terminate);
    for (std::size_t i = 0; i < FATAL_SIGNALS.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = on_fatal_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_NODEFER;
      sigaction(FATAL_SIGNALS[i], &action, &g_previous_actions[i]);
    }
  });
}

}  // namespace client::crashlog
