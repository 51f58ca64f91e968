/*
 * Builds short-lived X.509 certificates with OpenSSL and hands them out as PEM text. Both public
 * functions make a fresh key, fill in an unsigned certificate, set its issuer, add extensions and
 * sign last, because the signature covers everything before it. The authority signs with its own
 * key, while a server certificate is signed with the key read back from the authority's PEM pair.
 * OpenSSL objects sit in owning pointers, so a failed check can throw at any step without leaking
 * them.
 */
#include "test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace ravonde::testing {
namespace {

// The free function is a template argument, so the owning pointers need no function pointer at run
// time.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// The BIO reads the string's memory in place, so pem must outlive it.
BioPtr MemoryBio(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Check(bio != nullptr, "BIO_new_mem_buf");
  return bio;
}

CertPtr ReadCert(const std::string& pem) {
  BioPtr bio = MemoryBio(pem);
  CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  Check(cert != nullptr, "reading the CA certificate");
  return cert;
}

KeyPtr ReadKey(const std::string& pem) {
  BioPtr bio = MemoryBio(pem);
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  Check(key != nullptr, "reading the CA key");
  return key;
}

// The data pointer belongs to the BIO; the returned string is a copy that stays valid after the
// BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

PemPair ToPem(X509* cert, EVP_PKEY* key) {
  BioPtr certOut(BIO_new(BIO_s_mem()));
  BioPtr keyOut(BIO_new(BIO_s_mem()));
  Check(certOut && keyOut, "BIO_new");
  Check(PEM_write_bio_X509(certOut.get(), cert) == 1, "writing the certificate");
  // With no cipher and no passphrase given, the private key is written unencrypted.
  Check(PEM_write_bio_PrivateKey(keyOut.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "writing the key");
  return {BioText(certOut.get()), BioText(keyOut.get())};
}

// A version 3 certificate for key with a random serial number, not yet signed.
CertPtr NewCert(EVP_PKEY* key, const std::string& commonName) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // X.509 counts versions from zero, so 2 means version 3, which extensions require.
  Check(X509_set_version(cert.get(), 2) == 1, "X509_set_version");
  BnPtr serial(BN_new());
  // At most 63 random bits keep the serial number positive and within 8 bytes.
  Check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "BN_rand");
  Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr,
        "serial number");
  // Starting an hour back tolerates a peer whose clock runs somewhat behind.
  Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "notBefore");
  Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 86400) != nullptr, "notAfter");
  Check(X509_set_pubkey(cert.get(), key) == 1, "X509_set_pubkey");
  // This pointer refers to the name inside the certificate: adding an entry changes the
  // certificate directly, and the name must not be freed separately.
  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) == 1,
        "subject name");
  return cert;
}

// Adds one extension from OpenSSL's configuration syntax, where a leading "critical," marks it
// critical. The context supplies the certificates that key identifiers are computed from, so the
// subject's public key must already be set. X509_add_ext stores a copy, and ext still frees its
// own object.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str()));
  Check(ext != nullptr, "building an extension");
  Check(X509_add_ext(cert, ext.get(), -1) == 1, "X509_add_ext");
}

}  // namespace

PemPair MakeTestCa(const std::string& commonName) {
  KeyPtr key = NewKey();
  CertPtr cert = NewCert(key.get(), commonName);
  // Issuer and subject are the same name, as a self-signed certificate requires.
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) == 1, "issuer name");
  AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  // X509_sign returns the signature's size, not 1, hence the comparison with zero.
  Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing the CA");
  return ToPem(cert.get(), key.get());
}

PemPair IssueServerCert(const PemPair& ca, const std::vector<std::string>& ipAddresses,
                        const std::vector<std::string>& hostNames) {
  CertPtr caCert = ReadCert(ca.certificate);
  KeyPtr caKey = ReadKey(ca.privateKey);
  KeyPtr key = NewKey();
  std::string alternativeNames;
  for (const std::string& ip : ipAddresses) {
    alternativeNames += (alternativeNames.empty() ? "IP:" : ",IP:") + ip;
  }
  for (const std::string& host : hostNames) {
    alternativeNames += (alternativeNames.empty() ? "DNS:" : ",DNS:") + host;
  }
  // Must come before the common name is chosen, since front() on an empty vector is undefined.
  Check(!alternativeNames.empty(), "a server certificate without names");
  std::string commonName = !hostNames.empty() ? hostNames.front() : ipAddresses.front();
  CertPtr cert = NewCert(key.get(), commonName);
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get())) == 1, "issuer name");
  AddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
  // Copies the authority's subject key identifier and fails if it has none; MakeTestCa adds one.
  AddExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
  AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, alternativeNames);
  Check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "signing the certificate");
  return ToPem(cert.get(), key.get());
}

}  // namespace ravonde::testing
