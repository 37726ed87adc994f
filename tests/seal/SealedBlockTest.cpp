// The sealed block and its blob, checked against their layout with libsodium alone, and
// sealing and opening in the program's own process. The derivation runs at libsodium's
// least limits here, which the blob records, except in the one test of the real ones.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/seal/PassphraseInput.h"
#include "platform/seal/Seal.h"
#include "platform/seal/SealedBlock.h"
#include "seal/SealTestUtil.h"

namespace velkast {
namespace {

using sealtest::kFast;
using sealtest::Passphrase;

// The part after the last CR LF is kept even when it is empty, so a text ending in CR LF gives a
// last element "". A sealed block has nothing after its END line, so there the last element is
// that line.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}

// The blob of a block as its layout has it: the base64 of the lines between the first and
// the last, decoded strictly.
std::string DecodeLines(const std::vector<std::string>& lines) {
  std::string base64;
  // The bound is written as i + 1 < size rather than i < size - 1, which would wrap round for an
  // empty list.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) base64 += lines[i];
  // Base64 takes four characters for three bytes, so a buffer as long as the text is always
  // enough; the resize below cuts it to what was decoded.
  std::string blob(base64.size(), '\0');
  std::size_t size = 0;
  // With no characters to ignore and no end pointer, libsodium fails on any character outside
  // base64 and on text left over, which makes the decoding strict.
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(blob.data()), blob.size(), base64.data(), base64.size(),
                              nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  blob.resize(size);
  return blob;
}

// Reads four bytes, least significant first. Each goes through unsigned char because a plain char
// may be signed: 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher bytes.
std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

// The pointer is into the string itself, so it holds only while the string lives unchanged; the
// offset is not checked.
const unsigned char* U(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// The padded plaintext of a message of n bytes, step by step as its definition reads:
// L = n + 1, E = ⌊log₂ L⌋, S = ⌊log₂ E⌋ + 1, mask = 2^(E−S) − 1, Padmé = (L + mask) & ~mask,
// and at least 256.
std::size_t PaddedByWords(std::size_t n) {
  // The one byte added to n is the mark 0x80 that ends the message.
  const std::size_t L = n + 1;
  // Returning here also keeps E - S from wrapping below zero: L = 1 would give E = 0 and S = 1.
  if (L <= 256) return 256;  // Padmé never rounds a length below 256 past it
  // E ends as the largest power with 2^E <= L. For n = 256, L is 257, E is 8, log2E is 3, S is 4
  // and the mask is 15, so the result is (257 + 15) & ~15 = 272.
  std::size_t E = 0;
  while ((std::size_t{2} << E) <= L) ++E;
  std::size_t log2E = 0;
  while ((std::size_t{2} << log2E) <= E) ++log2E;
  const std::size_t S = log2E + 1;
  const std::size_t mask = (std::size_t{1} << (E - S)) - 1;
  return std::max<std::size_t>(256, (L + mask) & ~mask);
}

// Opens a blob by its layout with libsodium's calls, none of the program's: the plaintext
// inside as it is, padding and all.
std::optional<std::string> DecryptByLayout(const std::string& blob, const std::string& passphrase) {
  unsigned char key[32];
  // The salt is the 16 bytes at 12, the opslimit the number at 4. The memory limit at 8 is in KiB
  // while libsodium takes bytes, and it is widened before the multiplication so that 32 bits
  // cannot overflow.
  EXPECT_EQ(crypto_pwhash(key, sizeof key, passphrase.data(), passphrase.size(), U(blob, 12), U32(blob, 4),
                          std::size_t{U32(blob, 8)} * 1024, crypto_pwhash_ALG_ARGON2ID13),
            0);
  // Header (52 bytes) and authentication tag (16) are not plaintext. The blob must hold at least
  // those 68 bytes, or the subtraction wraps.
  std::string plain(blob.size() - 52 - 16, '\0');
  unsigned long long size = 0;
  // The whole 52-byte header is passed as additional data, so a change in it fails the
  // authentication just as a changed ciphertext or a wrong passphrase does. The nonce is the 24
  // bytes at 28.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &size, nullptr,
                                                 U(blob, 52), blob.size() - 52, U(blob), 52, U(blob, 28), key) != 0) {
    return std::nullopt;
  }
  return plain;
}

// The message of a blob: a "VKS1" plaintext as it is; a "VKS2" one is the message, one
// byte 0x80 and zero bytes after it.
std::optional<std::string> OpenByLayout(const std::string& blob, const std::string& passphrase) {
  std::optional<std::string> plain = DecryptByLayout(blob, passphrase);
  if (!plain || blob.substr(0, 4) == "VKS1") return plain;
  EXPECT_EQ(blob.substr(0, 4), "VKS2");
  // Searching from the end lets a message hold 0x80 or zero bytes of its own. "ab", 0x80, 0, 0 has
  // size 5; end stops at 3, the byte before it is the mark, and the first 2 bytes are the message.
  std::size_t end = plain->size();
  while (end > 0 && (*plain)[end - 1] == '\0') --end;
  EXPECT_GT(end, 0u);
  EXPECT_EQ(static_cast<unsigned char>((*plain)[end - 1]), 0x80);
  return plain->substr(0, end - 1);
}

// The program's own way back from text to message: unwrap, parse, open. A wrong passphrase gives
// nullopt, while a malformed block leaves as a SealedBlockError, which callers expecting one must
// catch.
std::optional<std::string> Open(const std::string& text, const std::string& passphrase) {
  const std::optional<Secret> opened = OpenSealedBlob(SealedBlob(UnwrapSealedBlock(text)), Passphrase(passphrase));
  // The message is copied into a string because the opened secret is destroyed on return.
  return opened ? std::optional<std::string>(opened->View()) : std::nullopt;
}

TEST(SealedBlockTest, BlockIsAsciiLinesOf64CharactersEndingInCrLfWithNothingAfterTheEndLine) {
  // The sizes up to 100 are all padded to 256 bytes and so give blocks of equal length; 1000 is
  // padded to 1024 and gives a longer one.
  for (const std::size_t size : {0u, 1u, 2u, 3u, 44u, 45u, 46u, 100u, 1000u}) {
    SCOPED_TRACE(size);
    const std::string text = SealMessage(std::string(size, 'm'), Passphrase("pw"), std::nullopt, kFast);
    EXPECT_EQ(text.size(), SealedBlockLength(size));
    for (const char c : text) ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    const std::vector<std::string> lines = SplitCrLf(text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "-----BEGIN VELKAST SEALED MESSAGE-----");
    EXPECT_EQ(lines.back(), "-----END VELKAST SEALED MESSAGE-----");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find('\n'), std::string::npos);
      // Only the last base64 line may be shorter. A blob of 324 bytes is 432 characters: six lines
      // of 64 and one of 48.
      if (i + 2 < lines.size()) {
        EXPECT_EQ(lines[i].size(), 64u) << i;
      }
      EXPECT_GT(lines[i].size(), 0u);
      EXPECT_LE(lines[i].size(), 64u);
    }
    // The full lines are multiples of 4 already, so the last one decides whether the whole base64
    // is.
    EXPECT_EQ(lines[lines.size() - 2].size() % 4, 0u);  // '=' padding kept
    EXPECT_EQ(DecodeLines(lines).size(), 52 + PaddedByWords(size) + 16);
  }
}

