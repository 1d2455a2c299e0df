// mivonews's command line: its forms and the one table of its options, from
// which the parsing, the usage errors and --help all come.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/device_options.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "emulator/render.h"

namespace mivo {

struct DoorOptions {
  // A session (DIR or !).
  LinkOption link;
  bool link_given = false;
  std::optional<std::string> local;
  SpeakerOption speaker;
  std::string speaker_value = "auto";  // as written, for the line that refuses it
  std::optional<std::string> dropfile;
  // --node: the node as the BBS passes it on the command line; wins over
  // the drop file's.
  std::optional<std::uint16_t> node;
  std::uint32_t idle_seconds = 600;
  // --telnet: on or off as given; unset, the link chooses.
  std::optional<bool> telnet;
  std::optional<TcpAddress> listen;
  Charset charset = Charset::kCp437;
  TerminalKind terminal = TerminalKind::kByCharset;
  AvatarMode avatar = AvatarMode::kByTerminal;
  MusicMode music = MusicMode::kByAvatar;
  std::optional<std::string> log;
  // --render.
  RenderFormat format = RenderFormat::kCells;
  std::optional<std::string> output;
};

// The forms of the command line, by what the first word starts.
enum DoorMode : unsigned {
  kSessionMode = 1,  // DIR or !
  kRenderMode = 2,
  kPublishMode = 4,
  kHelpMode = 8,
  kVersionMode = 16,
};

struct DoorCommand {
  unsigned mode = kSessionMode;
  // A session: its first word, then the later words the door ignores;
  // --render: FILE; --publish: DIR and OUTDIR.
  std::vector<std::string> words;
  DoorOptions options;
};

// nullopt when args are good; otherwise the line that refuses them, naming
// the word (without the program's name).
std::optional<std::string> ParseDoorCommand(const std::vector<std::string>& args,
                                            DoorCommand& command);

// What mivonews --help prints.
std::string DoorUsage();

}  // namespace mivo
