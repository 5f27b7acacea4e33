/*
 * Each object owns one OpenSSL digest context that the constructor starts and finish() restarts,
 * so add() can follow either, and a failing OpenSSL call becomes an exception instead of a wrong
 * digest.
 */
#include "record/sha256.h"

#include "runtime/showntext.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace tombolix {

// Defined here so that the header needs no OpenSSL include.
struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
};

namespace {

void startDigest(EVP_MD_CTX* md)
{
    if (EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

} // namespace

Sha256::Sha256()
    : context_(std::make_unique<Context>())
{
    context_->md = EVP_MD_CTX_new();
    if (!context_->md)
        throw std::bad_alloc();
    startDigest(context_->md);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_->md);
}

void Sha256::add(std::string_view bytes)
{
    // An empty view may carry a null pointer; skipping it leaves the digest unchanged.
    if (!bytes.empty() && EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("SHA-256 failed");
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("SHA-256 failed");
    // A finalised context takes no more updates until it is initialised again.
    startDigest(context_->md);
    return digest;
}

Sha256::Digest Sha256::of(std::string_view bytes)
{
    Sha256 sha;
    sha.add(bytes);
    return sha.finish();
}

std::string hexDigest(const Sha256::Digest& digest)
{
    std::string text;
    text.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest)
        appendHexByte(text, byte);
    return text;
}

} // namespace tombolix
