// The floor of sealing and opening, for scripts/bench-seal.sh: one Argon2id key derivation
// at libsodium's moderate limits, as a whole process. Every seal and every opening of a
// sealed message does exactly one.
#include <sodium.h>

#include <cstdio>

int main() {
  if (sodium_init() < 0) return 1;
  unsigned char key[32];
  unsigned char salt[crypto_pwhash_SALTBYTES] = {};
  const char passphrase[] = "correct horse battery staple";
  if (crypto_pwhash(key, sizeof key, passphrase, sizeof passphrase - 1, salt, crypto_pwhash_OPSLIMIT_MODERATE,
                    crypto_pwhash_MEMLIMIT_MODERATE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    std::fputs("seal_floor: not enough memory\n", stderr);
    return 1;
  }
  return key[0] == 0 && key[1] == 0 ? 2 : 0;  // the key is used, so the work is done
}
