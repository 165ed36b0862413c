/*
 * Tests the HTTP layer from both ends: first the plain helpers that vet loopback origins,
 * percent-encode path segments and build Basic authorization, then CurlTransport against a fake
 * service that records each request and plays scripted faults. The fixture builds the fake server
 * before the transport, so the transport is destroyed first. A whole reply comes back as a
 * Result<Response>, where any HTTP status counts as a reply; time-outs, refused or dropped
 * connections, size limits, bad headers and cancellation give Network errors. The last group
 * streams a file from a fake update server into a BodySink piece by piece.
 */
#include "korvanta/http/transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fakes/dataforseo_server.hpp"
#include "fakes/update_server.hpp"
#include "korvanta/http/curl_transport.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace korvanta::http {
namespace {

TEST(LoopbackOrigin, AcceptsOnlyAPlainLoopbackOriginWithAPort) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://[::1]:1", true},
      {"http://localhost:65535", true},
      {"http://127.0.0.1", false},              // no port
      {"http://127.0.0.1:", false},             // empty port
      {"http://127.0.0.1:0", false},            // port 0
      {"http://127.0.0.1:65536", false},        // out of range
      {"http://127.0.0.1:123456", false},       // too long
      {"http://127.0.0.1:80/", false},          // a path, even the root
      {"http://127.0.0.1:80/v3", false},        // a path
      {"http://127.0.0.1:80?x=1", false},       // a query
      {"http://127.0.0.1:80#x", false},         // a fragment
      {"http://127.0.0.1@evil.com", false},     // userinfo trick
      {"http://127.0.0.1:80@evil.com", false},  // userinfo with a port-like part
      {"http://user:pw@127.0.0.1:80", false},   // userinfo before the host
      {"http://127.0.0.1.evil.com:80", false},  // a longer host
      {"http://localhost.evil.com:80", false},  // a longer host
      {"https://evil.com:443", false},          // not loopback
      {"https://127.0.0.1:443", false},         // only the plain test scheme
      {"HTTP://127.0.0.1:80", false},           // scheme as written by the tests only
      {"http://127.0.0.2:80", false},           // another loopback address
      {"http://[::1]", false},                  // no port
      {"http://::1:80", false},                 // unbracketed IPv6
      {" http://127.0.0.1:80", false},          // white space
      {"http://127.0.0.1:80 ", false},          // white space
      {"http://127.0.0.1:+80", false},          // a sign
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto origin = loopback_origin(c.text);
    EXPECT_EQ(origin.has_value(), c.accepted);
    if (origin) {
      // An accepted origin comes back unchanged, so callers can append paths to it directly.
      EXPECT_EQ(*origin, c.text);
    }
  }
}

TEST(PathSegment, KeepsUnreservedCharactersAndEncodesEverythingElse) {
  // Letters, digits and - . _ ~ pass through, while the other bytes tested here become % and two
  // uppercase hex digits, so a slash cannot split the segment and "../x" cannot climb a level.
  EXPECT_EQ(encode_path_segment("12140700-1535-0066-0000-a1b2c3d4e5f6"),
            "12140700-1535-0066-0000-a1b2c3d4e5f6");
  EXPECT_EQ(encode_path_segment("a.b_c~d"), "a.b_c~d");
  EXPECT_EQ(encode_path_segment("../x"), "..%2Fx");
  EXPECT_EQ(encode_path_segment("a/b?c#d e%"), "a%2Fb%3Fc%23d%20e%25");
  // Bytes are encoded one at a time, so a two-byte UTF-8 character gives two escapes.
  EXPECT_EQ(encode_path_segment("\r\n\xC3\xA9"), "%0D%0A%C3%A9");
}

