#include "engine/asset/server.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/asset/png.hpp"
#include "log.hpp"

namespace engine {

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

std::optional<std::string> normalise_asset_path(const std::filesystem::path& root,
                                                std::string_view path) {
  namespace fs = std::filesystem;
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path p{std::string(path)};
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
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

struct Record {
  std::type_index type;
  std::string key;  // normalised path, "#label" when labeled
  LoadState state = LoadState::Loading;
  std::string error;
};

enum class FileState { Loading, Done, Failed };

struct FileEntry {
  FileState state = FileState::Loading;
  std::string error;
};

struct Job {
  std::string path;
  LoadSettings settings;
};

std::string lower_extension(const std::string& path) {
  auto ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

}  // namespace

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
  std::unordered_map<std::type_index,
                     std::vector<std::pair<AssetId, std::unique_ptr<detail::ErasedAsset>>>>
      finished;
  std::vector<std::pair<std::string, std::string>> failures;

  // Caller holds the mutex.
  AssetId id_for(const std::string& key, std::type_index type, LoadState state) {
    auto it = by_key.find(key);
    if (it != by_key.end()) return it->second;
    AssetId id = AssetId::next();
    records.emplace(id, Record{type, key, state, {}});
    by_key.emplace(key, id);
    return id;
  }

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

  void fail_file(const std::string& path, const std::string& error) {
    std::lock_guard lock(mutex);
    files[path] = FileEntry{FileState::Failed, error};
    log_asset_error("asset: failed to load '" + path + "': " + error);
    for (auto& [id, r] : records) {
      if (key_in_file(r.key, path)) fail_record(r, error, false);
    }
  }

  void commit(const std::string& path, std::vector<LoadContext::Staged>& staged) {
    std::lock_guard lock(mutex);
    files[path] = FileEntry{FileState::Done, {}};
    std::unordered_map<AssetId, bool, std::hash<AssetId>> produced;
    for (auto& s : staged) {
      auto& r = records.at(s.id);
      if (!s.asset) continue;  // reserved but never added
      if (r.type != s.asset->type()) {
        fail_record(r, "asset at this label has another type");
        continue;
      }
      produced[s.id] = true;
      finished[r.type].emplace_back(s.id, std::move(s.asset));
    }
    for (auto& [id, r] : records) {
      if (r.state == LoadState::Loading && key_in_file(r.key, path) && !produced.count(id)) {
        fail_record(r, "the file holds no asset labeled '" +
                           r.key.substr(std::min(r.key.size(), path.size() + 1)) + "'");
      }
    }
  }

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

AssetId LoadContext::reserve(const std::string& label, std::type_index type) {
  std::lock_guard lock(server_.mutex);
  return server_.id_for(detail::AssetServerImpl::key_of(path_, label), type, LoadState::Loading);
}

AssetId LoadContext::stage(const std::string& label, std::unique_ptr<detail::ErasedAsset> asset) {
  AssetId id = reserve(label, asset->type());
  for (auto& s : staged_) {
    if (s.id == id) {
      s.asset = std::move(asset);
      return id;
    }
  }
  staged_.push_back({label, id, std::move(asset)});
  return id;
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
  worker_threads = std::max(1u, worker_threads);
  for (unsigned i = 0; i < worker_threads; ++i) {
    impl_->workers.emplace_back([impl = impl_.get()] { impl->worker_loop(); });
  }
}

AssetServer::AssetServer(AssetServer&&) noexcept = default;
AssetServer& AssetServer::operator=(AssetServer&& o) noexcept {
  if (this != &o) {
    AssetServer dying(std::move(*this));
    impl_ = std::move(o.impl_);
  }
  return *this;
}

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

void AssetServer::register_loader(std::vector<std::string> extensions, AssetLoader loader) {
  std::lock_guard lock(impl_->mutex);
  for (auto& e : extensions) impl_->loaders[e] = loader;
}

AssetId AssetServer::request(std::string_view text, std::type_index type, LoadSettings settings) {
  auto& impl = *impl_;
  AssetPath ap = AssetPath::parse(text);
  auto norm = normalise_asset_path(impl.root, ap.path);
  std::lock_guard lock(impl.mutex);
  if (!norm) {
    // Refused paths still get a handle, in the failed state, so callers need no special case.
    std::string key = "!" + std::string(text);
    AssetId id = impl.id_for(key, type, LoadState::Loading);
    impl.fail_record(impl.records.at(id), "path leaves the asset root or is empty");
    return id;
  }
  std::string key = Impl::key_of(*norm, ap.label);
  auto existing = impl.by_key.find(key);
  if (existing != impl.by_key.end()) {
    auto& r = impl.records.at(existing->second);
    if (r.type != type) {
      // Same path asked for as another type: give the caller a failed handle of its own.
      AssetId id = AssetId::next();
      impl.records.emplace(id, Record{type, key, LoadState::Loading, {}});
      impl.fail_record(impl.records.at(id), "asset was already requested as another type");
      return id;
    }
    return existing->second;
  }
  AssetId id = impl.id_for(key, type, LoadState::Loading);
  auto file = impl.files.find(*norm);
  if (file == impl.files.end()) {
    impl.files.emplace(*norm, FileEntry{});
    impl.jobs.push_back(Job{*norm, std::move(settings)});
    impl.work_cv.notify_one();
  } else if (file->second.state == FileState::Failed) {
    impl.fail_record(impl.records.at(id), file->second.error);
  } else if (file->second.state == FileState::Done) {
    // The file is read and this label was not in it.
    impl.fail_record(impl.records.at(id), "the file holds no asset labeled '" + ap.label + "'");
  }
  return id;
}

AssetId AssetServer::find(std::string_view text, std::type_index type) const {
  auto& impl = *impl_;
  AssetPath ap = AssetPath::parse(text);
  auto norm = normalise_asset_path(impl.root, ap.path);
  if (!norm) return {};
  std::lock_guard lock(impl.mutex);
  auto it = impl.by_key.find(Impl::key_of(*norm, ap.label));
  if (it == impl.by_key.end() || impl.records.at(it->second).type != type) return {};
  return it->second;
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

std::vector<std::pair<AssetId, std::unique_ptr<detail::ErasedAsset>>> AssetServer::take_finished(
    std::type_index type) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->finished.find(type);
  if (it == impl_->finished.end()) return {};
  return std::exchange(it->second, {});
}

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

void AssetServer::wait_idle() const {
  std::unique_lock lock(impl_->mutex);
  impl_->idle_cv.wait(lock, [&] { return impl_->jobs.empty() && impl_->busy == 0; });
}

}  // namespace engine
