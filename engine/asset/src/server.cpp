/*
 * Loads asset files on worker threads and keeps the results until they are collected. A request
 * turns its text into a normalised key, finds or makes a record and, when needed, queues a job; a
 * worker reads the file, runs the loader for its extension and commits what was staged. Finished
 * assets wait per type for take_finished, and a record becomes Loaded only through mark_loaded.
 * One mutex guards the shared tables, while file reading and loaders run outside it.
 */
#include "engine/asset/server.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "engine/asset/png.hpp"
#include "log.hpp"

namespace engine {

// Splits at the first '#': "a.glb#Mesh0" gives path "a.glb" and label "Mesh0", and "a#b#c" gives
// label "b#c". With nothing after the '#' the label is empty, which means the same key as the path
// alone.
AssetPath AssetPath::parse(std::string_view text) {
  AssetPath p;
  auto hash = text.find('#');
  if (hash == std::string_view::npos) {
    p.path = std::string(text);
  } else {
    p.path = std::string(text.substr(0, hash));
    p.label = std::string(text.substr(hash + 1));
  }
  return p;
}

// Turns a requested path into its normalised spelling, or nullopt when it is empty, rooted or
// leads out of `root`. The text is checked first and the disk second, because only the disk shows
// where links point. The result stays relative to `root`, with links unresolved.
std::optional<std::string> normalise_asset_path(const std::filesystem::path& root,
                                                std::string_view path) {
  namespace fs = std::filesystem;
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path p{std::string(path)};
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
  // Normalising leaves ".." only at the front: "models/../a.png" becomes "a.png", while
  // "models/../../x" becomes "../x" and is refused below.
  fs::path norm = p.lexically_normal();
  if (norm.empty() || norm == ".") return std::nullopt;
  for (const auto& part : norm) {
    if (part == "..") return std::nullopt;
  }
  // Links inside the folder must not lead out of it either.
  std::error_code ec;
  fs::path canon_root = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path canon = fs::weakly_canonical(root / norm, ec);
  if (ec) return std::nullopt;
  auto rel = canon.lexically_relative(canon_root);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return norm.generic_string();
}

namespace {

// State of one requested asset. It holds no handle, so a record does not keep its asset alive.
struct Record {
  std::type_index type;
  std::string key;   // normalised path, "#label" when labeled
  std::string file;  // normalised path of the file; empty for a refused path
  LoadState state = LoadState::Loading;
  std::string error;
};

// Outcome of the last read of one file, shared by the records that name it; request uses it to
// wait, fail at once or read.
struct FileEntry {
  bool reading = false;  // a worker has it
  bool failed = false;   // the last read failed, with `error`
  std::string error;
  std::set<std::string> keys;  // what the last read of the file produced
  std::size_t records = 0;     // records of this file that are still held
};

struct Job {
  std::string path;
  LoadSettings settings;
};

// Gives the key for the loader table: "A.PNG" becomes "png" and "x.tar.gz" becomes "gz".
std::string lower_extension(const std::string& path) {
  auto ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

}  // namespace

// State shared by the server, its workers and the load contexts. It lives behind a pointer, so
// workers can keep its address while the AssetServer is moved. by_key points only at existing
// records, because erase_record drops both together.
struct detail::AssetServerImpl {
  std::filesystem::path root;
  mutable std::mutex mutex;
  mutable std::condition_variable idle_cv;
  std::condition_variable work_cv;
  std::deque<Job> jobs;
  std::size_t busy = 0;
  bool stopping = false;
  std::vector<std::thread> workers;

  std::unordered_map<AssetId, Record, std::hash<AssetId>> records;
  std::unordered_map<std::string, AssetId> by_key;
  std::unordered_map<std::string, FileEntry> files;
  std::map<std::string, AssetLoader> loaders;
  std::unordered_map<std::type_index, std::shared_ptr<HandleTracker>> trackers;
  std::unordered_map<std::type_index, std::vector<FinishedAsset>> finished;
  std::vector<std::pair<std::string, std::string>> failures;

  // Caller holds the mutex (so do all helpers below).
  HandleTracker& tracker_for(std::type_index type) {
    auto& t = trackers[type];
    if (!t) t = std::make_shared<HandleTracker>();
    return *t;
  }

  // A new holder of a record that still has one; empty when its last holder went.
  UntypedHandle hold(AssetId id) {
    auto it = records.find(id);
    if (it == records.end()) return {};
    return UntypedHandle(tracker_for(it->second.type).upgrade(id));
  }

