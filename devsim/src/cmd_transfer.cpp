// READ(10) and SEND(10): one command per direction, the data type code
// choosing what is moved.
#include "engine.h"

namespace devsim {
namespace {

constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kSend10 = 0x2A;

void Dispatch(const std::map<uint8_t, TransferHandler>& types, Engine& e, Command& cmd) {
  auto it = types.find(cmd.Byte(2));
  if (it == types.end()) return cmd.Fail(sense::kInvalidFieldInCdb);
  it->second(e, cmd, cmd.Be16(4), cmd.Be24(6));
}

void Read(Engine& e, Command& cmd) { Dispatch(Table().reads, e, cmd); }
void Send(Engine& e, Command& cmd) { Dispatch(Table().sends, e, cmd); }

}  // namespace

void AddTransferCommands(CommandTable& t) {
  t.commands[kRead10] = {Read, 10, Direction::FromDevice, 0};
  t.commands[kSend10] = {Send, 10, Direction::ToDevice, 0};
}

}  // namespace devsim
