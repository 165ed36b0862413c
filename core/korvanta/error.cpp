/*
 * Defines a factory for each AppError kind and the text that the user sees. Only dataforseo sets a
 * nonzero code. missing_credentials carries no detail, since its sentence is fixed in message().
 */
#include "korvanta/error.hpp"

namespace korvanta {

AppError AppError::database(std::string detail) { return {Kind::Database, std::move(detail)}; }
AppError AppError::keychain(std::string detail) { return {Kind::Keychain, std::move(detail)}; }
AppError AppError::network(std::string detail) { return {Kind::Network, std::move(detail)}; }
AppError AppError::invalid_response(std::string detail) {
  return {Kind::InvalidResponse, std::move(detail)};
}
AppError AppError::missing_credentials() { return {Kind::MissingCredentials, {}}; }
AppError AppError::dataforseo(std::int64_t code, std::string message) {
  return {Kind::DataForSeo, std::move(message), code};
}
AppError AppError::message(std::string text) { return {Kind::Message, std::move(text)}; }

std::string AppError::message() const {
  switch (kind_) {
    case Kind::Database:
      return "Database error: " + detail_;
    case Kind::Keychain:
      return "Keychain error: " + detail_;
    case Kind::Network:
      return "Network error: " + detail_;
    case Kind::InvalidResponse:
      return "Invalid response: " + detail_;
    case Kind::MissingCredentials:
      return "DataForSEO credentials are not set. Open Setup to add them.";
    case Kind::DataForSeo:
      // Code 5 with the detail "bad" gives "DataForSEO error 5: bad".
      return "DataForSEO error " + std::to_string(code_) + ": " + detail_;
    case Kind::Message:
      return detail_;
  }
  // Reached only for a Kind value outside the enumerators; the bare detail is returned.
  return detail_;
}

std::string exception_text(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the exception inside an exception_ptr is reached; anything not derived
    // from std::exception gives the fixed text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace korvanta
