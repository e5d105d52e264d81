/*
 * Keeps a journal of tickets in two ERP tables: one row per ticket with its full text, queue,
 * model, items and state, and one row per item linking it to its ticket. Preparar creates the
 * tables once per connection target. If that fails while the session is still open, it turns the
 * journal off and queues a one-time warning that TomarAviso hands out. A ticket is opened as
 * Enviando, then accepted with its print job number as NaFila, which also closes the ticket it
 * reprints as Reimpresso; later it is closed or given a motive. Abertos reads back the tickets in
 * state 'E' or 'F', rebuilding their lines and items from the stored text, and each method adds
 * the number of statements it runs to FComandos.
 */
#include "dispatch/ticket_journal.h"

#include <utility>

#include "text/numbers.h"

namespace pos::dispatch {

namespace {

// The same statements as db/controle_impressao_tickets.sql, which the
// package ships for an administrator where the controller's user may not
// create tables.
const char* const SqlCriarTickets =
    "create table if not exists controle_impressao_ticket ("
    "codigo bigint not null auto_increment primary key, "
    "empresa bigint not null, "
    "balcao int not null, "
    "fila varchar(255) not null, "
    "modelo varchar(64) not null, "
    "agrupado tinyint not null default 0, "
    "itens text not null, "
    "texto mediumtext not null, "
    "trabalho int not null default 0, "
    "estado char(1) not null, "
    "reimpressao_de bigint null, "
    "motivo varchar(255) null, "
    "criado datetime not null, "
    "aceito datetime null, "
    "fim datetime null, "
    "key idx_controle_impressao_ticket_aberto (empresa, estado), "
    "key idx_controle_impressao_ticket_criado (criado)"
    ") engine=InnoDB default charset=utf8mb4";
// The composite key lets one item belong to several tickets, but only once to each.
const char* const SqlCriarItens =
    "create table if not exists controle_impressao_ticket_item ("
    "item bigint not null, "
    "ticket bigint not null, "
    "primary key (item, ticket), "
    "key idx_controle_impressao_ticket_item_ticket (ticket)"
    ") engine=InnoDB default charset=utf8mb4";

// Joins host, port, socket, database and user with newlines, so Preparar runs again whenever any
// one of them changes.
std::string ChaveConexao(const db::TDbConnectionParams& p) {
  return p.HostName + "\n" + std::to_string(p.Port) + "\n" + p.Socket + "\n" + p.Database + "\n" +
         p.User;
}

// At most Maximo characters of a UTF-8 text, for a column of that size: a
// queue or model name longer than the column must not stop the journal.
std::string Cortar(const std::string& Texto, size_t Maximo) {
  // Counts a character each time its lead byte is reached, and cuts at the lead byte of character
  // Maximo+1. For "São" with Maximo 2, S and the two-byte ã are characters 1 and 2, so the cut
  // falls at 'o', byte 3, giving "Sã".
  size_t caracteres = 0;
  for (size_t i = 0; i < Texto.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(Texto[i]) & 0xC0) != 0x80 && caracteres++ == Maximo) {
      return Texto.substr(0, i);
    }
  }
  return Texto;
}

// An empty motive becomes NULL, so Fechar's coalesce keeps a motive already stored; any other
// motive is cut to the column's 255 characters.
db::TDbValue MotivoOuNulo(const std::string& Motivo) {
  return Motivo.empty() ? db::TDbValue() : db::TDbValue(Cortar(Motivo, 255));
}

// Joins item codes with commas: {5, 12} gives "5,12", and no items give an empty string.
std::string ListaItens(const std::vector<int64_t>& Itens) {
  std::string s;
  for (int64_t i : Itens) s += (s.empty() ? "" : ",") + std::to_string(i);
  return s;
}

// Reverses ListaItens. A piece that ParseInt64 rejects is dropped instead of failing the read, and
// a trailing comma ends the loop.
std::vector<int64_t> LerItens(const std::string& Texto) {
  std::vector<int64_t> itens;
  size_t i = 0;
  while (i < Texto.size()) {
    size_t fim = Texto.find(',', i);
    if (fim == std::string::npos) fim = Texto.size();
    int64_t v = 0;
    if (text::ParseInt64(std::string_view(Texto).substr(i, fim - i), v)) itens.push_back(v);
    i = fim + 1;
  }
  return itens;
}

}  // namespace

// Puts "\n" only between lines, so {"a", ""} is stored as "a\n".
std::string JuntarLinhas(const TTicketBuffer& Linhas) {
  std::string s;
  for (size_t i = 0; i < Linhas.size(); ++i) s += (i ? "\n" : "") + Linhas[i];
  return s;
}

