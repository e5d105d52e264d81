/*
 * Reads and writes the shared ERP.INI settings file. Its values are Windows-1252 bytes, decoded to
 * UTF-8 when read and encoded back when written, and the database password is scrambled by an XOR
 * on each byte. Writing first checks every value; GravarEntradas then reads the current file again
 * and sets only its own keys, so other programs' entries survive. It converts line ends to CR LF
 * and replaces the file through a private temporary file and a rename. ValoresInvalidos reports
 * every bad value at once, ParametrosConexao turns a configuration into connection parameters, and
 * LerAjustesControle reads range-checked [CONTROLE] settings, keeping defaults and collecting
 * messages for bad ones.
 */
#include "db/erp_config.h"

// Values are handled as Windows-1252 bytes here; the library must not
// convert them.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/ascii.h"
#include "text/code_page.h"
#include "text/file_descriptor.h"
#include "text/log.h"
#include "text/numbers.h"
#include "text/utf8.h"

namespace pos::db {

namespace {

const char* const SecaoEntrega = "ENTREGA ATENDIMENTO";
const char* const SecaoMonitor = "MONITOR";
const char* const SecaoImpressoras = "IMPRESSORAS";
// Passwords are cut to this many bytes before scrambling.
constexpr size_t MaxSenha = 255;

// Windows-1252 as Windows reads it: every byte has its character, so every
// byte string decodes and encodes back unchanged.
std::string Cp1252ParaUtf8(const std::string& Bytes) {
  std::string out;
  // The returned flag is ignored, since this direction never fails.
  text::TryTranslateString(Bytes, text::CP_UTF8_NUMBER, text::CP_HOST, out);
  return out;
}

// UTF-8 to Windows-1252. On a character the page lacks (or malformed
// UTF-8) returns false and names it in Falta.
bool Utf8ParaCp1252(const std::string& Texto, std::string& Bytes, std::string& Falta) {
  text::TCodePageFailure falha;
  if (text::TryTranslateString(Texto, text::CP_HOST, text::CP_UTF8_NUMBER, Bytes, &falha))
    return true;
  // Offset and Length point into Texto, the UTF-8 input, so the message quotes the character as it
  // was typed.
  Falta = falha.Malformed ? "um byte que não é UTF-8 válido"
                          : "o caractere \"" + Texto.substr(falha.Offset, falha.Length) + "\"";
  return false;
}

// XOR with the same key twice gives back the original byte, so this both scrambles and
// unscrambles; the cut to MaxSenha happens first either way.
std::string XorBytes(std::string Bytes) {
  if (Bytes.size() > MaxSenha) Bytes.resize(MaxSenha);
  for (char& b : Bytes) b = static_cast<char>(static_cast<unsigned char>(b) ^ ChaveSenhaErpIni);
  return Bytes;
}

// Counter 0 uses the bare key and counter n uses the number n + 1: OUTRAS, OUTRAS2, OUTRAS3.
std::string Sufixo(int Balcao) { return Balcao == 0 ? "" : std::to_string(Balcao + 1); }

// The integer reading of a profile value: leading blanks, an optional sign,
// then digits; anything else stops the number (no digits: 0).
long LerInteiroPerfil(const char* Valor) {
  if (!Valor) return 0;
  // For example, "1" gives 1, "2x" gives 2, " -1" gives -1 and "yes" gives 0.
  return std::strtol(Valor, nullptr, 10);
}

// A missing key is false, and any value that reads as a nonzero integer is true, so "yes" is
// false.
bool LerBool(const CSimpleIniA& Ini, const char* Secao, const std::string& Chave) {
  const char* v = Ini.GetValue(Secao, Chave.c_str(), nullptr);
  if (!v) return false;
  return LerInteiroPerfil(v) != 0;
}

// The default is used only for a missing key; a key present with an empty value gives "".
std::string LerTexto(const CSimpleIniA& Ini, const char* Secao, const std::string& Chave,
                     const std::string& Padrao) {
  const char* v = Ini.GetValue(Secao, Chave.c_str(), nullptr);
  return v ? Cp1252ParaUtf8(v) : Padrao;
}

// Returns false only when the file does not exist; every other failure to open or read throws.
// errno is copied at once because building the message could change it, and reads interrupted by a
// signal are retried. Conteudo is cleared only once the file is open.
bool LerArquivo(const std::string& Arquivo, std::string& Conteudo) {
  const text::TFileDescriptor fd(::open(Arquivo.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    const int erro = errno;
    if (erro == ENOENT) return false;
    throw std::runtime_error("Não foi possível ler " + Arquivo + ": " +
                             text::SysErrorMessage(erro));
  }
  Conteudo.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int erro = errno;
      throw std::runtime_error("Não foi possível ler " + Arquivo + ": " +
                               text::SysErrorMessage(erro));
    }
    if (n == 0) break;
    Conteudo.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Replaces the file in one step, owner-only from the start.
void GravarArquivoPrivado(const std::string& Arquivo, const std::string& Conteudo) {
  // The temporary file goes in the target's own directory, so the rename stays within one file
  // system. "ERP.INI" uses ".", "/ERP.INI" uses "/" and "/a/ERP.INI" uses "/a".
  std::string pasta = ".";
  size_t barra = Arquivo.rfind('/');
  if (barra != std::string::npos) pasta = barra == 0 ? "/" : Arquivo.substr(0, barra);
  std::string modelo = pasta + "/.ERP.INI.XXXXXX";
  // mkstemp replaces the X's in place, so it needs a writable, zero-terminated buffer; the same
  // buffer then names the file for unlink and rename.
  std::vector<char> nome(modelo.begin(), modelo.end());
  nome.push_back('\0');
  text::TFileDescriptor fd(mkstemp(nome.data()));
  if (!fd.IsOpen()) {
    const int erro = errno;
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " +
                             text::SysErrorMessage(erro));
  }
  // Closes and removes the temporary file before throwing. Since it never returns, the write loop
  // does not continue after an error.
  auto falha = [&](int erro) {
    fd.Reset();
    ::unlink(nome.data());
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " +
                             text::SysErrorMessage(erro));
  };
  // Read and write for the owner only; the mode of the file being replaced is not kept.
  if (fchmod(fd.Get(), S_IRUSR | S_IWUSR) != 0) falha(errno);
  size_t feito = 0;
  while (feito < Conteudo.size()) {
    ssize_t n = ::write(fd.Get(), Conteudo.data() + feito, Conteudo.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      falha(errno);
    }
    feito += static_cast<size_t>(n);
  }
  // The data reaches the disk before the rename makes the new file visible under the real name.
  if (fsync(fd.Get()) != 0) falha(errno);
  // Close can also report a write error, so its result is checked before renaming.
  if (const int erro = fd.Close(); erro != 0) {
    ::unlink(nome.data());
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " +
                             text::SysErrorMessage(erro));
  }
  if (std::rename(nome.data(), Arquivo.c_str()) != 0) {
    int erro = errno;
    ::unlink(nome.data());
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " +
                             text::SysErrorMessage(erro));
  }
}

