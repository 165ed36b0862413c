/*
 * Implements the Value lookups that convert between its integer and float forms, find an object
 * member by key, and test every nested number for finiteness.
 */
#include "korvanta/json/value.hpp"

#include <cmath>
#include <limits>

namespace korvanta::json {

bool Value::get_int64(std::int64_t& out) const {
  if (const auto* i = std::get_if<std::int64_t>(&data_)) {
    out = *i;
    return true;
  }
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    // 9223372036854775808 (2^63) has no signed form. It is refused, and out is left untouched.
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(*u);
    return true;
  }
  return false;
}

bool Value::get_double(double& out) const {
  if (const auto* d = std::get_if<double>(&data_)) {
    out = *d;
    return true;
  }
  if (const auto* i = std::get_if<std::int64_t>(&data_)) {
    out = static_cast<double>(*i);
    return true;
  }
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) {
    // Above 2^53 the nearest double may differ from the integer.
    out = static_cast<double>(*u);
    return true;
  }
  return false;
}

const Value* Value::find(std::string_view key) const {
  const auto* object = as_object();
  if (object == nullptr) return nullptr;
  // The map compares whole std::string keys, so the view is copied into one for the search.
  auto it = object->find(std::string(key));
  return it == object->end() ? nullptr : &it->second;
}

// A double is tested directly. Arrays and objects are searched to any depth, and every other kind
// is finite.
bool is_finite_value(const Value& value) {
  if (const auto* d = std::get_if<double>(&value.data())) return std::isfinite(*d);
  if (const auto* array = value.as_array()) {
    for (const auto& element : *array) {
      if (!is_finite_value(element)) return false;
    }
  }
  if (const auto* object = value.as_object()) {
    for (const auto& [key, member] : *object) {
      if (!is_finite_value(member)) return false;
    }
  }
  return true;
}

}  // namespace korvanta::json
