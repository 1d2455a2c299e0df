// The buffered link over a scripted channel: what reaches the channel and in
// which order, the stall deadline, the program's end, and hang-ups. The
// platforms' channels are tested on real handles in their own tests.
#include "link/buffered_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace mivo {
namespace {

using testing::EndOf;
using testing::ProgramEnded;
using Awaited = LinkChannel::Awaited;
using Waited = LinkChannel::Waited;

// What one wait gives, and what has changed on the line when it returns.
struct WaitStep {
  Waited result;
  std::string input = {};                // arrives meanwhile
  std::chrono::milliseconds pause = {};  // how long the wait takes
  std::size_t room = 0;                  // bytes each write then takes (0: unchanged)
  bool request_end = false;              // a SIGTERM came meanwhile
};

// The channel's side of a session; every call asked of it is recorded.
struct Line {
  std::vector<std::string> calls;           // "write 3", "wait room", "read", "check end", ...
  std::string taken;                        // the bytes the channel took, in order
  std::size_t room = std::size_t{1} << 30;  // bytes a write takes; 0: none
  std::deque<std::size_t> takes;            // the next writes' own rooms, before room
  std::string input;
  long read_result = LinkChannel::kNothingYet;   // once the input is used up
  long write_result = LinkChannel::kNothingYet;  // while there is no room
  std::string why;                               // with kHungUp and kFailed
  // The waits, first to last; after them every wait sleeps to its deadline.
  std::deque<WaitStep> waits;
  std::vector<LinkChannel::Deadline> deadlines;  // each wait's
  bool hung_up = false;
  bool end_requested = false;
  std::uint32_t hang_up_check_ms = 0;
  int finished = 0;

  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> got;
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) got.push_back(c);
    return got;
  }
};

class ScriptedChannel : public LinkChannel {
 public:
  explicit ScriptedChannel(Line& line) : line_(line) {}

  long Read(std::uint8_t* buf, std::size_t n, std::string* why) override {
    line_.calls.push_back("read");
    if (line_.input.empty()) {
      *why = line_.why;
      return line_.read_result;
    }
    const std::size_t take = std::min(n, line_.input.size());
    line_.input.copy(reinterpret_cast<char*>(buf), take);
    line_.input.erase(0, take);
    return static_cast<long>(take);
  }

  long Write(const std::uint8_t* bytes, std::size_t n, std::string* why) override {
    std::size_t room = line_.room;
    if (!line_.takes.empty()) {
      room = line_.takes.front();
      line_.takes.pop_front();
    }
    const std::size_t take = std::min(n, room);
    line_.calls.push_back("write " + std::to_string(take));
    if (take == 0) {
      *why = line_.why;
      return line_.write_result;
    }
    line_.taken.append(reinterpret_cast<const char*>(bytes), take);
    return static_cast<long>(take);
  }

  Waited Wait(Awaited what, Deadline deadline, std::string* why) override {
    line_.calls.push_back(what == Awaited::kInput ? "wait input" : "wait room");
    line_.deadlines.push_back(deadline);
    if (line_.waits.empty()) {
      if (!deadline) {
        ADD_FAILURE() << "an endless wait with nothing to come";
        return Waited::kHungUp;
      }
      std::this_thread::sleep_until(*deadline);
      return Waited::kWoken;
    }
    const WaitStep step = line_.waits.front();
    line_.waits.pop_front();
    std::this_thread::sleep_for(step.pause);
    line_.input += step.input;
    if (step.room > 0) line_.room = step.room;
    line_.end_requested = line_.end_requested || step.request_end;
    *why = line_.why;
    return step.result;
  }

  bool HungUp(std::string* why) override {
    line_.calls.push_back("hung up?");
    *why = line_.why;
    return line_.hung_up;
  }
  std::uint32_t HangUpCheckMs() const override { return line_.hang_up_check_ms; }
  int WaitHandle() const override { return 7; }
  void CheckEnd(ProgramEnd& end) override {
    line_.calls.push_back("check end");
    if (std::exchange(line_.end_requested, false)) end.End(1, "Ended by SIGTERM");
  }
  void Finish() override {
    line_.calls.push_back("finish");
    ++line_.finished;
  }

 private:
  Line& line_;
};