  // The record starts in Loading and counts toward its file when it has one. With `keyed` false it
  // can be reached by id only, and by_key goes on naming the earlier record.
  UntypedHandle add_record(const std::string& key, const std::string& file, std::type_index type,
                           bool keyed) {
    AssetId id = AssetId::next();
    UntypedHandle h(tracker_for(type).make(id));
    records.emplace(id, Record{type, key, file, LoadState::Loading, {}});
    if (keyed) by_key[key] = id;
    if (!file.empty()) ++files[file].records;
    return h;
  }

  void erase_record(AssetId id) {
    auto it = records.find(id);
    if (it == records.end()) return;
    const Record& r = it->second;
    // An unkeyed record may carry the same key as a keyed one; comparing ids keeps its removal
    // from unlinking the other.
    if (auto k = by_key.find(r.key); k != by_key.end() && k->second == id) by_key.erase(k);
    if (auto f = files.find(r.file); f != files.end()) {
      // A file none of whose assets is held is read again when asked for; a running read stays.
      if (f->second.records > 0) --f->second.records;
      if (f->second.records == 0 && !f->second.reading) files.erase(f);
    }
    records.erase(it);
  }

  // The holder of the record under `key`, made when there is none (or its last holder went).
  UntypedHandle keyed_handle(const std::string& key, const std::string& file,
                             std::type_index type) {
    if (auto it = by_key.find(key); it != by_key.end()) {
      const AssetId id = it->second;
      if (UntypedHandle h = hold(id); h.id().valid()) return h;
      erase_record(id);  // released, not yet forgotten: it goes, the key starts afresh
    }
    return add_record(key, file, type, true);
  }

  // A record that is already Failed keeps its first error and is not reported again. Pass `log` as
  // false where the file's error has been logged already.
  void fail_record(Record& r, std::string error, bool log = true) {
    if (r.state == LoadState::Failed) return;
    r.state = LoadState::Failed;
    r.error = error;
    if (log) log_asset_error("asset: failed to load '" + r.key + "': " + error);
    failures.emplace_back(r.key, std::move(error));
  }

  static std::string key_of(const std::string& path, const std::string& label) {
    return label.empty() ? path : path + "#" + label;
  }

  static bool key_in_file(const std::string& key, const std::string& path) {
    return key == path || (key.size() > path.size() && key.compare(0, path.size(), path) == 0 &&
                           key[path.size()] == '#');
  }

  // `reading` is set together with queueing, so later requests for this file join the read instead
  // of starting a second one.
  void start_job(const std::string& path, LoadSettings settings) {
    files[path].reading = true;
    jobs.push_back(Job{path, std::move(settings)});
    work_cv.notify_one();
  }

  // Takes the mutex itself, unlike the helpers above, so the caller must not hold it.
  void fail_file(const std::string& path, const std::string& error) {
    std::lock_guard lock(mutex);
    auto& f = files[path];
    f.reading = false;
    f.failed = true;
    f.error = error;
    f.keys.clear();
    log_asset_error("asset: failed to load '" + path + "': " + error);
    for (auto& [id, r] : records) {
      if (r.file == path) fail_record(r, error, false);
    }
    // With no record left the entry goes, so the next request reads the file again instead of
    // meeting the old failure.
    if (f.records == 0) files.erase(path);
  }

  // Publishes a successful read; like fail_file it takes the mutex itself. Staged assets go to
  // `finished`, but their records stay Loading until mark_loaded. Records still waiting for a
  // label that the file lacks fail here.
  void commit(const std::string& path, std::vector<LoadContext::Staged>& staged) {
    std::lock_guard lock(mutex);
    auto& f = files[path];
    f.reading = false;
    f.failed = false;
    f.error.clear();
    f.keys.clear();
    // A committed record is still Loading, so this set is what tells it from one whose label was
    // not produced.
    std::unordered_map<AssetId, bool, std::hash<AssetId>> produced;
    for (auto& s : staged) {
      if (!s.asset) continue;  // reserved but never added
      f.keys.insert(key_of(path, s.label));
      const AssetId id = s.handle.id();
      auto it = records.find(id);
      if (it == records.end()) continue;
      Record& r = it->second;
      produced[id] = true;
      // A file read again for an asset that went keeps the ones still held as they are.
      if (r.state == LoadState::Loaded) continue;
      if (r.type != s.asset->type()) {
        fail_record(r, "asset at this label has another type");
        continue;
      }
      finished[r.type].push_back(FinishedAsset{s.handle, std::move(s.asset)});
    }
    for (auto& [id, r] : records) {
      // For path "a.png" and key "a.png#Scene3" the substr skips the path and the '#' and leaves
      // "Scene3". The min keeps the offset in range for the plain key "a.png", where substr would
      // otherwise throw.
      if (r.state == LoadState::Loading && r.file == path && !produced.count(id)) {
        fail_record(r, "the file holds no asset labeled '" +
                           r.key.substr(std::min(r.key.size(), path.size() + 1)) + "'");
      }
    }
  }