// Why a text value cannot be stored as it is, or "" when it can.
std::string MotivoNaoArmazenavel(const std::string& Valor) {
  std::string bytes, falta;
  if (!Utf8ParaCp1252(Valor, bytes, falta))
    return "contém " + falta + ", que não existe na página de código Windows-1252";
  // The three-character string keeps the zero byte, at which a plain literal would end. Any of
  // these bytes would break the INI line the value sits on.
  if (bytes.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return "contém uma quebra de linha ou um byte zero";
  return "";
}

// The value as Windows-1252 bytes, or EErpConfig naming the key.
std::string ValorArmazenavel(const std::string& Chave, const std::string& Valor) {
  const std::string motivo = MotivoNaoArmazenavel(Valor);
  if (!motivo.empty())
    throw EErpConfig("O valor de " + Chave + " não pode ser gravado no ERP.INI: " + motivo + ".");
  std::string bytes, falta;
  // This second conversion cannot fail, since MotivoNaoArmazenavel already made the same one.
  Utf8ParaCp1252(Valor, bytes, falta);
  return bytes;
}

// Shared so that ValoresInvalidos can strip it from the message.
const char* const PrefixoSenhaNaoArmazenavel = "A senha não pode ser gravada no ERP.INI: ";

// The entries written, in their order, each as a section, a key and the bytes
// of its value; the file is otherwise kept as it is. The file is read again
// here: when it cannot be read nothing is written.
struct TEntrada {
  const char* Secao;
  std::string Chave;
  std::string Bytes;
};

void GravarEntradas(const std::vector<TEntrada>& Entradas, const std::string& Arquivo) {
  // Keep what else the file holds (other programs share it).
  CSimpleIniA ini;
  // Lines are written as KEY=value, with no blanks around the equals sign.
  ini.SetSpaces(false);
  std::string conteudo;
  // A missing file starts from an empty INI that will hold only these entries.
  if (LerArquivo(Arquivo, conteudo)) ini.LoadData(conteudo);
  for (const auto& e : Entradas) {
    // SetValue returns a negative code on failure, which is reported here as out of memory.
    if (ini.SetValue(e.Secao, e.Chave.c_str(), e.Bytes.c_str()) < 0)
      throw std::runtime_error("Não foi possível gravar " + Arquivo + ": sem memória");
  }
  std::string saida;
  if (ini.Save(saida) < 0) throw std::runtime_error("Não foi possível gravar " + Arquivo);

  // CR LF line ends, as the Windows tools that share the file expect.
  std::string crlf;
  crlf.reserve(saida.size() + saida.size() / 8);
  // An existing CR LF pair is passed on as its LF alone, which then gets its CR back, so
  // "a\r\nb\n" becomes "a\r\nb\r\n"; a lone CR is copied as it is.
  for (size_t i = 0; i < saida.size(); ++i) {
    if (saida[i] == '\r' && i + 1 < saida.size() && saida[i + 1] == '\n') continue;
    if (saida[i] == '\n') crlf += '\r';
    crlf += saida[i];
  }
  GravarArquivoPrivado(Arquivo, crlf);
}

// Why a whole-number setting cannot be used, or "" when it can.
std::string MotivoInteiroInvalido(const std::string& Texto) {
  // TextoParaInteiro's own message becomes the reason, so the form and the writers report the same
  // text.
  try {
    TextoParaInteiro(Texto);
    return "";
  } catch (const EErpConfig& e) {
    return e.what();
  }
}

std::string MotivoPortaInvalida(const std::string& Porta) {
  std::string motivo = MotivoInteiroInvalido(Porta);
  if (motivo.empty()) {
    const int64_t porta = TextoParaInteiro(Porta);
    // "0" and "70000" are whole numbers but fail here, while "abc" already fails the integer
    // check.
    if (porta < 1 || porta > 65535) motivo = "fora do intervalo de 1 a 65535: " + Porta;
  }
  return motivo;
}

}  // namespace

