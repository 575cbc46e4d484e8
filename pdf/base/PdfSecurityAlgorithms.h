// The key derivations and password checks of the standard security handler (ISO 32000-1 §7.6.3,
// algorithms 1 to 7; ISO 32000-2 §7.6.4.3, algorithms 2.A and 2.B). Pure functions on bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf::security {

// The 32-byte padding string of ISO 32000-1 §7.6.3.3.
std::string_view passwordPadding();
// The first 32 password bytes, completed with the padding string.
std::string padPassword(std::string_view bytes);

// Algorithm 2: the file key from padded password bytes. `o` must hold at least 32 bytes; keyLength
// is 5 to 16 bytes (revision 2 always uses 5).
std::string computeFileKey(std::string_view paddedPassword, std::string_view o, uint32_t p,
                           std::string_view fileId, int revision, size_t keyLength, bool encryptMetadata);
// Algorithms 4 (revision 2) and 5 (revision 3 and 4): the U value of a file key; 32 bytes, of
// which only the first 16 count for revisions 3 and 4.
std::string computeU(std::string_view fileKey, std::string_view fileId, int revision);
// Algorithm 3: the O value from padded owner and user password bytes.
std::string computeO(std::string_view paddedOwner, std::string_view paddedUser, int revision,
                     size_t keyLength);
// Algorithm 7, first steps: the padded user password that O hides, given the padded owner password.
std::string userPasswordFromO(std::string_view paddedOwner, std::string_view o, int revision,
                              size_t keyLength);
// Algorithm 6: true when the file key reproduces U (all 32 bytes for revision 2, else the first 16).
bool matchesU(std::string_view fileKey, std::string_view u, std::string_view fileId, int revision);

// Algorithm 1: the key of one object, for RC4 or (with the "sAlT" bytes) AES-128.
std::string objectKey(std::string_view fileKey, int32_t number, int32_t generation, bool aes);

// Algorithm 2.B (revision 6) or the plain SHA-256 of revision 5: the 32-byte hash of a password
// (at most 127 bytes), an 8-byte salt and, for owner hashes, the first 48 bytes of U.
std::string passwordHash(std::string_view password, std::string_view salt, std::string_view userKey,
                         int revision);

} // namespace pdf::security
