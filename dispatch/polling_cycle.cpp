#include "dispatch/polling_cycle.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>

#include "dispatch/erp_schema.h"
#include "device/device_raw.h"
#include "dispatch/operator_tickets.h"
#include "dispatch/print_job.h"
#include "text/numbers.h"

namespace pos::dispatch {

namespace {

// A statement as a person reads it in an error message: each named parameter
// replaced by its value (text quoted). Only for messages; never sent.
std::string TextoComParametros(const std::string& sql, const db::TDbParams& params) {
  if (params.empty()) return sql;
  std::string r;
  for (size_t i = 0; i < sql.size();) {
    if (sql[i] == ':' && i + 1 < sql.size() &&
        (std::isalpha(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) {
      size_t j = i + 1;
      while (j < sql.size() &&
             (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) {
        ++j;
      }
      const std::string nome = sql.substr(i + 1, j - i - 1);
      const db::TDbValue* valor = nullptr;
      for (const auto& [n, v] : params) {
        if (n == nome) valor = &v;
      }
      if (valor != nullptr) {
        switch (valor->Tipo()) {
          case db::TDbValue::tvNull:
            r += "null";
            break;
          case db::TDbValue::tvInteger:
            r += std::to_string(valor->Integer());
            break;
          case db::TDbValue::tvFloat:
            r += text::FormatDouble(valor->Float(), 'g', 15);
            break;
          case db::TDbValue::tvText:
            r += erp::EntreAspasSimples(valor->Text());
            break;
          default:
            r += "'" + db::FormatSqlDate(valor->DateTimeValue()) + "'";
            break;
        }
        i = j;
        continue;
      }
    }
    r += sql[i++];
  }
  return r;
}

void DefinirParametros(db::TDbQuery& q, const db::TDbParams& params) {
  for (const auto& [nome, valor] : params) q.SetParam(nome, valor);
}

// How a failed statement is told to the operator.
std::string ErroNaExecucao(const std::string& sql, const db::TDbParams& params,
                           const std::string& causa) {
  return "Erro na execução do SQL: \r \"" + TextoComParametros(sql, params) + "\n\" \r ERRO: " +
         causa;
}

}  // namespace

TDespachoCozinha::TDespachoCozinha(TJanelaControle& janela, db::TDbConnection& conexao,
                                   posprinter::TPosPrinter& posPrinter)
    : FJanela(janela),
      erp(conexao),
      PosPrinter1(posPrinter),
      qparametros(conexao),
      query1(conexao),
      qauxret(conexao),
      Qaux(conexao),
      qmesa(conexao),
      qlog(conexao),
      qdatabase(conexao) {
  ConfigurarPosPrinter(PosPrinter1);
}

// ---- The cycle ----------------------------------------------------------------

void TDespachoCozinha::Timer1Timer() {
  // A tick served while a ticket walk lets the window handle its events.
  if (FEmCiclo) return;
  FEmCiclo = true;
  struct TFimCiclo {
    bool& emCiclo;
    std::optional<TAjustesSelecao>& ajustes;
    ~TFimCiclo() {
      emCiclo = false;
      ajustes.reset();
    }
  } fimCiclo{FEmCiclo, FAjustes};

  FJanela.AtivarTimer(false);
  FRelatorio = TRelatorioCiclo{};
  FRelatorio.AlertaRetido = AlertaRetido;
  for (int n = 1; n <= db::kNumeroBalcoes; ++n) {
    TEstadoBalcao& estado = Estado(n);
    estado.Balcao = n;
    estado.Fila = ImpressoraBalcao(n);
    estado.Modelo = ModeloBalcao(n);
  }
  FServidorFora.clear();
  FDesdeChave = {};
  FAvisos.clear();
  // One read of the queue list and one connection to the print server for
  // every ticket and queue state of the cycle.
  device::TSessaoFilas sessaoFilas;

  try {
    try {
      // Only the active controller prints. Asked first: a server that does
      // not answer then costs one wait here, not one per session.
      if (ControleExclusivo && !AssumirControle()) {
        FRelatorio.Fim = std::time(nullptr);
        FMemoria.Comparar(FRelatorio);
        FJanela.RelatarCiclo(FRelatorio);
        FJanela.AtivarTimer(true);
        return;
      }
      // A session the server no longer has (restarted between cycles) is
      // dropped here, so the statements below connect afresh.
      erp.DropIfLost();
      AbrirParametros();
      // Read before the selections: an item that arrives while they run
      // has a higher key and wakes the fast lane.
      if (SondaAtiva) {
        FUltimoCodigo = LerUltimoCodigo();
        FLeituraDoCiclo = std::chrono::steady_clock::now();
      }
    } catch (const std::exception& e) {
      // The next opening connects again, with whatever the window holds then.
      erp.Disconnect();
      throw EFalhaCiclo(std::string("Erro na conexão: ") + e.what());
    }
    // Read once for the ten selections, which are built from them.
    FAjustes = LerAjustesSelecao();
    // Tickets already sent come first: one in doubt must be settled before
    // its items could be selected again, and a lost one is the oldest.
    SeguirTickets();
    for (int n = 1; n <= db::kNumeroBalcoes; ++n) ImprimirPedidos("P", FJanela.AgruparMesa(n), n);
    for (int n = 1; n <= db::kNumeroBalcoes; ++n)
      ImprimirPedidos("D", FJanela.AgruparDelivery(n), n);
    MonitorMesa();
    PodarDiario();
  } catch (const EConexaoReconfigurada&) {
    // The operator changed the settings: the next cycle starts afresh and
    // reports; this one has nothing reliable to say.
    FAbertosLidos = false;
    FJanela.AtivarTimer(true);
    return;
  } catch (const EFalhaCiclo& e) {
    FRelatorio.Erro = e.what();
  } catch (const db::EDbError& e) {
    // A statement that lost the session is the connection's failure.
    FRelatorio.Erro = (erp.Connected() ? "" : "Erro na conexão: ") + std::string(e.what());
  } catch (const std::exception& e) {
    FRelatorio.Erro = e.what();
  }
  // A write of the journal that failed leaves this controller unsure of
  // what it holds: read afresh next time.
  if (!FRelatorio.Erro.empty()) FAbertosLidos = false;
  if (const std::string aviso = FDiario.TomarAviso(); !aviso.empty()) FAvisos.insert(FAvisos.begin(), aviso);
  FRelatorio.Avisos = FAvisos;
  LerEstadoFilas();
  FRelatorio.Fim = std::time(nullptr);
  FMemoria.Comparar(FRelatorio);
  FJanela.RelatarCiclo(FRelatorio);
  FJanela.AtivarTimer(true);
}

void TDespachoCozinha::AbrirParametros() {
  // Kept open between cycles: the parameters are read again only after the
  // connection was disconnected, which closes every query.
  if (qparametros.Active()) return;
  qparametros.SetSQL(erp::SqlParametros);
  qparametros.SetParam("empresa", Empresa());
  Abrir(qparametros);
}

TParametrosEmpresa TDespachoCozinha::Parametros() const {
  if (!qparametros.Active()) throw EConexaoReconfigurada{};
  return LerParametrosEmpresa(qparametros);
}

int64_t TDespachoCozinha::Empresa() const {
  return erp::EmpresaComoNumero(FJanela.Empresa());
}

std::string TDespachoCozinha::ImpressoraBalcao(int balcao) const {
  return balcao >= 1 && balcao <= db::kNumeroBalcoes ? FJanela.Impressora(balcao) : "";
}

std::string TDespachoCozinha::ModeloBalcao(int balcao) const {
  return balcao >= 1 && balcao <= db::kNumeroBalcoes ? FJanela.Modelo(balcao) : "";
}

void TDespachoCozinha::ProcessarEventos() {
  FJanela.ProcessarEventos();
  if (!query1.Active() || !qparametros.Active()) throw EConexaoReconfigurada{};
}

std::string TDespachoCozinha::HoraDoBanco() {
  return RetornaValor("select time_format(current_time(), '%H:%i')", "C");
}

void TDespachoCozinha::Abrir(db::TDbQuery& q) {
  ++FComandos;
  q.Open();
}

void TDespachoCozinha::Executar(db::TDbQuery& q) {
  ++FComandos;
  q.ExecSQL();
}

// ---- Selection ------------------------------------------------------------------

void TDespachoCozinha::ImprimirPedidos(const std::string& tipo, bool agrupa, int balcao) {
  const std::string chave = erp::ChaveAgrupamento(tipo);
  const TAjustesSelecao ajustes = FAjustes ? *FAjustes : LerAjustesSelecao();
  const std::string sql = erp::SqlSelecaoPedidos(tipo, agrupa, balcao, ajustes.ImprimeCancelados,
                                                 ajustes.ImprimeFinalizados);

  // The selection is closed between calls, whatever way this call ends.
  struct TFechar {
    db::TDbQuery& q;
    ~TFechar() { q.Close(); }
  } fechar{query1};
  query1.Close();
  query1.SetSQL(sql);
  Abrir(query1);
  TEstadoBalcao& estado = Estado(balcao);
  estado.Verificado = true;
  if (query1.Eof()) return;
  // A counter that failed earlier in this cycle, or a print server out of
  // reach, prints nothing more now: its items only count as waiting.
  if (!FServidorFora.empty() && estado.Problema.empty()) {
    estado.Problema = FServidorFora;
    estado.ServidorInacessivel = true;
  }
  if (!estado.Problema.empty()) {
    ContarAguardando(estado);
    return;
  }
  if (agrupa) {
    imprissaoAgrupada(balcao, chave);
  } else {
    impressaoSimples(balcao);
  }
}

TDespachoCozinha::TAjustesSelecao TDespachoCozinha::LerAjustesSelecao() {
  const long long empresa = Empresa();
  TAjustesSelecao ajustes;
  try {
    qauxret.Close();
    qauxret.SetSQL(erp::SqlParametrizacaoCiclo);
    qauxret.SetParam("campo1", erp::CampoImprimeCanceladosBalcao);
    qauxret.SetParam("campo2", erp::CampoImprimeFinalizados);
    qauxret.SetParam("empresa", empresa);
    Abrir(qauxret);
    // The first row of each setting counts, as its own look-up reads it.
    bool lido[2] = {false, false};
    for (; !qauxret.Eof(); qauxret.Next()) {
      const int64_t n = qauxret.FieldByName("n").AsInteger();
      if (n < 1 || n > 2 || lido[n - 1]) continue;
      lido[n - 1] = true;
      const bool sim = qauxret.FieldByName("valor").AsString() == "S";
      (n == 1 ? ajustes.ImprimeCancelados : ajustes.ImprimeFinalizados) = sim;
    }
    qauxret.Close();
  } catch (const std::exception& e) {
    qauxret.Close();
    // The operator is told which setting could not be read. With the session
    // still there the look-ups one by one say so (and give the values should
    // they work now); a lost session is not reconnected only for that.
    if (erp.Connected()) {
      ajustes.ImprimeCancelados = getParametrizacao(erp::CampoImprimeCanceladosBalcao) == "S";
      ajustes.ImprimeFinalizados = getParametrizacao(erp::CampoImprimeFinalizados) == "S";
      return ajustes;
    }
    throw std::runtime_error(ErroNaExecucao(
        erp::SqlParametrizacao,
        {{"campo", erp::CampoImprimeCanceladosBalcao}, {"empresa", empresa}}, e.what()));
  }
  return ajustes;
}

std::string TDespachoCozinha::getParametrizacao(const std::string& campo) {
  return RetornaValor(erp::SqlParametrizacao, "C", "",
                      {{"campo", campo}, {"empresa", static_cast<long long>(Empresa())}});
}

std::string TDespachoCozinha::RetornaValor(const std::string& sql, const std::string& tipo,
                                           const std::string& /*op*/, const db::TDbParams& params) {
  std::string resultado;
  qauxret.Close();
  qauxret.SetSQL(sql);
  try {
    DefinirParametros(qauxret, params);
    if (tipo == "E") {
      Executar(qauxret);
      resultado = "OK";
    } else {
      Abrir(qauxret);
      resultado = qauxret.Fields(0).AsString();
    }
    qauxret.Close();
  } catch (const std::exception& e) {
    qauxret.Close();
    throw std::runtime_error(ErroNaExecucao(sql, params, e.what()));
  }
  return resultado;
}

// ---- Table status monitor -----------------------------------------------------------

db::TDbDateTime TDespachoCozinha::retornaDataBaseAtendimento() {
  db::TDbDateTime data = db::TDbDateTime::Today();
  try {
    qdatabase.Close();
    qdatabase.SetSQL(erp::SqlDataBaseAtendimento);
    qdatabase.SetParam("empresa", static_cast<long long>(Empresa()));
    Abrir(qdatabase);
    const db::TDbField campo = qdatabase.FieldByName("databaseatendimento");
    if (!campo.IsNull()) {
      if (campo.DataType() == db::dfDate || campo.DataType() == db::dfDateTime) {
        const db::TDbDateTime lida = campo.AsDateTime();
        data = db::TDbDateTime::Date(lida.Ano, lida.Mes, lida.Dia);
      } else {
        db::TDbDateTime lida;
        if (db::TryStrToDate(campo.AsString(), lida))
          data = db::TDbDateTime::Date(lida.Ano, lida.Mes, lida.Dia);
      }
    }
    qdatabase.Close();
  } catch (const std::exception&) {
    // Without a business date the tables follow today's items.
    qdatabase.Close();
  }
  return data;
}

void TDespachoCozinha::MonitorMesa() {
  try {
    qmesa.Close();
    qmesa.SetSQL(erp::SqlMonitorMesas);
    qmesa.SetParam("data", db::TDbValue::Date(retornaDataBaseAtendimento()));
    Abrir(qmesa);
    // Every table is read before anything is written, and only what changes
    // something is written: each statement competes with the tills for the
    // ERP's tables.
    std::vector<std::pair<int64_t, erp::TMudancaMesa>> mudancas;
    for (; !qmesa.Eof(); qmesa.Next()) {
      erp::TMudancaMesa m = erp::MudancaMesa(
          qmesa.FieldByName("status").AsString(), qmesa.FieldByName("qtdea").AsInteger(),
          qmesa.FieldByName("qtdex").AsInteger(), qmesa.FieldByName("qtdec").AsInteger());
      if (m.NovoStatus || m.LiberarCancelados) {
        mudancas.emplace_back(qmesa.FieldByName("mesa").AsInteger(), std::move(m));
      }
    }
    qmesa.Close();
    for (const auto& [mesa, m] : mudancas) {
      if (m.NovoStatus) {
        ++FComandos;
        erp.Execute(erp::SqlStatusMesa, {{"status", *m.NovoStatus}, {"mesa", static_cast<long long>(mesa)}});
      }
      if (m.LiberarCancelados) {
        ++FComandos;
        erp.Execute(erp::SqlLiberaCanceladosMesa, {{"mesa", static_cast<long long>(mesa)}});
      }
    }
  } catch (const std::exception& e) {
    qmesa.Close();
    // Without the session there is nowhere to log it: the cycle reports it.
    if (!erp.Connected()) throw;
    qlog.Close();
    qlog.SetSQL(erp::SqlLogErroMesa);
    qlog.SetParam("empresa", static_cast<long long>(Empresa()));
    qlog.SetParam("data", db::TDbValue::Date(db::TDbDateTime::Today()));
    qlog.SetParam("obs", std::string(erp::PrefixoLogErroMesa) + e.what());
    Executar(qlog);
  }
}

// ---- Ticket walks --------------------------------------------------------------------

TTicketDiario TDespachoCozinha::NovoTicket(int balcao, std::vector<int64_t> itens,
                                           TTicketBuffer linhas, bool agrupado) {
  TTicketDiario t;
  t.Balcao = balcao;
  t.Fila = Estado(balcao).Fila;
  t.Modelo = Estado(balcao).Modelo;
  t.Agrupado = agrupado;
  t.Itens = std::move(itens);
  t.Linhas = std::move(linhas);
  return t;
}

bool TDespachoCozinha::Submeter(int balcao, TTicketDiario& ticket, const TTicketBuffer& linhas) {
  // Checked before every ticket: a controller that lost the lock prints
  // nothing more, not even the rest of this counter.
  if (ControleExclusivo) ConfirmarControle();
  TEstadoBalcao& estado = Estado(balcao);
  ticket.Codigo = 0;
  ticket.Trabalho = 0;
  // A counter that cannot print at all (no queue, an unknown model) writes
  // no journal row at every cycle.
  if (const std::string previa = RecusaPrevia(estado.Fila, estado.Modelo); !previa.empty()) {
    estado.Problema = previa;
    return false;
  }
  if (FDiario.Ativo()) {
    // Written before anything is sent: from here on a kill leaves a row
    // that the next cycle settles with the print server.
    try {
      ticket.Codigo = FDiario.Abrir(Empresa(), ticket);
    } catch (const db::EDbError& e) {
      // Refused with the session alive (no right to write the tables):
      // the kitchen prints as it did without the journal.
      if (!erp.Connected()) throw;
      FDiario.Recusar(e.what());
    }
  }
  std::string recusa;
  bool emDuvida = false;
  try {
    if (imprimir(PosPrinter1, estado.Fila, estado.Modelo, linhas, &recusa,
                 ticket.Codigo != 0 ? FDiario.NomeTrabalho(ticket.Codigo) : "", &ticket.Trabalho)) {
      ++estado.TicketsImpressos;
      return true;
    }
    estado.Problema = recusa;
  } catch (const device::EServidorImpressao& e) {
    FServidorFora = e.what();
    estado.Problema = e.what();
    estado.ServidorInacessivel = true;
    // The server may have taken the job before it failed: the next cycle
    // asks it.
    emDuvida = true;
  } catch (const std::exception& e) {
    estado.Problema = e.what();
  }
  if (ticket.Codigo != 0) {
    if (emDuvida) {
      FAbertosLidos = false;
    } else {
      FDiario.Fechar(ticket.Codigo, estado_ticket::NaoEnviado, estado.Problema);
    }
  }
  return false;
}

void TDespachoCozinha::Confirmar(TTicketDiario& ticket, const std::function<void()>& marcar) {
  {
    db::TDbTransaction transacao(erp);
    if (ticket.Codigo != 0) FDiario.Aceitar(ticket, ticket.Trabalho);
    marcar();
    transacao.Commit();
    FComandos += 2;  // the transaction's start and commit
  }
  if (ticket.Codigo == 0) return;
  ticket.Estado = estado_ticket::NaFila;
  if (ticket.ReimpressaoDe != 0) {
    std::erase_if(FAbertos, [&](const TTicketDiario& t) { return t.Codigo == ticket.ReimpressaoDe; });
    FSumidos.erase(ticket.ReimpressaoDe);
  }
  FAbertos.push_back(ticket);
}

void TDespachoCozinha::ContarAguardando(TEstadoBalcao& estado) {
  for (; !query1.Eof(); query1.Next()) {
    ++estado.ItensAguardando;
    // The oldest order time, "yyyy-mm-dd hh:nn" so that text order is time order.
    const db::TDbDateTime dia = query1.FieldByName("data").AsDateTime();
    const db::TDbDateTime hora = query1.FieldByName("hora_pedido").AsDateTime();
    db::TDbDateTime momento = dia;
    momento.Hora = hora.Hora;
    momento.Minuto = hora.Minuto;
    const std::string chave = db::FormatSqlDate(momento) + " " + db::FormatTime(momento);
    std::string& desde = FDesdeChave.at(static_cast<size_t>(estado.Balcao - 1));
    if (desde.empty() || chave < desde) {
      desde = chave;
      std::tm t{};
      t.tm_year = momento.Ano - 1900;
      t.tm_mon = momento.Mes - 1;
      t.tm_mday = momento.Dia;
      t.tm_hour = momento.Hora;
      t.tm_min = momento.Minuto;
      t.tm_isdst = -1;
      estado.AguardandoDesde = HoraCurta(std::mktime(&t), std::time(nullptr));
    }
  }
}

void TDespachoCozinha::impressaoSimples(int balcaoImpressao) {
  query1.First();
  while (!query1.Eof()) {
    ProcessarEventos();
    TPedidoItem item = LerPedidoItem(query1);
    const TParametrosEmpresa empresa = Parametros();
    item.hora_entregue = HoraDoBanco();
    TTicketDiario ticket =
        NovoTicket(balcaoImpressao, {item.codigo}, LinhasTicketSimples(item, empresa), false);
    // A refused or failed ticket leaves this and the remaining items pending.
    if (!Submeter(balcaoImpressao, ticket, ticket.Linhas)) {
      ContarAguardando(Estado(balcaoImpressao));
      return;
    }
    try {
      Confirmar(ticket, [&] { MarcarItens(ticket, empresa.tipoatendimento); });
    } catch (const std::exception& e) {
      throw EFalhaCiclo("Balcão " + std::to_string(balcaoImpressao) + ": o ticket do item " +
                        std::to_string(item.codigo) + " (" + item.nomeprod +
                        ") foi impresso, mas não foi possível marcá-lo como impresso: " + e.what() +
                        (ticket.Codigo != 0 ? ". O próximo ciclo o marca, sem imprimi-lo de novo."
                                            : ". Ele será impresso novamente."));
    }
    query1.Next();
  }
}

void TDespachoCozinha::imprissaoAgrupada(int balcaoImpressao, const std::string& agrupamento) {
  query1.First();
  ProcessarEventos();
  const TParametrosEmpresa empresa = Parametros();
  TPedidoItem primeiro = LerPedidoItem(query1);
  primeiro.hora_entregue = HoraDoBanco();
  TTicketBuffer buffer = CabecalhoTicketAgrupado(primeiro, empresa);

  // The group: the run of rows sharing the first row's grouping key and
  // sub-group ordering, whatever that ordering's value.
  const std::string chave = ValorAgrupamento(primeiro, agrupamento);
  const int64_t ordenacao = primeiro.ordenacao;
  std::vector<int64_t> codigos;
  std::string senha = primeiro.senha;
  while (!query1.Eof()) {
    ProcessarEventos();
    const TPedidoItem item = LerPedidoItem(query1);
    if (item.ordenacao != ordenacao || ValorAgrupamento(item, agrupamento) != chave) break;
    const TTicketBuffer linhas = LinhasItemAgrupado(item, empresa);
    buffer.insert(buffer.end(), linhas.begin(), linhas.end());
    codigos.push_back(item.codigo);
    senha = item.senha;
    query1.Next();
  }
  const TTicketBuffer fechamento = FechamentoTicketAgrupado(senha, empresa);
  buffer.insert(buffer.end(), fechamento.begin(), fechamento.end());

  // The items are marked only once the queue has the ticket, all of them
  // or none: a refused or failed submission leaves the group pending.
  TTicketDiario ticket = NovoTicket(balcaoImpressao, codigos, std::move(buffer), true);
  if (!Submeter(balcaoImpressao, ticket, ticket.Linhas)) {
    query1.First();
    ContarAguardando(Estado(balcaoImpressao));
    return;
  }
  try {
    Confirmar(ticket, [&] { MarcarItens(ticket, empresa.tipoatendimento); });
  } catch (const std::exception& e) {
    throw EFalhaCiclo("Balcão " + std::to_string(balcaoImpressao) + ": o ticket agrupado de " +
                      ValorAgrupamento(primeiro, agrupamento) + " foi impresso, mas não foi possível marcar seus " +
                      std::to_string(codigos.size()) + " itens como impressos: " + e.what() +
                      (ticket.Codigo != 0 ? ". O próximo ciclo os marca, sem imprimi-lo de novo."
                                          : ". Ele será impresso novamente."));
  }
}

void TDespachoCozinha::MarcarItens(const TTicketDiario& ticket, int64_t tipoatendimento) {
  for (int64_t codigo : ticket.Itens) {
    Qaux.Close();
    Qaux.SetSQL(ticket.Agrupado ? erp::SqlBaixaItemAgrupado(tipoatendimento, codigo)
                                : erp::SqlBaixaItemSimples(tipoatendimento, codigo));
    Executar(Qaux);
  }
}

// ---- Tickets followed to their end ----------------------------------------------------

namespace {

// How an accepted ticket's job stands in the print server.
enum class TFimTrabalho { Aberto, Impresso, Cancelado, Abortado, Perdido, SemHistorico };

const char* const kMotivoSemHistorico =
    "fim não confirmado: o servidor de impressão não guarda o histórico de trabalhos";

std::string MotivoDoFim(TFimTrabalho fim, const std::string& fila, bool filaExiste) {
  switch (fim) {
    case TFimTrabalho::Cancelado:
      return "trabalho cancelado na fila";
    case TFimTrabalho::Abortado:
      return "trabalho abortado pelo servidor de impressão";
    case TFimTrabalho::Perdido:
      return filaExiste ? "perdido pelo servidor de impressão"
                        : "perdido pelo servidor de impressão: a fila " + fila + " não existe mais";
    default:
      return "";
  }
}

// The job of an accepted ticket: its number, and while it has not ended
// its title too (a server that lost its jobs gives their numbers to new
// ones; an ended job keeps no title).
const device::TTrabalhoFila* TrabalhoDoTicket(const std::vector<device::TTrabalhoFila>& lista,
                                              int id, const std::string& nome) {
  for (const device::TTrabalhoFila& j : lista) {
    if (j.Id == id && (j.Terminado() || j.Nome == nome)) return &j;
  }
  return nullptr;
}

std::string ListaDeItens(const std::vector<int64_t>& itens) {
  std::string s;
  for (int64_t i : itens) s += (s.empty() ? "" : ", ") + std::to_string(i);
  return s;
}

}  // namespace

bool TDespachoCozinha::LerTrabalhos(std::map<std::string, std::vector<device::TTrabalhoFila>>& trabalhos,
                                    std::set<std::string>& ausentes,
                                    std::map<std::string, std::string>& erros) {
  for (const TTicketDiario& t : FAbertos) {
    if (trabalhos.count(t.Fila) != 0 || ausentes.count(t.Fila) != 0 || erros.count(t.Fila) != 0) continue;
    try {
      trabalhos[t.Fila] = device::TDeviceRaw::TrabalhosDaFila(t.Fila);
    } catch (const device::EServidorImpressao& e) {
      FServidorFora = e.what();
      return false;
    } catch (const device::EFilaNaoEncontrada&) {
      ausentes.insert(t.Fila);
    } catch (const std::exception& e) {
      erros[t.Fila] = e.what();
    }
  }
  // A server that keeps ended jobs shows them: only then does a job gone
  // from it mean a job lost.
  for (const auto& [fila, lista] : trabalhos) {
    for (const device::TTrabalhoFila& j : lista) FHistoricoVisto = FHistoricoVisto || j.Terminado();
  }
  return true;
}

void TDespachoCozinha::SeguirTickets() {
  // The losses found are told whatever way this ends.
  struct TContar {
    TDespachoCozinha& d;
    ~TContar() { d.ContarPerdas(); }
  } contar{*this};
  if (!FDiario.Preparar()) return;
  if (!FAbertosLidos) {
    FAbertos = FDiario.Abertos(Empresa());
    FAbertosLidos = true;
  }
  if (FAbertos.empty()) {
    FSumidos.clear();
    return;
  }
  std::map<std::string, std::vector<device::TTrabalhoFila>> trabalhos;
  std::set<std::string> ausentes;
  std::map<std::string, std::string> erros;
  // Without the print server nothing is settled, and the walks print
  // nothing either (it is out of reach for them too).
  if (!LerTrabalhos(trabalhos, ausentes, erros)) return;
  const TParametrosEmpresa empresa = Parametros();

  // Copies: settling a ticket changes FAbertos.
  const std::vector<TTicketDiario> abertos = FAbertos;
  for (TTicketDiario t : abertos) {
    if (t.Balcao < 1 || t.Balcao > db::kNumeroBalcoes) {
      // Not a row this controller wrote: nothing to print it on.
      std::erase_if(FAbertos, [&](const TTicketDiario& a) { return a.Codigo == t.Codigo; });
      FDiario.Fechar(t.Codigo, estado_ticket::NaoEnviado, "balcão inválido");
      continue;
    }
    const auto erro = erros.find(t.Fila);
    const bool filaExiste = ausentes.count(t.Fila) == 0;
    if (erro != erros.end()) {
      // The queue's jobs could not be read: a ticket in doubt must not be
      // printed a second time by the walk, so its counter waits.
      TEstadoBalcao& estado = Estado(t.Balcao);
      if (t.Estado == estado_ticket::Enviando && estado.Problema.empty()) {
        estado.Problema = "não foi possível confirmar o envio de um ticket: " + erro->second;
      }
      continue;
    }
    static const std::vector<device::TTrabalhoFila> kNenhum;
    const std::vector<device::TTrabalhoFila>& lista = filaExiste ? trabalhos[t.Fila] : kNenhum;

    if (t.Estado == estado_ticket::Enviando) {
      // In doubt: sent or not, the print server says. A job not yet ended
      // carries the ticket's title. An ended one keeps none: the ticket's
      // is then the first ended job after the last one the journal
      // recorded, as nothing was sent after a ticket in doubt.
      const std::string nome = FDiario.NomeTrabalho(t.Codigo);
      int id = 0;
      for (const device::TTrabalhoFila& j : lista) {
        if (!j.Terminado() && j.Nome == nome) id = j.Id;
      }
      if (id == 0) {
        const int anterior = FDiario.TrabalhoAnterior(t.Codigo);
        for (const device::TTrabalhoFila& j : lista) {
          if (j.Terminado() && j.Id > anterior) {
            id = j.Id;
            break;
          }
        }
      }
      std::erase_if(FAbertos, [&](const TTicketDiario& a) { return a.Codigo == t.Codigo; });
      if (id == 0) {
        FDiario.Fechar(t.Codigo, estado_ticket::NaoEnviado, "sem trabalho no servidor de impressão");
        continue;
      }
      t.Trabalho = id;
      try {
        Confirmar(t, [&] {
          if (t.ReimpressaoDe == 0) MarcarItens(t, empresa.tipoatendimento);
        });
      } catch (const std::exception& e) {
        if (!erp.Connected()) throw;
        // The ERP refuses the marks (a trigger, a lock): told as before,
        // and only this counter waits, so that its items, still pending,
        // do not print a second time while the others print.
        FAbertosLidos = false;
        const std::string falha = "o ticket " + std::string(t.Itens.size() == 1 ? "do item " : "dos itens ") +
                                  ListaDeItens(t.Itens) +
                                  " foi impresso, mas não foi possível marcá-lo como impresso: " +
                                  e.what() + ". O próximo ciclo tenta de novo, sem imprimi-lo.";
        Estado(t.Balcao).Problema = falha;
        if (FRelatorio.Erro.empty()) FRelatorio.Erro = "Balcão " + std::to_string(t.Balcao) + ": " + falha;
        continue;
      }
    }

    // Accepted: follow its job.
    const device::TTrabalhoFila* job = TrabalhoDoTicket(lista, t.Trabalho, FDiario.NomeTrabalho(t.Codigo));
    TFimTrabalho fim = TFimTrabalho::Aberto;
    if (job != nullptr) {
      FSumidos.erase(t.Codigo);
      if (job->Estado == 9) fim = TFimTrabalho::Impresso;
      if (job->Estado == 7) fim = TFimTrabalho::Cancelado;
      if (job->Estado == 8) fim = TFimTrabalho::Abortado;
    } else if (FHistoricoVisto || !filaExiste) {
      fim = TFimTrabalho::Perdido;
    } else {
      const auto agora = std::chrono::steady_clock::now();
      const auto desde = FSumidos.emplace(t.Codigo, agora).first->second;
      if (agora - desde >= std::chrono::seconds(SemHistoricoSegundos)) fim = TFimTrabalho::SemHistorico;
    }

    if (fim == TFimTrabalho::Aberto) continue;
    if (fim == TFimTrabalho::Impresso || fim == TFimTrabalho::SemHistorico) {
      FDiario.Fechar(t.Codigo, estado_ticket::Impresso,
                     fim == TFimTrabalho::SemHistorico ? kMotivoSemHistorico : "");
      std::erase_if(FAbertos, [&](const TTicketDiario& a) { return a.Codigo == t.Codigo; });
      FSumidos.erase(t.Codigo);
      continue;
    }
    Reimprimir(t, MotivoDoFim(fim, t.Fila, filaExiste));
  }
}

void TDespachoCozinha::ContarPerdas() {
  // One notice per counter and reason, however many tickets a fault took.
  for (const auto& [chave, perdas] : FPerdas) {
    const auto& [balcao, fila, motivo] = chave;
    const bool um = perdas.Tickets == 1;
    FAvisos.push_back("Balcão " + std::to_string(balcao) + " — " + fila + ": " +
                      (um ? "o ticket " : "os " + std::to_string(perdas.Tickets) + " tickets ") +
                      (perdas.Itens.size() == 1 ? "do item " : "dos itens ") +
                      ListaDeItens(perdas.Itens) + (um ? " não foi impresso (" : " não foram impressos (") +
                      motivo + (um ? "); ele é impresso" : "); eles são impressos") +
                      " de novo com o título REIMPRESSÃO.");
  }
  FPerdas.clear();
}

void TDespachoCozinha::Reimprimir(TTicketDiario perdido, const std::string& motivo) {
  TEstadoBalcao& estado = Estado(perdido.Balcao);
  if (perdido.Motivo.empty()) {
    // Told once, when the loss is found; the reprint may take cycles.
    FDiario.Perdido(perdido.Codigo, motivo);
    for (TTicketDiario& a : FAbertos) {
      if (a.Codigo == perdido.Codigo) a.Motivo = motivo;
    }
    TPerdas& perdas = FPerdas[{perdido.Balcao, perdido.Fila, motivo}];
    ++perdas.Tickets;
    perdas.Itens.insert(perdas.Itens.end(), perdido.Itens.begin(), perdido.Itens.end());
  }
  // A counter that cannot print now tries at the next cycle.
  if (!estado.Problema.empty()) return;
  TTicketDiario reimpressao =
      NovoTicket(perdido.Balcao, perdido.Itens, perdido.Linhas, perdido.Agrupado);
  reimpressao.ReimpressaoDe = perdido.Codigo;
  reimpressao.Motivo = motivo;
  if (!Submeter(perdido.Balcao, reimpressao, TicketReimpresso(perdido.Linhas, motivo))) return;
  Confirmar(reimpressao, [] {});
}

void TDespachoCozinha::PodarDiario() {
  if (!FDiario.Ativo()) return;
  const auto agora = std::chrono::steady_clock::now();
  if (FUltimaPoda && agora - *FUltimaPoda < std::chrono::hours(1)) return;
  FUltimaPoda = agora;
  try {
    FDiario.Podar(DiasDiario);
  } catch (const db::EDbError&) {
    // Pruning waits for the next hour; a lost session is the cycle's.
    if (!erp.Connected()) throw;
  }
}

bool TDespachoCozinha::TicketTerminouSemImprimir() {
  if (FAbertos.empty() || !FAbertosLidos || !FDiario.Ativo()) return false;
  std::map<std::string, std::vector<device::TTrabalhoFila>> trabalhos;
  std::set<std::string> ausentes;
  std::map<std::string, std::string> erros;
  const std::string servidorFora = FServidorFora;
  const bool lidos = LerTrabalhos(trabalhos, ausentes, erros);
  FServidorFora = servidorFora;
  if (!lidos) return false;
  for (const TTicketDiario& t : FAbertos) {
    if (t.Estado != estado_ticket::NaFila || !t.Motivo.empty()) continue;
    const auto lista = trabalhos.find(t.Fila);
    if (lista == trabalhos.end()) continue;
    const device::TTrabalhoFila* job =
        TrabalhoDoTicket(lista->second, t.Trabalho, FDiario.NomeTrabalho(t.Codigo));
    if (job ? job->Estado == 7 || job->Estado == 8 : FHistoricoVisto) return true;
  }
  return false;
}

// ---- Queue health ---------------------------------------------------------------------

void TDespachoCozinha::LerEstadoFilas() {
  for (TEstadoBalcao& estado : FRelatorio.Balcoes) {
    if (estado.Fila.empty()) continue;
    if (!FServidorFora.empty()) {
      estado.ErroEstadoFila = FServidorFora;
      estado.ServidorInacessivel = true;
      continue;
    }
    try {
      estado.EstadoFila = device::TDeviceRaw::EstadoFila(estado.Fila);
    } catch (const device::EServidorImpressao& e) {
      // Every other queue is behind the same server: none is asked again.
      FServidorFora = e.what();
      estado.ErroEstadoFila = e.what();
      estado.ServidorInacessivel = true;
    } catch (const std::exception& e) {
      estado.ErroEstadoFila = e.what();
    }
  }
}

// ---- One active controller ------------------------------------------------------------

namespace {

// The lock's name: database and company, within the server's 64 characters
// (a long database name is shortened with a hash that every controller
// computes alike).
std::string NomeTravaDe(const std::string& banco, int64_t empresa) {
  std::string nome = "controle-impressao/" + banco + "/" + std::to_string(empresa);
  if (nome.size() <= 64) return nome;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : banco) h = (h ^ c) * 1099511628211ull;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
  const std::string sufixo = "~" + std::string(hash) + "/" + std::to_string(empresa);
  return nome.substr(0, 64 - sufixo.size()) + sufixo;
}

std::string ChaveConexao(const db::TDbConnectionParams& p) {
  return p.HostName + "\n" + std::to_string(p.Port) + "\n" + p.Socket + "\n" + p.Database + "\n" +
         p.User + "\n" + p.Password;
}

std::string NomeDestaMaquina() {
  char nome[256] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0 || nome[0] == 0) return "(sem nome)";
  return nome;
}

}  // namespace

std::string TDespachoCozinha::NomeTrava() const {
  try {
    return NomeTravaDe(erp.Params().Database, Empresa());
  } catch (const std::exception&) {
    return "";
  }
}

bool TDespachoCozinha::AssumirControle() {
  // Settings that cannot be used reach no server, the lock's neither.
  if (!erp.InvalidReason().empty()) throw db::EDbError(erp.InvalidReason());
  const std::string nome = NomeTravaDe(erp.Params().Database, Empresa());
  const std::string conexao = ChaveConexao(erp.Params());
  // Still held: the session that holds it is alive and for the same place.
  if (!FTravaTomada.empty() && FTravaTomada == nome && FTravaConexao == conexao &&
      FConexaoTrava.DropIfLost()) {
    if (!FAtivoRegistrado) RegistrarAtivo();
    return true;
  }
  // Lost, never taken, or for other settings: ending the session releases
  // whatever it held.
  FTravaTomada.clear();
  FConexaoTrava.Configure(erp.Params());
  FTravaConexao = conexao;
  ++FComandos;
  if (db::DbSelectValue(FConexaoTrava, "select get_lock(:nome, 0)", {{"nome", nome}}) == "1") {
    FTravaTomada = nome;
    // Another controller may have sent tickets meanwhile (a standby taking
    // over from one that died): its journal is this one's now.
    FAbertosLidos = false;
    FAtivoRegistrado = false;
    RegistrarAtivo();
    return true;
  }
  // Another controller is active: say which, and keep this session (it
  // holds nothing) for the next try.
  std::string host;
  try {
    ++FComandos;
    host = db::DbSelectValue(FConexaoTrava,
                             "select host from controle_impressao_ativo where trava = :nome and "
                             "conexao = is_used_lock(:nome)",
                             {{"nome", nome}});
  } catch (const db::EDbError&) {
    if (!FConexaoTrava.Connected()) throw;
  }
  if (host.empty()) {
    ++FComandos;
    host = db::DbSelectValue(
        FConexaoTrava,
        "select substring_index(host, ':', 1) from information_schema.processlist "
        "where id = is_used_lock(:nome)",
        {{"nome", nome}});
  }
  FRelatorio.Espera = "Em espera: o controle ativo está em " + (host.empty() ? std::string("(desconhecido)") : host);
  return false;
}

// Who is active, for the others to show. Without the right to create the
// table they fall back on the lock holder's address; a write that failed
// (another controller creating the table at the same moment) is tried again
// at the next cycle.
void TDespachoCozinha::RegistrarAtivo() {
  try {
    FComandos += 2;
    FConexaoTrava.ExecuteText(
        "create table if not exists controle_impressao_ativo (trava varchar(64) not null primary key, "
        "host varchar(255) not null, inicio datetime not null, conexao bigint unsigned not null)");
    FConexaoTrava.Execute(
        "replace into controle_impressao_ativo (trava, host, inicio, conexao) "
        "values (:nome, :host, now(), connection_id())",
        {{"nome", FTravaTomada}, {"host", NomeDestaMaquina()}});
    FAtivoRegistrado = true;
  } catch (const db::EDbError&) {
    if (!FConexaoTrava.Connected()) throw;
  }
}

void TDespachoCozinha::ConfirmarControle() {
  if (!FTravaTomada.empty() && FConexaoTrava.DropIfLost()) return;
  FTravaTomada.clear();
  throw EFalhaCiclo(
      "A sessão que garante um único controle ativo caiu: nada mais é impresso neste ciclo; o "
      "próximo tenta assumir o controle de novo.");
}

// ---- The fast lane ------------------------------------------------------------------

int64_t TDespachoCozinha::LerUltimoCodigo() {
  // The server's own message on failure, as the cycle tells it, so that an
  // outage seen by the probe and by the cycle is one fault.
  ++FComandos;
  const std::string valor =
      db::DbSelectValue(erp, "select coalesce(max(codigo), 0) from items_atendimento");
  return valor.empty() ? 0 : std::stoll(valor);
}

bool TDespachoCozinha::Sondar() {
  if (FEmCiclo || FUltimoCodigo < 0) return false;
  if (ControleExclusivo && FTravaTomada.empty()) return false;
  // The cycle read the key moments ago: asking again would tell nothing new
  // and would add a statement per cycle to an idle kitchen's load.
  if (std::chrono::steady_clock::now() - FLeituraDoCiclo < std::chrono::milliseconds(IntervaloSondaMs)) {
    return false;
  }
  try {
    erp.DropIfLost();
    if (LerUltimoCodigo() > FUltimoCodigo) return true;
  } catch (const std::exception& e) {
    // Told like a failed cycle: the counters keep what the last cycle found.
    FRelatorio.Erro = "Erro na conexão: " + std::string(e.what());
    FRelatorio.Avisos.clear();  // told with their cycle already
    FRelatorio.Fim = std::time(nullptr);
    FMemoria.Comparar(FRelatorio);
    FJanela.RelatarCiclo(FRelatorio);
    return false;
  }
  // A job that ended without printing is reprinted at once, not at the
  // next tick.
  try {
    device::TSessaoFilas sessao;
    return TicketTerminouSemImprimir();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace pos::dispatch