// Looks for the file in the current directory. The buffer doubles while getcwd reports ERANGE, and
// any other error falls back to the bare relative name.
std::string ErpIniPath() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "ERP.INI";
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  // The root directory already ends in a slash, so this avoids "//ERP.INI".
  if (dir == "/") return "/ERP.INI";
  return dir + "/ERP.INI";
}

// Converts UTF-8 text to Windows-1252 bytes, scrambles them, then decodes them back to UTF-8, so
// the result is a string of characters. Throws EErpConfig for a character the page lacks.
std::string Encripta(const std::string& Texto) {
  std::string bytes, falta;
  if (!Utf8ParaCp1252(Texto, bytes, falta))
    throw EErpConfig("A senha contém " + falta +
                     ", que não existe na página de código Windows-1252.");
  return Cp1252ParaUtf8(XorBytes(bytes));
}

// XOR undoes itself, so unscrambling repeats the scrambling.
std::string Desencripta(const std::string& Texto) { return Encripta(Texto); }

// Checks the bytes the file stores, in order: too long, the scrambled bytes wrapped in quotes, or
// holding CR, LF or a zero byte anywhere, or a blank or tab at either end. Each of these would not
// read back the same.
std::string MotivoSenhaNaoArmazenavel(const std::string& Senha) {
  std::string bytes, falta;
  if (!Utf8ParaCp1252(Senha, bytes, falta))
    return PrefixoSenhaNaoArmazenavel + ("contém " + falta) +
           ", que não existe na página de código Windows-1252.";
  if (bytes.size() > MaxSenha)
    return PrefixoSenhaNaoArmazenavel + std::string("tem mais de 255 caracteres.");
  std::string cifrada = XorBytes(bytes);
  // The Windows profile routines drop a pair of quotes around a value.
  if (cifrada.size() >= 2 && cifrada.front() == '"' && cifrada.back() == '"') {
    return PrefixoSenhaNaoArmazenavel +
           ("começa e termina com o caractere \"" +
            Senha.substr(0, text::Utf8PrefixBytes(Senha, 1)) +
            "\", que não pode ser guardado de forma recuperável nessas "
            "posições. Escolha outra senha.");
  }
  for (size_t i = 0; i < cifrada.size(); ++i) {
    char c = cifrada[i];
    bool ponta = i == 0 || i + 1 == cifrada.size();
    if (c == '\r' || c == '\n' || c == '\0' || (ponta && (c == ' ' || c == '\t'))) {
      // Name the character of the typed password that causes it: the
      // password has one character per scrambled byte.
      const size_t inicio = text::Utf8PrefixBytes(Senha, i);
      const std::string ch =
          Senha.substr(inicio, text::Utf8PrefixBytes(std::string_view(Senha).substr(inicio), 1));
      return PrefixoSenhaNaoArmazenavel + ("o caractere \"" + ch + "\" na posição " +
             std::to_string(i + 1) + " não pode ser guardado de forma recuperável. Escolha outra "
             "senha.");
    }
  }
  return "";
}

