#pragma once

// The digest of a done check: what the marks of its results depend on, a few bytes per
// result, kept in `check_digests` with the check's completion time. Per result, in the
// order the results are read (rank, then storage order among equal ranks): its rank, its
// channel as the id of a row of `result_channels` (which keeps each channel id and link
// once, under its `channel_key`) and a 32-bit hash of its video id. Working out the marks
// of a check from it reads one short row instead of every result, so a change of what a
// workspace owns or follows is worked out again for a year of checks in moments; a result
// whose hash equals that of a tracked video is read itself to compare the id.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvanta/error.hpp"
#include "korvanta/store/db.hpp"

namespace korvanta::rank {

struct DigestEntry {
  std::int64_t rank = 0;
  std::int64_t channel = 0;  // id in result_channels
  std::uint32_t video = 0;   // video_hash of the video id
  friend bool operator==(const DigestEntry&, const DigestEntry&) = default;
};

// 32-bit FNV-1a of the video id.
std::uint32_t video_hash(std::string_view video_id);

// The stored form: a version byte, then per entry the rank and the channel as unsigned
// LEB128 numbers and the hash in four bytes, least significant first.
std::vector<std::byte> encode_digest(std::span<const DigestEntry> entries);

// The entries of a stored digest into `out`; false (and `out` unspecified) when the bytes
// are not a digest of this version.
bool decode_digest(std::span<const std::byte> bytes, std::vector<DigestEntry>& out);

// Writes digests on the writing connection, under the lock, inside the caller's
// transaction or savepoint. Channels are looked up (or added) once per writer.
class DigestWriter {
 public:
  static Result<DigestWriter> open(store::Connection& connection);

  // Whether the check has a digest for this completion time.
  Result<bool> has(std::int64_t check_id, std::string_view completed_at);

  // Reads the check's results and keeps their digest for `completed_at`, replacing any.
  Result<void> write(std::int64_t check_id, std::string_view completed_at);

 private:
  DigestWriter() = default;
  Result<std::int64_t> channel_id(std::optional<std::string_view> channel_id,
                                  std::optional<std::string_view> channel_url);

  store::Statement has_;
  store::Statement results_;
  store::Statement find_channel_;
  store::Statement add_channel_;
  store::Statement insert_;
  store::Connection* connection_ = nullptr;
  std::unordered_map<std::string, std::int64_t> channels_;
  std::string key_;  // reused buffer of the channel key
  std::vector<DigestEntry> entries_;
};

}  // namespace korvanta::rank
