// The module "updates": the signature check of the update feed (platform/Updater.h), on
// libcrypto.
#include <QByteArray>

#include <openssl/evp.h>

#include <type_traits>

#include "platform/Updater.h"

// True only when the signature fits the whole message under this raw key; wrong lengths, an
// unusable key and failed libcrypto calls all give the same false.
extern "C" Q_DECL_EXPORT bool tarnwellVerifyEd25519(const QByteArray& message, const QByteArray& signature,
                                                   const QByteArray& publicKey) {
    // The key call below reads 32 bytes whatever the array holds.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    if (!key) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool valid = false;
    if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
        // Only 1 is a match: an error may be negative, which would convert to true.
        valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                 size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                                 size_t(message.size())) == 1;
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

// The C name carries no parameter types, so a mismatch has to show here.
static_assert(std::is_same_v<decltype(&tarnwellVerifyEd25519), VerifyEd25519>);
