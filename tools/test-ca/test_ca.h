#pragma once

#include <string>
#include <vector>

namespace ravonde::testing {

// Certificates for TLS tests: a throw-away certification authority and server certificates
// signed by it, so that clients verify the peer exactly as they would on the internet, trusting
// only this authority. Keys are EC P-256; certificates are valid from an hour ago for 30 days.
// Failures throw std::runtime_error.

// A certificate and its private key, both PEM-encoded.
struct PemPair {
  std::string certificate;
  std::string privateKey;
};

// A new self-signed authority that may sign server certificates.
PemPair MakeTestCa(const std::string& commonName);

// A server certificate signed by ca, valid for the given IP addresses and host names (its
// SubjectAltName entries).
PemPair IssueServerCert(const PemPair& ca, const std::vector<std::string>& ipAddresses,
                        const std::vector<std::string>& hostNames = {});

}  // namespace ravonde::testing
