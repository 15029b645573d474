#include "backup/sha256.hpp"

#include <nettle/sha2.h>

namespace tarvik {

// Nettle's digest needs no library start-up: OpenSSL's first digest loads its provider with every
// algorithm's tables, about 3 MB the application then keeps for one digest a day.
struct Sha256::Context {
    sha256_ctx digest{};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { sha256_init(&context_->digest); }

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
    sha256_update(&context_->digest, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string Sha256::hexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context_->digest, SHA256_DIGEST_SIZE, digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(SHA256_DIGEST_SIZE * 2);
    for (const uint8_t byte : digest) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0xf]);
    }
    return text;
}

std::string Sha256::of(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hexDigest();
}

}  // namespace tarvik
