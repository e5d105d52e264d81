#include "tools/posprint_help.h"

#include "escpos/printer_models.h"

namespace pos::tools {

namespace {

constexpr size_t kColunaDescricao = 20;
constexpr size_t kLargura = 79;

}  // namespace

std::string AjudaOpcao(std::string_view AOpcao, std::string_view ADescricao) {
  std::string out = "  " + std::string(AOpcao);
  out.resize(kColunaDescricao, ' ');
  size_t linha = 0;  // where the current line starts in out
  bool vazia = true;  // no word on the current line yet
  size_t i = 0;
  while (i < ADescricao.size()) {
    if (ADescricao[i] == ' ') {
      ++i;
      continue;
    }
    // A word runs to the next blank outside quotes.
    size_t fim = i;
    bool aspas = false;
    while (fim < ADescricao.size() && (aspas || ADescricao[fim] != ' ')) {
      if (ADescricao[fim] == '"') aspas = !aspas;
      ++fim;
    }
    const std::string_view palavra = ADescricao.substr(i, fim - i);
    if (!vazia && out.size() - linha + 1 + palavra.size() > kLargura) {
      out += '\n';
      linha = out.size();
      out.append(kColunaDescricao, ' ');
      vazia = true;
    }
    if (!vazia) out += ' ';
    out += palavra;
    vazia = false;
    i = fim;
  }
  return out + '\n';
}

std::string NomesModelosAjuda() {
  std::string out;
  for (const std::string& nome : escpos::NomesModelosJanela()) {
    if (!out.empty()) out += ", ";
    out += nome.find(' ') == std::string::npos ? nome : '"' + nome + '"';
  }
  return out;
}

}  // namespace pos::tools
