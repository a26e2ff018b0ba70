/*
 * Runs openssl to write a key and a self-signed certificate, then returns both paths.
 */
#include "testing/loopback_certificate.h"

#include "testing/run_binary.h"

namespace ravo::testing {

Result<LoopbackCertificate> make_loopback_certificate(const std::filesystem::path& dir) {
  LoopbackCertificate made{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  auto run = run_binary({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         made.key_file, "-out", made.cert_file, "-days", "1", "-subj",
                         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (!run.ok()) return Error(run.error());
  // The program can start and still fail, so both a normal exit and status 0 are required.
  if (!run->exited() || run->exit_code() != 0) {
    return Error("openssl could not make the loopback certificate");
  }
  return made;
}

}  // namespace ravo::testing
