/*
 * Runs the server's network side on a single thread. Each pass of run waits for socket activity,
 * accepts new clients, reads and decodes their requests into the Game, advances the Game by the
 * elapsed time, and sends what it queued. Messages in both directions are a four-byte big-endian
 * length followed by the payload. Connections are keyed by id, and a Conn reference is dead once
 * close_conn has run for it, which is what a false result from read_from or frame_requests means.
 */
#include "server_loop.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "quorvel/testsupport/mirror.hpp"

namespace quorvel::standin {
namespace {

// Adds to the flags already set. accept_all and read_from loop until the socket has nothing left,
// and on a blocking socket that last call would hang the whole server.
bool set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::variant<std::unique_ptr<ServerLoop>, std::string> ServerLoop::open(std::uint16_t port,
                                                                        LogSink log,
                                                                        GameConfig config) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno_text("socket");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never a public interface
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      !set_nonblocking(fd)) {
    // Built before the close, which could overwrite errno.
    std::string err = errno_text("bind 127.0.0.1");
    ::close(fd);
    return err;
  }
  // Asks which port was really bound: for port 0 the system picks one, and addr still holds 0
  // until this call.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // From here the ServerLoop owns the listening socket and closes it in its destructor.
  return std::unique_ptr<ServerLoop>(
      new ServerLoop(fd, ntohs(addr.sin_port), std::move(log), config));
}

ServerLoop::ServerLoop(int listen_fd, std::uint16_t port, LogSink log, GameConfig config)
    : listen_fd_(listen_fd), port_(port), log_(std::move(log)), game_(config) {}

ServerLoop::~ServerLoop() {
  for (auto& [_, c] : conns_) ::close(c.fd);
  ::close(listen_fd_);
}

// An id that is already gone is ignored, so closing twice does no harm. The id is taken by value
// because run passes the map's own key, which the erase destroys.
void ServerLoop::close_conn(ConnId id, const std::string& why) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  ::close(it->second.fd);
  conns_.erase(it);
  game_.disconnect(id);
  log_("conn " + std::to_string(id) + ": closed (" + why + ")");
}

void ServerLoop::accept_all() {
  // At most 16 per pass, so a burst of connects cannot hold up the other clients; the rest wait
  // for the next pass.
  for (int i = 0; i < 16; ++i) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Over the cap, the connection is accepted and closed at once, so the client sees an end
    // instead of waiting in the queue.
    if (conns_.size() >= MAX_CONNECTIONS) {
      ::close(fd);
      log_("refused a connection: too many connections");
      continue;
    }
    // Turns off the delay that gathers small writes, so short messages leave at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const ConnId id = next_id_++;
    conns_[id].fd = fd;
    log_("conn " + std::to_string(id) + ": connected");
    game_.connect(id);
  }
}

bool ServerLoop::read_from(ConnId id, Conn& c) {
  std::uint8_t buf[8192];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.in.insert(c.in.end(), buf, buf + n);
      // On false the connection has been erased and c no longer exists, so return without touching
      // it.
      if (!frame_requests(id, c)) return false;
      continue;
    }
    if (n == 0) {
      close_conn(id, "peer closed");
      return false;
    }
    // EINTR is only an interrupted call and is retried; EAGAIN means the socket is drained, the
    // normal way out.
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    close_conn(id, errno_text("recv"));
    return false;
  }
}

