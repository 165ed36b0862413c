#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace korvanta::json {

// An arbitrary JSON value, for members that keep whatever a remote reply holds and for
// request bodies assembled from keys and values. Object members are kept in ascending
// byte order of their keys, which is also the order in which they are written.
class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value>;  // std::string orders bytes as unsigned

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::int64_t i) : data_(i) {}
  Value(int i) : data_(static_cast<std::int64_t>(i)) {}
  Value(std::uint64_t u) : data_(u) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
  bool is_bool() const { return std::holds_alternative<bool>(data_); }
  // A number written without fraction or exponent that fits 64 bits.
  bool is_integer() const {
    return std::holds_alternative<std::int64_t>(data_) ||
           std::holds_alternative<std::uint64_t>(data_);
  }
  bool is_number() const { return is_integer() || std::holds_alternative<double>(data_); }
  bool is_string() const { return std::holds_alternative<std::string>(data_); }
  bool is_array() const { return std::holds_alternative<Array>(data_); }
  bool is_object() const { return std::holds_alternative<Object>(data_); }

  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }
  // The value as a signed integer when it is an integer within the signed range.
  bool get_int64(std::int64_t& out) const;
  // The value as a float when it is any number.
  bool get_double(double& out) const;

  // The member under `key` of an object, or nullptr.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

  using Data = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string,
                            Array, Object>;
  const Data& data() const { return data_; }

 private:
  Data data_{nullptr};
};

// Whether every number held, at any depth, is finite.
bool is_finite_value(const Value& value);

}  // namespace korvanta::json
