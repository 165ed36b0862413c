#pragma once

// How hard a keyword is to rank for, from its top ten live YouTube results: how many
// titles already target it, how many channels share the results, how popular they are,
// how old, and how many are Shorts. A score from 0 to 100 and its label.

#include <chrono>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvanta/records/exploration.hpp"
#include "korvanta/records/youtube.hpp"

namespace korvanta::research {

inline constexpr std::size_t kDifficultySample = 10;

records::Difficulty compute_difficulty(std::string_view keyword,
                                       const std::vector<records::YoutubeResult>& results,
                                       std::chrono::system_clock::time_point now);

// Adds each result's channel key: its channel id, else its channel name, else its own
// video id, so a result without channel information counts as a channel of its own.
void unique_channel_keys(std::span<const records::YoutubeResult> sample,
                         std::set<std::string>& keys);

// "Easy" below 30, "Medium" below 60, "Hard" from 60.
std::string_view difficulty_label(std::int64_t score);

// A result's `timestamp`: "2024-05-01 10:00:00 +02:00", the same with "+0200", the time
// written "10-00-00" (with "+02:00"), or RFC 3339; none for anything else.
std::optional<std::chrono::system_clock::time_point> parse_result_timestamp(std::string_view text);

}  // namespace korvanta::research
