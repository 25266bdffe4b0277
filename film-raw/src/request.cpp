/*
 * Carries one request to the helper and its one-byte words back over a message socket. `send`
 * packs the mode, the budget and two descriptors into a single message, and `receive` accepts it
 * only as a whole, closing what came with a bad one. `send_word` and `word` are the way back. Both
 * ends must agree on the layout of the body and on the order of the descriptors, input before
 * output.
 */
#include "request.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvan::raw_request {
namespace {

constexpr std::uint32_t kMagic = 0x51525752;  // "RWRQ" read as little-endian bytes

// Sent as it lies in memory, 4 + 4 + 8 = 16 bytes with no padding, so both ends have to change
// together.
struct Body {
    std::uint32_t magic;
    std::uint32_t mode;
    std::uint64_t budget;
};

// A message of the body with room for two descriptors.
struct Message {
    Body body{};
    iovec part{&body, sizeof body};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr header{};

    // The header points at members of this same object, so a copy would still point into the
    // original; that is why copying is deleted.
    Message() {
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    Message(const Message&) = delete;
};

}  // namespace

bool send(int socket, Mode mode, std::uint64_t budget, int input, int output) {
    Message m;
    m.body = {kMagic, static_cast<std::uint32_t>(mode), budget};
    const Body& body = m.body;
    msghdr& message = m.header;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int fds[2] = {input, output};
    std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
    for (;;) {
        const ssize_t n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(sizeof body)) return true;
        if (n < 0 && errno == EINTR) continue;
        // A short send sets no errno, and callers read it after false, so one is supplied.
        if (n >= 0) errno = EPROTO;
        return false;
    }
}

std::optional<Request> receive(int socket) {
    Message m;
    const Body& body = m.body;
    msghdr& message = m.header;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Every descriptor that came is ours to close unless it is taken.
    int fds[2] = {-1, -1};
    // After a failed `recvmsg` the control buffer is still all zeros, so the loop finds no
    // descriptors in it.
    std::size_t count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t k = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < k; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            if (count < 2)
                fds[count] = fd;
            else
                ::close(fd);
            // Closed descriptors are counted too, so a message with three fails the test for
            // exactly two.
            ++count;
        }
    }
    const bool whole = n == static_cast<ssize_t>(sizeof body) && count == 2 &&
                       !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && body.magic == kMagic &&
                       body.mode >= 1 && body.mode <= 3;
    if (!whole) {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    return Request{static_cast<Mode>(body.mode), body.budget, fds[0], fds[1]};
}

bool send_word(int socket, Word word) {
    const auto byte = static_cast<std::uint8_t>(word);
    for (;;) {
        const ssize_t n = ::send(socket, &byte, 1, MSG_NOSIGNAL);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

std::optional<Word> word(int socket) {
    std::uint8_t byte = 0;
    for (;;) {
        // Does not wait: an empty socket gives nothing, just as a closed one does.
        const ssize_t n = ::recv(socket, &byte, 1, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return std::nullopt;
        if (byte == static_cast<std::uint8_t>(Word::taken)) return Word::taken;
        if (byte == static_cast<std::uint8_t>(Word::answered)) return Word::answered;
        return std::nullopt;
    }
}

}  // namespace orvan::raw_request
