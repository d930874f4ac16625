// One object of a kind for each database file, made at its first use and kept
// until the process ends (threads still running at exit may hold it).
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace mercalo::db {

template <class T>
T& um_por_ficheiro(const std::string& caminho) {
  static std::mutex m;
  static auto* objetos = new std::map<std::string, std::unique_ptr<T>>;
  std::lock_guard l(m);
  auto& o = (*objetos)[caminho];
  if (!o) o = std::make_unique<T>();
  return *o;
}

}  // namespace mercalo::db