class BufferedLinkTest : public ::testing::Test {
 protected:
  std::shared_ptr<BufferedLink::Core> Share(std::string farewell = {}) {
    return BufferedLink::Share(std::make_unique<ScriptedChannel>(line_), "test line", end_,
                               std::move(farewell));
  }
  std::unique_ptr<BufferedLink> Open() { return std::make_unique<BufferedLink>(Share()); }
  static void SendText(Link& link, const std::string& text) {
    link.Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

  Line line_;
  testing::ThrowingProgramEnd end_;  // outlives every link of the test
};

const ProgramEnded kHungUp{1, {"Caller hung up"}};

// --- What reaches the channel, in order ---

TEST_F(BufferedLinkTest, OutputGoesOutWhenTheBufferFillsAndAtFlushInOrder) {
  auto link = Open();
  std::string sent;
  for (std::size_t i = 0; i < kOutputBufferSize + 10; ++i) {
    const auto byte = static_cast<std::uint8_t>(i * 7 + i / 251);
    sent.push_back(static_cast<char>(byte));
    link->Send(byte);  // as a page is sent
  }
  EXPECT_EQ(line_.Calls("write"),
            (std::vector<std::string>{"write " + std::to_string(kOutputBufferSize)}));
  SendText(*link, "tail");
  link->Flush();
  sent += "tail";
  // A block as large as the buffer goes out as it is, in one write.
  const std::string block(kOutputBufferSize, 'b');
  SendText(*link, block);
  sent += block;
  EXPECT_EQ(line_.Calls("write"),
            (std::vector<std::string>{"write " + std::to_string(kOutputBufferSize), "write 14",
                                      "write " + std::to_string(kOutputBufferSize)}));
  EXPECT_TRUE(line_.taken == sent);
  EXPECT_EQ(link->WriteCalls(), 3u);
}

// Bytes written at the room the link gives are queued where they lie; after
// a flush (a wait between the writing and the send) they are moved. The
// room reaches past the buffer's size: what fills the buffer goes out at
// once, with all that was written past it; a room smaller than asked is made
// by a flush.
TEST_F(BufferedLinkTest, BytesWrittenAtItsRoomAreQueuedWhereTheyLie) {
  constexpr std::size_t kAll = kOutputBufferSize + kRoomPastBuffer;
  auto link = Open();
  std::string sent;
  const auto write_at = [&](std::uint8_t* room, const std::string& text) {
    std::copy(text.begin(), text.end(), room);
    sent += text;
  };
  SendText(*link, "head");
  sent += "head";
  std::size_t size = 0;
  std::uint8_t* room = link->Room(100, &size);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(size, kAll - 4);
  write_at(room, "first");
  link->Send(room, 5);
  std::uint8_t* next = link->Room(100, &size);
  EXPECT_EQ(next, room + 5);  // after what it holds
  EXPECT_EQ(size, kAll - 9);
  write_at(next, "second");
  link->Flush();  // before the bytes are sent
  link->Send(next, 6);
  EXPECT_EQ(line_.Calls("write"), (std::vector<std::string>{"write 9"}));
  // Past the buffer's size: sent at once, in one write.
  std::uint8_t* past = link->Room(kOutputBufferSize, &size);
  ASSERT_EQ(size, kAll - 6);
  write_at(past, std::string(kOutputBufferSize + 100, 'p'));
  link->Send(past, kOutputBufferSize + 100);
  EXPECT_EQ(
      line_.Calls("write"),
      (std::vector<std::string>{"write 9", "write " + std::to_string(kOutputBufferSize + 106)}));
  // Less room than asked: what the link holds goes out first.
  SendText(*link, "tail");
  sent += "tail";
  std::uint8_t* after = link->Room(kAll - 2, &size);
  EXPECT_EQ(size, kAll);
  write_at(after, "end");
  link->Send(after, 3);
  link->Flush();
  EXPECT_EQ(line_.Calls("write"),
            (std::vector<std::string>{"write 9", "write " + std::to_string(kOutputBufferSize + 106),
                                      "write 4", "write 3"}));
  EXPECT_TRUE(line_.taken == sent);
  EXPECT_EQ(link->Room(kAll + 1, &size), nullptr);
}

TEST_F(BufferedLinkTest, ASlowCallerIsWaitedForAndGetsEveryByteInOrder) {
  auto link = Open();
  SendText(*link, "0123456789");
  line_.room = 0;
  line_.waits = {{Waited::kReady, {}, {}, 3}};
  link->Flush();
  EXPECT_EQ(line_.taken, "0123456789");
  EXPECT_EQ(line_.Calls("wait"), (std::vector<std::string>{"wait room"}));
  EXPECT_EQ(line_.Calls("write").size(), 5u);  // nothing, then 3 + 3 + 3 + 1
}

TEST_F(BufferedLinkTest, AReadFlushesFirstAndWaitsForTheKey) {
  auto link = Open();
  SendText(*link, "menu");
  EXPECT_FALSE(link->CharReady());
  line_.calls.clear();
  line_.waits = {{Waited::kReady, "\x1b[C"}};
  EXPECT_EQ(link->ReadChar(), 0x1b);
  EXPECT_TRUE(link->CharReady());
  EXPECT_EQ(link->ReadChar(), '[');
  EXPECT_EQ(link->ReadChar(), 'C');
  // The caller sees the menu before the door waits for the answer; the
  // sequence comes in one read.
  EXPECT_EQ(line_.calls, (std::vector<std::string>{"write 4", "check end", "read", "wait input",
                                                   "check end", "read"}));
  EXPECT_EQ(line_.deadlines, (std::vector<LinkChannel::Deadline>{std::nullopt}));
  EXPECT_EQ(link->WaitHandle(), 7);
}

// A line whose carrier may drop unseen is looked at in every wait for a key.
TEST_F(BufferedLinkTest, AWaitForAKeyLooksAtTheLineAsOftenAsItAsks) {
  auto link = Open();
  line_.hang_up_check_ms = 5;
  line_.waits = {{Waited::kWoken}, {Waited::kReady, "k"}};
  EXPECT_EQ(link->ReadChar(), 'k');
  EXPECT_EQ(line_.Calls("hung up?").size(), 1u);
  ASSERT_EQ(line_.deadlines.size(), 2u);
  EXPECT_TRUE(line_.deadlines[0] && line_.deadlines[1]);
  EXPECT_EQ(link->HangUpCheckMs(), 5u);
}

// --- The stall limit: a steady-clock deadline that only bytes taken move ---

TEST_F(BufferedLinkTest, OutputNotTakenUntilTheDeadlineEndsTheSession) {
  auto link = Open();
  int stalls = 0;
  link->SetStallLimit(20, [&] { ++stalls; });
  SendText(*link, "abc");
  line_.room = 0;
  link->Flush();
  EXPECT_EQ(stalls, 1);
  ASSERT_FALSE(line_.deadlines.empty());
  for (const LinkChannel::Deadline& d : line_.deadlines) EXPECT_EQ(d, line_.deadlines[0]);
  // Every wake-up is looked at for an end request.
  EXPECT_EQ(line_.Calls("check end").size(), line_.deadlines.size());
  // Nothing more is sent once the session has stalled.
  line_.room = 100;
  SendText(*link, "more");
  link->Flush();
  EXPECT_EQ(line_.taken, "");
}

// The deadline of the wait after an early wake-up (a Ctrl-Break, a signal)
// and after a byte taken; the caller then hangs up.
TEST_F(BufferedLinkTest, OnlyAByteTakenMovesTheStallDeadline) {
  const struct {
    const char* name;
    std::deque<std::size_t> takes;
    WaitStep first;
    bool moved;
  } cases[] = {
      {"woken early", {}, {Waited::kWoken}, false},
      {"a byte taken", {0, 1}, {Waited::kReady, {}, std::chrono::milliseconds(2)}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    line.room = 0;
    line.takes = c.takes;
    line.waits = {c.first, {Waited::kHungUp}};
    testing::ThrowingProgramEnd end;
    BufferedLink link(
        BufferedLink::Share(std::make_unique<ScriptedChannel>(line), "test line", end));
    link.SetStallLimit(60000, [] { FAIL() << "stalled"; });
    SendText(link, "ab");
    EXPECT_EQ(EndOf(end, [&] { link.Flush(); }), kHungUp);
    ASSERT_EQ(line.deadlines.size(), 2u);
    ASSERT_TRUE(line.deadlines[0] && line.deadlines[1]);
    if (c.moved) {
      EXPECT_GE(*line.deadlines[1] - *line.deadlines[0], std::chrono::milliseconds(2));
    } else {
      EXPECT_EQ(line.deadlines[1], line.deadlines[0]);
    }
  }
}

TEST_F(BufferedLinkTest, WithoutAStallLimitAWaitForRoomHasNoDeadline) {
  auto link = Open();
  SendText(*link, "ab");
  line_.room = 0;
  line_.waits = {{Waited::kWoken}, {Waited::kReady, {}, {}, 5}};
  link->Flush();
  EXPECT_EQ(line_.taken, "ab");
  EXPECT_EQ(line_.deadlines, (std::vector<LinkChannel::Deadline>{std::nullopt, std::nullopt}));
}

// --- The program's end ---

TEST_F(BufferedLinkTest, TheEndSendsWhatIsLeftAndTheFarewellThenFinishes) {
  auto link = std::make_unique<BufferedLink>(Share("\x1b[0m"));
  SendText(*link, "bye");
  EXPECT_EQ(EndOf(end_, [&] { end_.End(0); }), (ProgramEnded{0, {}}));
  EXPECT_EQ(line_.taken, "bye\x1b[0m");
  EXPECT_EQ(line_.calls.back(), "finish");
  EXPECT_EQ(line_.finished, 1);
}

TEST_F(BufferedLinkTest, TheEndWaitsForTheCallerOnlyWithinItsBudget) {
  auto link = Open();
  link->SetStallLimit(5, [] { FAIL() << "the end's flush is not a stall"; });
  SendText(*link, "bye");
  line_.room = 0;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(EndOf(end_, [&] { end_.End(0); }), (ProgramEnded{0, {}}));
  ASSERT_FALSE(line_.deadlines.empty());
  for (const LinkChannel::Deadline& d : line_.deadlines) {
    ASSERT_TRUE(d.has_value());
    EXPECT_LE(*d - before, std::chrono::milliseconds(kEndFlushMs) + std::chrono::seconds(1));
    EXPECT_EQ(d, line_.deadlines[0]);
  }
  EXPECT_TRUE(line_.Calls("check end").empty());  // the end is not ended again
  EXPECT_EQ(line_.finished, 1);
}

TEST_F(BufferedLinkTest, AnEndInsideAWriteSendsNothingMore) {
  auto link = Open();
  SendText(*link, "page");
  line_.room = 0;
  line_.waits = {{Waited::kWoken, {}, {}, 0, true}};
  EXPECT_EQ(EndOf(end_, [&] { link->Flush(); }), (ProgramEnded{1, {"Ended by SIGTERM"}}));
  EXPECT_EQ(line_.Calls("write").size(), 1u);
  EXPECT_EQ(line_.finished, 1);
}

TEST_F(BufferedLinkTest, LinksShareTheirChannelAndItsEnd) {
  LinkOpener opener = OpenerOver(Share());
  {
    std::unique_ptr<Link> first = opener(1, nullptr);
    SendText(*first, "one");
  }  // the door moved to another port: the old one's bytes went out
  EXPECT_EQ(line_.taken, "one");
  std::unique_ptr<Link> second = opener(2, nullptr);
  SendText(*second, "two");
  // A channel whose links and opener are gone is skipped at the end.
  Line other;
  {
    BufferedLink gone(BufferedLink::Share(std::make_unique<ScriptedChannel>(other), "gone", end_));
  }
  EXPECT_EQ(EndOf(end_, [&] { end_.End(0); }), (ProgramEnded{0, {}}));
  EXPECT_EQ(line_.taken, "onetwo");
  EXPECT_EQ(line_.finished, 1);
  EXPECT_EQ(other.finished, 0);
}

// --- Hang-ups and failures end the door: exit code 1, one line ---

TEST_F(BufferedLinkTest, AHangUpOrAFailureEndsTheDoorAndNothingMoreIsSent) {
  const auto read = [](Link& l) { l.ReadChar(); };
  const auto send = [](Link& l) {
    SendText(l, "page");
    l.Flush();
  };
  const struct {
    const char* name;
    long read_result, write_result;
    Waited wait;
    const char* why;
    std::function<void(Link&)> act;
    std::string line;
  } cases[] = {
      {"end of input", LinkChannel::kHungUp, 0, Waited::kReady, "", read, "Caller hung up"},
      {"carrier", LinkChannel::kHungUp, 0, Waited::kReady, "carrier lost",
       [](Link& l) { l.CharReady(); }, "Caller hung up (carrier lost)"},
      {"write", 0, LinkChannel::kHungUp, Waited::kReady, "", send, "Caller hung up"},
      {"wait for room", 0, 0, Waited::kHungUp, "", send, "Caller hung up"},
      {"write fails", 0, LinkChannel::kFailed, Waited::kReady, "I/O error", send,
       "Link to the caller (test line): write failed: I/O error"},
      {"read fails", LinkChannel::kFailed, 0, Waited::kReady, "Bad file descriptor", read,
       "Link to the caller (test line): read failed: Bad file descriptor"},
      {"wait fails", 0, 0, Waited::kFailed, "Bad file descriptor", send,
       "Link to the caller (test line): wait failed: Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Line line;
    line.room = 0;
    line.read_result = c.read_result;
    line.write_result = c.write_result;
    line.waits = {{c.wait}};
    line.why = c.why;
    testing::ThrowingProgramEnd end;
    BufferedLink link(
        BufferedLink::Share(std::make_unique<ScriptedChannel>(line), "test line", end));
    EXPECT_EQ(EndOf(end, [&] { c.act(link); }), (ProgramEnded{1, {c.line}}));
    EXPECT_EQ(line.finished, 1);
    line.room = 100;
    SendText(link, "more");
    link.Flush();
    EXPECT_EQ(line.taken, "");
  }
}

TEST_F(BufferedLinkTest, AHangUpSeenWithoutReadingEndsTheDoor) {
  auto link = Open();
  link->CheckHangUp();
  EXPECT_TRUE(line_.Calls("read").empty());
  line_.hung_up = true;
  EXPECT_EQ(EndOf(end_, [&] { link->CheckHangUp(); }), kHungUp);
}

}  // namespace
}  // namespace mivo
