// The Windows link on real loopback sockets: bytes through unchanged in both
// directions, the door's own socket closed at the end, a handle that cannot
// be the caller's refused, and a caller's hang-up that ends the door (in a
// wait for a key and in a write).
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <string>

#include "console/wait.h"
#include "platform/host.h"
#include "support/fakes.h"

namespace mivo {
namespace {

// A connected pair of TCP sockets on loopback.
class SocketPair {
 public:
  // Leaves the port at zero so bind picks a free one, which getsockname then reads back for
  // connect.
  SocketPair() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    int len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    caller_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The listen backlog completes this connection before accept is called, so one thread can play
    // both ends.
    EXPECT_EQ(connect(caller_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    door_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
  }
  // INVALID_SOCKET marks an end that is already closed, so no socket is closed twice.
  ~SocketPair() {
    if (caller_ != INVALID_SOCKET) closesocket(caller_);
    if (door_ != INVALID_SOCKET) closesocket(door_);
  }
  // Lends the socket: the pair still closes it unless DoorClosedElsewhere is called.
  int door() const { return static_cast<int>(door_); }
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(caller_, bytes.data(), static_cast<int>(bytes.size()), 0),
              static_cast<int>(bytes.size()));
  }
  // TCP may deliver the bytes in pieces, so this reads until at least n have come. A shorter
  // result means the stream ended or failed; a longer one is possible, since a read takes up to
  // 4096 bytes.
  std::string Receive(std::size_t n) {
    std::string got;
    char buf[4096];
    while (got.size() < n) {
      const int r = recv(caller_, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }
  void CloseCaller() {
    closesocket(caller_);
    caller_ = INVALID_SOCKET;
  }
  // Forgets the socket without closing it, for when the link's side has done so.
  void DoorClosedElsewhere() { door_ = INVALID_SOCKET; }

 private:
  SOCKET caller_ = INVALID_SOCKET;
  SOCKET door_ = INVALID_SOCKET;
};

// Null if either step fails: making the opener or opening the link with it.
std::unique_ptr<Link> OpenFd(int handle, ProgramEnd& end, std::string* error) {
  LinkOption option;
  option.kind = LinkOption::Kind::kDescriptor;
  option.fd = handle;
  LinkOpener opener = MakeLinkOpener(option, end, error);
  return opener ? opener(1, error) : nullptr;
}

TEST(Win32LinkTest, BytesGoThroughUnchangedBothWays) {
  // The pair and the program end are declared before the link, so they are destroyed after it.
  SocketPair pair;
  testing::ThrowingProgramEnd end;
  std::string error;
  std::unique_ptr<Link> link = OpenFd(pair.door(), end, &error);
  ASSERT_NE(link, nullptr) << error;
  std::string all;
  // Every byte value is covered, so a translated or swallowed control byte would show. Where char
  // is signed, 200 is stored as -56, and the cast in the send loop makes it 200 again.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string page = all + std::string(100000, 'x');  // more than the buffer holds
  for (char c : page) link->Send(static_cast<std::uint8_t>(c));
  // Nothing is read until this returns, so the buffers on the way must hold all 100256 bytes.
  link->Flush();
  EXPECT_EQ(pair.Receive(page.size()), page);

  EXPECT_FALSE(link->CharReady());
  pair.Send(all);
  std::string got;
  while (got.size() < all.size()) got.push_back(static_cast<char>(link->ReadChar()));
  EXPECT_EQ(got, all);
  EXPECT_FALSE(link->CharReady());
}

TEST(Win32LinkTest, TheWaitHandleIsSignalledByAKey) {
  SocketPair pair;
  testing::ThrowingProgramEnd end;
  std::string error;
  std::unique_ptr<Link> link = OpenFd(pair.door(), end, &error);
  ASSERT_NE(link, nullptr) << error;
  EXPECT_FALSE(link->CharReady());
  pair.Send("k");
  // The result is the position of the ready handle: the link's is at 1, after the -1 at 0.
  EXPECT_EQ(WaitForInput({-1, link->WaitHandle()}), 1);
  ASSERT_TRUE(link->CharReady());
  EXPECT_EQ(link->ReadChar(), 'k');
}

TEST(Win32LinkTest, TheDoorsOwnSocketCarriesBytesAndIsClosedAtTheEnd) {
  SocketPair pair;
  testing::ThrowingProgramEnd end;
  std::string error;
  LinkOpener opener = MakeSocketOpener(pair.door(), "tcp:test", end, &error);
  ASSERT_TRUE(opener) << error;
  std::unique_ptr<Link> link = opener(1, &error);
  const std::string hello = "hello";
  link->Send(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size());
  link->Flush();
  EXPECT_EQ(pair.Receive(5), "hello");
  pair.Send("k");
  EXPECT_EQ(link->ReadChar(), 'k');
  // Left unflushed on purpose: ending the program has to deliver it.
  link->Send('!');
  EXPECT_EQ(testing::EndOf(end, [&] { end.End(0); }), (testing::ProgramEnded{0, {}}));
  pair.DoorClosedElsewhere();
  // Asks for more than was sent, so Receive returns only because the door's socket was closed.
  EXPECT_EQ(pair.Receive(10), "!");  // then the end of the stream
}

TEST(Win32LinkTest, AHandleThatIsNoCallersLinkIsRefused) {
  testing::ThrowingProgramEnd end;
  std::string error;
  // 0x7ffc is 32764, the decimal form the message must show.
  EXPECT_EQ(MakeHandedOverOpener(0x7ffc, true, end, &error), nullptr);
  EXPECT_NE(error.find("drop file handle 32764"), std::string::npos) << error;
  // An event is a handle, but not one a caller can be on.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Cleared so that the first refusal's message cannot pass for the second's.
  error.clear();
  EXPECT_EQ(MakeHandedOverOpener(HandleToInt(event), true, end, &error), nullptr);
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  CloseHandle(event);
}

TEST(Win32LinkTest, AHangUpEndsTheDoorWithExitCode1) {
  for (bool reading : {true, false}) {
    SocketPair pair;
    testing::ThrowingProgramEnd end;
    std::string error;
    std::unique_ptr<Link> link = OpenFd(pair.door(), end, &error);
    ASSERT_NE(link, nullptr) << error;
    pair.CloseCaller();
    const std::optional<testing::ProgramEnded> ended = testing::EndOf(end, [&] {
      if (reading) {
        link->ReadChar();
      } else {
        // Writes go on until the reset reaches the door.
        const std::string block(65536, 'x');
        // Only the exception thrown by the program end leaves this loop.
        for (;;) link->Send(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
      }
    });
    // Empty if the read simply returned instead of ending the program.
    ASSERT_TRUE(ended.has_value()) << reading;
    EXPECT_EQ(ended->code, 1) << reading;
    EXPECT_EQ(ended->lines, std::vector<std::string>{"Caller hung up"}) << reading;
  }
}

}  // namespace
}  // namespace mivo
