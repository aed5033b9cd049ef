#pragma once

// The proxy's password is kept out of settings.json: the file holds the proxy address
// without it and a key, and the password lives in the system's secret store under that key
// (platform/secret_store.hpp). Where no store answers, it is kept in this process only, for
// this run, and never written anywhere.
//
// A key names one password for good: a changed password gets a new key (and the old entry
// is removed), so a password read once under a key is never stale, also when another
// process changed the settings since.

#include <optional>
#include <string>
#include <string_view>

namespace vidlark::storage {

struct ProxyParts {
  std::string address;   // "http://alice@127.0.0.1:3128": all but the password
  std::string password;  // "" when there is none
};

// Splits "scheme://user:password@host…"; an address without a password comes back whole.
ProxyParts split_proxy_password(std::string_view proxy);
// Puts the password back after the user name; an address without a user name (edited by
// hand) or an empty password leaves `address` as it is.
std::string join_proxy_password(std::string_view address, std::string_view password);

enum class PasswordKeeping {
  None,         // the proxy has no password
  SecretStore,  // in the system's secret store
  ThisRun,      // no secret store answered: in memory until the application ends
  Lost,         // settings.json names a key that no store has (kept for an earlier run only)
};

// The password kept under `key`, from this run's memory or else from the secret store.
std::optional<std::string> kept_password(const std::string& key);
PasswordKeeping keeping_of(const std::string& key);

// Keeps `password` under a fresh key and answers that key: in the secret store when one
// answers, else in this run's memory.
std::string keep_password(const std::string& password, std::string_view proxy_address);
// Removes what is kept under `key`, from memory and from the store.
void forget_password(const std::string& key);

namespace detail {
// What a new run finds: nothing in memory (the secret store keeps its entries).
void forget_this_runs_passwords();
}  // namespace detail

}  // namespace vidlark::storage
