#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include "config/identity.hpp"

namespace vidlark::platform {
namespace {

// The schema names the application, so its entries never meet another program's.
const SecretSchema* schema() {
  static const std::string name = std::string(kAppIdentifier) + ".Secret";
  static const SecretSchema value = [] {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
  }();
  return &value;
}

std::unexpected<Error> failure(GError* error) {
  std::string message = error && error->message ? error->message : "Secret Service error";
  g_clear_error(&error);
  return fail(std::move(message));
}

}  // namespace

Status store_secret(const std::string& key, const std::string& label, const std::string& secret) {
  GError* error = nullptr;
  if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  secret.c_str(), nullptr, &error, "key", key.c_str(), nullptr))
    return failure(error);
  return {};
}

Result<std::optional<std::string>> lookup_secret(const std::string& key) {
  GError* error = nullptr;
  gchar* found =
      secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
  if (error) return failure(error);
  if (!found) return std::optional<std::string>{};
  std::string secret(found);
  secret_password_free(found);  // wipes the copy libsecret made
  return std::optional<std::string>(std::move(secret));
}

Status delete_secret(const std::string& key) {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
  if (error) return failure(error);
  return {};
}

}  // namespace vidlark::platform
