#pragma once
// The RAW helper's request and its word that the answer is written: what
// the program and a helper waiting for work say over the helper's socket (a
// SOCK_SEQPACKET pair; the helper's end is its descriptor 3).
//
// A helper is started ahead of time and waits for exactly one request: what
// to do, the program's memory budget, and two descriptors, the RAW file's
// bytes and the shared memory that takes the answer (answer.h). It says
// when it has taken the request, before it reads the file (a helper that
// ends before that never saw it), and when the answer is written (and no
// longer mapped for writing); then it ends. The program trusts neither the word nor the answer: it
// seals the answer's memory against any further change before it reads it.

#include <cstdint>
#include <optional>

namespace orvan::raw_request {

// The helper's end of its socket.
inline constexpr int kSocket = 3;

enum class Mode : std::uint32_t { decode = 1, preview = 2, metadata = 3 };

struct Request {
    Mode mode = Mode::decode;
    std::uint64_t budget = 0;
    int input = -1;   // the RAW file's bytes
    int output = -1;  // the answer's shared memory
};

// The program's side: the request with copies of `input` and `output`.
// False when it could not be sent (errno says why; EPIPE: the helper is
// gone).
bool send(int socket, Mode mode, std::uint64_t budget, int input, int output);

// The helper's side: waits for the request. Nothing when the program's end
// closed first or the message is not a request (any descriptors it carried
// are closed).
std::optional<Request> receive(int socket);

// The helper's words.
enum class Word : std::uint8_t { taken = 0x54, answered = 0x41 };
bool send_word(int socket, Word word);
// The program's side, once the socket is readable: the word that came, or
// nothing when the socket closed (the helper is ending) or it was no word.
std::optional<Word> word(int socket);

}  // namespace orvan::raw_request