bool ServerLoop::frame_requests(ConnId id, Conn& c) {
  std::size_t pos = 0;
  while (c.in.size() - pos >= 4) {
    const std::uint8_t* h = c.in.data() + pos;
    // The highest byte comes first: 00 00 01 02 means 258.
    const std::uint32_t len = (std::uint32_t{h[0]} << 24) | (std::uint32_t{h[1]} << 16) |
                              (std::uint32_t{h[2]} << 8) | std::uint32_t{h[3]};
    // Checked before waiting for the payload, so a huge announced length cannot make the input
    // buffer grow to match.
    if (len > MAX_PAYLOAD) {
      close_conn(id, "frame length over cap: " + std::to_string(len));
      return false;
    }
    // The loop condition guarantees four bytes, so the subtraction cannot wrap. With 10 bytes
    // buffered and a length of 8, only 6 have come, and the frame waits for more.
    if (c.in.size() - pos - 4 < len) break;
    auto req = testsupport::deserialize_client({h + 4, len});
    pos += 4 + std::size_t{len};
    if (!req) {
      close_conn(id, "undecodable request (" + std::to_string(len) + " B): " + req.error().text());
      return false;
    }
    log_("conn " + std::to_string(id) + ": " + describe_request(req.value()));
    game_.handle(id, req.value());
    // Where a move starts or stops, so tests can tell how far a player went.
    if (std::holds_alternative<ClientMessage::Move>(req.value().value)) {
      if (const auto at = game_.player_position(id))
        log_("conn " + std::to_string(id) + ": player at " + describe_position(*at));
    }
  }
  // Removes all handled frames in one go and moves an unfinished one to the front for the next
  // read.
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
  return true;
}

// False means only that the send failed. A full socket gives true, and out_sent marks where the
// next call carries on.
bool ServerLoop::flush(Conn& c) {
  while (c.out_sent < c.out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error result; otherwise SIGPIPE would by
    // default end the process.
    const ssize_t n =
        ::send(c.fd, c.out.data() + c.out_sent, c.out.size() - c.out_sent, MSG_NOSIGNAL);
    if (n > 0) {
      c.out_sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return false;
    }
  }
  if (c.out_sent == c.out.size()) {
    c.out.clear();
    c.out_sent = 0;
  }
  return true;
}

void ServerLoop::deliver() {
  for (auto& o : game_.take_outgoing()) {
    auto it = conns_.find(o.to);
    // The client may have left after the message was queued; it is then dropped.
    if (it == conns_.end()) continue;
    Conn& c = it->second;
    std::vector<std::uint8_t> payload = testsupport::serialize_server(o.msg);
    const auto len = static_cast<std::uint32_t>(payload.size());
    const std::uint8_t head[4] = {
        static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
        static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
    c.out.insert(c.out.end(), head, head + 4);
    c.out.insert(c.out.end(), payload.begin(), payload.end());
  }
  // Collected first and closed afterwards, because close_conn erases from the map this loop walks.
  std::vector<std::pair<ConnId, std::string>> dead;
  for (auto& [id, c] : conns_) {
    if (!flush(c)) {
      dead.emplace_back(id, "send failed");
    } else if (c.out.size() - c.out_sent > MAX_OUTBOX) {
      dead.emplace_back(id, "client stopped reading");
    }
  }
  for (const auto& [id, why] : dead) close_conn(id, why);
}

void ServerLoop::run(const std::atomic<bool>& stop, std::chrono::steady_clock::duration limit) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto last = start;
  while (!stop.load() && clock::now() - start < limit) {
    std::vector<pollfd> fds;
    std::vector<ConnId> ids;
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const auto& [id, c] : conns_) {
      // POLLOUT is asked for only while bytes wait. An idle socket is nearly always writable, and
      // poll would then return at once on every pass.
      fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
      ids.push_back(id);
    }
    ::poll(fds.data(), fds.size(), 20);
    if (fds[0].revents & POLLIN) accept_all();
    // fds[0] is the listener, so fds[i] belongs to ids[i - 1]. Hang-ups and errors also go to
    // read_from, where recv reports them and the connection is closed. Clients accepted in this
    // pass are polled from the next one.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto it = conns_.find(ids[i - 1]);
      if (it != conns_.end()) read_from(it->first, it->second);
    }
    const auto now = clock::now();
    // Uses the measured time, since a pass lasts anything from almost nothing to the 20 ms wait or
    // longer.
    game_.tick(std::chrono::duration<double>(now - last).count(),
               static_cast<std::int64_t>(std::time(nullptr)));
    last = now;
    deliver();
  }
}

}  // namespace quorvel::standin
