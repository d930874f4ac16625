// The SQL Server Browser of 127.0.0.1 (UDP 1434), for tests that send a
// connection with an instance name and no port: it answers that the instance
// listens on a port where nothing does, so the connection is refused at once.
// Without an answer the SQL Server client asks sixteen times, a second each,
// for each of its two attempts.
#pragma once
#include <atomic>
#include <thread>

namespace mercalo::teste {

class BrowserSqlFalso {
 public:
  BrowserSqlFalso();
  ~BrowserSqlFalso();
  BrowserSqlFalso(const BrowserSqlFalso&) = delete;
  BrowserSqlFalso& operator=(const BrowserSqlFalso&) = delete;
  // False when the port was taken (another Browser here): the client then gets that one's answers.
  bool ativo() const { return udp_ >= 0; }

 private:
  void responder();
  int udp_ = -1;
  int fechada_ = -1;  // a TCP port bound and never listened on: a connection there is refused
  int porta_fechada_ = 0;
  std::atomic<bool> parar_{false};
  std::thread fio_;
};

}  // namespace mercalo::teste
