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
#include <system_error>
#include <vector>


namespace {

std::string SysErrorMessage(int Erro) { return std::system_category().message(Erro); }

const char* const SecaoEntrega = "ENTREGA ATENDIMENTO";
const char* const SecaoMonitor = "MONITOR";
const char* const SecaoImpressoras = "IMPRESSORAS";
constexpr size_t MaxSenha = 255;

// Windows-1252 bytes 0x80..0x9F. The five bytes the page leaves undefined
// map to the C1 control of the same number, as Windows does, so that every
// byte string decodes and encodes back unchanged.
const char32_t Cp1252Alto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

std::string Cp1252ParaUtf8(const std::string& Bytes) {
  std::string out;
  out.reserve(Bytes.size());
  for (unsigned char b : Bytes) {
    if (b >= 0x80 && b < 0xA0)
      AppendUtf8(out, Cp1252Alto[b - 0x80]);
    else
      AppendUtf8(out, b);
  }
  return out;
}

// Decodes one UTF-8 character at I (advancing I); false on malformed input.
bool NextUtf8(const std::string& S, size_t& I, char32_t& C) {
  unsigned char b = static_cast<unsigned char>(S[I]);
  int extra;
  if (b < 0x80) {
    C = b;
    extra = 0;
  } else if ((b & 0xE0) == 0xC0) {
    C = b & 0x1F;
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    C = b & 0x0F;
    extra = 2;
  } else if ((b & 0xF8) == 0xF0) {
    C = b & 0x07;
    extra = 3;
  } else {
    return false;
  }
  if (I + static_cast<size_t>(extra) >= S.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = static_cast<unsigned char>(S[I + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) return false;
    C = (C << 6) | (c & 0x3F);
  }
  static const char32_t minimo[] = {0, 0x80, 0x800, 0x10000};
  if (C < minimo[extra] || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return false;
  I += static_cast<size_t>(extra) + 1;
  return true;
}

// UTF-8 to Windows-1252. On a character the page lacks (or malformed
// UTF-8) returns false and names it in Falta.
bool Utf8ParaCp1252(const std::string& Texto, std::string& Bytes, std::string& Falta) {
  Bytes.clear();
  size_t i = 0;
  while (i < Texto.size()) {
    size_t inicio = i;
    char32_t c = 0;
    if (!NextUtf8(Texto, i, c)) {
      Falta = "um byte que não é UTF-8 válido";
      return false;
    }
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      Bytes += static_cast<char>(c);
      continue;
    }
    bool achou = false;
    for (int k = 0; k < 32; ++k) {
      if (Cp1252Alto[k] == c) {
        Bytes += static_cast<char>(0x80 + k);
        achou = true;
        break;
      }
    }
    if (!achou) {
      Falta = "o caractere \"" + Texto.substr(inicio, i - inicio) + "\"";
      return false;
    }
  }
  return true;
}

std::string XorBytes(std::string Bytes) {
  if (Bytes.size() > MaxSenha) Bytes.resize(MaxSenha);
  for (char& b : Bytes) b = static_cast<char>(static_cast<unsigned char>(b) ^ ChaveSenhaErpIni);
  return Bytes;
}

std::string ToUpperAscii(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

std::string Sufixo(int Balcao) { return Balcao == 0 ? "" : std::to_string(Balcao + 1); }

// The integer reading of a profile value: leading blanks, an optional sign,
// then digits; anything else stops the number (no digits: 0).
long LerInteiroPerfil(const char* Valor) {
  if (!Valor) return 0;
  return std::strtol(Valor, nullptr, 10);
}

bool LerBool(const CSimpleIniA& Ini, const char* Secao, const std::string& Chave) {
  const char* v = Ini.GetValue(Secao, Chave.c_str(), nullptr);
  if (!v) return false;
  return LerInteiroPerfil(v) != 0;
}

std::string LerTexto(const CSimpleIniA& Ini, const char* Secao, const std::string& Chave,
                     const std::string& Padrao) {
  const char* v = Ini.GetValue(Secao, Chave.c_str(), nullptr);
  return v ? Cp1252ParaUtf8(v) : Padrao;
}

bool LerArquivo(const std::string& Arquivo, std::string& Conteudo) {
  int fd = ::open(Arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw std::runtime_error("Não foi possível ler " + Arquivo + ": " + SysErrorMessage(errno));
  }
  Conteudo.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int erro = errno;
      ::close(fd);
      throw std::runtime_error("Não foi possível ler " + Arquivo + ": " + SysErrorMessage(erro));
    }
    if (n == 0) break;
    Conteudo.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Replaces the file in one step, owner-only from the start.
void GravarArquivoPrivado(const std::string& Arquivo, const std::string& Conteudo) {
  std::string pasta = ".";
  size_t barra = Arquivo.rfind('/');
  if (barra != std::string::npos) pasta = barra == 0 ? "/" : Arquivo.substr(0, barra);
  std::string modelo = pasta + "/.ERP.INI.XXXXXX";
  std::vector<char> nome(modelo.begin(), modelo.end());
  nome.push_back('\0');
  int fd = mkstemp(nome.data());
  if (fd < 0)
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " + SysErrorMessage(errno));
  auto falha = [&](int erro) {
    ::close(fd);
    ::unlink(nome.data());
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " + SysErrorMessage(erro));
  };
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) falha(errno);
  size_t feito = 0;
  while (feito < Conteudo.size()) {
    ssize_t n = ::write(fd, Conteudo.data() + feito, Conteudo.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      falha(errno);
    }
    feito += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) falha(errno);
  if (::close(fd) != 0) {
    int erro = errno;
    ::unlink(nome.data());
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " + SysErrorMessage(erro));
  }
  if (std::rename(nome.data(), Arquivo.c_str()) != 0) {
    int erro = errno;
    ::unlink(nome.data());
    throw std::runtime_error("Não foi possível gravar " + Arquivo + ": " + SysErrorMessage(erro));
  }
}

// Why a text value cannot be stored as it is, or "" when it can.
std::string MotivoNaoArmazenavel(const std::string& Valor) {
  std::string bytes, falta;
  if (!Utf8ParaCp1252(Valor, bytes, falta))
    return "contém " + falta + ", que não existe na página de código Windows-1252";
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
  Utf8ParaCp1252(Valor, bytes, falta);
  return bytes;
}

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
  ini.SetSpaces(false);
  std::string conteudo;
  if (LerArquivo(Arquivo, conteudo)) ini.LoadData(conteudo);
  for (const auto& e : Entradas) {
    if (ini.SetValue(e.Secao, e.Chave.c_str(), e.Bytes.c_str()) < 0)
      throw std::runtime_error("Não foi possível gravar " + Arquivo + ": sem memória");
  }
  std::string saida;
  if (ini.Save(saida) < 0) throw std::runtime_error("Não foi possível gravar " + Arquivo);

  // CR LF line ends, as the Windows tools that share the file expect.
  std::string crlf;
  crlf.reserve(saida.size() + saida.size() / 8);
  for (size_t i = 0; i < saida.size(); ++i) {
    if (saida[i] == '\r' && i + 1 < saida.size() && saida[i + 1] == '\n') continue;
    if (saida[i] == '\n') crlf += '\r';
    crlf += saida[i];
  }
  GravarArquivoPrivado(Arquivo, crlf);
}

// Why a whole-number setting cannot be used, or "" when it can.
std::string MotivoInteiroInvalido(const std::string& Texto) {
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
    if (porta < 1 || porta > 65535) motivo = "fora do intervalo de 1 a 65535: " + Porta;
  }
  return motivo;
}

}  // namespace

