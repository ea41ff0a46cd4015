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
    // The round trips so far: the times a client sent something while
    // nothing was on its way either way (it had waited for every answer),
    // over every connection. Requests sent while answers are still coming
    // do not count: they ride on the round trip under way.
    int roundTrips() const { return m_roundTrips; }

  private:
    struct Link;
    void acceptLoop();

    QString m_targetHost;
    int m_targetPort;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_roundTrips{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
};

}  // namespace testsupport
