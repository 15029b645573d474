#pragma once

// SHA-256 digests written as 64 lower-case hexadecimal digits, over texts fed in pieces.

#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    std::string hexDigest();

    static std::string of(std::string_view bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace tarvik
