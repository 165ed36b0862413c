/*
 * Builds the two Anthropic requests and decodes their replies. Each request function fills an
 * http::Request with the key and API-version headers, then returns whatever the access's transport
 * returns for it, error included. read_body parses a response's body as one JSON document.
 */
#include "korvanta/anthropic/client.hpp"

#include "korvanta/json/reader.hpp"
#include "korvanta/json/writer.hpp"

namespace korvanta::anthropic {

Result<http::Response> get_default_model(const Access& access, std::string_view key) {
  http::Request request;
  request.method = "GET";
  // The URL is the origin, the models path, a slash and the default model's id, so this GET asks
  // about that single model.
  request.url = access.origin + std::string(kModelsPath) + "/" + std::string(kDefaultModel);
  request.headers.push_back({"x-api-key", std::string(key)});
  request.headers.push_back({"anthropic-version", std::string(kApiVersion)});
  return access.transport.send(request);
}

Result<http::Response> post_message(const Access& access, std::string_view key,
                                    const json::Value& body) {
  http::Request request;
  request.method = "POST";
  request.url = access.origin + std::string(kMessagesPath);
  request.headers.push_back({"x-api-key", std::string(key)});
  request.headers.push_back({"anthropic-version", std::string(kApiVersion)});
  request.headers.push_back({"anthropic-beta", std::string(kBetaFeatures)});
  request.headers.push_back({"Content-Type", "application/json"});
  // The body is serialised into request.body before sending, matching the Content-Type header
  // above.
  json::write_value(request.body, body);
  return access.transport.send(request);
}

Result<json::Value> read_body(const http::Response& response) {
  json::Value value;
  json::ReadError error;
  if (!json::read_value_document(response.body, value, error)) {
    // A body that is not one whole JSON document becomes a network error that carries the reader's
    // text.
    return unexpected(AppError::network("error decoding response body: " + error.text()));
  }
  return value;
}

}  // namespace korvanta::anthropic