TErpConfig LerErpIni(const std::string& Arquivo) {
  TErpConfig c;
  std::string conteudo;
  // A missing file gives the defaults of TErpConfig; in a file that exists, each missing key keeps
  // its default.
  if (!LerArquivo(Arquivo, conteudo)) return c;
  CSimpleIniA ini;  // keys and sections without regard to case; bytes as they are
  ini.LoadData(conteudo);

  c.Timer = LerBool(ini, SecaoEntrega, "TIMER");
  c.Database = LerTexto(ini, SecaoMonitor, "DATABASE", c.Database);
  c.Host = LerTexto(ini, SecaoMonitor, "HOST", c.Host);
  c.Login = LerTexto(ini, SecaoMonitor, "LOGIN", c.Login);
  // The password is unscrambled as bytes first and decoded afterwards, so it cannot go through
  // LerTexto.
  if (const char* s = ini.GetValue(SecaoMonitor, "PASSWORD", nullptr))
    c.Password = Cp1252ParaUtf8(XorBytes(s));
  c.Port = LerTexto(ini, SecaoMonitor, "PORT", c.Port);
  c.Empresa = LerTexto(ini, SecaoMonitor, "EMPRESA", c.Empresa);
  for (int n = 0; n < kNumeroBalcoes; ++n) {
    TErpBalcao& b = c.Balcoes[static_cast<size_t>(n)];
    // Printer keys use Sufixo (OUTRAS, OUTRAS2), while the grouping keys below number from 1
    // (MESA1, DELIVERY1).
    b.Impressora = LerTexto(ini, SecaoImpressoras, "OUTRAS" + Sufixo(n), "");
    b.Modelo = LerTexto(ini, SecaoImpressoras, "TIPO" + Sufixo(n), "");
  }
  for (int n = 0; n < kNumeroBalcoes; ++n) {
    TErpBalcao& b = c.Balcoes[static_cast<size_t>(n)];
    b.AgrupaMesa = LerBool(ini, SecaoEntrega, "MESA" + std::to_string(n + 1));
    b.AgrupaDelivery = LerBool(ini, SecaoEntrega, "DELIVERY" + std::to_string(n + 1));
  }
  return c;
}

