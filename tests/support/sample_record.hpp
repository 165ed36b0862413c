/*
 * Registers Sample, its nested Item and two enumerations with the JSON layer: each describe
 * overload, picked by its Tag argument, maps JSON names to members or enumerators.
 */
#pragma once

// A record that holds one member of every kind the JSON layer knows, shared by the
// record tests and the fuzz target.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvanta/json/record.hpp"

namespace korvanta::support {

using json::Tag;

enum class Mode { Standard, Live };
constexpr auto describe(Tag<Mode>) {
  return json::enumeration<Mode>("Mode", {{Mode::Standard, "standard"}, {Mode::Live, "live"}});
}

enum class Only { One };
// An enumeration with a single named value, "one".
constexpr auto describe(Tag<Only>) { return json::enumeration<Only>("Only", {{Only::One, "one"}}); }

struct Item {
  std::string title;
  std::optional<std::int64_t> rank;
  // Memberwise equality over title and rank lets tests compare an Item that was read with an
  // expected one.
  friend bool operator==(const Item&, const Item&) = default;
};
constexpr auto describe(Tag<Item>) {
  return json::record<Item>("Item", json::field("title", &Item::title),
                            json::field("rank", &Item::rank));
}

struct Sample {
  std::string name;
  bool live = false;
  std::int64_t views = 0;
  std::uint64_t count = 0;
  // Unsigned 32-bit, narrower than the 64 bits of count.
  std::uint32_t location = 0;
  double cost_usd = 0;
  std::optional<std::string> note;
  std::vector<Item> items;
  Mode mode = Mode::Standard;
  json::Value raw;
  // Starts as one element, "default"; it is the only member described with json::defaulted instead
  // of json::field.
  std::vector<std::string> tags = {"default"};
  // Equality covers all eleven members, raw and tags included.
  friend bool operator==(const Sample&, const Sample&) = default;
};
constexpr auto describe(Tag<Sample>) {
  return json::record<Sample>(
      "Sample", json::field("name", &Sample::name), json::field("live", &Sample::live),
      json::field("views", &Sample::views), json::field("count", &Sample::count),
      json::field("location", &Sample::location), json::field("cost_usd", &Sample::cost_usd),
      json::field("note", &Sample::note), json::field("items", &Sample::items),
      json::field("mode", &Sample::mode), json::field("raw", &Sample::raw),
      json::defaulted("tags", &Sample::tags));
}

}  // namespace korvanta::support
