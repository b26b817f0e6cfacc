#pragma once
// Typed messages, double-buffered: a message lives for two updates of its buffer (one per
// frame), and each reader has its own cursor, so it sees every message once if it runs at
// least every other frame.

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class Messages {
 public:
  struct Instance {
    std::uint64_t id;
    T message;
  };

  void write(T m) { newer_.push_back(Instance{next_id_++, std::move(m)}); }
  template <class It>
  void write_batch(It first, It last) {
    for (; first != last; ++first) write(*first);
  }

  // Drops the older buffer and starts a new one; called once per frame.
  void update() {
    std::swap(older_, newer_);
    newer_.clear();
  }
  void clear() {
    older_.clear();
    newer_.clear();
  }

  std::uint64_t next_id() const { return next_id_; }
  std::size_t size() const { return older_.size() + newer_.size(); }
  bool empty() const { return older_.empty() && newer_.empty(); }
  const std::vector<Instance>& older() const { return older_; }
  const std::vector<Instance>& newer() const { return newer_; }

 private:
  std::vector<Instance> older_;
  std::vector<Instance> newer_;
  std::uint64_t next_id_ = 0;
};

// The messages not yet seen through one cursor, oldest first.
template <class T>
class MessageRange {
 public:
  using Inst = typename Messages<T>::Instance;
  MessageRange() = default;
  MessageRange(const Messages<T>* m, std::uint64_t from) : m_(m), from_(from) {}

  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Messages<T>* m, std::size_t i) : m_(m), i_(i) {}
    const T& operator*() const {
      auto& o = m_->older();
      return i_ < o.size() ? o[i_].message : m_->newer()[i_ - o.size()].message;
    }
    const T* operator->() const { return &**this; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    void operator++(int) { ++i_; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const Messages<T>* m_ = nullptr;
    std::size_t i_ = 0;
  };

  iterator begin() const { return iterator(m_, first()); }
  iterator end() const { return iterator(m_, m_ ? m_->size() : 0); }
  std::size_t size() const { return m_ ? m_->size() - first() : 0; }
  bool empty() const { return size() == 0; }

 private:
  std::size_t first() const {
    if (!m_) return 0;
    // Ids are consecutive across both buffers, so the position follows from the oldest id.
    std::uint64_t oldest = m_->next_id() - m_->size();
    return from_ <= oldest ? 0 : static_cast<std::size_t>(from_ - oldest);
  }
  const Messages<T>* m_ = nullptr;
  std::uint64_t from_ = 0;
};

// System parameter: reads the messages of type T that this system has not read yet.
template <class T>
class MessageReader {
 public:
  MessageReader(const Messages<T>* m, std::uint64_t* cursor) : m_(m), cursor_(cursor) {}
  // Marks everything up to now as read and returns it.
  MessageRange<T> read() {
    MessageRange<T> r(m_, *cursor_);
    if (m_) *cursor_ = m_->next_id();
    return r;
  }
  std::size_t len() const { return MessageRange<T>(m_, *cursor_).size(); }
  bool is_empty() const { return len() == 0; }
  void clear() {
    if (m_) *cursor_ = m_->next_id();
  }

 private:
  const Messages<T>* m_;
  std::uint64_t* cursor_;
};

// System parameter: writes messages of type T.
template <class T>
class MessageWriter {
 public:
  explicit MessageWriter(Messages<T>* m) : m_(m) {}
  void write(T m) { m_->write(std::move(m)); }
  template <class C>
  void write_batch(const C& c) {
    for (const auto& m : c) m_->write(m);
  }

 private:
  Messages<T>* m_;
};

// Ends App::run with this exit code (0 for success).
struct AppExit {
  int code = 0;
  static AppExit success() { return AppExit{0}; }
  static AppExit error(int code = 1) { return AppExit{code}; }
  bool is_success() const { return code == 0; }
};

}  // namespace engine
