// A small HTTPS server on 127.0.0.1 (port 0) for tests of HTTP clients over
// TLS: a certificate made for the test (self-signed, EC P-256, one day,
// subject alternative name the given IP address or DNS name), then the same
// canned answer to every connection after its request head. The certificate
// can be written as a PEM file; a test trusts it by pointing SSL_CERT_FILE
// at that file (TrustScope), which OpenSSL's default verify paths read.
// Header-only; link OpenSSL::SSL and OpenSSL::Crypto.
#pragma once

#include "TinyHttpServer.h" // Http(), the canned answers

#include <boost/asio/ssl.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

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

// Answers every TLS connection with `reply` after its request head; counts
// the request heads that arrived (a client that refused the certificate
// sends none).
class TinyTlsServer {
public:
    TinyTlsServer(const TestIdentity &identity, std::string reply) : m_reply(std::move(reply))
    {
        m_ssl.use_certificate_chain(boost::asio::buffer(identity.certPem));
        m_ssl.use_private_key(boost::asio::buffer(identity.keyPem), boost::asio::ssl::context::pem);
        m_acceptor.open(tcp::v4());
        m_acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
        m_acceptor.listen();
        Accept();
        m_thread = std::thread([this] { m_io.run(); });
    }
    ~TinyTlsServer()
    {
        m_io.stop();
        m_thread.join();
    }
    std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }
    int RequestCount()
    {
        std::lock_guard l(m_lock);
        return m_requests;
    }
    std::string RequestLine()
    {
        std::lock_guard l(m_lock);
        return m_requestLine;
    }

private:
    struct Connection {
        Connection(boost::asio::io_context &io, boost::asio::ssl::context &ssl) : stream(io, ssl) {}
        boost::asio::ssl::stream<tcp::socket> stream;
        boost::asio::streambuf head;
    };
    void Accept()
    {
        auto c = std::make_shared<Connection>(m_io, m_ssl);
        m_acceptor.async_accept(c->stream.lowest_layer(), [this, c](const boost::system::error_code &ec) {
            if (ec)
                return;
            c->stream.async_handshake(boost::asio::ssl::stream_base::server, [this, c](const boost::system::error_code &hec) {
                if (hec)
                    return;
                boost::asio::async_read_until(c->stream, c->head, "\r\n\r\n",
                                              [this, c](const boost::system::error_code &rec, std::size_t) {
                                                  if (!rec)
                                                      Answer(c);
                                              });
            });
            Accept();
        });
    }
    void Answer(const std::shared_ptr<Connection> &c)
    {
        {
            std::lock_guard l(m_lock);
            std::istream in(&c->head);
            std::getline(in, m_requestLine);
            ++m_requests;
        }
        boost::asio::async_write(c->stream, boost::asio::buffer(m_reply),
                                 [c](const boost::system::error_code &, std::size_t) {
                                     boost::system::error_code ignored;
                                     c->stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
                                 });
    }
    boost::asio::io_context m_io;
    boost::asio::ssl::context m_ssl{boost::asio::ssl::context::tls_server};
    tcp::acceptor m_acceptor{m_io};
    std::string m_reply;
    std::mutex m_lock;
    std::string m_requestLine;
    int m_requests = 0;
    std::thread m_thread;
};

} // namespace httptest
