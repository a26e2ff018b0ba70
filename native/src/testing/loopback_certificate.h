// A self-signed certificate for 127.0.0.1, made at test time with the
// openssl program, for loopback TLS servers (cpp-httplib's SSLServer) and the
// clients that trust it as their only CA.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace ravo::testing {

struct LoopbackCertificate {
  std::string cert_file;  // PEM; also the CA file of the client
  std::string key_file;   // PEM, unencrypted
};

// Writes cert.pem and key.pem into `dir` (valid for one day).
Result<LoopbackCertificate> make_loopback_certificate(const std::filesystem::path& dir);

}  // namespace ravo::testing