TEST(SealedBlockTest, BlobFollowsItsLayoutAndOpensWithLibsodiumAlone) {
  const std::string message = "Meet at noon \xE2\x98\x95";
  const std::string text = SealMessage(message, Passphrase("correct horse"), std::nullopt, kFast);
  const std::string blob = DecodeLines(SplitCrLf(text));
  // The message is far below 256 bytes with its mark, so the padded plaintext has the least size.
  ASSERT_EQ(blob.size(), 52 + 256 + 16);
  EXPECT_EQ(blob.substr(0, 4), "VKS2");
  EXPECT_EQ(U32(blob, 4), kFast.opslimit);
  EXPECT_EQ(U32(blob, 8), kFast.memlimitKiB);
  EXPECT_EQ(OpenByLayout(blob, "correct horse"), message);
  EXPECT_EQ(OpenByLayout(blob, "correct horsf"), std::nullopt);
  // Every seal draws its own salt and nonce.
  const std::string again = DecodeLines(SplitCrLf(SealMessage(message, Passphrase("correct horse"), std::nullopt, kFast)));
  // Message and passphrase are the same in both seals, so a difference in these ranges can come
  // only from fresh random bytes: 16 of salt at 12, 24 of nonce at 28.
  EXPECT_NE(again.substr(12, 16), blob.substr(12, 16));
  EXPECT_NE(again.substr(28, 24), blob.substr(28, 24));
}