// Always yields at least one line, and a trailing newline yields a trailing empty line, so "a\n"
// reads back as {"a", ""}. An empty text, as an empty buffer is stored, reads back as one empty
// line.
TTicketBuffer SepararLinhas(const std::string& Texto) {
  TTicketBuffer linhas;
  size_t i = 0;
  for (;;) {
    const size_t fim = Texto.find('\n', i);
    linhas.push_back(Texto.substr(i, fim == std::string::npos ? std::string::npos : fim - i));
    if (fim == std::string::npos) break;
    i = fim + 1;
  }
  return linhas;
}

bool TDiarioTickets::Preparar() {
  const std::string conexao = ChaveConexao(erp.Params());
  // A repeated call for the same target returns the stored outcome without touching the database,
  // so a refusal is not retried until the connection parameters change.
  if (FPreparadoPara == conexao) return FAtivo;
  try {
    // Counted before running, so both statements count even if one of them throws.
    FComandos += 2;
    erp.ExecuteText(SqlCriarTickets);
    erp.ExecuteText(SqlCriarItens);
    FAtivo = true;
  } catch (const db::EDbError& e) {
    // A lost session is the cycle's failure; it tries again next time.
    if (!erp.Connected()) throw;
    // Any other database error turns the journal off for this target.
    Recusar(e.what());
  }
  FPreparadoPara = conexao;
  return FAtivo;
}

// Composes a warning only until TomarAviso has handed one out; later refusals still turn the
// journal off but add no new warning.
void TDiarioTickets::Recusar(const std::string& Motivo) {
  FAtivo = false;
  if (FAvisado) return;
  FAviso = "O diário de tickets não pôde ser usado no banco de dados (" + Motivo +
           "). Sem ele, um ticket cancelado ou perdido pelo servidor de impressão não é "
           "reimpresso. Peça ao administrador do banco que execute "
           "/usr/share/controle-impressao/controle_impressao_tickets.sql no banco do ERP e dê "
           "ao usuário do controle os direitos SELECT, INSERT, UPDATE e DELETE nas duas tabelas "
           "controle_impressao_ticket e controle_impressao_ticket_item; até lá, a impressão "
           "segue como antes.";
}

// Hands the pending warning out once and clears it; FAvisado then stops Recusar from composing
// another.
std::string TDiarioTickets::TomarAviso() {
  if (FAviso.empty()) return "";
  FAvisado = true;
  return std::exchange(FAviso, std::string());
}

// With database erp and code 42, the job name is "controle-impressao/erp/ticket 42".
std::string TDiarioTickets::NomeTrabalho(int64_t Codigo) const {
  return "controle-impressao/" + erp.Params().Database + "/ticket " + std::to_string(Codigo);
}

// Inserts the ticket with trabalho 0 and state Enviando, then its item links, and returns the
// generated code that ties them together. Queue and model are cut to their column sizes, and a
// zero ReimpressaoDe or an empty motive is stored as NULL.
int64_t TDiarioTickets::Abrir(int64_t Empresa, const TTicketDiario& Ticket) {
  ++FComandos;
  erp.Execute(
      "insert into controle_impressao_ticket (empresa, balcao, fila, modelo, agrupado, itens, "
      "texto, trabalho, estado, reimpressao_de, motivo, criado) values (:empresa, :balcao, :fila, "
      ":modelo, :agrupado, :itens, :texto, 0, :estado, :reimpressaode, :motivo, now())",
      {{"empresa", static_cast<long long>(Empresa)},
       {"balcao", Ticket.Balcao},
       {"fila", Cortar(Ticket.Fila, 255)},
       {"modelo", Cortar(Ticket.Modelo, 64)},
       {"agrupado", Ticket.Agrupado ? 1 : 0},
       {"itens", ListaItens(Ticket.Itens)},
       {"texto", JuntarLinhas(Ticket.Linhas)},
       {"estado", std::string(1, estado_ticket::Enviando)},
       {"reimpressaode", Ticket.ReimpressaoDe == 0 ? db::TDbValue()
                                                   : db::TDbValue(static_cast<long long>(Ticket.ReimpressaoDe))},
       {"motivo", MotivoOuNulo(Ticket.Motivo)}});
  const auto codigo = static_cast<int64_t>(erp.LastInsertId());
  // One statement for every item: a grouped ticket carries dozens.
  std::string sql = "insert into controle_impressao_ticket_item (item, ticket) values ";
  // Items 5 and 9 on ticket 40 give "values (5, 40), (9, 40)".
  for (size_t i = 0; i < Ticket.Itens.size(); ++i) {
    sql += (i ? ", (" : "(") + std::to_string(Ticket.Itens[i]) + ", " + std::to_string(codigo) + ")";
  }
  // With no items the statement would end at "values ", so it is not run.
  if (!Ticket.Itens.empty()) {
    ++FComandos;
    erp.ExecuteText(sql);
  }
  return codigo;
}

