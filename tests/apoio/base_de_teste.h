// A fresh database with every migration applied, in a temporary directory,
// with the clock fixed at a known local time.
#pragma once
#include <string>

#include "apoio/pasta_temporaria.h"
#include "db/pool.h"

namespace mercalo::teste {

inline constexpr const char* kAgoraDeTeste = "2025-03-07T10:15:00";

class BaseDeTeste {
 public:
  BaseDeTeste();
  ~BaseDeTeste();
  db::Pool& pool() { return pool_; }
  const PastaTemporaria& pasta() const { return pasta_; }
  std::string caminho() const { return (pasta_ / "doruna.db").string(); }

 private:
  PastaTemporaria pasta_;
  db::Pool pool_;
};

}  // namespace mercalo::teste