// A block made from its layout by another program: the magic, the limits, salt and nonce,
// and the ciphertext of a plaintext that is the message as it is ("VKS1") or padded.
std::string BlockByHand(const std::string& magic, const std::string& plaintext) {
  // The order of the steps matters: the header must be complete before the key is derived from its
  // salt and before it is authenticated, and the ciphertext is appended last.
  std::string blob = magic;
  for (const std::uint32_t v : {kFast.opslimit, kFast.memlimitKiB})
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<char>(v >> (8 * i)));
  // Salt and nonce are fixed, so the same arguments give the same block on every run. The values
  // pass 255 and wrap in the cast, which does no harm here.
  for (int i = 0; i < 16 + 24; ++i) blob.push_back(static_cast<char>(i * 7 + 1));  // salt, nonce
  unsigned char key[32];
  EXPECT_EQ(crypto_pwhash(key, sizeof key, "hunter2", 7, U(blob, 12), kFast.opslimit, std::size_t{kFast.memlimitKiB} * 1024,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  std::string ciphertext(plaintext.size() + 16, '\0');
  // At this point the blob is exactly the 52 bytes of the header, which go in as additional data.
  // The output is 16 bytes longer than the plaintext, for the tag.
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(ciphertext.data()), nullptr, U(plaintext),
                                             plaintext.size(), U(blob), 52, nullptr, U(blob, 28), key);
  blob += ciphertext;
  std::string base64(sodium_base64_encoded_len(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), U(blob), blob.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length libsodium reports counts a terminating zero byte, which is not part of the
  // text.
  base64.pop_back();
  std::string text = "-----BEGIN VELKAST SEALED MESSAGE-----\r\n";
  for (std::size_t at = 0; at < base64.size(); at += 64) text += base64.substr(at, 64) + "\r\n";
  return text + "-----END VELKAST SEALED MESSAGE-----";
}

TEST(SealedBlockTest, BlocksMadeByHandFromTheirLayoutOpen) {
  const std::string message = "from another program";
  // 20 bytes of message, the mark and 279 zeros make 300 bytes. Padmé would give 304, so this
  // block opens only if the padding is found by its mark and not checked against a Padmé length.
  const std::string padded = message + '\x80' + std::string(300 - message.size() - 1, '\0');
  struct Case {
    const char* magic;
    std::string plaintext;
    std::string opened;
  };
  const Case cases[] = {
      {"VKS1", message, message},
      {"VKS1", message + '\x80', message + '\x80'},  // unpadded: the byte is the message's
      {"VKS2", padded, message},
      {"VKS2", std::string(1, '\x80'), ""},
      {"VKS2", message + "\x80\x80" + std::string(10, '\0'), message + '\x80'},  // the last 0x80 is the mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.magic) + " of " + std::to_string(c.plaintext.size()));
    EXPECT_EQ(Open(BlockByHand(c.magic, c.plaintext), "hunter2"), c.opened);
  }
  // A padded plaintext without its mark opens only to be refused.
  for (const std::string& broken : {message + std::string(10, '\0'), std::string(), message + "\x81"}) {
    // These plaintexts are encrypted correctly, so the passphrase fits and decryption succeeds;
    // the refusal has to come from the padding check, as an exception and not as the nullopt of a
    // wrong passphrase. They end in a letter before the zeros, hold nothing at all, or end in
    // 0x81.
    try {
      Open(BlockByHand("VKS2", broken), "hunter2");
      ADD_FAILURE() << "accepted a padding without its mark: " << broken.size();
    } catch (const SealedBlockError& e) {
      EXPECT_EQ(e.GetKind(), SealedBlockError::Kind::Malformed);
      EXPECT_NE(std::string(e.what()).find("padding"), std::string::npos) << e.what();
    }
  }
}

TEST(SealedBlockTest, EveryKindOfMessageRoundTripsAndOnlyItsPassphraseOpensIt) {
  // Holds zero bytes, 0x80 and line feeds, so nothing on the way may treat the message as a C
  // string or as text.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  const std::string messages[] = {
      "",
      "Meet at noon",
      "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu, na\xC3\xAFve",
      "\xF0\x9F\x98\x80 \xF0\x9F\x8E\x89 \xE2\x82\xAC",
      "one\r\ntwo\r\n\r\n",
      everyByte,
      std::string(5000, 'z'),
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message.size());
    const std::string text = SealMessage(message, Passphrase("p\xC3\xA4ss phrase"), std::nullopt, kFast);
    EXPECT_TRUE(IsSealedMessage(text));
    EXPECT_EQ(Open(text, "p\xC3\xA4ss phrase"), message);
    // The wrong passphrases differ by an accent and by a trailing space: neither may be folded or
    // trimmed away.
    EXPECT_EQ(Open(text, "pass phrase"), std::nullopt);
    EXPECT_EQ(Open(text, "p\xC3\xA4ss phrase "), std::nullopt);
  }
}

