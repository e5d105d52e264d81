// Command-line reading shared by the posprint subcommands: options as
// "--name VALUE" or "--name=VALUE", flags as "--name", the rest positional.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pos::tools {

// A bad command line; main prints the message and the subcommand's usage.
class EUso : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TArgumentos {
  std::map<std::string, std::string> Opcoes;
  std::set<std::string> Flags;
  std::vector<std::string> Posicionais;

  bool Tem(const std::string& ANome) const { return Opcoes.count(ANome) > 0; }
  std::string Valor(const std::string& ANome, const std::string& APadrao = "") const {
    auto it = Opcoes.find(ANome);
    return it == Opcoes.end() ? APadrao : it->second;
  }
  bool Flag(const std::string& ANome) const { return Flags.count(ANome) > 0; }

  // A whole decimal number within [AMin, AMax]; EUso otherwise.
  int Inteiro(const std::string& ANome, int APadrao, int AMin, int AMax) const {
    if (!Tem(ANome)) return APadrao;
    const std::string v = Valor(ANome);
    size_t fim = 0;
    long n = 0;
    try {
      n = std::stol(v, &fim);
    } catch (const std::exception&) {
      fim = 0;
    }
    if (v.empty() || fim != v.size() || n < AMin || n > AMax)
      throw EUso("--" + ANome + ": expected a number from " + std::to_string(AMin) + " to " +
                 std::to_string(AMax) + ", got \"" + v + "\"");
    return static_cast<int>(n);
  }
};

// AOpcoes: names that take a value; AFlags: names that do not. Anything
// else starting with "--" is an error; "-" alone is positional (stdin).
inline TArgumentos LerArgumentos(const std::vector<std::string>& AArgs,
                                 const std::set<std::string>& AOpcoes,
                                 const std::set<std::string>& AFlags) {
  TArgumentos a;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const std::string& s = AArgs[i];
    if (s.size() < 3 || s.compare(0, 2, "--") != 0) {
      a.Posicionais.push_back(s);
      continue;
    }
    std::string nome = s.substr(2);
    std::string valor;
    bool temValor = false;
    if (size_t igual = nome.find('='); igual != std::string::npos) {
      valor = nome.substr(igual + 1);
      nome = nome.substr(0, igual);
      temValor = true;
    }
    if (AOpcoes.count(nome)) {
      if (!temValor) {
        if (i + 1 >= AArgs.size()) throw EUso("--" + nome + " needs a value");
        valor = AArgs[++i];
      }
      a.Opcoes[nome] = valor;
    } else if (AFlags.count(nome) && !temValor) {
      a.Flags.insert(nome);
    } else {
      throw EUso("unknown option --" + nome);
    }
  }
  return a;
}

}  // namespace pos::tools
