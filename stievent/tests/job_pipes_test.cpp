// The job pipes: the job-core and job-reader conversations, peers that
// break the protocol, the answer that comes too late, and stop.
#include "JobPipeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/pipe.h"
#include "platform/sync.h"
#include "plugin_support.h"
#include "test_support.h"

namespace {

using plugintest::DebugLines;
using plugintest::DelayScale;

std::string PipeName(const char* name) { return std::string(platform::kPipeNamePrefix) + name; }

std::unique_ptr<platform::PipeClient> ConnectTo(const char* name) {
  return platform::PipeClient::Connect(PipeName(name), vxtest::kWaitMs);
}

// One word each way, as the job applications send them.
bool Send(platform::PipeClient& client, int32_t value) { return client.Write(&value, 4) == 0; }
bool Receive(platform::PipeClient& client, int32_t* value) {
  return client.Read(value, 4, vxtest::kWaitMs) == 0;
}
// True once the server ended the conversation (the stream's end).
bool Ended(platform::PipeClient& client) {
  int32_t value;
  return client.Read(&value, 4, vxtest::kWaitMs) == platform::kErrorBrokenPipe;
}

TEST(JobPipes, JobCoreGetsTheJobAndLocksTheService) {
  DebugLines lines;
  CJobPipeServerBetweenServiceAndQorvane server;
  ASSERT_EQ(server.start(kQorvanePipeName), S_OK);
  server.put_JobNumber(3);
  auto client = ConnectTo(kQorvanePipeName);
  ASSERT_NE(client, nullptr);
  int32_t job = 0;
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_JOBNUMBER));
  ASSERT_TRUE(Receive(*client, &job));
  EXPECT_EQ(job, 3);
  EXPECT_EQ(lines.Count("JobNumber is 3 (OnGetJobNumber())"), 1u);
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_LOCK));
  EXPECT_TRUE(vxtest::WaitUntil([&] { return server.get_DisableSVC() == 1; }));
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_UNLOCK));
  EXPECT_TRUE(vxtest::WaitUntil([&] { return server.get_DisableSVC() == 0; }));
  // Unlocking forgets the job too.
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_JOBNUMBER));
  ASSERT_TRUE(Receive(*client, &job));
  EXPECT_EQ(job, 0);
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_DISCONNECT));
  EXPECT_TRUE(Ended(*client));
  EXPECT_EQ(lines.Count("JOBPIPE_MSG_DISCONNECT"), 1u);
  // The instance is made anew for the next client.
  server.put_JobNumber(9);
  auto next = ConnectTo(kQorvanePipeName);
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(Send(*next, JOBPIPE_MSG_GET_JOBNUMBER));
  ASSERT_TRUE(Receive(*next, &job));
  EXPECT_EQ(job, 9);
}