  // Runs on a worker that does not hold the mutex. Each return comes after one fail_file or
  // commit, which clears `reading`; without that, later requests for the file would wait for good.
  void run_job(const Job& job) {
    std::vector<std::uint8_t> bytes;
    {
      std::ifstream in(root / job.path, std::ios::binary);
      if (!in) {
        fail_file(job.path, "cannot open file");
        return;
      }
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        fail_file(job.path, "read error");
        return;
      }
    }
    AssetLoader loader;
    {
      // The loader is copied so that it can run unlocked: LoadContext::reserve takes the same
      // mutex, which is not recursive.
      std::lock_guard lock(mutex);
      auto it = loaders.find(lower_extension(job.path));
      if (it != loaders.end()) loader = it->second;
    }
    if (!loader) {
      fail_file(job.path, "no loader for this file type");
      return;
    }
    LoadContext ctx(*this, job.path, job.settings);
    std::string error;
    bool ok = false;
    // An exception leaving a worker thread would end the process, so it becomes a load error.
    try {
      ok = loader(ctx, bytes, error);
    } catch (const std::exception& e) {
      error = std::string("loader error: ") + e.what();
    } catch (...) {
      error = "loader error";
    }
    if (!ok) {
      fail_file(job.path, error.empty() ? "unreadable file" : error);
      return;
    }
    commit(job.path, ctx.staged_);
  }

  void worker_loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        work_cv.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        // Raised under the same lock as the pop, so nobody sees an empty queue and `busy` at 0
        // while a job is in hand.
        ++busy;
      }
      run_job(job);
      {
        std::lock_guard lock(mutex);
        --busy;
      }
      idle_cv.notify_all();
    }
  }
};

void LoadContext::warn(const std::string& message) {
  log_asset_warning("asset: '" + path_ + "': " + message);
}

// Gives a handle for a label before its asset exists; asking twice gives the same one. A label
// that is reserved but never staged fails in commit if its record is still Loading. staged_ needs
// no lock, as the context belongs to one run_job call.
detail::UntypedHandle LoadContext::reserve(const std::string& label, std::type_index type) {
  for (const auto& s : staged_) {
    if (s.label == label) return s.handle;
  }
  detail::UntypedHandle h;
  {
    std::lock_guard lock(server_.mutex);
    h = server_.keyed_handle(detail::AssetServerImpl::key_of(path_, label), path_, type);
  }
  staged_.push_back({label, h, nullptr});
  return h;
}

// Reserving first leaves exactly one entry for the label, so the loop finds it; staging a label
// twice keeps the later asset.
detail::UntypedHandle LoadContext::stage(const std::string& label,
                                         std::unique_ptr<detail::ErasedAsset> asset) {
  detail::UntypedHandle h = reserve(label, asset->type());
  for (auto& s : staged_) {
    if (s.label == label) s.asset = std::move(asset);
  }
  return h;
}

AssetServer::AssetServer(std::filesystem::path root, unsigned worker_threads)
    : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
  register_loader({"png"},
                  [](LoadContext& ctx, std::span<const std::uint8_t> bytes, std::string& error) {
                    auto img = decode_png(bytes, &error);
                    if (!img) return false;
                    img->sampler = ctx.settings().sampler;
                    ctx.set_root(std::move(*img));
                    return true;
                  });
  // With 0 workers, queued jobs would never run and wait_idle would not return.
  worker_threads = std::max(1u, worker_threads);
  for (unsigned i = 0; i < worker_threads; ++i) {
    impl_->workers.emplace_back([impl = impl_.get()] { impl->worker_loop(); });
  }
}

AssetServer::AssetServer(AssetServer&&) noexcept = default;
AssetServer& AssetServer::operator=(AssetServer&& o) noexcept {
  if (this != &o) {
    // `dying` takes the old state and is destroyed at the end of this block, which stops and joins
    // the old workers. Assigning impl_ directly would destroy joinable threads and end the
    // process.
    AssetServer dying(std::move(*this));
    impl_ = std::move(o.impl_);
  }
  return *this;
}

// Waits for jobs in hand to finish; queued ones are dropped. A moved-from server has no impl_ and
// nothing to stop.
AssetServer::~AssetServer() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->work_cv.notify_all();
  for (auto& t : impl_->workers) t.join();
}

const std::filesystem::path& AssetServer::root() const {
  return impl_->root;
}

// Extensions are stored as given but looked up in lower case without a dot, so register "png", not
// ".PNG". A later loader for an extension replaces the earlier one.
void AssetServer::register_loader(std::vector<std::string> extensions, AssetLoader loader) {
  std::lock_guard lock(impl_->mutex);
  for (auto& e : extensions) impl_->loaders[e] = loader;
}

