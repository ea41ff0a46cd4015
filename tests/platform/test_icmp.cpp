#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/icmp.h"

namespace {

// Whether this process may open either kind of ICMP socket, asked of the
// kernel directly, so that the echo tests know which outcome is right here.
bool icmpSocketAvailable() {
    for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

struct LoopbackCase {
    const char* host;
};

// Names and addresses on this machine only; "localhost" comes from the hosts
// file, so no query leaves the machine.
const LoopbackCase kLoopbackCases[] = {
    {"127.0.0.1"},
    {"127.0.0.1:5432"},  // the port belongs to the database, not to the echo
    {" 127.0.0.1 "},
    {"localhost"},
};

TEST(IcmpEcho, LoopbackAnswersWhenASocketCanBeOpened) {
    const bool available = icmpSocketAvailable();
    for (const LoopbackCase& c : kLoopbackCases) {
        SCOPED_TRACE(c.host);
        const platform::EchoReply reply = platform::SendEcho(QString::fromLatin1(c.host), 1000);
        if (available) {
            EXPECT_TRUE(reply.sent) << reply.error.toStdString();
            EXPECT_TRUE(reply.answered) << reply.error.toStdString();
            // The header and the payload of the request come back.
            EXPECT_EQ(reply.receivedBytes, 64);
            EXPECT_TRUE(reply.error.isEmpty()) << reply.error.toStdString();
        } else {
            EXPECT_FALSE(reply.sent);
            EXPECT_FALSE(reply.answered);
            EXPECT_EQ(reply.receivedBytes, 0);
            EXPECT_FALSE(reply.error.isEmpty());
        }
    }
}

struct UnsentCase {
    const char* host;
};

// "ugyldig..navn" has an empty label: the resolver rejects it without
// sending a query anywhere.
const UnsentCase kUnsentCases[] = {
    {""}, {"   "}, {":7"}, {"ugyldig..navn"}, {"ugyldig..navn:5432"},
};

TEST(IcmpEcho, NoAddressMeansNothingIsSent) {
    for (const UnsentCase& c : kUnsentCases) {
        SCOPED_TRACE(c.host);
        const platform::EchoReply reply = platform::SendEcho(QString::fromLatin1(c.host), 1000);
        EXPECT_FALSE(reply.sent);
        EXPECT_FALSE(reply.answered);
        EXPECT_EQ(reply.receivedBytes, 0);
        EXPECT_FALSE(reply.error.isEmpty());
    }
}

}  // namespace
