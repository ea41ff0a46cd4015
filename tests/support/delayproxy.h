#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP proxy on loopback that holds every byte for a while in each
// direction before passing it on: a server at another office, behind a VPN,
// for a client on this machine. It listens on 127.0.0.1 only, on a free
// port, and connects each client to the target anew. Closing it (or
// cutConnections) closes every connection through it at once, as a network
// that fails does.
class DelayProxy {
  public:
    DelayProxy(const QString& targetHost, int targetPort, std::chrono::milliseconds eachWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // Closes the connections through the proxy; new ones are still taken.
    void cutConnections();
    // How many times a client has sent since the server last answered it,
    // over every connection: its round trips. Bytes a client sends in one
    // go, before any answer, are one (the delay keeps them together).
    int requestBursts() const { return m_bursts; }

  private:
    struct Link;
    void acceptLoop();

    QString m_targetHost;
    int m_targetPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_bursts{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
};

}  // namespace testsupport
