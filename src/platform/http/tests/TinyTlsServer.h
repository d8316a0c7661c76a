// A small HTTPS server on 127.0.0.1 (port 0) for tests of HTTP clients over
// TLS: a certificate made for the test (self-signed, EC P-256, one day,
// subject alternative name the given IP address or DNS name), then the same
// canned answer to every connection after its request head. The certificate
// can be written as a PEM file; a test trusts it by pointing SSL_CERT_FILE
// at that file (TrustScope), which OpenSSL's default verify paths read.
// Header-only; link OpenSSL::SSL and OpenSSL::Crypto.
#pragma once

#include "TinyHttpServer.h" // the server core and Http()

#include <boost/asio/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace httptest {

// A self-signed certificate and its key, both as PEM text.
struct TestIdentity {
    std::string certPem;
    std::string keyPem;

    // altName: "IP:127.0.0.1" or "DNS:localhost".
    static TestIdentity Make(const std::string &altName)
    {
        auto fail = [](const char *what) { throw std::runtime_error(std::string("test certificate: ") + what); };
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        if (!key)
            fail("key");
        std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
        X509_set_pubkey(cert.get(), key.get());
        X509_NAME *name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("plexa test"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert.get(), name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
        for (const auto &[nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, altName},
                                         std::pair<int, std::string>{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
            if (!ext)
                fail("extension");
            X509_add_ext(cert.get(), ext, -1);
            X509_EXTENSION_free(ext);
        }
        if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
            fail("sign");
        auto pem = [](auto write) {
            std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
            write(bio.get());
            char *data = nullptr;
            const long n = BIO_get_mem_data(bio.get(), &data);
            return std::string(data, static_cast<std::size_t>(n));
        };
        TestIdentity id;
        id.certPem = pem([&](BIO *b) { PEM_write_bio_X509(b, cert.get()); });
        id.keyPem = pem([&](BIO *b) { PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
        return id;
    }
};

// Points SSL_CERT_FILE at a file holding the certificate while it lives, so
// TLS clients of this process that use the default verify paths trust it.
class TrustScope {
public:
    TrustScope(const std::filesystem::path &file, const std::string &certPem) : m_file(file)
    {
        if (const char *old = std::getenv("SSL_CERT_FILE"))
            m_old = old;
        std::ofstream(m_file) << certPem;
        ::setenv("SSL_CERT_FILE", m_file.c_str(), 1);
    }
    ~TrustScope()
    {
        if (m_old)
            ::setenv("SSL_CERT_FILE", m_old->c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
        std::error_code ec;
        std::filesystem::remove(m_file, ec);
    }
    TrustScope(const TrustScope &) = delete;
    TrustScope &operator=(const TrustScope &) = delete;

private:
    std::filesystem::path m_file;
    std::optional<std::string> m_old;
};

// Answers every TLS connection with `reply` after its request head; a
// client that refused the certificate sends no head, so RequestCount does
// not count it.
class TinyTlsServer : public BasicTinyServer<boost::asio::ssl::stream<tcp::socket>> {
public:
    using Stream = boost::asio::ssl::stream<tcp::socket>;
    TinyTlsServer(const TestIdentity &identity, std::string reply) : TinyTlsServer(Context(identity), std::move(reply))
    {
    }

private:
    // The context lives in the stream maker, which outlives every stream.
    TinyTlsServer(std::shared_ptr<boost::asio::ssl::context> context, std::string reply)
        : BasicTinyServer(
              std::move(reply), false,
              [context](boost::asio::io_context &io) { return std::make_unique<Stream>(io, *context); },
              [](Stream &stream, std::function<void()> next) {
                  stream.async_handshake(boost::asio::ssl::stream_base::server,
                                         [next](const boost::system::error_code &ec) {
                                             if (!ec)
                                                 next();
                                         });
              })
    {
    }
    static std::shared_ptr<boost::asio::ssl::context> Context(const TestIdentity &identity)
    {
        auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        context->use_certificate_chain(boost::asio::buffer(identity.certPem));
        context->use_private_key(boost::asio::buffer(identity.keyPem), boost::asio::ssl::context::pem);
        return context;
    }
};

} // namespace httptest
