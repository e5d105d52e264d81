// The input of the posprint subcommands that take text or a job: a file, or
// standard input when the name is "-".
//
// Both are read in blocks of 64 KiB (a character at a time, a 10 MB ticket
// spent most of its run reading). When standard input is a terminal, a note
// on standard error says that the program waits for text and how to end it;
// otherwise nothing is said. Empty input is refused with EEntradaVazia:
// nothing to print must not look like a print that worked. A file or stream
// that cannot be read raises EEntrada naming it, with the system's reason at
// the end.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace pos::tools {

// The input could not be read.
class EEntrada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input was read and held nothing.
class EEntradaVazia : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything `fd` holds until its end; `nome` names it in errors.
inline std::string LerDescritor(int fd, const std::string& nome) {
  std::string dados;
  std::string bloco(64 * 1024, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, bloco.data(), bloco.size());
    if (n > 0) {
      dados.append(bloco.data(), static_cast<size_t>(n));
    } else if (n == 0) {
      return dados;
    } else if (errno != EINTR) {
      throw EEntrada("não foi possível ler " + nome + ": " + std::strerror(errno));
    }
  }
}

// The input named `nome` ("-": standard input) of subcommand `subcomando`,
// whose work on it `acao` names for an empty input ("imprimir").
inline std::string LerEntradaPosprint(const std::string& subcomando, const std::string& nome,
                                      const std::string& acao) {
  std::string dados;
  if (nome == "-") {
    if (::isatty(STDIN_FILENO) == 1) {
      std::cerr << "posprint " << subcomando << ": lendo o texto da entrada padrão (Ctrl+D termina)"
                << std::endl;
    }
    dados = LerDescritor(STDIN_FILENO, "a entrada padrão");
    if (dados.empty()) throw EEntradaVazia("a entrada padrão está vazia: nada a " + acao);
    return dados;
  }
  const int fd = ::open(nome.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EEntrada("não foi possível ler " + nome + ": " + std::strerror(errno));
  try {
    dados = LerDescritor(fd, nome);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (dados.empty()) throw EEntradaVazia(nome + " está vazio: nada a " + acao);
  return dados;
}

}  // namespace pos::tools
