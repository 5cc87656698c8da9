// Named pipes: the listening state, exact reads and writes in both
// directions, a client that leaves, an interrupted read, a second server of
// the same name, and names whose socket path would not fit.
#include "platform/pipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "test_support.h"

using namespace platform;

namespace {

constexpr const char* kPipeName = "\\\\.\\pipe\\VX-2200A Service Pipe for Tests";

// Reads until the server has a client; the listening answer comes before.
uint32_t ReadOnceConnected(PipeServer& server, void* buffer, size_t count) {
  uint32_t rc = kErrorPipeListening;
  vxtest::WaitUntil([&] {
    rc = server.Read(buffer, count);
    return rc != kErrorPipeListening;
  });
  return rc;
}

TEST(NamedPipe, ListensUntilAClientConnects) {
  auto server = PipeServer::Create(kPipeName);
  ASSERT_NE(server, nullptr);
  uint32_t word = 0;
  EXPECT_EQ(server->Read(&word, 4), kErrorPipeListening);
  EXPECT_EQ(server->Write(&word, 4), kErrorPipeListening);
  auto client = PipeClient::Connect(kPipeName, vxtest::kWaitMs);
  ASSERT_NE(client, nullptr);
  const uint32_t six = 6;
  ASSERT_EQ(client->Write(&six, 4), 0u);
  EXPECT_EQ(ReadOnceConnected(*server, &word, 4), 0u);
  EXPECT_EQ(word, 6u);
}

TEST(NamedPipe, ReadsAndWritesExactlyTheBytesAskedFor) {
  auto server = PipeServer::Create(kPipeName);
  ASSERT_NE(server, nullptr);
  auto client = PipeClient::Connect(kPipeName, vxtest::kWaitMs);
  ASSERT_NE(client, nullptr);
  // The client's 10 bytes arrive in pieces; the server's read of 10 waits
  // for all of them, and a read of 4 takes 4 only.
  std::thread writer([&] {
    const char first[] = "abc";
    const char second[] = "defghij";
    EXPECT_EQ(client->Write(first, 3), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(client->Write(second, 7), 0u);
  });
  char buffer[16] = {};
  EXPECT_EQ(ReadOnceConnected(*server, buffer, 4), 0u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(server->Read(buffer, 6), 0u);
  EXPECT_EQ(std::string(buffer, 6), "efghij");
  writer.join();
  // A large answer goes through whole while the client reads it in turn.
  std::vector<uint8_t> big(1 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> got(big.size());
  std::thread reader([&] { EXPECT_EQ(client->Read(got.data(), got.size(), vxtest::kWaitMs), 0u); });
  EXPECT_EQ(server->Write(big.data(), big.size()), 0u);
  reader.join();
  EXPECT_EQ(got, big);
}

TEST(NamedPipe, AClientThatLeavesBreaksThePipe) {
  auto server = PipeServer::Create(kPipeName);
  ASSERT_NE(server, nullptr);
  auto client = PipeClient::Connect(kPipeName, vxtest::kWaitMs);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->Write("ab", 2), 0u);
  client.reset();
  char buffer[4];
  // Two bytes of four came: the read fails, it never returns a short word.
  EXPECT_EQ(ReadOnceConnected(*server, buffer, 4), kErrorBrokenPipe);
  // Writing to the gone client fails without a signal ending the test.
  std::vector<uint8_t> bytes(1 << 16);
  EXPECT_EQ(server->Write(bytes.data(), bytes.size()), kErrorNoData);
  // After the conversation the instance listens again for the next client.
  server->Disconnect();
  EXPECT_EQ(server->Read(buffer, 4), kErrorPipeListening);
  auto next = PipeClient::Connect(kPipeName, vxtest::kWaitMs);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->Write("wxyz", 4), 0u);
  EXPECT_EQ(ReadOnceConnected(*server, buffer, 4), 0u);
  EXPECT_EQ(std::string(buffer, 4), "wxyz");
}

TEST(NamedPipe, InterruptWakesAWaitingRead) {
  auto server = PipeServer::Create(kPipeName);
  ASSERT_NE(server, nullptr);
  auto client = PipeClient::Connect(kPipeName, vxtest::kWaitMs);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->Write("a", 1), 0u);
  char byte = 0;
  ASSERT_EQ(ReadOnceConnected(*server, &byte, 1), 0u);
  uint32_t rc = 0;
  std::thread reader([&] { rc = server->Read(&byte, 1); });  // the client sends nothing more
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server->Interrupt();
  reader.join();
  EXPECT_EQ(rc, kErrorOperationAborted);
  EXPECT_EQ(server->Write("b", 1), kErrorOperationAborted);
}

TEST(NamedPipe, ClientReadGivesUpAtItsTimeOut) {
  auto server = PipeServer::Create(kPipeName);
  ASSERT_NE(server, nullptr);
  auto client = PipeClient::Connect(kPipeName, vxtest::kWaitMs);
  ASSERT_NE(client, nullptr);
  uint32_t word = 0;
  EXPECT_EQ(client->Read(&word, 4, 10), kErrorTimeout);
}

TEST(NamedPipe, OneServerANameAndAStaleSocketIsReplaced) {
  auto server = PipeServer::Create(kPipeName);
  ASSERT_NE(server, nullptr);
  uint32_t error = 0;
  EXPECT_EQ(PipeServer::Create(kPipeName, &error), nullptr);
  EXPECT_EQ(error, kErrorPipeBusy);
  const std::filesystem::path path = PipeSocketPath(kPipeName);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.parent_path(), FolderPath(Folder::Run));
  // The socket is the owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  // A file left where the socket goes (a server that died) is replaced.
  vxtest::WriteFile(path, "stale");
  server = PipeServer::Create(kPipeName, &error);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_NE(PipeClient::Connect(kPipeName, vxtest::kWaitMs), nullptr);
}

TEST(NamedPipe, NoServerMeansNoConnection) {
  uint32_t error = 0;
  EXPECT_EQ(PipeClient::Connect(kPipeName, 0, &error), nullptr);
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_EQ(PipeClient::Connect(kPipeName, 20, &error), nullptr);
  EXPECT_EQ(error, kErrorFileNotFound);
}

TEST(NamedPipe, ANameTooLongForASocketIsAnError) {
  // The prefix is optional and both forms name one pipe.
  EXPECT_EQ(PipeSocketPath("\\\\.\\pipe\\Short"), PipeSocketPath("Short"));
  const std::string longName = std::string(kPipeNamePrefix) + std::string(120, 'P');
  uint32_t error = 0;
  EXPECT_TRUE(PipeSocketPath(longName, &error).empty());
  EXPECT_EQ(error, kErrorFilenameTooLong);
  EXPECT_EQ(PipeServer::Create(longName, &error), nullptr);
  EXPECT_EQ(error, kErrorFilenameTooLong);
  EXPECT_EQ(PipeClient::Connect(longName, 0, &error), nullptr);
  EXPECT_EQ(error, kErrorFilenameTooLong);
}

}  // namespace
