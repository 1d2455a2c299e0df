// The telnet layer and the UTF-8 key reader from any caller bytes, arriving
// in chunks the input decides. Checked: the link hands on exactly the data
// bytes, and sends exactly the answers, that the protocol gives for the whole
// stream at once; every answer is one of the three-byte replies, at most one
// per request; nothing is left unflushed; the UTF-8 keys are the key
// reader's for that data. Memory stays bounded whatever the input (an
// endless subnegotiation included).
//
// Input: byte 0 chooses the chunking (bit 0 set: a chunk ends after byte i
// when byte i has bit 7 set; else every byte its own chunk); the rest is
// what the caller sends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "doorlink/charset.h"
#include "doorlink/telnet.h"
#include "support/fake_link.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "telnet_fuzz: %s\n", what);
  std::abort();
}
#define CHECK(cond) \
  do {              \
    if (!(cond)) Fail(#cond); \
  } while (0)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  using namespace mivo;
  if (size == 0) return 0;
  const bool by_high_bit = (input[0] & 1) != 0;
  const std::string wire(reinterpret_cast<const char*>(input + 1), size - 1);

  TelnetProtocol whole;
  TelnetProtocol::Bytes offers, answers;
  whole.Start(offers);
  std::string data;
  std::size_t requests = 0;
  std::size_t before = 0;
  for (char c : wire) {
    if (const auto b = whole.Receive(static_cast<std::uint8_t>(c), answers))
      data.push_back(static_cast<char>(*b));
    if (answers.size() != before) {
      ++requests;
      CHECK(answers.size() == before + 3);
      CHECK(answers[before] == telnet::kIac);
      CHECK(answers[before + 1] >= telnet::kWill && answers[before + 1] <= telnet::kDont);
      before = answers.size();
    }
  }
  CHECK(requests <= wire.size() / 3);

  auto owned = std::make_unique<testing::FakeLink>();
  testing::FakeLink* fake = owned.get();
  TelnetLink link(std::move(owned), TelnetMode::kOffer);
  std::string got;
  std::size_t i = 0;
  while (i < wire.size()) {
    std::size_t end = i + 1;
    if (by_high_bit)
      while (end < wire.size() && (static_cast<std::uint8_t>(wire[end - 1]) & 0x80) == 0) ++end;
    fake->Type(wire.substr(i, end - i));
    while (link.CharReady()) got.push_back(static_cast<char>(link.ReadChar()));
    CHECK(fake->input.empty());
    i = end;
  }
  CHECK(got == data);
  CHECK(fake->sent == std::string(offers.begin(), offers.end()) +
                          std::string(answers.begin(), answers.end()));
  CHECK(fake->flushed == fake->sent.size());

  Utf8KeyReader reader;
  std::string keys;
  for (char c : data)
    if (const auto k = reader.Feed(static_cast<std::uint8_t>(c))) keys.push_back(static_cast<char>(*k));
  auto keys_owned = std::make_unique<testing::FakeLink>();
  testing::FakeLink* key_link = keys_owned.get();
  CharsetLink utf8(std::move(keys_owned), true);
  key_link->Type(data);
  std::string read;
  while (utf8.CharReady()) read.push_back(static_cast<char>(utf8.ReadChar()));
  CHECK(read == keys);
  CHECK(keys.size() <= data.size());
  return 0;
}
