/*
 * Validates and queries XML files by running xmllint as a child and collecting its output through
 * a pipe. Both query functions pass their expression through xpath_saft first, because an XPath
 * 1.0 name without a prefix does not match an element in a namespace. They give an empty result
 * when xmllint exits with anything but 0.
 */
#include "apoio/saft_de_teste.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace mercalo::teste {

namespace {

struct SaidaXmllint {
  int estado = -1;
  std::string saida;
};

// Runs xmllint with the arguments; its standard output and errors together.
SaidaXmllint correr_xmllint(const std::vector<std::string>& argumentos) {
  int canal[2];
  if (pipe(canal) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(canal[1], 1);
    dup2(canal[1], 2);
    close(canal[0]);
    close(canal[1]);
    std::vector<char*> argv;
    std::string nome = "xmllint";
    argv.push_back(nome.data());
    std::vector<std::string> copia = argumentos;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("xmllint", argv.data());
    // Reached only when execvp fails; _exit leaves without running the exit handlers copied from
    // the test process.
    _exit(127);
  }
  // The parent's write end must be closed, or the read loop below would never see the end of the
  // pipe.
  close(canal[1]);
  SaidaXmllint r;
  char buf[65536];
  // The pipe is emptied before waitpid, since a child with more output than the pipe holds would
  // block and never exit.
  for (ssize_t n; (n = read(canal[0], buf, sizeof buf)) > 0;) r.saida.append(buf, size_t(n));
  close(canal[0]);
  int estado = 0;
  waitpid(pid, &estado, 0);
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return r;
}

}  // namespace

std::string erros_do_esquema_saft(const std::filesystem::path& ficheiro) {
  auto r = correr_xmllint({"--noout", "--schema", MERCALO_SAFT_XSD, ficheiro.string()});
  return r.estado == 0 ? "" : r.saida;
}

std::string xpath_saft(std::string_view e) {
  std::string r;
  for (size_t i = 0; i < e.size();) {
    const char c = e[i];
    if (c == '\'' || c == '"') {
      size_t fim = e.find(c, i + 1);
      // Literals are copied with their quotes, so the NC in 'NC' is not taken for an element name.
      r.append(e.substr(i, fim - i + 1));
      i = fim + 1;
    } else if (std::isupper(static_cast<unsigned char>(c)) && (i == 0 || !std::isalnum(static_cast<unsigned char>(e[i - 1])))) {
      // Only a capital that begins a word starts a name: Hash becomes *[local-name()='Hash'],
      // while count( stays as it is.
      size_t fim = i;
      while (fim < e.size() && std::isalnum(static_cast<unsigned char>(e[fim]))) ++fim;
      r += "*[local-name()='" + std::string(e.substr(i, fim - i)) + "']";
      i = fim;
    } else {
      r += c;
      ++i;
    }
  }
  return r;
}

std::string valor_xpath(const std::filesystem::path& ficheiro, std::string_view expressao) {
  auto r = correr_xmllint({"--xpath", xpath_saft(expressao), ficheiro.string()});
  if (r.estado != 0) return "";
  if (!r.saida.empty() && r.saida.back() == '\n') r.saida.pop_back();  // xmllint ends the value with a line feed
  return r.saida;
}

std::vector<std::string> textos_xpath(const std::filesystem::path& ficheiro, std::string_view expressao) {
  auto r = correr_xmllint({"--xpath", xpath_saft(std::string(expressao) + "/text()"), ficheiro.string()});
  std::vector<std::string> linhas;
  if (r.estado != 0) return linhas;
  size_t i = 0;
  for (size_t j; (j = r.saida.find('\n', i)) != std::string::npos; i = j + 1) linhas.push_back(r.saida.substr(i, j - i));
  if (i < r.saida.size()) linhas.push_back(r.saida.substr(i));
  return linhas;
}

// Rounding matters: 1.15 * 100 is 114.99999999999999 as a double, and cutting it off would lose a
// cêntimo.
int64_t centimos_de(const std::string& montante) { return std::llround(std::stod(montante) * 100); }

}  // namespace mercalo::teste