void GravarErpIni(const TErpConfig& Config, const std::string& Arquivo) {
  // Every value is checked before the file is touched.
  std::string motivo = MotivoSenhaNaoArmazenavel(Config.Password);
  if (!motivo.empty()) throw EErpConfig(motivo);

  std::vector<TEntrada> entradas;
  auto texto = [&](const char* secao, const std::string& chave, const std::string& valor) {
    entradas.push_back({secao, chave, ValorArmazenavel(chave, valor)});
  };
  auto booleano = [&](const char* secao, const std::string& chave, bool valor) {
    entradas.push_back({secao, chave, valor ? "1" : "0"});
  };

  booleano(SecaoEntrega, "TIMER", Config.Timer);
  texto(SecaoMonitor, "DATABASE", Config.Database);
  texto(SecaoMonitor, "HOST", Config.Host);
  texto(SecaoMonitor, "LOGIN", Config.Login);
  {
    std::string bytes, falta;
    Utf8ParaCp1252(Config.Password, bytes, falta);  // checked above
    entradas.push_back({SecaoMonitor, "PASSWORD", XorBytes(bytes)});
  }
  texto(SecaoMonitor, "PORT", Config.Port);
  texto(SecaoMonitor, "EMPRESA", Config.Empresa);
  for (int n = 0; n < kNumeroBalcoes; ++n) {
    const TErpBalcao& b = Config.Balcoes[static_cast<size_t>(n)];
    texto(SecaoImpressoras, "OUTRAS" + Sufixo(n), b.Impressora);
    // The model is always written in ASCII upper case.
    texto(SecaoImpressoras, "TIPO" + Sufixo(n), text::UpperAscii(b.Modelo));
  }
  for (int n = 0; n < kNumeroBalcoes; ++n)
    booleano(SecaoEntrega, "MESA" + std::to_string(n + 1),
             Config.Balcoes[static_cast<size_t>(n)].AgrupaMesa);
  for (int n = 0; n < kNumeroBalcoes; ++n)
    booleano(SecaoEntrega, "DELIVERY" + std::to_string(n + 1),
             Config.Balcoes[static_cast<size_t>(n)].AgrupaDelivery);
  GravarEntradas(entradas, Arquivo);
}

void GravarTimerErpIni(bool Timer, const std::string& Arquivo) {
  // Only TIMER is replaced; every other entry in the file is kept.
  GravarEntradas({{SecaoEntrega, "TIMER", Timer ? "1" : "0"}}, Arquivo);
}

// Counter 5 is labelled "Impressão", every other counter "Impressora".
const char* RotuloImpressoraBalcao(int Balcao) { return Balcao == 5 ? "Impressão" : "Impressora"; }

std::vector<TValorInvalido> ValoresInvalidos(const TErpConfig& Config) {
  // Collects every problem instead of stopping at the first, each as the form field, the INI key
  // and the reason, in the form's order.
  std::vector<TValorInvalido> r;
  auto texto = [&](const std::string& campo, const std::string& chave, const std::string& valor) {
    const std::string motivo = MotivoNaoArmazenavel(valor);
    if (!motivo.empty()) r.push_back({campo, chave, motivo});
  };
  texto("Host", "[MONITOR] HOST", Config.Host);
  if (const std::string motivo = MotivoPortaInvalida(Config.Port); !motivo.empty())
    r.push_back({"Port", "[MONITOR] PORT", motivo});
  texto("Database", "[MONITOR] DATABASE", Config.Database);
  texto("User", "[MONITOR] LOGIN", Config.Login);
  if (std::string motivo = MotivoSenhaNaoArmazenavel(Config.Password); !motivo.empty()) {
    // The prefix is removed because the entry already names the key.
    if (motivo.rfind(PrefixoSenhaNaoArmazenavel, 0) == 0)
      motivo.erase(0, std::string(PrefixoSenhaNaoArmazenavel).size());
    r.push_back({"Password", "[MONITOR] PASSWORD", motivo});
  }
  if (const std::string motivo = MotivoInteiroInvalido(Config.Empresa); !motivo.empty())
    r.push_back({"Empresa", "[MONITOR] EMPRESA", motivo});
  for (int n = 0; n < kNumeroBalcoes; ++n) {
    const TErpBalcao& b = Config.Balcoes[static_cast<size_t>(n)];
    const std::string balcao = "Balcão " + std::to_string(n + 1);
    // Labels number the counters from 1 while keys use Sufixo, so index 0 is "Balcão 1" with key
    // OUTRAS.
    texto(balcao + ", " + RotuloImpressoraBalcao(n + 1),
          "[IMPRESSORAS] OUTRAS" + Sufixo(n), b.Impressora);
    texto(balcao + ", Modelo", "[IMPRESSORAS] TIPO" + Sufixo(n), b.Modelo);
  }
  return r;
}

