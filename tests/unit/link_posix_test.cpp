// The POSIX link on real socketpairs and ptys: bytes through unchanged, large
// output in few writes, descriptor checks, and hang-ups that end the door.
#include "platform/posix/link_channels.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/posix/signals.h"
#include "support/fakes.h"

namespace mivo {
namespace {

using testing::EndOf;
using testing::ProgramEnded;

// Owns both ends of a connected pair: the link under test gets door(), and the test plays the
// caller on caller(). An end set to -1 is no longer ours, and the destructor passes over it.
class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  ~SocketPair() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int door() const { return fds_[0]; }
  int caller() const { return fds_[1]; }
  void CloseCaller() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  // For an end that the code under test has closed already. A second close here could hit a
  // descriptor that has since been given the same number.
  void DoorClosedElsewhere() { fds_[0] = -1; }

 private:
  int fds_[2] = {-1, -1};
};

// The same roles on a pseudo-terminal: the door has the slave side, as a program on a terminal
// would, and closing the master is the caller's hang-up.
class Pty {
 public:
  Pty() { EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  int door() const { return slave_; }
  int caller() const { return master_; }
  std::string SlaveName() const { return ::ttyname(slave_); }
  void CloseCaller() {
    ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The link's hang-ups and its last flush go through end_.
class PosixLinkTest : public ::testing::Test {
 protected:
  // One descriptor serves for both reading and writing. A null link is reported here but still
  // returned, and the test would go on to use it.
  std::unique_ptr<BufferedLink> OpenOn(int fd) {
    std::string error;
    auto link = OpenDescriptorLink(fd, fd, "test link", end_, &error);
    EXPECT_NE(link, nullptr) << error;
    return link;
  }
  // The opener for a well-formed --link= value.
  LinkOpener Opener(const std::string& option, std::string* error) {
    return MakeLinkOpener(ParseLinkOption(option).value(), end_, error);
  }
  // Links report to this object, so it must outlive them; as a fixture member it does, because
  // they are locals of the test bodies.
  testing::ThrowingProgramEnd end_;
};

void SendText(Link& link, const std::string& text) {
  link.Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Reads exactly n bytes (blocking).
std::string ReadExactly(int fd, std::size_t n) {
  std::string got;
  char buf[65536];
  while (got.size() < n) {
    // Asks for no more than is still due, so bytes after the first n stay in the stream. At the
    // end of the stream or on an error the result is shorter than n, which the comparisons then
    // show.
    const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

void WriteText(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Takes what has arrived by now: poll is called with no timeout, so an empty result means that
// nothing was there, and the call does not wait for more.
std::string ReadAllNow(int fd) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

// --- Bytes through ---

TEST_F(PosixLinkTest, BytesGoBothWaysOverASocket) {
  SocketPair sp;
  auto link = OpenOn(sp.door());
  // One of each byte value, NUL, controls and high bytes included, so a translation or a lost bit
  // shows up.
  const std::string all_bytes = [] {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  SendText(*link, all_bytes);
  EXPECT_EQ(link->WriteCalls(), 0u);  // buffered until the flush
  link->Flush();
  EXPECT_EQ(link->WriteCalls(), 1u);
  EXPECT_EQ(ReadExactly(sp.caller(), 256), all_bytes);

  EXPECT_FALSE(link->CharReady());
  WriteText(sp.caller(), "\x1b[C");
  std::string got;
  while (got.size() < 3) got.push_back(static_cast<char>(link->ReadChar()));
  EXPECT_EQ(got, "\x1b[C");
  EXPECT_FALSE(link->CharReady());
  EXPECT_EQ(link->WaitHandle(), sp.door());
}

// Were the menu still in the buffer during the read, both sides would wait for each other: the
// caller for the menu, the door for the answer.
TEST_F(PosixLinkTest, ABlockingReadFlushesWhatWasSentFirst) {
  SocketPair sp;
  auto link = OpenOn(sp.door());
  SendText(*link, "menu");
  // The caller answers only after it has seen the menu.
  std::thread caller([&] {
    if (ReadExactly(sp.caller(), 4) == "menu") WriteText(sp.caller(), "\r");
  });
  EXPECT_EQ(link->ReadChar(), '\r');
  caller.join();
}

TEST_F(PosixLinkTest, OneMebibyteArrivesWholeInFewWrites) {
  SocketPair sp;
  auto link = OpenOn(sp.door());
  const std::size_t size = 1 << 20;
  std::string page(size, '\0');
  // The multiple of 7 alone would repeat after 256 bytes; the slowly growing i / 251 shifts it, so
  // that byte 0 is 0 and byte 256 is 1. A block that is lost or out of place therefore changes the
  // result.
  for (std::size_t i = 0; i < size; ++i) page[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::string received;
  // The caller has to read meanwhile: a mebibyte can outgrow the socket's buffer, and the sends
  // would then block for good.
  std::thread caller([&] { received = ReadExactly(sp.caller(), size); });
  for (char c : page) link->Send(static_cast<std::uint8_t>(c));  // as a page is sent
  link->Flush();
  caller.join();
  EXPECT_EQ(received.size(), size);
  // A plain truth check, so that a failure does not print two mebibytes of data.
  EXPECT_TRUE(received == page);
  // Four writes for each bufferful leave room for writes that take only part of it, but not for a
  // write per byte, which would be more than a million.
  EXPECT_LE(link->WriteCalls(), 4 * size / kOutputBufferSize);
}

TEST_F(PosixLinkTest, TerminalIsRawWhileInUseAndRestoredAfter) {
  Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.door(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    // The link lives only in this block: its destructor puts the terminal's settings back, and
    // they are compared after the block.
    auto link = OpenOn(pty.door());
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.door(), &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_FALSE(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON));
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Speed and CLOCAL belong to the line as it was handed over and have to stay as they were
    // found.
    EXPECT_EQ(::cfgetospeed(&raw), ::cfgetospeed(&before));
    EXPECT_EQ(raw.c_cflag & CLOCAL, before.c_cflag & CLOCAL);

    // No CR/LF translation either way, no echo.
    SendText(*link, "a\nb\r\n");
    link->Flush();
    EXPECT_EQ(ReadExactly(pty.caller(), 5), "a\nb\r\n");
    // With ISIG on, the \x03 would raise SIGINT instead of arriving as a byte, and with ICRNL on,
    // the CR would arrive as LF.
    WriteText(pty.caller(), "\r\n\x03");
    EXPECT_EQ(link->ReadChar(), '\r');
    EXPECT_EQ(link->ReadChar(), '\n');
    EXPECT_EQ(link->ReadChar(), 3);
    // Nothing comes back to the caller: the three keys were not echoed.
    EXPECT_EQ(ReadAllNow(pty.caller()), "");
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.door(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // O_NONBLOCK belongs to the open file and not to one descriptor, so leaving it set would change
  // the terminal for other programs that share it.
  EXPECT_FALSE(::fcntl(pty.door(), F_GETFL) & O_NONBLOCK);
}

TEST_F(PosixLinkTest, SerialDeviceByNameIsRawAndCarriesBytes) {
  Pty pty;
  std::string error;
  LinkOpener opener = Opener("serial:" + pty.SlaveName(), &error);
  ASSERT_TRUE(opener) << error;
  // The option names the device, so port 3 plays no part in choosing it. The pty's own slave
  // descriptor still sees the raw settings, because they belong to the terminal and not to the
  // descriptor that set them.
  std::unique_ptr<Link> link = opener(3, &error);
  ASSERT_NE(link, nullptr) << error;
  termios raw{};
  ASSERT_EQ(::tcgetattr(pty.door(), &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON));
  SendText(*link, "x\ny");
  link->Flush();
  EXPECT_EQ(ReadExactly(pty.caller(), 3), "x\ny");
  WriteText(pty.caller(), "k");
  EXPECT_EQ(link->ReadChar(), 'k');
}

TEST(CarrierTest, OnlyADropAfterCarrierWasSeenIsAHangUp) {
  const int kOthers = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR;
  const struct {
    const char* name;
    std::vector<std::optional<int>> looks;  // TIOCMGET's lines, nullopt: none reported
    std::vector<bool> lost;
  } cases[] = {
      {"carrier up stays up", {TIOCM_CD | kOthers, TIOCM_CD}, {false, false}},
      {"carrier drops", {TIOCM_CD, TIOCM_CD | kOthers, kOthers}, {false, false, true}},
      {"a line that never had carrier", {0, kOthers, 0}, {false, false, false}},
      {"carrier that comes late, then drops", {0, TIOCM_CD, 0}, {false, false, true}},
      {"no modem lines (a pty)", {std::nullopt, std::nullopt}, {false, false}},
  };
  for (const auto& c : cases) {
    // The watch remembers between looks whether carrier was seen, so each case needs a new one.
    // For 0, CD, 0 the first look finds no carrier and is no loss; the second notes the carrier,
    // and only then does its absence count.
    CarrierWatch watch;
    std::vector<bool> lost;
    for (const std::optional<int>& look : c.looks) lost.push_back(CarrierLost(look, watch));
    EXPECT_EQ(lost, c.lost) << c.name;
  }
}

TEST_F(PosixLinkTest, APtyThatReportsNoModemLinesKeepsItsSession) {
  Pty pty;
  int lines = 0;
  // The rest of the test means something only if the pty refuses TIOCMGET, so that is settled
  // first.
  ASSERT_NE(::ioctl(pty.door(), TIOCMGET, &lines), 0) << "this pty reports modem lines";
  std::string error;
  LinkOpener opener = Opener("serial:" + pty.SlaveName(), &error);
  ASSERT_TRUE(opener) << error;
  std::unique_ptr<Link> link = opener(1, &error);
  ASSERT_NE(link, nullptr) << error;
  // Nothing to look at while a key is waited for; looks that find no
  // carrier, a blocking read included, do not end it.
  EXPECT_EQ(link->HangUpCheckMs(), 0u);
  EXPECT_FALSE(link->CharReady());
  link->CheckHangUp();
  WriteText(pty.caller(), "k");
  EXPECT_EQ(link->ReadChar(), 'k');
  EXPECT_FALSE(end_.Ending());
}

TEST_F(PosixLinkTest, DescriptorOpenerGivesOneLinkForEveryPort) {
  SocketPair sp;
  std::string error;
  LinkOpener opener = Opener("fd:" + std::to_string(sp.door()), &error);
  ASSERT_TRUE(opener) << error;
  {
    std::unique_ptr<Link> first = opener(1, &error);
    SendText(*first, "one");
  }  // the door moved to another port: the old one's bytes went out
  // The first link is gone, but the descriptor is still open, so the next one can carry on with
  // it.
  std::unique_ptr<Link> second = opener(2, &error);
  SendText(*second, "two");
  second->Flush();
  EXPECT_EQ(ReadExactly(sp.caller(), 6), "onetwo");
}

TEST_F(PosixLinkTest, TheDoorsOwnSocketCarriesBytesAndIsClosedAtTheEnd) {
  SocketPair sp;
  std::string error;
  LinkOpener opener = MakeSocketOpener(sp.door(), "tcp:test", end_, &error);
  ASSERT_TRUE(opener) << error;
  std::unique_ptr<Link> link = opener(1, &error);
  SendText(*link, "hello");
  link->Flush();
  EXPECT_EQ(ReadExactly(sp.caller(), 5), "hello");
  WriteText(sp.caller(), "k");
  EXPECT_EQ(link->ReadChar(), 'k');
  SendText(*link, "bye");
  // The regular end sends the bytes still in the buffer and closes the socket; no Flush is called
  // for them here.
  EXPECT_EQ(EndOf(end_, [&] { end_.End(0); }), (ProgramEnded{0, {}}));
  sp.DoorClosedElsewhere();
  // Ten bytes are asked for and three come. Had the door's end stayed open, this read would block
  // instead of meeting the end of the stream.
  EXPECT_EQ(ReadExactly(sp.caller(), 10), "bye");  // then the end of the stream

  int pipe_fds[2];
  // A pipe will do for a link on a given descriptor, but not for this opener, which takes sockets
  // only.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_FALSE(MakeSocketOpener(pipe_fds[0], "tcp:pipe", end_, &error));
  EXPECT_EQ(error, "tcp:pipe: not a socket");
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// --- Errors ---

TEST_F(PosixLinkTest, DescriptorsThatCannotBeTheCallersAreNamed) {
  // The file is unlinked while open, so it lives on through its descriptor and leaves nothing
  // behind in /tmp.
  char file_template[] = "/tmp/mivo_link_test_XXXXXX";
  const int file_fd = ::mkstemp(file_template);
  ASSERT_GE(file_fd, 0);
  ::unlink(file_template);
  const struct {
    std::string option;
    std::string error;
  } cases[] = {
      {"fd:987", "descriptor 987: not an open descriptor"},
      {"fd:" + std::to_string(file_fd),
       "descriptor " + std::to_string(file_fd) + ": not a socket, terminal or pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::string error;
    // A bad descriptor is found when the opener is made, before a port is asked for. Only the
    // start of the message is compared, so more may follow it.
    EXPECT_FALSE(Opener(c.option, &error));
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
  ::close(file_fd);
}

// The descriptor is open and is a socket, so only a check for a connected peer can refuse it.
TEST_F(PosixLinkTest, UnconnectedSocketIsRefused) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  std::string error;
  EXPECT_EQ(OpenDescriptorLink(fd, fd, "descriptor X", end_, &error), nullptr);
  EXPECT_EQ(error.rfind("descriptor X: socket not connected", 0), 0u) << error;
  ::close(fd);
}

TEST_F(PosixLinkTest, SerialDevicesThatCannotBeUsed) {
  // Ports count from 1 and the devices from 0, so port 4 is ttyS3 and port 0 has no device.
  EXPECT_EQ(SerialDeviceForPort(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDeviceForPort(4), "/dev/ttyS3");
  const struct {
    std::string option;
    int port;
    std::string error;
  } cases[] = {
      {"serial:/nonexistent/ttyX", 1,
       "Cannot open the caller's link /nonexistent/ttyX: No such file or directory"},
      {"serial:/dev/null", 2, "Cannot open the caller's link /dev/null: not a serial device"},
      {"serial", 0, "COM0: no such port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::string error;
    LinkOpener opener = Opener(c.option, &error);
    // Unlike a descriptor, a serial device is tried only when the opener is called with a port:
    // making the opener succeeds in all three cases.
    ASSERT_TRUE(opener) << error;
    EXPECT_EQ(opener(c.port, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(PosixLinkTest, ADeviceInUseIsBusy) {
  if (::geteuid() == 0) GTEST_SKIP() << "exclusive mode does not bind root";
  Pty pty;
  std::string error;
  // The pty itself already has the slave open, and this first opening still succeeds. What turns
  // the second one away is the exclusive mode that the first has set, so first has to stay alive
  // until then.
  auto first = OpenSerialChannel(pty.SlaveName(), &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(OpenSerialChannel(pty.SlaveName(), &error), nullptr);
  EXPECT_NE(error.find("busy"), std::string::npos) << error;
}

// --- Hang-ups end the door: exit code 1, one line for the sysop ---

const ProgramEnded kHungUp{1, {"Caller hung up"}};

TEST_F(PosixLinkTest, CallerClosingWhileTheDoorWaitsForAKey) {
  for (bool blocking : {true, false}) {
    testing::ThrowingProgramEnd end;
    SocketPair sp;
    std::string error;
    auto link = OpenDescriptorLink(sp.door(), sp.door(), "test link", end, &error);
    ASSERT_NE(link, nullptr) << error;
    // The caller is gone before the door asks. CharReady must end the door too: an answer of no
    // character would leave a door that only polls running without a caller.
    sp.CloseCaller();
    EXPECT_EQ(EndOf(end,
                    [&] {
                      if (blocking)
                        link->ReadChar();
                      else
                        link->CharReady();
                    }),
              kHungUp)
        << (blocking ? "ReadChar" : "CharReady");
  }
}

// Writing to a socket whose other end is closed raises SIGPIPE by default, which would kill the
// process. The expected end shows that the loss is taken as an error of the write instead. Four
// bytes can wait in the buffer, so Flush is what meets it.
TEST_F(PosixLinkTest, CallerClosingBeforeASend) {
  SocketPair sp;
  auto link = OpenOn(sp.door());
  sp.CloseCaller();
  EXPECT_EQ(EndOf(end_,
                  [&] {
                    SendText(*link, "page");
                    link->Flush();
                  }),
            kHungUp);
}

TEST_F(PosixLinkTest, PtyCallerClosingWhileTheDoorWaitsForAKey) {
  Pty pty;
  auto link = OpenOn(pty.door());
  pty.CloseCaller();
  EXPECT_EQ(EndOf(end_, [&] { link->ReadChar(); }), kHungUp);
}

// The caller stops reading in the middle of a long page and then goes away:
// the blocked send must notice at once.
template <typename Pair>
std::optional<ProgramEnded> HangUpInTheMiddleOfALongPage() {
  // Locals go in reverse order: the link first, then the pair whose descriptor it uses, then the
  // end it reports to.
  testing::ThrowingProgramEnd end;
  Pair pair;
  std::string error;
  auto link = OpenDescriptorLink(pair.door(), pair.door(), "test link", end, &error);
  EXPECT_NE(link, nullptr) << error;
  std::thread caller([&] {
    // The delay lets the send fill the system's buffers and block, so that the hang-up meets a
    // write in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pair.CloseCaller();
  });
  // Eight mebibytes, with nobody reading: far more than a socket or a pty holds, so the send
  // cannot finish before the caller goes.
  const std::string page(8 << 20, 'x');
  auto ended = EndOf(end, [&] {
    SendText(*link, page);
    link->Flush();
  });
  // The thread uses pair, so it must be done before pair is destroyed.
  caller.join();
  return ended;
}

TEST_F(PosixLinkTest, SocketCallerGoneInTheMiddleOfAPage) {
  EXPECT_EQ(HangUpInTheMiddleOfALongPage<SocketPair>(), kHungUp);
}

TEST_F(PosixLinkTest, PtyCallerGoneInTheMiddleOfAPage) {
  EXPECT_EQ(HangUpInTheMiddleOfALongPage<Pty>(), kHungUp);
}

TEST_F(PosixLinkTest, TerminationSignalEndsAWaitOnTheLink) {
  InstallSignalHandlers();
  SocketPair sp;
  auto link = OpenOn(sp.door());
  std::thread signaller([] {
    // The delay lets ReadChar begin its wait first. A signal sent to the process may be handled on
    // either thread, so the wait cannot count on its own system call being interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(::getpid(), SIGTERM);
  });
  const auto ended = EndOf(end_, [&] { link->ReadChar(); });
  signaller.join();
  EXPECT_EQ(ended, (ProgramEnded{1, {"Ended by SIGTERM"}}));
}

// A BBS ends its door with SIGTERM once the caller has gone: a hang-up, after
// which the caller is sent nothing more, not even what waits in the buffer.
TEST_F(PosixLinkTest, TerminationSignalIsAHangUpThatSendsNothingMore) {
  InstallSignalHandlers();
  SocketPair sp;
  std::string error;
  // The door closes a handed-over handle at its end: its own copy here.
  LinkOpener opener = MakeHandedOverOpener(::dup(sp.door()), true, end_, &error);
  ASSERT_TRUE(opener) << error;
  std::unique_ptr<Link> link = opener(1, &error);
  ASSERT_NE(link, nullptr) << error;
  SendText(*link, "still in the buffer");
  ::kill(::getpid(), SIGTERM);
  // The signal has been handled by the time kill returns, as no other thread is running, and
  // CheckEndRequest turns the request into the end of the program.
  EXPECT_EQ(EndOf(end_, [&] { CheckEndRequest(end_); }), (ProgramEnded{1, {"Ended by SIGTERM"}}));
  EXPECT_EQ(end_.How(), "hang-up");
  // The opposite of a regular end, which sends what the buffer still holds. The sysop's line names
  // the signal, but the end counts as a hang-up.
  EXPECT_EQ(ReadAllNow(sp.caller()), "");
}

TEST_F(PosixLinkTest, RegularEndFlushesWhatIsLeft) {
  SocketPair sp;
  auto link = OpenOn(sp.door());
  SendText(*link, "goodbye");
  // No Flush is called: ending with code 0 has to send the buffer by itself, and the bytes are
  // with the caller by the time End leaves.
  EXPECT_EQ(EndOf(end_, [&] { end_.End(0); }), (ProgramEnded{0, {}}));
  EXPECT_EQ(ReadAllNow(sp.caller()), "goodbye");
}

}  // namespace
}  // namespace mivo