TEST(JobPipes, JobReaderAnswersTheFunctionOfAJob) {
  DelayScale scale(1.0);  // the client has the whole 10 s to answer
  CJobPipeServerBetweenServiceAndLisvane server;
  ASSERT_EQ(server.start(kLisvanePipeName), S_OK);
  EXPECT_FALSE(server.IsConnectedToLisvane());
  std::atomic<bool> done{false};
  std::thread reader([&] {
    auto client = ConnectTo(kLisvanePipeName);
    ASSERT_NE(client, nullptr);
    while (!done) {
      int32_t pending = -1;
      int32_t job = 0;
      if (!Send(*client, JOBPIPE_MSG_GET_FUNCTIONID) || !Receive(*client, &pending)) return;
      if (pending == 1) {
        if (!Receive(*client, &job)) return;
        Send(*client, job == 3 ? 1 : 8);
      } else {
        EXPECT_EQ(pending, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    Send(*client, JOBPIPE_MSG_DISCONNECT);
  });
  EXPECT_TRUE(vxtest::WaitUntil([&] { return server.IsConnectedToLisvane(); }));
  EXPECT_EQ(server.get_FunctionID(3), 1);
  EXPECT_EQ(server.get_FunctionID(5), 8);
  done = true;
  reader.join();
}

TEST(JobPipes, WithoutAnAnswerTheLastFunctionComesBack) {
  CJobPipeServerBetweenServiceAndLisvane server;  // 10 s scaled to 10 ms
  ASSERT_EQ(server.start(kLisvanePipeName), S_OK);
  EXPECT_EQ(server.get_FunctionID(3), 0);
  {
    DelayScale scale(1.0);
    std::thread reader([&] {
      auto client = ConnectTo(kLisvanePipeName);
      ASSERT_NE(client, nullptr);
      for (;;) {
        int32_t pending = 0;
        int32_t job = 0;
        ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_FUNCTIONID) && Receive(*client, &pending));
        if (pending == 1) {
          ASSERT_TRUE(Receive(*client, &job));
          Send(*client, 2);
          break;
        }
      }
      // The client stays but answers no more.
      ASSERT_TRUE(Send(*client, JOBPIPE_MSG_DISCONNECT));
      EXPECT_TRUE(Ended(*client));
    });
    EXPECT_EQ(server.get_FunctionID(4), 2);
    reader.join();
  }
  EXPECT_EQ(server.get_FunctionID(6), 2);
}

// An answer that comes after its request timed out must not answer the
// next button's request.
TEST(JobPipes, TheLateAnswerAnswersNoLaterRequest) {
  DelayScale scale(0.05);  // 10 s become 500 ms
  CJobPipeServerBetweenServiceAndLisvane server;
  ASSERT_EQ(server.start(kLisvanePipeName), S_OK);
  platform::Event timedOut(true, false);
  platform::Event secondAsked(true, false);
  std::vector<int32_t> jobsSeen;
  std::thread reader([&] {
    auto client = ConnectTo(kLisvanePipeName);
    ASSERT_NE(client, nullptr);
    int32_t pending = 0;
    int32_t job = 0;
    do {
      ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_FUNCTIONID) && Receive(*client, &pending));
    } while (pending == 0);
    ASSERT_TRUE(Receive(*client, &job));
    jobsSeen.push_back(job);
    // Too late: the plug-in gave up on job 3 and asks about job 4 now.
    ASSERT_TRUE(timedOut.Wait(vxtest::kWaitMs));
    ASSERT_TRUE(secondAsked.Wait(vxtest::kWaitMs));
    ASSERT_TRUE(Send(*client, 1));
    do {
      ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_FUNCTIONID) && Receive(*client, &pending));
    } while (pending == 0);
    ASSERT_TRUE(Receive(*client, &job));
    jobsSeen.push_back(job);
    ASSERT_TRUE(Send(*client, 7));
    ASSERT_TRUE(Send(*client, JOBPIPE_MSG_DISCONNECT));
  });
  EXPECT_EQ(server.get_FunctionID(3), 0);  // timed out
  timedOut.Set();
  int32_t second = -1;
  {
    DelayScale longer(1.0);
    std::thread asker([&] { second = server.get_FunctionID(4); });
    // The second request is under way before the late answer goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    secondAsked.Set();
    asker.join();
  }
  reader.join();
  EXPECT_EQ(second, 7);
  EXPECT_EQ(jobsSeen, (std::vector<int32_t>{3, 4}));
}