TEST(SealedBlockTest, EveryAlteredByteOfTheBlobIsRefused) {
  // The blob is 324 bytes, and nearly every altered byte costs a key derivation, which is bearable
  // only at the fast limits.
  const std::string blob = UnwrapSealedBlock(SealMessage("abcdef", Passphrase("pw"), std::nullopt, kFast));
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::string altered = blob;
    altered[i] = static_cast<char>(altered[i] ^ 0x01);
    // Either outcome counts as refusal. Byte 3 turns '2' into '3', an unknown magic, and byte 4
    // turns opslimit 1 into 0, so parsing throws. Byte 8 turns 8 KiB into 9, which is allowed but
    // derives another key, so opening gives nullopt.
    try {
      const SealedBlob parsed(altered);
      EXPECT_FALSE(OpenSealedBlob(parsed, Passphrase("pw")).has_value()) << "byte " << i;
    } catch (const SealedBlockError& e) {
      EXPECT_LT(i, 12u) << "byte " << i << ": " << e.what();  // only the magic and the limits are judged unread
    }
  }
}

TEST(SealedBlockTest, BlocksCutShortDamagedOrOfAnotherKindNameWhatIsWrong) {
  const std::string text = SealMessage(std::string(260, 'q'), Passphrase("pw"), std::nullopt, kFast);  // 340 bytes: base64 ending in "=="
  const std::string blob = UnwrapSealedBlock(text);
  // The blob is changed and then wrapped afresh, so the lines and base64 are faultless and only
  // the blob's content can be refused.
  const auto rewrapped = [&](const std::function<void(std::string&)>& change) {
    std::string b = blob;
    change(b);
    return WrapSealedBlock(b);
  };
  // Writes in the byte order U32 reads: opslimit at 4, memlimit at 8.
  const auto put = [](std::string& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  std::vector<std::string> lines = SplitCrLf(text);
  const auto joined = [](const std::vector<std::string>& l) {
    std::string t;
    for (const std::string& line : l) t += line + "\r\n";
    return t;
  };
  using Kind = SealedBlockError::Kind;
  struct Case {
    const char* what;
    std::string text;
    Kind kind;
    std::string words;
  };
  std::vector<std::string> starred = lines;
  starred[2][5] = '*';
  std::vector<std::string> cut = lines;
  // The last base64 line is 8 characters; cutting 3 leaves 453 in all, not a multiple of 4.
  cut[cut.size() - 2].resize(cut[cut.size() - 2].size() - 3);
  std::vector<std::string> goesOn = lines;
  // The added line is valid base64 by itself, so only its place after the "==" is wrong.
  goesOn.insert(goesOn.end() - 1, "QUJD");
  // Limits below the least are Malformed, those above the most are Limits: a caller can tell a
  // damaged block from one asking for too much work.
  const Case cases[] = {
      {"no block", "Dear Bob,\r\nsee you.\r\n", Kind::Missing, "no sealed message: the text holds no line"},
      {"END line missing", text.substr(0, text.rfind("-----END")), Kind::Malformed, "is cut short: its line \"-----END"},
      {"BEGIN line alone", "-----BEGIN VELKAST SEALED MESSAGE-----\r\n", Kind::Malformed, "is cut short"},
      {"three characters cut", joined(cut), Kind::Malformed, "cut short or wrongly padded"},
      {"text after the padding", joined(goesOn), Kind::Malformed,
       "goes on after its '=' padding, on line"},
      {"not base64", joined(starred), Kind::Malformed, "holds '*', which is not base64, on line 2 after its BEGIN line"},
      {"another kind", rewrapped([](std::string& b) { b[3] = '3'; }), Kind::Malformed,
       "starts with 0x56 0x4B 0x53 0x33, not \"VKS2\" or \"VKS1\""},
      {"short blob", WrapSealedBlock(blob.substr(0, 67)), Kind::Malformed, "holds 67 bytes, and even an empty message takes 68"},
      {"no passes", rewrapped([&](std::string& b) { put(b, 4, 0); }), Kind::Malformed, "below the least there are"},
      {"too little memory", rewrapped([&](std::string& b) { put(b, 8, 7); }), Kind::Malformed, "below the least"},
      {"five passes", rewrapped([&](std::string& b) { put(b, 4, 5); }), Kind::Limits,
       "opslimit 5 and memlimit 8 KiB, at most opslimit 4 and memlimit 1048576 KiB"},
      {"1 GiB and 1 KiB", rewrapped([&](std::string& b) { put(b, 8, 1024 * 1024 + 1); }), Kind::Limits,
       "memlimit 1048577 KiB"},
      {"4 TiB", rewrapped([&](std::string& b) { put(b, 8, 0xFFFFFFFF); }), Kind::Limits, "above those it is opened with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Nothing is opened here, so each refusal comes from unwrapping or parsing, before any
      // derivation: the 4 TiB case never asks for its memory.
      const SealedBlob parsed(UnwrapSealedBlock(c.text));
      ADD_FAILURE() << "accepted";
    } catch (const SealedBlockError& e) {
      EXPECT_EQ(e.GetKind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
  }
  // A whole line of base64 dropped is still base64, of a blob that no longer opens.
  std::vector<std::string> shorter = lines;
  // The dropped line carries bytes 48 to 95, the end of the nonce and some ciphertext. Magic and
  // limits are in the line before and stay valid, so parsing passes and only the authentication
  // fails.
  shorter.erase(shorter.begin() + 2);
  EXPECT_EQ(Open(joined(shorter), "pw"), std::nullopt);
}

TEST(SealedBlockTest, BlocksRewrappedOrInSurroundingTextGiveTheSameBlob) {
  const std::string text = SealMessage(std::string(200, 'w'), Passphrase("pw"), std::nullopt, kFast);
  const std::string blob = UnwrapSealedBlock(text);
  std::string base64;
  const std::vector<std::string> lines = SplitCrLf(text);
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) base64 += lines[i];
  // Every base64 line also gets a trailing space and tab, and the END line trailing spaces. Widths
  // such as 10 break the text inside a group of four characters, so lines cannot be decoded one by
  // one.
  const auto wrapped = [&](std::size_t width, const std::string& indent, const std::string& end) {
    std::string t = indent + "-----BEGIN VELKAST SEALED MESSAGE-----" + end;
    for (std::size_t at = 0; at < base64.size(); at += width) t += indent + base64.substr(at, width) + " \t" + end;
    return t + indent + "-----END VELKAST SEALED MESSAGE-----  " + end;
  };
  std::string lf = text;
  // Erases only the CR of each pair, leaving the line feed.
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  const std::string cases[] = {
      text + "   ",  // as a carrier stores it, with its padding
      lf,
      wrapped(76, "", "\n"),
      wrapped(base64.size(), "", "\r\n"),
      wrapped(10, "    ", "\n"),
      "Dear Bob,\r\nhere it is:\r\n\r\n" + text + "\r\n\r\nYours, Alice\r\n-----END VELKAST SEALED MESSAGE-----\r\n",
      // Quoted in mail replies, once or more.
      wrapped(64, "> ", "\r\n"),
      wrapped(64, ">", "\n"),
      wrapped(72, ">> ", "\n"),
      wrapped(76, "> > ", "\n"),
      "On Monday Alice wrote:\n> Dear Bob,\n>\n" + wrapped(64, "> ", "\n") + ">\n> Yours, Alice\n\nThanks!\n",
  };
  for (const std::string& c : cases) EXPECT_EQ(UnwrapSealedBlock(c), blob) << c;
}

TEST(SealedBlockTest, PaddingFollowsPadme) {
  // Fixed points: the least block, and Padmé's steps above it.
  const std::pair<std::size_t, std::size_t> known[] = {
      {0, 256}, {255, 256}, {256, 272}, {271, 272}, {272, 288}, {1000, 1024}, {10000, 10240}, {999999, 1015808},
  };
  for (const auto& [n, padded] : known) EXPECT_EQ(PaddedLength(n), padded) << n;
  // The range passes L = 65536, where E reaches 16 and S grows from 4 to 5, so the change of step
  // is covered too. The assertion stops at the first mismatch instead of reporting thousands.
  for (std::size_t n = 0; n < 70000; ++n) ASSERT_EQ(PaddedLength(n), PaddedByWords(n)) << n;
  // 255 is the edge case where the mark fills the last byte and no zeros follow; 256 gets 15 of
  // them.
  for (const std::size_t n : {0u, 100u, 255u, 256u, 5000u}) {
    SCOPED_TRACE(n);
    const std::string blob = UnwrapSealedBlock(SealMessage(std::string(n, 'p'), Passphrase("pw"), std::nullopt, kFast));
    const std::optional<std::string> plain = DecryptByLayout(blob, "pw");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, std::string(n, 'p') + '\x80' + std::string(PaddedByWords(n) - n - 1, '\0'));
  }
}

TEST(SealedBlockTest, LongestSealedMessageIsTheLongestWhoseBlockFits) {
  // Block lengths by hand: 68 bytes around the padded plaintext, in base64 lines of 64
  // characters with CR LF, between marker lines of 38 and 36 characters.
  const std::pair<std::size_t, std::size_t> blocks[] = {{0, 522}, {255, 522}, {256, 548}, {1000, 1578}, {10000, 14250}};
  // For 256 bytes: padded to 272, a blob of 340, 456 base64 characters on 8 lines, so 456 + 16 for
  // the line ends + 76 for the marker lines with one CR LF = 548.
  for (const auto& [n, length] : blocks) EXPECT_EQ(SealedBlockLength(n), length) << n;
  struct Case {
    std::size_t capacity;
    // The longest message with Padmé padding, and with padding that fills the capacity. At 547
    // Padmé's next step, 272, needs 548, so 255 stays the longest; filling allows 271 padded bytes
    // (a block of 544), hence 270.
    std::optional<std::size_t> least, filled;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt}, {521, std::nullopt, std::nullopt}, {522, 255, 255},
      {547, 255, 270}, {548, 271, 273}, {1578, 1023, 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(LongestSealedMessage(c.capacity), c.least);
    EXPECT_EQ(LongestSealedMessage(c.capacity, true), c.filled);
  }
  for (const std::size_t capacity : {522u, 717u, 5000u, 999999u}) {
    SCOPED_TRACE(capacity);
    const auto n = LongestSealedMessage(capacity);
    ASSERT_TRUE(n);
    // Checked from both sides, so a result that is merely small enough fails as well.
    EXPECT_LE(SealedBlockLength(*n), capacity);
    EXPECT_GT(SealedBlockLength(*n + 1), capacity);
  }
}

TEST(SealedBlockTest, FilledBlockIsTheLargestThePictureHoldsWhateverTheMessage) {
  for (const std::size_t capacity : {522u, 600u, 5000u}) {
    SCOPED_TRACE(capacity);
    // The value is taken without a check, so each capacity must be at least 522, the shortest
    // block.
    const std::size_t longest = *LongestSealedMessage(capacity, true);
    std::optional<std::size_t> length;
    for (const std::size_t n : {std::size_t{0}, longest / 2, longest}) {
      const std::string text = SealMessage(std::string(n, 'f'), Passphrase("pw"), capacity, kFast);
      EXPECT_LE(text.size(), capacity);
      // The first round compares the length with itself, as nothing is stored yet; the later ones
      // compare it with the round before. Equal lengths mean the block's size does not depend on
      // the message's.
      EXPECT_EQ(text.size(), length.value_or(text.size())) << n;
      length = text.size();
      const std::string blob = UnwrapSealedBlock(text);
      // At capacity 600 the blob is 381 bytes, 508 characters on 8 lines, exactly 600; byte 382
      // starts a new group of four and makes it 604.
      EXPECT_GT(WrapSealedBlock(blob + 'x').size(), capacity);  // one byte more would not fit
      EXPECT_EQ(OpenByLayout(blob, "pw"), std::string(n, 'f'));
    }
    // The mark needs a byte too, so a message one longer than the longest has no room and is
    // refused rather than cut.
    EXPECT_THROW(SealMessage(std::string(longest + 1, 'f'), Passphrase("pw"), capacity, kFast), std::length_error);
  }
}

TEST(SealedBlockTest, SealingUsesLibsodiumsModerateLimits) {
  // Neither capacity nor limits are given, so this checks the defaults a caller gets, at the price
  // of two slow derivations.
  const std::string text = SealMessage("at the real limits", Passphrase("pw"));
  const std::string blob = DecodeLines(SplitCrLf(text));
  EXPECT_EQ(U32(blob, 4), static_cast<std::uint32_t>(crypto_pwhash_OPSLIMIT_MODERATE));
  EXPECT_EQ(std::size_t{U32(blob, 8)} * 1024, crypto_pwhash_MEMLIMIT_MODERATE);
  // Also shows that the default limits lie within those opening accepts; otherwise Open would
  // throw.
  EXPECT_EQ(Open(text, "pw"), "at the real limits");
}

}  // namespace
}  // namespace velkast
