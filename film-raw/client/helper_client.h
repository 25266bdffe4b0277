#pragma once
// The program's side of the RAW helper: each call of the RAW reader runs in
// a helper process of its own, which does that one call and ends. The
// helper is started ahead (posix_spawn) and waits on a socket; the call
// sends it the file's bytes (the opened file itself, or a memfd), the
// shared memory of the answer (a memfd, answer.h) and the memory budget
// (request.h), then starts the spare for the next call while this one
// works.
//
// The helper reads the file in place and writes the sensor's 16-bit samples
// straight into shared memory, says it has answered and ends. The program
// seals that memory against any change, checks it and makes the picture's
// floats from it with the reader's own normalisation (the one copy on the
// way) while the helper's process is torn down, then reaps it.
//
// A fault inside LibRaw cannot be contained inside the process that meets
// it; here it ends the helper, and the call fails with a RAW decode error
// in the system's words while the program goes on:
// - a helper that dies, or exits without an answer: "the RAW decoder
//   stopped unexpectedly";
// - one still running at the time limit is killed: "the RAW decoder took
//   too long and was stopped";
// - an answer that fails its checks: "the RAW decoder gave a damaged
//   answer";
// - no helper can be started: "could not start the RAW decoder: {}" with
//   the system's text.
// Preview and metadata calls never fail: any of these gives nothing.
//
// The helper takes the program's memory budget and holds to it. Each call
// reaps its own helper: a program must not reap children it did not start
// (a SIGCHLD handler that waits for any child would take the helper's end).
// The one spare waiting between calls ends with the program.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "photo/raw.h"
#include "support/big_buffer.h"
#include "support/whole_file.h"

namespace orvan::raw_helper {

struct Options {
    // Empty: the helper beside the program, else the one this build made.
    std::filesystem::path executable;
    std::chrono::milliseconds time_limit{30'000};
};

// The three reader calls on a file the program opened: the helper is given
// the file itself and reads it in place.
std::expected<RawData, LoadError> decode(const files::OpenedFile& file,
                                         const Options& options = {});
std::optional<RawPreview> preview(const files::OpenedFile& file, const Options& options = {});
std::optional<RawMetadata> metadata(const files::OpenedFile& file, const Options& options = {});

// The same on bytes held in memory (tests, fuzzing), given to the helper
// through shared memory. Decode failures are the texts of `Raw` errors.
std::expected<RawData, std::string> decode(std::span<const std::uint8_t> bytes,
                                           const Options& options = {});
std::optional<RawPreview> preview(std::span<const std::uint8_t> bytes, const Options& options = {});
std::optional<RawMetadata> metadata(std::span<const std::uint8_t> bytes,
                                    const Options& options = {});

// The helper the calls start when Options names none.
std::filesystem::path default_executable();

// Starts the spare helper now, so that even the first call finds one
// waiting (a program may call it once it has started).
void start_ahead(const Options& options = {});
// The process of the spare waiting for the next call; 0 when there is none.
pid_t waiting_helper();

// The RAW reader through the helper (what the program installs), and the
// same reader inside this process (for tests and benchmarks that compare).
extern const raw::Backend kThroughHelper;
extern const raw::Backend kInProcess;

}  // namespace orvan::raw_helper
