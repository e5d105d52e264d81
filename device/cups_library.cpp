/*
 * Loads libcups with dlopen when first asked and fills a table of typed function pointers with
 * dlsym, one per name listed in POS_FUNCOES_CUPS. Carregar opens the file, resolves the names in
 * list order and throws std::runtime_error at the first failure, closing the handle first. Cups()
 * keeps one loaded table in a function-local static, and CupsDisponivel turns a load failure into
 * false.
 */
#include "device/cups_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace pos::device {

namespace {

std::string UltimoErroDl() {
  const char* m = ::dlerror();
  // dlerror returns null when no error is pending, so the message falls back to a fixed text.
  return m ? m : "erro desconhecido";
}

}  // namespace

TBibliotecaCups TBibliotecaCups::Carregar(const char* Arquivo) {
  const std::string Biblioteca = std::string("Biblioteca de impressão do sistema (") + Arquivo + ")";
  // RTLD_NOW binds every symbol at open time, so a broken dependency fails here and not at a later
  // call.
  void* Handle = ::dlopen(Arquivo, RTLD_NOW | RTLD_LOCAL);
  if (!Handle) throw std::runtime_error(Biblioteca + " não encontrada: " + UltimoErroDl());

  TBibliotecaCups B;
  // dlsym hands back void*; each pointer takes the type of the function it names.
#define POS_PROCURAR_CUPS(Nome)                                                                            \
  B.Nome = reinterpret_cast<decltype(B.Nome)>(::dlsym(Handle, #Nome));                                     \
  if (!B.Nome) {                                                                                           \
    const std::string Erro = Biblioteca + " incompatível: falta a função " #Nome ": " + UltimoErroDl();   \
    ::dlclose(Handle);                                                                                     \
    throw std::runtime_error(Erro);                                                                        \
  }
  // Expands to one lookup per listed name; the first name missing in list order is the one the
  // error reports.
  POS_FUNCOES_CUPS(POS_PROCURAR_CUPS)
#undef POS_PROCURAR_CUPS
  return B;
}

const TBibliotecaCups& Cups() {
  // A throwing initialiser leaves the static unset: the next call tries again.
  static const TBibliotecaCups Biblioteca = TBibliotecaCups::Carregar(kBibliotecaCups);
  return Biblioteca;
}

bool CupsDisponivel() {
  try {
    Cups();
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace pos::device
