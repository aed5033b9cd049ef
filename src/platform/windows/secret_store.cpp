#include "platform/secret_store.hpp"

#include <windows.h>
// wincred.h needs windows.h before it.
#include <wincred.h>

#include "config/identity.hpp"
#include "platform/windows/wide.hpp"

namespace vidlark::platform {
namespace {

// "app.vidlark.desktop/<key>": the application's entries among the user's generic ones.
std::wstring target_name(const std::string& key) {
  return windows::widen(std::string(kAppIdentifier) + "/" + key);
}

std::unexpected<Error> last_error() {
  return fail_os(static_cast<int>(GetLastError()));
}

}  // namespace

Status store_secret(const std::string& key, const std::string& label, const std::string& secret) {
  std::wstring target = target_name(key);
  std::wstring comment = windows::widen(label);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.Comment = comment.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob =
      reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));  // read only by CredWriteW
  // Kept for this user on this computer only: a roaming profile does not carry it along.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) return last_error();
  return {};
}

Result<std::optional<std::string>> lookup_secret(const std::string& key) {
  PCREDENTIALW found = nullptr;
  if (!CredReadW(target_name(key).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    if (GetLastError() == ERROR_NOT_FOUND) return std::optional<std::string>{};
    return last_error();
  }
  std::string secret(reinterpret_cast<const char*>(found->CredentialBlob),
                     found->CredentialBlobSize);
  SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
  CredFree(found);
  return std::optional<std::string>(std::move(secret));
}

Status delete_secret(const std::string& key) {
  if (!CredDeleteW(target_name(key).c_str(), CRED_TYPE_GENERIC, 0) &&
      GetLastError() != ERROR_NOT_FOUND)
    return last_error();
  return {};
}

}  // namespace vidlark::platform
