#pragma once

#include <optional>
#include <string>

#include "util/error.hpp"

namespace vidlark::platform {

// The system's store of secrets: the Secret Service (through libsecret) on Linux, the
// Credential Manager on Windows. Entries are this application's, found by `key`; `label`
// is what the system's keyring program shows for one. Every failure means that no store
// answered (no session bus, no Secret Service, a locked keyring that was not opened), and
// carries the system's reason.
Status store_secret(const std::string& key, const std::string& label, const std::string& secret);
// nullopt when the store has no entry under `key`.
Result<std::optional<std::string>> lookup_secret(const std::string& key);
// Nothing to remove is no failure.
Status delete_secret(const std::string& key);

}  // namespace vidlark::platform
