/*
 * Performs a blocking HTTP GET and streams the body to a sink, following redirects itself so that
 * each address passes check_update_url before it is requested. The sink sees only the final
 * response: start once with status and length, then chunk for each piece read. An error from the
 * policy, the transport or the sink ends the fetch. The status is returned without being judged,
 * so a 404 also reaches the sink and counts as a result here.
 */
#include "shell/plugins/updater/http_fetch.hpp"

#include <libsoup/soup.h>

#include <array>

#include "shell/plugins/updater/url_policy.hpp"

namespace tavro::shell::plugins {

namespace {

// Other 3xx codes, such as 304, are handed to the sink as ordinary responses.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<std::string> redirect_target(SoupMessage* message) {
  const char* location =
      soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
  if (!location) return make_error("a redirect without a Location header");
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) target = g_uri_parse_relative(
      soup_message_get_uri(message), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
  if (!target) return make_error(std::string("a redirect to an invalid URL: ") + error->message);
  g_autofree char* text = g_uri_to_string(target);
  return std::string(text);
}

}  // namespace

Result<unsigned> http_get(const std::string& first_url, const std::vector<HttpHeader>& headers,
                          const FetchOptions& options, const BodySink& sink) {
  g_autoptr(SoupSession) session = soup_session_new_with_options(
      "timeout", options.timeout_seconds, "idle-timeout", options.timeout_seconds, "user-agent",
      "Tavro-updater", nullptr);
  // Without the decoder no compression is asked for, so the declared length and
  // the bytes handed to the sink count the same thing.
  soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);

  std::string url = first_url;
  for (unsigned hop = 0;; ++hop) {
    TRY(check_update_url(url));
    g_autoptr(SoupMessage) message = soup_message_new(SOUP_METHOD_GET, url.c_str());
    if (!message) return make_error("invalid URL `" + url + "`");
    // Otherwise libsoup would follow redirects on its own, and their targets would skip the check
    // at the top of the loop.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* request_headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : headers)
      soup_message_headers_replace(request_headers, name.c_str(), value.c_str());

    g_autoptr(GError) error = nullptr;
    g_autoptr(GInputStream) body = soup_session_send(session, message, nullptr, &error);
    if (!body) return make_error(error->message);
    unsigned status = soup_message_get_status(message);

    if (is_redirect(status)) {
      g_input_stream_close(body, nullptr, nullptr);
      // hop counts the redirects already followed. With max_redirects 2, two are followed and a
      // third fails, so at most three requests are sent.
      if (hop >= options.max_redirects) return make_error("too many redirects");
      url = TRY(redirect_target(message));
      continue;
    }

    SoupMessageHeaders* response_headers = soup_message_get_response_headers(message);
    // Stays empty when the server declares no length, for example with chunked encoding.
    std::optional<std::uint64_t> length;
    if (soup_message_headers_get_encoding(response_headers) == SOUP_ENCODING_CONTENT_LENGTH)
      length =
          static_cast<std::uint64_t>(soup_message_headers_get_content_length(response_headers));
    TRY(sink.start(status, length));

    std::array<std::uint8_t, 64 * 1024> buffer{};
    for (;;) {
      // A read may return fewer bytes than the buffer holds, so only n are passed on; 0 marks the
      // end of the body. The buffer is reused, so a chunk's bytes hold only until the sink
      // returns.
      gssize n = g_input_stream_read(body, buffer.data(), buffer.size(), nullptr, &error);
      if (n < 0) return make_error(error->message);
      if (n == 0) break;
      TRY(sink.chunk({buffer.data(), static_cast<std::size_t>(n)}));
    }
    g_input_stream_close(body, nullptr, nullptr);
    return status;
  }
}

}  // namespace tavro::shell::plugins
