#include "support/https_server.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/platform.hpp"

namespace vidlark::testing {
namespace {

struct KeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed RSA certificate for 127.0.0.1, valid for a day. Not P-256: Wine's check of
// an ECDSA signature now and then calls a good one invalid (Schannel's chain error 0x8).
KeyAndCert make_certificate() {
  KeyAndCert made;
  made.key = EVP_RSA_gen(2048);
  check(made.key != nullptr, "key");
  made.cert = X509_new();
  X509_set_version(made.cert, 2);
  // Certificates made by parallel test processes share their subject; an unseeded rand()
  // gave them one serial too, which certificate caches such as Schannel's cannot tell apart.
  BIGNUM* serial = BN_new();
  check(serial != nullptr && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ODD) == 1,
        "serial");
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(made.cert));
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(made.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(made.cert), 86400);
  X509_set_pubkey(made.cert, made.key);
  X509_NAME* name = X509_get_subject_name(made.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(made.cert, name);
  add_extension(made.cert, NID_basic_constraints, "critical,CA:TRUE");
  // Schannel (libcurl on Windows) matches a host only against DNS names, even an address.
  add_extension(made.cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:127.0.0.1");
  add_extension(made.cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  check(X509_sign(made.cert, made.key, EVP_sha256()) > 0, "signature");
  return made;
}

void write_pem(const std::filesystem::path& path, X509* cert) {
  BIO* memory = BIO_new(BIO_s_mem());
  check(memory != nullptr && PEM_write_bio_X509(memory, cert) == 1, "pem");
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory, &data);
  std::ofstream(path, std::ios::binary).write(data, size);
  BIO_free(memory);
}

}  // namespace

TestServer::TestServer(Scheme scheme) : scheme_(scheme) {
  folder_ =
      std::filesystem::temp_directory_path() / ("vidlark-server-" + platform::random_uuid_v4());
  std::filesystem::create_directories(folder_);
  if (scheme_ == Scheme::Https) {
    const KeyAndCert made = make_certificate();
    ca_file_ = folder_ / "ca.pem";
    write_pem(ca_file_, made.cert);
    server_ = std::make_unique<httplib::SSLServer>(made.cert, made.key);
    X509_free(made.cert);
    EVP_PKEY_free(made.key);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->set_logger([this](const httplib::Request& request, const httplib::Response&) {
    std::lock_guard lock(mutex_);
    ++counts_[request.path];
    last_headers_[request.path] = request.headers;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  check(port_ > 0, "bind");
}

TestServer::~TestServer() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// A stop that comes before the thread is listening would find nothing to shut down, and the
// thread would then wait in accept for good: the server is running once start returns.
void TestServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestServer::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::origin() const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_);
}

int TestServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

int TestServer::total_requests() const {
  std::lock_guard lock(mutex_);
  int total = 0;
  for (const auto& [path, count] : counts_) total += count;
  return total;
}

std::string TestServer::last_header(const std::string& path, const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = last_headers_.find(path);
  if (found == last_headers_.end()) return "";
  const auto header = found->second.find(name);
  return header == found->second.end() ? "" : header->second;
}

}  // namespace vidlark::testing