// Peers are outside input: a short message, an unknown one, a client that
// leaves in the middle of an exchange end that conversation only.
TEST(JobPipes, BadPeersEndOnlyTheirConversation) {
  CJobPipeServerBetweenServiceAndQorvane core;
  CJobPipeServerBetweenServiceAndLisvane reader;
  ASSERT_EQ(core.start(kQorvanePipeName), S_OK);
  ASSERT_EQ(reader.start(kLisvanePipeName), S_OK);
  for (const char* name : {kQorvanePipeName, kLisvanePipeName}) {
    {
      auto client = ConnectTo(name);
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(client->Write("\x02\x00", 2), 0u);  // half a message, then gone
    }
    {
      auto client = ConnectTo(name);
      ASSERT_NE(client, nullptr);
      ASSERT_TRUE(Send(*client, 7));
      EXPECT_TRUE(Ended(*client)) << name;
    }
    {
      auto client = ConnectTo(name);
      ASSERT_NE(client, nullptr);
      ASSERT_TRUE(Send(*client, -1));
      EXPECT_TRUE(Ended(*client)) << name;
    }
  }
  // A job-reader that leaves before it answers a request.
  {
    DelayScale scale(0.1);
    std::thread leaver([&] {
      auto client = ConnectTo(kLisvanePipeName);
      ASSERT_NE(client, nullptr);
      int32_t pending = 0;
      do {
        ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_FUNCTIONID) && Receive(*client, &pending));
      } while (pending == 0);
    });
    std::thread asker([&] { reader.get_FunctionID(2); });
    leaver.join();
    asker.join();
  }
  // A job-core client that asks and leaves before the answer is written.
  core.put_JobNumber(5);
  for (int i = 0; i < 20; ++i) {
    auto client = ConnectTo(kQorvanePipeName);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_JOBNUMBER));
  }
  // Both still serve.
  auto client = ConnectTo(kQorvanePipeName);
  ASSERT_NE(client, nullptr);
  int32_t job = 0;
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_GET_JOBNUMBER));
  ASSERT_TRUE(Receive(*client, &job));
  EXPECT_EQ(job, 5);
  auto second = ConnectTo(kLisvanePipeName);
  ASSERT_NE(second, nullptr);
  int32_t pending = -1;
  ASSERT_TRUE(Send(*second, JOBPIPE_MSG_GET_FUNCTIONID));
  ASSERT_TRUE(Receive(*second, &pending));
  EXPECT_EQ(pending, 0);
  EXPECT_TRUE(reader.IsConnectedToLisvane());
}

// stop wakes a read that waits for a silent client: the thread ends by
// itself, well before it would be reported.
TEST(JobPipes, StopWakesTheServerThread) {
  DelayScale scale(1.0);
  DebugLines lines;
  auto server = std::make_unique<CJobPipeServerBetweenServiceAndQorvane>();
  ASSERT_EQ(server->start(kQorvanePipeName), S_OK);
  auto client = ConnectTo(kQorvanePipeName);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(Send(*client, JOBPIPE_MSG_LOCK));
  ASSERT_TRUE(vxtest::WaitUntil([&] { return server->get_DisableSVC() == 1; }));
  server->stop();  // the thread waits in a read for the client's next word
  EXPECT_EQ(lines.Count("TerminateThread()"), 0u);
  EXPECT_EQ(lines.Count("CJobPipeServer::stop() start"), 1u);
  EXPECT_EQ(lines.Count("CJobPipeServer::stop() end"), 1u);
  EXPECT_EQ(lines.Count("CJobPipeServer::ThreadFunction() end"), 1u);
  EXPECT_TRUE(Ended(*client));
  server.reset();
  // The name is free for another server.
  CJobPipeServerBetweenServiceAndQorvane again;
  ASSERT_EQ(again.start(kQorvanePipeName), S_OK);
  auto next = ConnectTo(kQorvanePipeName);
  ASSERT_NE(next, nullptr);
  int32_t job = -1;
  ASSERT_TRUE(Send(*next, JOBPIPE_MSG_GET_JOBNUMBER));
  ASSERT_TRUE(Receive(*next, &job));
  EXPECT_EQ(job, 0);
}

TEST(JobPipes, WordsWithoutAPipeFail) {
  CJobPipeServerBetweenServiceAndQorvane server;
  EXPECT_EQ(server.WriteLong(1), E_FAIL);
  int32_t value;
  EXPECT_EQ(server.ReadFile(&value, 4), E_FAIL);
  EXPECT_EQ(HResultFromError(platform::kErrorPipeListening), static_cast<HRESULT>(0x80070218));
}

}  // namespace