// Records the print job number and the acceptance time. The ticket being reprinted, if any, is
// closed only once its replacement has been accepted.
void TDiarioTickets::Aceitar(const TTicketDiario& Ticket, int Trabalho) {
  ++FComandos;
  erp.Execute(
      "update controle_impressao_ticket set trabalho = :trabalho, estado = :estado, aceito = now() "
      "where codigo = :codigo",
      {{"trabalho", Trabalho},
       {"estado", std::string(1, estado_ticket::NaFila)},
       {"codigo", static_cast<long long>(Ticket.Codigo)}});
  if (Ticket.ReimpressaoDe != 0) Fechar(Ticket.ReimpressaoDe, estado_ticket::Reimpresso);
}

// Sets the end time; with an empty motive, coalesce keeps whatever motive is already stored.
void TDiarioTickets::Fechar(int64_t Codigo, char Estado, const std::string& Motivo) {
  ++FComandos;
  erp.Execute(
      "update controle_impressao_ticket set estado = :estado, fim = now(), "
      "motivo = coalesce(:motivo, motivo) where codigo = :codigo",
      {{"estado", std::string(1, Estado)},
       {"motivo", MotivoOuNulo(Motivo)},
       {"codigo", static_cast<long long>(Codigo)}});
}

// Changes only the motive and leaves state and end time as they are. Here an empty motive clears
// the stored one to NULL.
void TDiarioTickets::Perdido(int64_t Codigo, const std::string& Motivo) {
  ++FComandos;
  erp.Execute("update controle_impressao_ticket set motivo = :motivo where codigo = :codigo",
              {{"motivo", MotivoOuNulo(Motivo)}, {"codigo", static_cast<long long>(Codigo)}});
}

// Returns the job number of the nearest earlier ticket, by code, that reached a job, or 0 when the
// value read does not parse as an int.
int TDiarioTickets::TrabalhoAnterior(int64_t Codigo) {
  ++FComandos;
  const std::string v = db::DbSelectValue(
      erp,
      "select trabalho from controle_impressao_ticket where codigo < :codigo and trabalho > 0 "
      "order by codigo desc limit 1",
      {{"codigo", static_cast<long long>(Codigo)}});
  int n = 0;
  return text::ParseInt(v, n) ? n : 0;
}

// Returns the tickets oldest first by code. A NULL reprint link or motive comes back as 0 or ""
// through coalesce, matching the values Abrir stores as NULL.
std::vector<TTicketDiario> TDiarioTickets::Abertos(int64_t Empresa) {
  ++FComandos;
  db::TDbQuery q(erp);
  q.SetSQL(
      "select codigo, balcao, fila, modelo, agrupado, itens, texto, trabalho, estado, "
      "coalesce(reimpressao_de, 0) as reimpressao_de, coalesce(motivo, '') as motivo "
      "from controle_impressao_ticket where empresa = :empresa and estado in ('E', 'F') "
      "order by codigo");
  q.SetParam("empresa", static_cast<long long>(Empresa));
  q.Open();
  std::vector<TTicketDiario> abertos;
  for (; !q.Eof(); q.Next()) {
    TTicketDiario t;
    t.Codigo = q.FieldByName("codigo").AsInteger();
    t.Balcao = static_cast<int>(q.FieldByName("balcao").AsInteger());
    t.Fila = q.FieldByName("fila").AsString();
    t.Modelo = q.FieldByName("modelo").AsString();
    t.Agrupado = q.FieldByName("agrupado").AsInteger() != 0;
    t.Itens = LerItens(q.FieldByName("itens").AsString());
    t.Linhas = SepararLinhas(q.FieldByName("texto").AsString());
    t.Trabalho = static_cast<int>(q.FieldByName("trabalho").AsInteger());
    const std::string estado = q.FieldByName("estado").AsString();
    // An empty state reads as Enviando.
    t.Estado = estado.empty() ? estado_ticket::Enviando : estado[0];
    t.ReimpressaoDe = q.FieldByName("reimpressao_de").AsInteger();
    t.Motivo = q.FieldByName("motivo").AsString();
    abertos.push_back(std::move(t));
  }
  return abertos;
}

void TDiarioTickets::Podar(int Dias) {
  // Items first, through the tickets' index on their creation time; ended
  // tickets only: an open one is still followed, however old.
  const db::TDbParams params = {{"dias", Dias}};
  // With Dias 30, tickets created more than 30 days before the database's now() are removed,
  // together with their item links.
  FComandos += 2;
  erp.Execute(
      "delete i from controle_impressao_ticket_item i join controle_impressao_ticket t on "
      "t.codigo = i.ticket where t.criado < now() - interval :dias day and t.estado not in ('E', 'F')",
      params);
  // Items are deleted first because their delete matches rows through the join on these tickets,
  // which must still exist.
  erp.Execute(
      "delete from controle_impressao_ticket where criado < now() - interval :dias day and "
      "estado not in ('E', 'F')",
      params);
}

}  // namespace pos::dispatch
