/*
 * Composes the tickets an operator asks for: a test ticket and reprints of chosen items. Neither
 * writes anything back to the ERP. ComTitulo puts the REIMPRESSÃO heading (with a reason, if one
 * is given) right after the opening reset. PlanejarReimpressao first reads the company parameters,
 * then deduplicates the chosen keys and reads each item, sorting them into buckets by counter.
 * Within each counter it builds single or grouped tickets following that counter's grouping
 * switches, then orders all tickets by counter and first item key.
 */
#include "dispatch/operator_tickets.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "db/erp_config.h"
#include "dispatch/erp_schema.h"
#include "posprinter/tag_processor.h"

namespace pos::dispatch {

const char* const LinhaReimpressao = "<e><n>REIMPRESSÃO</e></n>";

TTicketBuffer TicketTeste(int balcao, const std::string& fila, const std::string& modelo,
                          const std::string& quando) {
  return {
      "</zera>",
      "<e><n>TESTE DE IMPRESSÃO</e></n>",
      "",
      "Balcão: " + std::to_string(balcao),
      "Fila  : " + posprinter::TextoLiteral(fila),
      "Modelo: " + posprinter::TextoLiteral(modelo),
      "Data  : " + posprinter::TextoLiteral(quando),
      "",
      // Every accented letter a Portuguese menu uses: a wrong code page
      // shows here first.
      "áàâãéêíóôõúüç ÁÀÂÃÉÊÍÓÔÕÚÜÇ",
      "",
      "",
      "</corte_parcial>",
  };
}

namespace {

// After the reset that opens every ticket.
TTicketBuffer ComTitulo(TTicketBuffer linhas, const std::vector<std::string>& titulo = {LinhaReimpressao}) {
  // A leading "</zera>" stays first so the reset still precedes the title. A buffer without it, or
  // an empty one, gets the title at its start.
  const auto depois = !linhas.empty() && linhas.front() == "</zera>" ? linhas.begin() + 1
                                                                     : linhas.begin();
  linhas.insert(depois, titulo.begin(), titulo.end());
  return linhas;
}

}  // namespace

TTicketBuffer TicketReimpresso(TTicketBuffer linhas, const std::string& motivo) {
  return ComTitulo(std::move(linhas), {LinhaReimpressao, "<n>" + posprinter::TextoLiteral(motivo) + "</n>"});
}

TPlanoReimpressao PlanejarReimpressao(db::TDbConnection& erp, const TJanelaControle& janela,
                                      const std::vector<int64_t>& codigos) {
  TPlanoReimpressao plano;

  db::TDbQuery qparametros(erp);
  qparametros.SetSQL(erp::SqlParametros);
  // A company text that is not a whole number throws here, before any item is read.
  qparametros.SetParam("empresa", erp::EmpresaComoNumero(janela.Empresa()));
  qparametros.Open();
  const TParametrosEmpresa empresa = LerParametrosEmpresa(qparametros);

  // Sorting and removing duplicates means a key chosen twice prints once; for example, {7,3,7}
  // becomes {3,7}.
  std::vector<int64_t> chaves = codigos;
  std::sort(chaves.begin(), chaves.end());
  chaves.erase(std::unique(chaves.begin(), chaves.end()), chaves.end());

  // Items by counter, in key order.
  std::map<int, std::vector<TPedidoItem>> porBalcao;
  db::TDbQuery qitem(erp);
  qitem.SetSQL(erp::SqlItemPorCodigo);
  for (int64_t codigo : chaves) {
    // Closed before each rebind so the same prepared query serves every key.
    qitem.Close();
    qitem.SetParam("codigo", codigo);
    qitem.Open();
    if (qitem.Eof()) {
      plano.NaoEncontrados.push_back(codigo);
      continue;
    }
    const int64_t balcao = qitem.FieldByName("balcao").AsInteger();
    // Counters outside 1..kNumeroBalcoes have no queue in the window, so these items are listed
    // apart.
    if (balcao < 1 || balcao > db::kNumeroBalcoes) {
      plano.SemBalcao.push_back(codigo);
      continue;
    }
    porBalcao[static_cast<int>(balcao)].push_back(LerPedidoItem(qitem));
  }

  for (auto& [balcao, itens] : porBalcao) {
    // A grouped ticket per grouping key and sub-group ordering, in the order
    // of its first item; single tickets in key order.
    std::vector<std::tuple<std::string, std::string, int64_t>> ordemGrupos;
    std::map<std::tuple<std::string, std::string, int64_t>, std::vector<const TPedidoItem*>> grupos;
    for (const TPedidoItem& item : itens) {
      // Any kind other than "P" counts as "D", just as the selection treats it.
      const std::string tipo = item.tipo == "P" ? "P" : "D";
      const bool agrupa = tipo == "P" ? janela.AgruparMesa(balcao) : janela.AgruparDelivery(balcao);
      if (!agrupa) {
        TReimpressao r;
        r.Balcao = balcao;
        r.Itens = {item.codigo};
        r.Linhas = ComTitulo(LinhasTicketSimples(item, empresa));
        plano.Tickets.push_back(std::move(r));
        continue;
      }
      // Including the kind keeps a table group and a delivery group with the same value apart.
      const auto chave = std::make_tuple(
          tipo, ValorAgrupamento(item, erp::ChaveAgrupamento(tipo)), item.ordenacao);
      // ordemGrupos records the order in which groups are first seen, so groups follow their first
      // item's key rather than the map's tuple order.
      if (grupos.find(chave) == grupos.end()) ordemGrupos.push_back(chave);
      grupos[chave].push_back(&item);
    }
    for (const auto& chave : ordemGrupos) {
      const std::vector<const TPedidoItem*>& grupo = grupos[chave];
      TReimpressao r;
      r.Balcao = balcao;
      r.Linhas = CabecalhoTicketAgrupado(*grupo.front(), empresa);
      for (const TPedidoItem* item : grupo) {
        const TTicketBuffer linhas = LinhasItemAgrupado(*item, empresa);
        r.Linhas.insert(r.Linhas.end(), linhas.begin(), linhas.end());
        r.Itens.push_back(item->codigo);
      }
      // The header comes from the group's first item and the closing takes the last item's senha.
      const TTicketBuffer fim = FechamentoTicketAgrupado(grupo.back()->senha, empresa);
      r.Linhas.insert(r.Linhas.end(), fim.begin(), fim.end());
      // The title is added only after the buffer is complete, so it lands after the header's
      // reset.
      r.Linhas = ComTitulo(std::move(r.Linhas));
      plano.Tickets.push_back(std::move(r));
    }
  }
  // Itens is never empty here, since every ticket gets at least one key. Single and grouped
  // tickets of one counter interleave by their first key.
  std::stable_sort(plano.Tickets.begin(), plano.Tickets.end(),
                   [](const TReimpressao& a, const TReimpressao& b) {
                     return std::tie(a.Balcao, a.Itens.front()) < std::tie(b.Balcao, b.Itens.front());
                   });
  return plano;
}

}  // namespace pos::dispatch