TEST(BasicAuthorization, IsTheBase64OfUserColonPassword) {
  EXPECT_EQ(basic_authorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(base64_encode(""), "");
  // Padding follows the leftover bytes: one byte gives two characters and ==, two give three and
  // =, three give four with no padding.
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
}

class CurlTransportTest : public ::testing::Test {
 protected:
  // Every fixture request carries the credentials the fake server was built with, so a 200 shows
  // they arrived.
  Request get(std::string path) {
    Request request;
    request.method = "GET";
    request.url = server_.origin() + path;
    request.headers.push_back({"Authorization", basic_authorization("login", "secret")});
    return request;
  }

  fakes::DataForSeoServer server_{"login", "secret"};
  // 1500 ms is short enough that the 10 s and 20 s delays used below are sure to outlast it.
  CurlTransport curl_{std::chrono::milliseconds(1500)};
};

TEST_F(CurlTransportTest, RefusesHeadersWithLineBreaksOrNulBeforeSending) {
  // Carriage return, line feed and NUL are refused in a value or in a name, as is an empty name,
  // since any of them could let one header read as two.
  const std::pair<std::string, std::string> bad[] = {
      {"X-Test", "a\r\nInjected: yes"},   {"X-Test", "a\nb"},      {"X-Test", "a\rb"},
      {"X-Test", std::string("a\0b", 3)}, {"X-Te\r\nst", "value"}, {"", "value"},
  };
  for (const auto& [name, value] : bad) {
    SCOPED_TRACE(name + "=" + value);
    Request request = get("/v3/appendix/user_data");
    request.headers.push_back({name, value});
    const auto sent = curl_.send(request);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), AppError::Kind::Network);
  }
  // The server recorded nothing, so each refusal happens before any request goes out.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CurlTransportTest, SendsTheUserAgentAndTheHeadersAndReturnsTheWholeReply) {
  const auto sent = curl_.send(get("/v3/appendix/user_data"));
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(sent->status, 200);
  EXPECT_EQ(sent->content_type, "application/json");
  EXPECT_NE(sent->body.find("\"login\":\"login\""), std::string::npos);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Korvanta/0.1");
  // The header arrives exactly as basic_authorization built it from the fixture's login and
  // secret.
  EXPECT_EQ(requests[0].header("Authorization"), "Basic bG9naW46c2VjcmV0");
  // The request must carry no Expect header at all.
  EXPECT_FALSE(requests[0].header("Expect"));
}

TEST_F(CurlTransportTest, AnyHttpStatusIsAReply) {
  // A 500 still counts as a successful send; reading the status is left to the caller.
  server_.script({fakes::Fault::ServerError});
  const auto sent = curl_.send(get("/v3/appendix/user_data"));
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(sent->status, 500);
}

TEST_F(CurlTransportTest, TimeOutDroppedConnectionAndRefusedConnectionGiveNoReply) {
  server_.set_slow_delay(std::chrono::seconds(10));
  // Faults are played in order: the first request gets the slow reply and the second the dropped
  // connection.
  server_.script({fakes::Fault::Slow, fakes::Fault::Drop});
  {
    SCOPED_TRACE("slow reply");
    const auto sent = curl_.send(get("/v3/appendix/user_data"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), AppError::Kind::Network);
    EXPECT_NE(sent.error().message().find("Timeout"), std::string::npos) << sent.error().message();
  }
  {
    SCOPED_TRACE("dropped connection");
    const auto sent = curl_.send(get("/v3/appendix/user_data"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), AppError::Kind::Network);
  }
  {
    SCOPED_TRACE("nobody listening");
    Request request = get("/");
    // Port 9 on loopback is taken to have no listener, so the connection is refused.
    request.url = "http://127.0.0.1:9/v3/appendix/user_data";
    const auto sent = curl_.send(request);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), AppError::Kind::Network);
  }
}

