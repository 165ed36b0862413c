// The DataForSEO login and the Anthropic key. These commands touch only the credential
// store, never the database.

#include "korvanta/commands/handlers.hpp"
#include "korvanta/commands/reply.hpp"
#include "korvanta/secrets/secrets.hpp"
#include "korvanta/util/text.hpp"

namespace korvanta::commands {

Answer save_credentials(Context& context, Inputs& in) {
  auto login = in.get<std::string>("login");
  auto password = in.get<std::string>("password");
  if (in.refusal()) return refused(in);
  // The login loses its surrounding white space; the password is kept exactly as sent.
  const std::string_view trimmed = util::trim_white_space(login);
  if (trimmed.empty() || password.empty()) {
    return reply_error(AppError::message("Login and password are required"));
  }
  return reply(secrets::save_credentials_entry(
      context.secrets, secrets::Credentials{std::string(trimmed), std::move(password)}));
}

Answer has_credentials(Context& context, Inputs&) {
  auto loaded = secrets::load_credentials(context.secrets);
  if (loaded) return reply_value(true);
  if (loaded.error().is_missing_credentials()) return reply_value(false);
  return reply_error(loaded.error());
}

Answer clear_credentials(Context& context, Inputs&) {
  return reply(secrets::delete_secret(context.secrets.dataforseo));
}

Answer has_anthropic_key(Context& context, Inputs&) {
  auto key = secrets::get_secret(context.secrets.anthropic);
  if (!key) return reply_error(key.error());
  return reply_value(key->has_value());
}

Answer clear_anthropic_key(Context& context, Inputs&) {
  return reply(secrets::delete_secret(context.secrets.anthropic));
}

}  // namespace korvanta::commands