int64_t TextoParaInteiro(const std::string& Texto) {
  int64_t v = 0;
  // Only spaces and tabs are trimmed; the message quotes the text as given.
  if (!text::ParseInt64(text::TrimView(Texto, " \t"), v))
    throw EErpConfig("'" + Texto + "' não é um número inteiro válido");
  return v;
}

TDbConnectionParams ParametrosConexao(const TErpConfig& Config) {
  TDbConnectionParams p;
  p.HostName = Config.Host;
  // The port is checked again here because a configuration read from the file need not have passed
  // ValoresInvalidos; the 1 to 65535 range also keeps it within int.
  const std::string motivo = MotivoPortaInvalida(Config.Port);
  if (!motivo.empty()) throw EErpConfig("Port: " + motivo);
  p.Port = static_cast<int>(TextoParaInteiro(Config.Port));
  p.Database = Config.Database;
  p.User = Config.Login;
  p.Password = Config.Password;
  return p;
}

TAjustesControle LerAjustesControle(const std::string& Arquivo) {
  TAjustesControle a;
  std::string conteudo;
  // A missing file gives the defaults and no errors.
  if (!LerArquivo(Arquivo, conteudo)) return a;
  CSimpleIniA ini;
  ini.LoadData(conteudo);
  int exclusivo = 1;
  const struct {
    const char* chave;
    // EXCLUSIVO is read through an int so it can share the range table with the other keys; 0
    // becomes false and 1 becomes true.
    int* valor;
    int minimo, maximo;
  } chaves[] = {
      {"INTERVALO_MS", &a.IntervaloMs, 100, 3600000},
      {"TEMPO_LIMITE_BANCO", &a.TempoLimiteBanco, 1, 300},
      {"TEMPO_LIMITE_IMPRESSAO", &a.TempoLimiteImpressao, 1, 300},
      {"ALERTA_RETIDO", &a.AlertaRetido, 0, 86400},
      {"SONDA_MS", &a.SondaMs, 0, 60000},
      {"EXCLUSIVO", &exclusivo, 0, 1},
  };
  // A missing key keeps its default. A bad value also keeps the default, adds a message to Erros,
  // and the loop moves on to the next key. INTERVALO_MS=50 gives "ERP.INI, [CONTROLE]
  // INTERVALO_MS: fora do intervalo de 100 a 3600000: 50".
  for (const auto& c : chaves) {
    const char* v = ini.GetValue("CONTROLE", c.chave, nullptr);
    if (v == nullptr) continue;
    const std::string onde = "ERP.INI, [CONTROLE] " + std::string(c.chave) + ": ";
    try {
      // The value is decoded from Windows-1252 before parsing, so messages show it as UTF-8.
      const int64_t n = TextoParaInteiro(Cp1252ParaUtf8(v));
      if (n < c.minimo || n > c.maximo) {
        a.Erros.push_back(onde + "fora do intervalo de " + std::to_string(c.minimo) + " a " +
                          std::to_string(c.maximo) + ": " + Cp1252ParaUtf8(v));
      } else {
        *c.valor = static_cast<int>(n);
      }
    } catch (const EErpConfig& e) {
      a.Erros.push_back(onde + e.what());
    }
  }
  a.Exclusivo = exclusivo != 0;
  return a;
}

}  // namespace pos::db