std::string ErpIniPath() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "ERP.INI";
    buf.resize(buf.size() * 2);
  }
  std::string dir(buf.data());
  if (dir == "/") return "/ERP.INI";
  return dir + "/ERP.INI";
}

std::string Encripta(const std::string& Texto) {
  std::string bytes, falta;
  if (!Utf8ParaCp1252(Texto, bytes, falta))
    throw EErpConfig("A senha contém " + falta +
                     ", que não existe na página de código Windows-1252.");
  return Cp1252ParaUtf8(XorBytes(bytes));
}

std::string Desencripta(const std::string& Texto) { return Encripta(Texto); }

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
    size_t p = 0;
    char32_t cp = 0;
    NextUtf8(Senha, p, cp);
    return PrefixoSenhaNaoArmazenavel + ("começa e termina com o caractere \"" +
           Senha.substr(0, p) + "\", que não pode ser guardado de forma recuperável nessas "
           "posições. Escolha outra senha.");
  }
  for (size_t i = 0; i < cifrada.size(); ++i) {
    char c = cifrada[i];
    bool ponta = i == 0 || i + 1 == cifrada.size();
    if (c == '\r' || c == '\n' || c == '\0' || (ponta && (c == ' ' || c == '\t'))) {
      std::string ch;
      size_t p = 0, anterior = 0;
      char32_t cp = 0;
      // Name the character of the typed password that causes it.
      for (size_t k = 0; k <= i && p < Senha.size(); ++k) {
        anterior = p;
        NextUtf8(Senha, p, cp);
      }
      ch = Senha.substr(anterior, p - anterior);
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
  if (!LerArquivo(Arquivo, conteudo)) return c;
  CSimpleIniA ini;  // keys and sections without regard to case; bytes as they are
  ini.LoadData(conteudo);

  c.Timer = LerBool(ini, SecaoEntrega, "TIMER");
  c.Database = LerTexto(ini, SecaoMonitor, "DATABASE", c.Database);
  c.Host = LerTexto(ini, SecaoMonitor, "HOST", c.Host);
  c.Login = LerTexto(ini, SecaoMonitor, "LOGIN", c.Login);
  if (const char* s = ini.GetValue(SecaoMonitor, "PASSWORD", nullptr))
    c.Password = Cp1252ParaUtf8(XorBytes(s));
  c.Port = LerTexto(ini, SecaoMonitor, "PORT", c.Port);
  c.Empresa = LerTexto(ini, SecaoMonitor, "EMPRESA", c.Empresa);
  for (int n = 0; n < 5; ++n) {
    TErpBalcao& b = c.Balcoes[static_cast<size_t>(n)];
    b.Impressora = LerTexto(ini, SecaoImpressoras, "OUTRAS" + Sufixo(n), "");
    b.Modelo = LerTexto(ini, SecaoImpressoras, "TIPO" + Sufixo(n), "");
  }
  for (int n = 0; n < 5; ++n) {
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
  for (int n = 0; n < 5; ++n) {
    const TErpBalcao& b = Config.Balcoes[static_cast<size_t>(n)];
    texto(SecaoImpressoras, "OUTRAS" + Sufixo(n), b.Impressora);
    texto(SecaoImpressoras, "TIPO" + Sufixo(n), ToUpperAscii(b.Modelo));
  }
  for (int n = 0; n < 5; ++n)
    booleano(SecaoEntrega, "MESA" + std::to_string(n + 1),
             Config.Balcoes[static_cast<size_t>(n)].AgrupaMesa);
  for (int n = 0; n < 5; ++n)
    booleano(SecaoEntrega, "DELIVERY" + std::to_string(n + 1),
             Config.Balcoes[static_cast<size_t>(n)].AgrupaDelivery);
  GravarEntradas(entradas, Arquivo);
}

void GravarTimerErpIni(bool Timer, const std::string& Arquivo) {
  GravarEntradas({{SecaoEntrega, "TIMER", Timer ? "1" : "0"}}, Arquivo);
}

std::vector<TValorInvalido> ValoresInvalidos(const TErpConfig& Config) {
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
    if (motivo.rfind(PrefixoSenhaNaoArmazenavel, 0) == 0)
      motivo.erase(0, std::string(PrefixoSenhaNaoArmazenavel).size());
    r.push_back({"Password", "[MONITOR] PASSWORD", motivo});
  }
  if (const std::string motivo = MotivoInteiroInvalido(Config.Empresa); !motivo.empty())
    r.push_back({"Empresa", "[MONITOR] EMPRESA", motivo});
  for (int n = 0; n < 5; ++n) {
    const TErpBalcao& b = Config.Balcoes[static_cast<size_t>(n)];
    const std::string balcao = "Balcão " + std::to_string(n + 1);
    texto(balcao + ", " + (n == 4 ? "Impressão" : "Impressora"),
          "[IMPRESSORAS] OUTRAS" + Sufixo(n), b.Impressora);
    texto(balcao + ", Modelo", "[IMPRESSORAS] TIPO" + Sufixo(n), b.Modelo);
  }
  return r;
}

int64_t TextoParaInteiro(const std::string& Texto) {
  size_t b = 0, e = Texto.size();
  while (b < e && (Texto[b] == ' ' || Texto[b] == '\t')) ++b;
  while (e > b && (Texto[e - 1] == ' ' || Texto[e - 1] == '\t')) --e;
  std::string t = Texto.substr(b, e - b);
  size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  bool ok = i < t.size();
  for (size_t k = i; k < t.size() && ok; ++k) ok = t[k] >= '0' && t[k] <= '9';
  errno = 0;
  long long v = ok ? std::strtoll(t.c_str(), nullptr, 10) : 0;
  if (!ok || errno == ERANGE)
    throw EErpConfig("'" + Texto + "' não é um número inteiro válido");
  return v;
}

TDbConnectionParams ParametrosConexao(const TErpConfig& Config) {
  TDbConnectionParams p;
  p.HostName = Config.Host;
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
  if (!LerArquivo(Arquivo, conteudo)) return a;
  CSimpleIniA ini;
  ini.LoadData(conteudo);
  const struct {
    const char* chave;
    int* valor;
    int minimo, maximo;
  } chaves[] = {
      {"INTERVALO_MS", &a.IntervaloMs, 100, 3600000},
      {"TEMPO_LIMITE_BANCO", &a.TempoLimiteBanco, 1, 300},
      {"TEMPO_LIMITE_IMPRESSAO", &a.TempoLimiteImpressao, 1, 300},
      {"ALERTA_RETIDO", &a.AlertaRetido, 0, 86400},
  };
  for (const auto& c : chaves) {
    const char* v = ini.GetValue("CONTROLE", c.chave, nullptr);
    if (v == nullptr) continue;
    const std::string onde = "ERP.INI, [CONTROLE] " + std::string(c.chave) + ": ";
    try {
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
  return a;
}