// Reports errors through the state of the returned handle. The settings reach the loader only if
// this request starts the read; a request that joins an existing record has its settings dropped.
detail::UntypedHandle AssetServer::request(std::string_view text, std::type_index type,
                                           LoadSettings settings) {
  auto& impl = *impl_;
  AssetPath ap = AssetPath::parse(text);
  auto norm = normalise_asset_path(impl.root, ap.path);
  std::lock_guard lock(impl.mutex);
  if (!norm) {
    // Refused paths still get a handle, in the failed state, so callers need no special case.
    detail::UntypedHandle h = impl.keyed_handle("!" + std::string(text), "", type);
    impl.fail_record(impl.records.at(h.id()), "path leaves the asset root or is empty");
    return h;
  }
  std::string key = Impl::key_of(*norm, ap.label);
  if (auto existing = impl.by_key.find(key); existing != impl.by_key.end()) {
    if (impl.records.at(existing->second).type != type) {
      // Same path asked for as another type: give the caller a failed handle of its own.
      detail::UntypedHandle h = impl.add_record(key, "", type, false);
      impl.fail_record(impl.records.at(h.id()), "asset was already requested as another type");
      return h;
    }
    if (detail::UntypedHandle h = impl.hold(existing->second); h.id().valid()) return h;
  }
  detail::UntypedHandle h = impl.keyed_handle(key, *norm, type);
  const auto& file = impl.files.at(*norm);
  Record& r = impl.records.at(h.id());
  if (file.reading) {
    // The running read produces or fails it.
  } else if (file.failed) {
    impl.fail_record(r, file.error);
  } else if (!file.keys.empty() && !file.keys.count(key)) {
    impl.fail_record(r, "the file holds no asset labeled '" + ap.label + "'");
  } else {
    // Never read, or read and this asset went since: read it (again).
    impl.start_job(*norm, std::move(settings));
  }
  return h;
}

// Never starts a load; an empty handle means the path is refused, unknown, of another type or no
// longer held.
detail::UntypedHandle AssetServer::find(std::string_view text, std::type_index type) const {
  auto& impl = *impl_;
  AssetPath ap = AssetPath::parse(text);
  auto norm = normalise_asset_path(impl.root, ap.path);
  if (!norm) return {};
  std::lock_guard lock(impl.mutex);
  auto it = impl.by_key.find(Impl::key_of(*norm, ap.label));
  if (it == impl.by_key.end() || impl.records.at(it->second).type != type) return {};
  return impl.hold(it->second);
}

// The first tracker for a type stays, since handles may already have been made from it; callers
// must go on with the one returned.
std::shared_ptr<detail::HandleTracker> AssetServer::use_tracker(
    std::type_index type, std::shared_ptr<detail::HandleTracker> t) {
  std::lock_guard lock(impl_->mutex);
  auto& slot = impl_->trackers[type];
  if (!slot) slot = std::move(t);
  return slot;
}

void AssetServer::forget(const std::vector<AssetId>& ids) {
  if (ids.empty()) return;
  std::lock_guard lock(impl_->mutex);
  for (AssetId id : ids) impl_->erase_record(id);
}

LoadState AssetServer::load_state(AssetId id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->records.find(id);
  return it == impl_->records.end() ? LoadState::NotLoaded : it->second.state;
}

std::optional<std::string> AssetServer::load_error(AssetId id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->records.find(id);
  if (it == impl_->records.end() || it->second.state != LoadState::Failed) return std::nullopt;
  return it->second.error;
}

std::optional<std::string> AssetServer::path_of(AssetId id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->records.find(id);
  if (it == impl_->records.end()) return std::nullopt;
  return it->second.key;
}

std::vector<detail::FinishedAsset> AssetServer::take_finished(std::type_index type) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->finished.find(type);
  if (it == impl_->finished.end()) return {};
  return std::exchange(it->second, {});
}

// The one step that moves a record to Loaded; an id forgotten in the meantime is skipped.
void AssetServer::mark_loaded(AssetId id) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->records.find(id);
  if (it != impl_->records.end()) it->second.state = LoadState::Loaded;
}

std::vector<std::pair<std::string, std::string>> AssetServer::drain_failures() {
  std::lock_guard lock(impl_->mutex);
  return std::exchange(impl_->failures, {});
}

bool AssetServer::idle() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->jobs.empty() && impl_->busy == 0;
}

// Returns once the reads are done, not once records are Loaded: results may still be waiting for
// take_finished.
void AssetServer::wait_idle() const {
  std::unique_lock lock(impl_->mutex);
  impl_->idle_cv.wait(lock, [&] { return impl_->jobs.empty() && impl_->busy == 0; });
}

}  // namespace engine
