#pragma once
// The growable arrays behind entity slots and component storages.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

// For the few small functions on the hot paths (query loops, spawning) that must not stay calls.
#if defined(__GNUC__) || defined(__clang__)
#define ENGINE_ECS_INLINE [[gnu::always_inline]] inline
#define ENGINE_ECS_NOINLINE [[gnu::noinline]]
#else
#define ENGINE_ECS_INLINE inline
#define ENGINE_ECS_NOINLINE
#endif

namespace engine::detail {

// Blocks of at least this size come straight from the system, on huge-page boundaries.
inline constexpr std::size_t kBulkBytes = std::size_t{2} << 20;
void* bulk_allocate(std::size_t bytes);
void bulk_free(void* p, std::size_t bytes) noexcept;

// A large table is mapped whole in huge pages: filling a million-entity world then faults a few
// dozen times instead of thousands (a malloc'd block starts off a huge-page boundary, so its head
// and tail would fault page by page).
template <class T>
T* bulk_new(std::size_t n) {
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
  if (n * sizeof(T) >= kBulkBytes) return static_cast<T*>(bulk_allocate(n * sizeof(T)));
  return std::allocator<T>{}.allocate(n);
}
template <class T>
void bulk_delete(T* p, std::size_t n) noexcept {
  if (!p) return;
  if (n * sizeof(T) >= kBulkBytes) return bulk_free(p, n * sizeof(T));
  std::allocator<T>{}.deallocate(p, n);
}

// A vector reduced to what the tables need, whose append stays a compare and a store in the
// caller (the growth path is a separate call) and whose big blocks come from bulk_new.
template <class T>
class BulkArray {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  BulkArray() = default;
  BulkArray(const BulkArray& o) {
    reserve(o.size_);
    std::uninitialized_copy(o.begin(), o.end(), data_);
    size_ = o.size_;
  }
  BulkArray(BulkArray&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        cap_(std::exchange(o.cap_, 0)) {}
  BulkArray& operator=(BulkArray o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    return *this;
  }
  ~BulkArray() {
    clear();
    bulk_delete(data_, cap_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > cap_) reallocate(n);
  }
  template <class... A>
  ENGINE_ECS_INLINE T& emplace_back(A&&... a) {
    if (size_ == cap_) [[unlikely]]
      return grow_emplace(std::forward<A>(a)...);
    T* p = ::new (static_cast<void*>(data_ + size_)) T(std::forward<A>(a)...);
    ++size_;
    return *p;
  }
  ENGINE_ECS_INLINE void push_back(const T& v) { emplace_back(v); }
  ENGINE_ECS_INLINE void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() { data_[--size_].~T(); }
  // Grows to n elements, filling with v, or shrinks to n.
  void resize(std::size_t n, const T& v) {
    if (n > cap_) reallocate(std::max(n, cap_ * 2));
    if (n > size_) std::uninitialized_fill(data_ + size_, data_ + n, v);
    std::destroy(data_ + std::min(n, size_), data_ + size_);
    size_ = n;
  }
  void clear() {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }

 private:
  void reallocate(std::size_t n) {
    T* fresh = bulk_new<T>(n);
    std::uninitialized_move(data_, data_ + size_, fresh);
    std::destroy(data_, data_ + size_);
    bulk_delete(data_, cap_);
    data_ = fresh;
    cap_ = n;
  }
  // The new element is built before the old ones move, so an argument may refer to one of them.
  template <class... A>
  ENGINE_ECS_NOINLINE T& grow_emplace(A&&... a) {
    const std::size_t n = std::max<std::size_t>(cap_ * 2, 8);
    T* fresh = bulk_new<T>(n);
    T* p = ::new (static_cast<void*>(fresh + size_)) T(std::forward<A>(a)...);
    std::uninitialized_move(data_, data_ + size_, fresh);
    std::destroy(data_, data_ + size_);
    bulk_delete(data_, cap_);
    data_ = fresh;
    cap_ = n;
    ++size_;
    return *p;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace engine::detail
