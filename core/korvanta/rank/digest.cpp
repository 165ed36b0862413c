/*
 * Turns a done check's results into a short byte digest and stores it. `write` reads the results
 * in rank order, maps each result's channel to the id of a `result_channels` row (adding the row
 * when the key is new) and hashes each video id, then encodes the entries and puts them in
 * `check_digests`. `encode_digest` and `decode_digest` are inverse over a version byte followed,
 * per entry, by two LEB128 numbers and a four-byte hash. A `DigestWriter` prepares its statements
 * once at `open` and caches channel ids, so one writer reused for many checks looks up each
 * channel key in the database at most once.
 */
#include "korvanta/rank/digest.hpp"

#include "korvanta/rank/ownership.hpp"

namespace korvanta::rank {

namespace {

// `decode_digest` refuses any other first byte, so a change of the entry layout needs a new value
// here.
constexpr std::byte kDigestVersion{1};

// Seven bits per byte, lowest first, the high bit set on every byte but the last: 300 becomes 0xAC
// then 0x02, a value under 128 takes one byte and the largest one takes ten.
void put_number(std::vector<std::byte>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::byte>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::byte>(value));
}

// Reads at most ten bytes, shifts 0 to 63. False when the bytes end before a byte without the high
// bit, or when all ten bytes carry it. `at` is left past whatever was read.
bool get_number(std::span<const std::byte> bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= bytes.size()) return false;
    const auto byte = std::to_integer<std::uint64_t>(bytes[at++]);
    value |= (byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

std::uint32_t video_hash(std::string_view video_id) {
  std::uint32_t hash = 2166136261U;
  for (const char c : video_id) {
    // The byte is taken as unsigned so that a char above 0x7f hashes the same whether plain char
    // is signed or not.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  return hash;
}

std::vector<std::byte> encode_digest(std::span<const DigestEntry> entries) {
  std::vector<std::byte> out;
  // Only a capacity hint: one version byte plus about eight bytes per entry (short rank, short
  // channel id, four hash bytes).
  out.reserve(1 + entries.size() * 8);
  out.push_back(kDigestVersion);
  for (const DigestEntry& entry : entries) {
    // Ranks are never negative in stored results; a negative one is kept exactly all the
    // same, as the large unsigned number of its bits.
    put_number(out, static_cast<std::uint64_t>(entry.rank));
    put_number(out, static_cast<std::uint64_t>(entry.channel));
    for (int shift = 0; shift < 32; shift += 8) {
      out.push_back(static_cast<std::byte>((entry.video >> shift) & 0xff));
    }
  }
  return out;
}

bool decode_digest(std::span<const std::byte> bytes, std::vector<DigestEntry>& out) {
  out.clear();
  // An empty span, or a version byte alone, differ in outcome: the first is refused, the second
  // decodes to no entries.
  if (bytes.empty() || bytes[0] != kDigestVersion) return false;
  std::size_t at = 1;
  while (at < bytes.size()) {
    std::uint64_t rank = 0;
    std::uint64_t channel = 0;
    if (!get_number(bytes, at, rank) || !get_number(bytes, at, channel)) return false;
    // A digest cut short inside an entry's four hash bytes is refused rather than read past its
    // end.
    if (bytes.size() - at < 4) return false;
    std::uint32_t video = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      video |= std::to_integer<std::uint32_t>(bytes[at++]) << shift;
    }
    // Casting back to signed restores a negative rank that `encode_digest` wrote as its bits.
    out.push_back(DigestEntry{static_cast<std::int64_t>(rank), static_cast<std::int64_t>(channel),
                              video});
  }
  return true;
}

// Any failed prepare answers its error and drops the partly built writer. The writer keeps a
// pointer to `connection`, which therefore has to outlive it.
Result<DigestWriter> DigestWriter::open(store::Connection& connection) {
  DigestWriter writer;
  writer.connection_ = &connection;
  auto has = connection.prepare(
      "SELECT 1 FROM check_digests WHERE check_id = ?1 AND completed_at = ?2");
  if (!has) return unexpected(std::move(has).error());
  writer.has_ = std::move(*has);
  auto results = connection.prepare(
      "SELECT rank, video_id, channel_id, channel_url FROM check_items WHERE check_id = ?1 "
      "ORDER BY rank");
  if (!results) return unexpected(std::move(results).error());
  writer.results_ = std::move(*results);
  auto find = connection.prepare("SELECT id FROM result_channels WHERE key = ?1");
  if (!find) return unexpected(std::move(find).error());
  writer.find_channel_ = std::move(*find);
  auto add = connection.prepare(
      "INSERT INTO result_channels (key, channel_id, channel_url) VALUES (?1, ?2, ?3)");
  if (!add) return unexpected(std::move(add).error());
  writer.add_channel_ = std::move(*add);
  auto insert = connection.prepare(
      "INSERT OR REPLACE INTO check_digests (check_id, completed_at, results) "
      "VALUES (?1, ?2, ?3)");
  if (!insert) return unexpected(std::move(insert).error());
  writer.insert_ = std::move(*insert);
  return writer;
}

Result<bool> DigestWriter::has(std::int64_t check_id, std::string_view completed_at) {
  // Reset before binding and again after the step, so the statement is not left running between
  // calls.
  has_.reset();
  if (auto bound = has_.bind_all(check_id, completed_at); !bound) {
    return unexpected(std::move(bound).error());
  }
  auto found = has_.step();
  has_.reset();
  return found;
}

Result<std::int64_t> DigestWriter::channel_id(std::optional<std::string_view> channel_id,
                                              std::optional<std::string_view> channel_url) {
  // `channel_key` fills the reused `key_` buffer; the map is checked first, then the table, and
  // only then is a row added.
  channel_key(channel_id, channel_url, key_);
  if (auto known = channels_.find(key_); known != channels_.end()) return known->second;
  find_channel_.reset();
  if (auto bound = find_channel_.bind(1, key_); !bound) return unexpected(std::move(bound).error());
  auto found = find_channel_.step();
  if (!found) return unexpected(std::move(found).error());
  std::int64_t id = 0;
  if (*found) {
    id = find_channel_.row().int64(0);
    // `find_channel_` is reset before `add_channel_` runs, so its read is finished before the
    // insert.
    find_channel_.reset();
  } else {
    find_channel_.reset();
    add_channel_.reset();
    if (auto bound = add_channel_.bind_all(key_, channel_id, channel_url); !bound) {
      return unexpected(std::move(bound).error());
    }
    if (auto added = add_channel_.run(); !added) return unexpected(std::move(added).error());
    // The new row's id, read at once from the same connection before anything else inserts.
    id = connection_->last_insert_rowid();
  }
  // Found and added ids alike are cached, so later results of the same channel run no SQL.
  channels_.emplace(key_, id);
  return id;
}

Result<void> DigestWriter::write(std::int64_t check_id, std::string_view completed_at) {
  // `entries_` is a reused buffer; a failure part way returns before the insert and leaves any
  // earlier digest row of this check as it was.
  entries_.clear();
  results_.reset();
  if (auto bound = results_.bind(1, check_id); !bound) return bound;
  while (true) {
    auto has_row = results_.step();
    if (!has_row) return unexpected(std::move(has_row).error());
    if (!*has_row) break;
    const store::Row row = results_.row();
    DigestEntry entry;
    entry.rank = row.int64(0);
    entry.video = video_hash(row.text_view(1));
    const auto channel = channel_id(row.optional_text_view(2), row.optional_text_view(3));
    // `Row` records a failed read instead of answering one, so it is checked after the values were
    // taken.
    if (row.failure()) return unexpected(*row.failure());
    if (!channel) return unexpected(channel.error());
    entry.channel = *channel;
    entries_.push_back(entry);
  }
  results_.reset();
  // Example: results at ranks 1 and 2 give one version byte then two entries, each at least six
  // bytes.
  const std::vector<std::byte> bytes = encode_digest(entries_);
  insert_.reset();
  if (auto bound = insert_.bind_all(check_id, completed_at, std::span<const std::byte>(bytes));
      !bound) {
    return bound;
  }
  return insert_.run();
}

}  // namespace korvanta::rank