TEST_F(CurlTransportTest, AReplyBodyOverTheLimitIsANetworkError) {
  struct Case {
    const char* name;
    std::size_t limit;
    fakes::Fault fault;
  };
  const Case cases[] = {
      // Streamed without a length, past the program's own limit.
      {"more than 64 MiB without a length", kMaxReplyBody, fakes::Fault::Oversized},
      // Announced by its length, past a small limit.
      {"a normal reply over a small limit", 100, fakes::Fault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own transport with the case's limit: the first uses kMaxReplyBody
    // against a reply streamed without a length, the second a small limit that the announced
    // length already exceeds.
    CurlTransport limited(std::chrono::seconds(30), c.limit);
    server_.script({c.fault});
    const auto sent = limited.send(get("/v3/appendix/user_data"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind(), AppError::Kind::Network);
    EXPECT_NE(sent.error().message().find("the reply is larger than"), std::string::npos)
        << sent.error().message();
  }
  // A reply within the limit is whole.
  CurlTransport roomy(std::chrono::seconds(30), 4096);
  // With 4096 bytes of room the ordinary reply passes, so the limits, not the faults, caused the
  // refusals above.
  const auto sent = roomy.send(get("/v3/appendix/user_data"));
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(sent->status, 200);
}

TEST_F(CurlTransportTest, A401ComesBackAtItsStatusWithoutWaitingForTheBody) {
  // The body would come long after the time-out.
  server_.set_slow_delay(std::chrono::seconds(20));
  server_.script({fakes::Fault::SlowUnauthorized});
  const auto sent = curl_.send(get("/v3/appendix/user_data"));
  ASSERT_TRUE(sent) << sent.error().message();
  // The status comes back with an empty body, although the body would only follow after the 20 s
  // delay.
  EXPECT_EQ(sent->status, 401);
  EXPECT_TRUE(sent->body.empty());
  // The next request is answered as usual.
  const auto next = curl_.send(get("/v3/appendix/user_data"));
  ASSERT_TRUE(next) << next.error().message();
  // The stalled reply leaves the transport usable: the next request still gets a 200.
  EXPECT_EQ(next->status, 200);
}

TEST_F(CurlTransportTest, RequestsOneAfterAnotherShareOneConnection) {
  for (int i = 0; i < 5; ++i) {
    const auto sent = curl_.send(get("/v3/appendix/user_data"));
    ASSERT_TRUE(sent) << sent.error().message();
    EXPECT_EQ(sent->status, 200);
  }
  EXPECT_EQ(server_.requests().size(), 5u);
  // Five requests over a single accepted connection show that the connection is kept and reused
  // between sends.
  EXPECT_EQ(server_.accepted_connections(), 1u);
}

TEST_F(CurlTransportTest, CancelEndsARequestInFlightAndRefusesLaterOnes) {
  // Neither the reply nor the time-out would come before the test's own limit.
  server_.set_slow_delay(std::chrono::seconds(60));
  server_.script({fakes::Fault::Slow});
  CurlTransport patient(std::chrono::seconds(120));
  // Starting from a different error text ensures the checks below see the sender thread's own
  // result.
  Result<Response> in_flight = unexpected(AppError::network("not sent"));
  std::thread sender([&] { in_flight = patient.send(get("/v3/appendix/user_data")); });
  while (server_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Waiting until the server has recorded the request makes the cancel land while the send is in
  // flight, not before it starts.
  patient.cancel();
  sender.join();
  ASSERT_FALSE(in_flight);
  EXPECT_EQ(in_flight.error().kind(), AppError::Kind::Network);
  EXPECT_EQ(in_flight.error().message(), "Network error: the request was cancelled");

  // Cancellation sticks: a later send fails at once with the same message and never reaches the
  // server, whose count stays at one.
  const auto later = patient.send(get("/v3/appendix/user_data"));
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message(), "Network error: the request was cancelled");
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
}  // namespace korvanta::http

namespace korvanta::http {
namespace {

// Keeps what a streamed reply hands over, and may stop it after a number of bytes.
class RecordingSink final : public BodySink {
 public:
  // Records the status and the announced length, and always agrees to take the body.
  bool start(long status, std::optional<std::uint64_t> length) override {
    ++starts;
    started_status = status;
    announced = length;
    return true;
  }
  // Appends each piece and asks to stop once the body holds stop_after bytes or more; with no
  // limit set it keeps going.
  bool write(std::string_view piece) override {
    body.append(piece);
    ++pieces;
    return !stop_after || body.size() < *stop_after;
  }

  int starts = 0;
  long started_status = 0;
  std::optional<std::uint64_t> announced;
  std::string body;
  int pieces = 0;
  // When set, write returns false on the piece that brings the body to this size, which with 1 is
  // the very first piece.
  std::optional<std::size_t> stop_after;
};

TEST(CurlTransportStream, HandsOnABodyLargerThanTheWholeReplyLimitPieceByPiece) {
  const std::string content(300'000, 'x');
  support::TempDir dir;
  support::write_text_file(dir / "package", content);
  fakes::UpdateServer server(dir.path());
  // The 1000-byte limit holds only for whole replies; streaming the 300000-byte file must still
  // succeed.
  CurlTransport transport(std::chrono::seconds(10), 1000);  // whole replies: 1000 bytes at most
  Request request;
  request.method = "GET";
  request.url = server.origin() + "/package";
  RecordingSink sink;
  const auto status = transport.stream(request, sink);
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_EQ(*status, 200);
  EXPECT_EQ(sink.starts, 1);
  EXPECT_EQ(sink.announced, content.size());
  EXPECT_EQ(sink.body, content);
  // More than one piece shows the body is handed on as it arrives, not gathered first.
  EXPECT_GT(sink.pieces, 1);

  // A reply with an error status starts the sink with that status and its body.
  request.url = server.origin() + "/missing";
  RecordingSink missing;
  const auto missing_status = transport.stream(request, missing);
  ASSERT_TRUE(missing_status.has_value());
  // An error status is returned as a value, and the sink is started with that status too.
  EXPECT_EQ(*missing_status, 404);
  EXPECT_EQ(missing.started_status, 404);

  // A sink that stops ends the transfer with a network error.
  request.url = server.origin() + "/package";
  RecordingSink stopping;
  // With stop_after at 1 the first write already returns false, so the transfer ends after one
  // piece.
  stopping.stop_after = 1;
  const auto stopped = transport.stream(request, stopping);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message(), "Network error: the transfer was stopped");
  EXPECT_LT(stopping.body.size(), content.size());
}

}  // namespace
}  // namespace korvanta::http
