#pragma once

#include <QString>

// The ICMP echo client: one echo request to an IPv4 host and its answer.
namespace platform {

struct EchoReply {
    bool sent = false;      // the request left the machine
    bool answered = false;  // a matching echo reply arrived in time
    int receivedBytes = 0;  // bytes of the reply's ICMP message
    QString error;          // why it was not sent or not answered
};

// Resolves the host (a name or a dotted address; a ":port" after it is not
// part of the address), sends one echo request and waits up to timeoutMs for
// its reply. Uses an unprivileged ICMP datagram socket where the user's group
// is in net.ipv4.ping_group_range, else a raw socket (root or CAP_NET_RAW);
// with neither the request cannot be sent. Blocks the calling thread.
EchoReply SendEcho(const QString& host, int timeoutMs);

}  // namespace platform
