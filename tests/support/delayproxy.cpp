/*
 * Relays TCP connections and holds each chunk of bytes until its delay has passed. The acceptor
 * thread takes a client, connects to the target and builds a Link, whose two pump threads each
 * serve one direction with a queue of their own. The mutex guards the list of links, which the
 * acceptor fills and cutConnections() empties. The destructor ends the acceptor before it cuts the
 * links, so none can be added behind its back.
 */
#include "tests/support/delayproxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting thread looks whether the proxy is closing.
constexpr int kSliceMs = 50;

// Tries the first IPv4 address found and returns -1 on any failure. It blocks the acceptor thread
// meanwhile, so other clients wait for their turn.
int connectTo(const QString& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = ::socket(found->ai_family, found->ai_socktype, 0);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

// Without this the kernel may hold small writes back to merge them, which would add to the
// configured delay.
void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE that would end the test program.
bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// One client's connection and its way to the target: a thread per
// direction, each holding what it read until it is due.
struct DelayProxy::Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> cut{false};
    std::atomic<int>* roundTrips = nullptr;
    // Bytes read from one side and not yet passed on to the other, and
    // whether the server owes an answer to what it was passed.
    std::atomic<long long> heldUp{0};
    std::atomic<long long> heldDown{0};
    std::atomic<bool> owed{false};
    std::thread up;
    std::thread down;

    // The shutdowns wake threads waiting in poll or send. The descriptors are closed only after
    // both joins, as a closed number could be reused while a pump still works on it.
    void close() {
        cut = true;
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        if (up.joinable()) up.join();
        if (down.joinable()) down.join();
        ::close(client);
        ::close(server);
    }

    void pump(int from, int to, std::chrono::milliseconds delay) {
        const bool upward = from == client;
        std::atomic<long long>& heldHere = upward ? heldUp : heldDown;
        // Every chunk gets the same delay, so the due times are in order and the front is always
        // the next one to send.
        std::deque<std::pair<Clock::time_point, std::string>> held;
        bool ended = false;
        char buffer[65536];
        while (!cut) {
            int waitMs = kSliceMs;
            if (!held.empty()) {
                // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning at 0. With a
                // delay of 80 ms the waits are about 50 and 30 ms, since a slice is the longest.
                const auto due =
                    std::chrono::ceil<std::chrono::milliseconds>(held.front().first - Clock::now());
                waitMs = static_cast<int>(std::clamp<long long>(due.count(), 0, kSliceMs));
            }
            pollfd p{from, POLLIN, 0};
            // After the end of input poll would report the socket readable at once every time, so
            // the rest of the queue is waited out by sleeping.
            const int rc = ended ? (::usleep(static_cast<useconds_t>(waitMs) * 1000), 0)
                                 : ::poll(&p, 1, waitMs);
            if (rc < 0 && errno != EINTR) break;
            if (rc > 0) {
                const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                if (n > 0) {
                    // A new burst starts only when nothing is under way in either direction and no
                    // answer is owed. With 40 ms each way, a second piece sent 5 ms after the
                    // first finds heldUp above 0 and is not counted again.
                    if (upward && heldUp == 0 && heldDown == 0 && !owed) ++*roundTrips;
                    if (!upward) owed = false;
                    heldHere += n;
                    held.emplace_back(Clock::now() + delay,
                                      std::string(buffer, static_cast<std::size_t>(n)));
                } else if (n == 0 || errno != EINTR)
                    ended = true;
            }
            bool failed = false;
            while (!held.empty() && held.front().first <= Clock::now()) {
                // Counted as passed on before it is: the other side may
                // answer at once.
                if (upward) owed = true;
                heldHere -= static_cast<long long>(held.front().second.size());
                failed = !sendAll(to, held.front().second);
                held.pop_front();
                if (failed) break;
            }
            if (failed) break;
            // The end of input is passed on after the last held chunk, and for writing only, so
            // the opposite direction can still deliver its answer.
            if (ended && held.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
        }
        // One side failed: the other hears of it at once.
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }
};

DelayProxy::DelayProxy(const QString& targetHost, int targetPort, std::chrono::milliseconds eachWay)
    : m_targetHost(targetHost), m_targetPort(targetPort), m_delay(eachWay) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname below reads back which.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0) ::close(m_listener);
        throw std::runtime_error("delay proxy: cannot listen on loopback");
    }
    m_port = ntohs(address.sin_port);
    // Started last, because the loop uses the listener at once.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

DelayProxy::~DelayProxy() {
    m_stopping = true;
    // The loop sees m_stopping within one slice, unless it is busy connecting to the target.
    m_acceptor.join();
    ::close(m_listener);
    cutConnections();
}

void DelayProxy::cutConnections() {
    std::vector<std::shared_ptr<Link>> links;
    {
        // The lock covers the swap alone: closing joins threads, and the acceptor should not wait
        // for that. Taking the links out also means each is closed once.
        const std::lock_guard lock(m_mutex);
        links.swap(m_links);
    }
    for (const auto& link : links) link->close();
}

void DelayProxy::acceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) <= 0) continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        const int server = connectTo(m_targetHost, m_targetPort);
        // With the target down the client was already accepted, so it sees a connection that
        // closes, not one refused.
        if (server < 0) {
            ::close(client);
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        link->roundTrips = &m_roundTrips;
        // A plain pointer is enough for the threads: close() joins them before the list's
        // shared_ptr lets the Link go.
        Link* l = link.get();
        const std::chrono::milliseconds delay = m_delay;
        link->up = std::thread([l, delay] { l->pump(l->client, l->server, delay); });
        link->down = std::thread([l, delay] { l->pump(l->server, l->client, delay); });
        const std::lock_guard lock(m_mutex);
        m_links.push_back(std::move(link));
    }
}

}  // namespace testsupport
