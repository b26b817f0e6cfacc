#pragma once
// The asset server: loads files below one root folder on worker threads and hands the results to
// the typed stores on the main thread. Each file is read once however often it is asked for; a
// request returns its handle at once, and the load state says when the asset is in its store.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine {

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

// "models/x.glb#Scene0" splits into the file path and the label of one asset inside the file.
struct AssetPath {
  std::string path;
  std::string label;
  static AssetPath parse(std::string_view text);
  std::string to_string() const { return label.empty() ? path : path + "#" + label; }
};

// Per-load settings; loaders read what applies to them.
struct LoadSettings {
  ImageSampler sampler;  // images: the sampler the texture is created with
};

// Keeps `path` inside the asset root: relative, no "..", no escape through links. Returns the
// normalised relative path, or none.
std::optional<std::string> normalise_asset_path(const std::filesystem::path& root,
                                                std::string_view path);

class AssetServer;

namespace detail {
struct AssetServerImpl;
struct ErasedAsset {
  virtual ~ErasedAsset() = default;
  virtual std::type_index type() const = 0;
};
template <class T>
struct TypedAsset final : ErasedAsset {
  explicit TypedAsset(T v) : value(std::move(v)) {}
  std::type_index type() const override { return typeid(T); }
  T value;
};
// A loaded asset on its way into its store, with a holder so its id stays while it travels.
struct FinishedAsset {
  UntypedHandle handle;
  std::unique_ptr<ErasedAsset> asset;
};
}  // namespace detail

// What a loader sees while it turns one file into assets. Labeled assets get their handles at once,
// so assets of one file can refer to each other; nothing reaches a store unless the load succeeds.
// The context holds every handle it gave out until the load is handed over, so an asset that
// another one of the same file refers to keeps its id.
class LoadContext {
 public:
  const std::string& path() const { return path_; }
  const LoadSettings& settings() const { return settings_; }
  // A problem that does not fail the load (a part of the file left out); logged with the path.
  void warn(const std::string& message);

  // The asset that a request for the bare path (no label) receives.
  template <class T>
  Handle<T> set_root(T asset) {
    return Handle<T>{stage("", std::make_unique<detail::TypedAsset<T>>(std::move(asset)))};
  }
  template <class T>
  Handle<T> add_labeled(const std::string& label, T asset) {
    return Handle<T>{stage(label, std::make_unique<detail::TypedAsset<T>>(std::move(asset)))};
  }
  // A handle for a label that will be added later in the same load.
  template <class T>
  Handle<T> labeled_handle(const std::string& label) {
    return Handle<T>{reserve(label, typeid(T))};
  }

 private:
  friend struct detail::AssetServerImpl;
  LoadContext(detail::AssetServerImpl& server, std::string path, LoadSettings settings)
      : server_(server), path_(std::move(path)), settings_(std::move(settings)) {}
  detail::UntypedHandle stage(const std::string& label, std::unique_ptr<detail::ErasedAsset> asset);
  detail::UntypedHandle reserve(const std::string& label, std::type_index type);

  struct Staged {
    std::string label;
    detail::UntypedHandle handle;
    std::unique_ptr<detail::ErasedAsset> asset;
  };
  detail::AssetServerImpl& server_;
  std::string path_;
  LoadSettings settings_;
  std::vector<Staged> staged_;
};

// A loader turns the bytes of one file into assets. It returns false with a reason on failure.
using AssetLoader =
    std::function<bool(LoadContext&, std::span<const std::uint8_t> bytes, std::string& error)>;

class AssetServer {
 public:
  explicit AssetServer(std::filesystem::path root, unsigned worker_threads = 2);
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;
  // Movable so it can live in a resource; the worker threads belong to the shared state.
  AssetServer(AssetServer&&) noexcept;
  AssetServer& operator=(AssetServer&&) noexcept;

  const std::filesystem::path& root() const;

  // Extensions without the dot, lower case ("png", "glb"). A later registration replaces an earlier
  // one.
  void register_loader(std::vector<std::string> extensions, AssetLoader loader);

  // Starts loading and returns a strong handle of the asset at `path` ("file#label"). While the
  // asset (or its load) has a holder, another request for the same path and label shares it, and
  // the settings of the first request of a file are the ones used; once its last holder went, a
  // request loads the file again.
  template <class T>
  Handle<T> load(std::string_view path, LoadSettings settings = {}) {
    return Handle<T>{request(path, typeid(T), std::move(settings))};
  }

  // Another holder of an earlier request that is still held, without starting anything.
  template <class T>
  Handle<T> get_handle(std::string_view path) const {
    return Handle<T>{find(path, typeid(T))};
  }

  LoadState load_state(AssetId id) const;
  template <class T>
  LoadState load_state(const Handle<T>& h) const {
    return load_state(h.id());
  }
  std::optional<std::string> load_error(AssetId id) const;
  std::optional<std::string> path_of(AssetId id) const;

  // The tracker the server makes its handles of `type` with. `use_tracker` offers a store's: the
  // server takes it unless it already made handles with another, which it then returns for the
  // store to collect as well.
  std::shared_ptr<detail::HandleTracker> use_tracker(std::type_index type,
                                                     std::shared_ptr<detail::HandleTracker> t);

  // Main thread, once per frame and type: moves finished assets of type T into the store and marks
  // them loaded. Returns how many arrived.
  template <class T>
  std::size_t apply_loaded(Assets<T>& store) {
    store.attach_tracker(use_tracker(typeid(T), store.tracker()));
    auto items = take_finished(typeid(T));
    for (auto& item : items) {
      Handle<T> h{std::move(item.handle)};
      store.insert(h, std::move(static_cast<detail::TypedAsset<T>&>(*item.asset).value));
      mark_loaded(h.id());
    }
    return items.size();
  }

  // Forgets the paths of assets whose last holder went (as `Assets::drop_unused` reports them), so
  // a later request loads them again.
  void forget(const std::vector<AssetId>& ids);

  // Paths (with labels) that failed since the last call, each with its reason.
  std::vector<std::pair<std::string, std::string>> drain_failures();

  // True when no file is being read or decoded.
  bool idle() const;
  // Blocks until idle; for tools and tests.
  void wait_idle() const;

 private:
  using Impl = detail::AssetServerImpl;
  detail::UntypedHandle request(std::string_view path, std::type_index type, LoadSettings settings);
  detail::UntypedHandle find(std::string_view path, std::type_index type) const;
  std::vector<detail::FinishedAsset> take_finished(std::type_index type);
  void mark_loaded(AssetId id);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
